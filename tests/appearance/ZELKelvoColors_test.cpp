/*
 * Checks colours on their way between component values and XML attribute texts. The writer tests
 * call the Generator overloads and compare the attributes they leave; the reader tests hand the
 * Translator elements built by ColorElement, so that texts like "abc" can be read too. One test
 * joins the two and sends 0 to 255 through both. Integer components are scaled by 255 and floating
 * ones are taken as they are, and the argument types choose the overload, so 1 and 1.0f in a call
 * reach different code.
 */
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using Generator = ZELKelvoLightGeneratorServices;
using Translator = ZELKelvoLightTranslatorServices;

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The order of insertion is kept, so a comparison also fails when a writer gives the right
// attributes in another order.
Attributes AttributesOf(const ZELLightXmlElement& element) {
    Attributes attributes;
    const ZELLightXmlElementItf* itf = element.GetItf();
    for (int index = 0; index < itf->GetAttributeCount(); ++index) {
        attributes.emplace_back(itf->GetAttributeName(index).ConvertToChar(),
                                itf->GetAttributeValue(index).ConvertToChar());
    }
    return attributes;
}

// A colour element with the given component texts; a null text leaves the attribute out.
ZELLightXmlElement ColorElement(const char* red, const char* green, const char* blue,
                                const char* alpha = nullptr) {
    ZELLightXmlElement element;
    element.SetName("Diffuse");
    const std::pair<const char*, const char*> components[] = {
        {"red", red}, {"green", green}, {"blue", blue}, {"alpha", alpha}};
    for (const auto& component : components) {
        // An absent attribute and an empty text are different inputs: nullptr skips the attribute,
        // while "" adds it with no text.
        if (component.second != nullptr) {
            element.AddAttribute(component.first, component.second);
        }
    }
    return element;
}

// Integers are divided by 255 and written with four significant digits: 128 / 255 = 0.50196 gives
// "0.502". In the integer RGBA writer a -1 in red, green or blue is a marker and stays "-1",
// whereas alpha has no marker, so its -1 is scaled to "-0.003922".
TEST(ZELKelvoColors, WritersGiveTheComponentsInOrder) {
    const std::pair<std::string, std::string> type{"xsi:type", "RGBAColorType"};
    struct Case {
        const char* what;
        std::function<long(const ZELUnicodeString&, ZELLightXmlElement&)> write;
        Attributes expected;
    } cases[] = {
        {"integer RGBA",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             return Generator::CreateKelvoRGBAColor(0, 128, 255, 254, n, e);
         },
         {type, {"red", "0"}, {"green", "0.502"}, {"blue", "1"}, {"alpha", "0.9961"}}},
        {"integer RGBA: -1 marks red, green and blue only",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             return Generator::CreateKelvoRGBAColor(-1, -1, -1, -1, n, e);
         },
         {type, {"red", "-1"}, {"green", "-1"}, {"blue", "-1"}, {"alpha", "-0.003922"}}},
        {"integer RGB: no marker, no clamping",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             return Generator::CreateKelvoRGBColor(-1, 256, 1, n, e);
         },
         {type, {"red", "-0.003922"}, {"green", "1.004"}, {"blue", "0.003922"}}},
        {"floating RGB",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             return Generator::CreateKelvoRGBColor(0.1f, 0.25f, 1.0f, n, e);
         },
         {type, {"red", "0.1"}, {"green", "0.25"}, {"blue", "1"}}},
        {"floating RGBA: no clamping",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             return Generator::CreateKelvoRGBAColor(0.5f, 2.0f, -0.125f, 0.123456f, n, e);
         },
         {type, {"red", "0.5"}, {"green", "2"}, {"blue", "-0.125"}, {"alpha", "0.1235"}}},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element;
        EXPECT_EQ(c.write("Color", element), S_OK) << c.what;
        EXPECT_STREQ(element.GetItf()->GetName().ConvertToChar(), "Color") << c.what;
        EXPECT_EQ(AttributesOf(element), c.expected) << c.what;
        EXPECT_EQ(element.GetItf()->GetChildCount(), 0) << c.what;
        EXPECT_TRUE(element.GetItf()->GetValue().IsEmpty()) << c.what;
    }
}

