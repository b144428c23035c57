// Which number texts the check takes for numbers: those the readers read whole.

#include "KelvoNumberCheck.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELMathPoint.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(KelvoIsNumberText, TakesWhatScanfReadsWhole) {
    const struct {
        const char* text;
        bool isFloat;
        bool isInt;
    } cases[] = {
        {"1", true, true},
        {" -12 ", true, true},
        {"+7", true, true},
        {"2147483647", true, true},
        {"-2147483648", true, true},
        {"2147483648", true, false}, // beyond an int: %d does not read it
        {"1.5", true, false},
        {".5", true, false},
        {"5.", true, false},
        {"-1e-3", true, false},
        {"1E+30", true, false},
        {"0x1p-2", true, false},
        {"0X.8", true, false},
        {"inf", true, false},
        {"-Infinity", true, false},
        {"NaN", true, false},
        {"nan(0x1)", true, false},
        {"\t3\n", true, true},
        {"", false, false},
        {" ", false, false},
        {"two", false, false},
        {"1e", false, false},
        {"1.5abc", false, false},
        {"0x", false, false},
        {"--1", false, false},
        {"1 2", false, false},
        {"+", false, false},
        {".", false, false},
        {"infinite", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = c.text + std::strlen(c.text);
        EXPECT_EQ(KelvoIsNumberText(c.text, end, false), c.isFloat);
        EXPECT_EQ(KelvoIsNumberText(c.text, end, true), c.isInt);
    }
}

// The faults of a number list: plain numbers of every length up to and past sixteen bytes,
// the forms beside the plain one, and texts that are not numbers where they end, wherever a
// number lies in the text. The same faults whether the check scans the text itself or is given
// what the point reader found there: a report that took a fault for a number, or missed a text
// after the numbers read, would hide it.
TEST(KelvoCheckNumberTexts, ListFaultsWhereverTheNumbersEnd) {
    const struct {
        const char* text;
        std::vector<std::string> faults;
    } cases[] = {
        {"1 2 3", {}},
        {"-123456789.12345 -0.00000000001 .5", {}}, // 16, 14 and 2 bytes
        {"-12345678.123456 5. -7", {}},             // 16: past the quick form
        {"1234567.1234567 -123456789012345 1e-5", {}},
        {"  1   2 3  ", {}},
        {"+1 2e+3 0x1p3", {}},
        {"1.2.3 2 3", {"'1.2.3' is not a number (number 1 of 3)"}},
        {"1 -2- 3", {"'-2-' is not a number (number 2 of 3)"}},
        {"1 2 1.234567890123-", {"'1.234567890123-' is not a number (number 3 of 3)"}},
        {"1 2 -1234567890123456.", {}},
        {"1 2 12345678901234/", {"'12345678901234/' is not a number (number 3 of 3)"}},
        {"- . -.",
         {"'-' is not a number (number 1 of 3)", "'.' is not a number (number 2 of 3)",
          "'-.' is not a number (number 3 of 3)"}},
        {"1\t2 3 4", {"'1\t2' is not a number (number 1 of 3)"}},
        {"1 2 3 4 5", {"holds 5 numbers; 3 are read"}},
        {"1 two 3 4", {"'two' is not a number (number 2 of 3)", "holds 4 numbers; 3 are read"}},
        {"1 2 3 ", {}},
        {"1 2 3\t", {}},
        {"1 2 3 \t", {"holds 4 numbers; 3 are read"}},
        {"1 2 3 x", {"holds 4 numbers; 3 are read"}},
        {"1 2 3e", {"'3e' is not a number (number 3 of 3)"}},
        {"1 2 1e+", {"'1e+' is not a number (number 3 of 3)"}},
        {"1 +2 3 4", {"holds 4 numbers; 3 are read"}},
        {"1 2 123456789012345678901234x",
         {"'123456789012345678901234x' is not a number (number 3 of 3)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ZELLightXmlElement element;
        element.SetName("Position");
        ASSERT_NE(0, element.SetValue(c.text));
        std::vector<std::string> faults;
        KelvoCheckNumberTexts(KelvoElementFamily::Point, element.GetItf(), nullptr, nullptr,
                              faults);
        EXPECT_EQ(c.faults, faults);
        ZELKelvoNumberListReport report;
        ZELMathPoint point;
        ASSERT_EQ(S_OK, ZELKelvoLightTranslatorServices::TranslateKelvo3DPoint(element.GetItf(),
                                                                               point, report));
        faults.clear();
        KelvoCheckNumberTexts(KelvoElementFamily::Point, element.GetItf(), nullptr, &report,
                              faults);
        EXPECT_EQ(c.faults, faults);
    }
}

} // namespace
