// Which number texts the check takes for numbers: those the readers read whole.

#include "KelvoNumberCheck.h"

#include <gtest/gtest.h>

#include <cstring>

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

} // namespace