TEST(ZELKelvoColors, OnlyTheFloatingRGBAWriterRefusesAnEmptyName) {
    ZELLightXmlElement refused;
    EXPECT_EQ(Generator::CreateKelvoRGBAColor(1.0f, 1.0f, 1.0f, 1.0f, "", refused), E_FAIL);
    // The name is refused before an attribute is added, so the element stays empty.
    EXPECT_EQ(refused.GetItf()->GetAttributeCount(), 0);

    const std::function<long(ZELLightXmlElement&)> accepting[] = {
        [](ZELLightXmlElement& e) { return Generator::CreateKelvoRGBAColor(1, 2, 3, 4, "", e); },
        [](ZELLightXmlElement& e) { return Generator::CreateKelvoRGBColor(1, 2, 3, "", e); },
        [](ZELLightXmlElement& e) {
            return Generator::CreateKelvoRGBColor(1.0f, 2.0f, 3.0f, "", e);
        },
    };
    for (const auto& write : accepting) {
        ZELLightXmlElement element;
        EXPECT_EQ(write(element), S_OK);
        EXPECT_TRUE(element.GetItf()->GetName().IsEmpty());
        // Four is the smaller count: the RGB writers add xsi:type and three components, and the
        // integer RGBA writer adds alpha as a fifth attribute.
        EXPECT_GE(element.GetItf()->GetAttributeCount(), 4);
    }
}

TEST(ZELKelvoColors, IntegerReaderRoundsHalfDownAndSaturates) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"0.502", 128},
        {"0.498", 127},
        {"0.5", 127},
        {"0.50196", 128},
        {"-1", -255},
        {"1.004", 256},
        {"1", 255},
        {"0", 0},
        {"abc", 0},
        {"nan", 0},
        {"8421504.5", INT_MAX},   // exactly INT_MAX + 0.5: rounds down, fits
        {"8421504.501", INT_MAX}, // would round up past INT_MAX
        {"-8421504.51", INT_MIN},
        {"1e300", INT_MAX},
        {"-1e300", INT_MIN},
        {"inf", INT_MAX},
        {"-inf", INT_MIN},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element = ColorElement(c.text, "0", "0");
        int red = 7, green = 7, blue = 7;
        EXPECT_EQ(Translator::TranslateKelvoRGBColor(element.GetItf(), red, green, blue), S_OK)
            << c.text;
        EXPECT_EQ(red, c.expected) << c.text;
        EXPECT_EQ(green, 0);
    }
}

// Four digits are enough for a lossless trip: the text is off by at most 0.00005, which times 255
// is about 0.013, far below the half that would move the result to a neighbour. Green runs the
// other way, so swapped components are noticed.
TEST(ZELKelvoColors, EveryIntegerComponentComesBackUnchanged) {
    for (int value = 0; value <= 255; ++value) {
        ZELLightXmlElement element;
        ASSERT_EQ(Generator::CreateKelvoRGBAColor(value, 255 - value, value, value, "C", element),
                  S_OK);
        int red = -7, green = -7, blue = -7, alpha = -7;
        ASSERT_EQ(Translator::TranslateKelvoRGBAColor(element.GetItf(), red, green, blue, alpha),
                  S_OK);
        EXPECT_EQ(red, value);
        EXPECT_EQ(green, 255 - value);
        EXPECT_EQ(alpha, value);
    }
}

TEST(ZELKelvoColors, FloatingReaderConvertsToTheNearestFloat) {
    ZELLightXmlElement element = ColorElement("0.1", "1e300", "abc", "-0.25");
    float red = 7, green = 7, blue = 7, alpha = 7;
    ASSERT_EQ(Translator::TranslateKelvoRGBAColor(element.GetItf(), red, green, blue, alpha), S_OK);
    // The comparison is exact: "0.1" has to give the same float as the literal 0.1f. 1e300 is
    // beyond the float range and becomes infinity, and "abc" reads as 0 without failing the call.
    EXPECT_EQ(red, 0.1f);
    EXPECT_EQ(green, std::numeric_limits<float>::infinity());
    EXPECT_EQ(blue, 0.0f);
    EXPECT_EQ(alpha, -0.25f);
}

TEST(ZELKelvoColors, AlphaIsOptionalAndIgnoredByRGBReaders) {
    ZELLightXmlElement rgb = ColorElement("1", "0", "0");
    int red = 0, green = 0, blue = 0, alpha = 0;
    EXPECT_EQ(Translator::TranslateKelvoRGBAColor(rgb.GetItf(), red, green, blue, alpha), S_OK);
    EXPECT_EQ(alpha, 255);
    float fred = 0, fgreen = 0, fblue = 0, falpha = 0;
    EXPECT_EQ(Translator::TranslateKelvoRGBAColor(rgb.GetItf(), fred, fgreen, fblue, falpha), S_OK);
    EXPECT_EQ(falpha, 1.0f);

    ZELLightXmlElement emptyAlpha = ColorElement("1", "0", "0", "");
    // Reset, because the first call left 255 here and an output left unwritten would otherwise
    // pass.
    alpha = 0;
    EXPECT_EQ(Translator::TranslateKelvoRGBAColor(emptyAlpha.GetItf(), red, green, blue, alpha),
              S_OK);
    EXPECT_EQ(alpha, 255);

    // Neither the element's name nor its xsi:type is looked at.
    ZELLightXmlElement other = ColorElement("0", "0.5", "1", "0.25");
    other.SetName("Anything");
    other.AddAttribute("xsi:type", "OtherType");
    EXPECT_EQ(Translator::TranslateKelvoRGBColor(other.GetItf(), fred, fgreen, fblue), S_OK);
    EXPECT_EQ(fgreen, 0.5f);
    EXPECT_EQ(Translator::TranslateKelvoRGBAColor(other.GetItf(), red, green, blue, alpha), S_OK);
    // 0.25 * 255 = 63.75, rounded to 64.
    EXPECT_EQ(alpha, 64);
}

// Red, green and blue are read in this order, and a component is stored before the next one is
// looked at. After E_FAIL the outputs are therefore a mix of new and old values and must not be
// used. An empty required component counts as missing, unlike an empty alpha, which gives the
// default.
TEST(ZELKelvoColors, ReadersStopAtAMissingComponent) {
    ZELLightXmlElement noGreen = ColorElement("1", nullptr, "1", "1");
    ZELLightXmlElement emptyBlue = ColorElement("1", "1", "", "1");
    int red = 7, green = 7, blue = 7, alpha = 7;
    EXPECT_EQ(Translator::TranslateKelvoRGBAColor(noGreen.GetItf(), red, green, blue, alpha),
              E_FAIL);
    EXPECT_EQ(red, 255); // stored before the missing one
    EXPECT_EQ(green, 7);
    EXPECT_EQ(blue, 7);
    EXPECT_EQ(alpha, 7);
    float fred = 7, fgreen = 7, fblue = 7;
    EXPECT_EQ(Translator::TranslateKelvoRGBColor(emptyBlue.GetItf(), fred, fgreen, fblue), E_FAIL);
    EXPECT_EQ(fgreen, 1.0f);
    EXPECT_EQ(fblue, 7.0f);

    // Set back to 7, since the calls above stored both; a null element has to be turned down
    // before an output is touched.
    red = 7;
    fred = 7;
    EXPECT_EQ(Translator::TranslateKelvoRGBAColor(nullptr, red, green, blue, alpha), E_INVALIDARG);
    EXPECT_EQ(Translator::TranslateKelvoRGBColor(nullptr, red, green, blue), E_INVALIDARG);
    EXPECT_EQ(Translator::TranslateKelvoRGBAColor(nullptr, fred, fgreen, fblue, fred),
              E_INVALIDARG);
    EXPECT_EQ(Translator::TranslateKelvoRGBColor(nullptr, fred, fgreen, fblue), E_INVALIDARG);
    EXPECT_EQ(red, 7);
    EXPECT_EQ(fred, 7.0f);
}

} // namespace
