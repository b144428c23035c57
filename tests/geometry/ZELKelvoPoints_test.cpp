#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathDirectionf.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathPoint2D.h>
#include <ZELPlatform/ZELMathPoint2Df.h>
#include <ZELPlatform/ZELMathPointf.h>
#include <ZELPlatform/ZELMathTransformation.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

using Generator = ZELKelvoLightGeneratorServices;
using Translator = ZELKelvoLightTranslatorServices;

namespace {

// An element holding a coordinate text, as a parsed document would give it.
ZELLightXmlElement ValueElement(const char* text) {
    ZELLightXmlElement element;
    element.SetName("Position");
    element.SetValue(text);
    return element;
}

TEST(ZELKelvoPoints, WritersGiveTheCoordinateText) {
    struct Case {
        const char* what;
        std::function<long(ZELLightXmlElement&)> write;
        const char* expected;
    } cases[] = {
        {"double 3D point",
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvo3DPoint(ZELMathPoint(1, 2.5, -3), "Position", e);
         },
         "1 2.5 -3"},
        {"float 2D point",
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvo2DPoint(ZELMathPoint2Df(0.1f, 2), "Position", e);
         },
         "0.1000000015 2"},
        {"double 2D point",
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvo2DPoint(ZELMathPoint2D(0.1, 2), "Position", e);
         },
         "0.1 2"},
        {"ten significant digits",
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvo3DVector(ZELMathVector(1.0 / 3, 1e-20, -1e20), "Position",
                                                   e);
         },
         "0.3333333333 1e-20 -1e+20"},
        {"double 2D vector",
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvo2DVector(ZELMathVector2D(-0.0, 7), "Position", e);
         },
         "-0 7"},
        {"float 2D vector",
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvo2DVector(ZELMathVector2Df(0.5f, 1e10f), "Position", e);
         },
         "0.5 1e+10"},
        {"double direction",
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvo3DVector(ZELMathDirection(0, 3, 4), "Position", e);
         },
         "0 0.6 0.8"},
        {"float point",
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvo3DPoint(ZELMathPointf(0.1f, 0.25f, 3), "Position", e);
         },
         "0.1000000015 0.25 3"},
        {"float vector",
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvo3DVector(ZELMathVectorf(1, 2, 3), "Position", e);
         },
         "1 2 3"},
        {"float direction",
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvo3DVector(ZELMathDirectionf(0, -2, 0), "Position", e);
         },
         "0 -1 0"},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element;
        EXPECT_EQ(c.write(element), S_OK) << c.what;
        const ZELLightXmlElementItf* itf = element.GetItf();
        EXPECT_STREQ(itf->GetName().ConvertToChar(), "Position") << c.what;
        EXPECT_STREQ(itf->GetValue().ConvertToChar(), c.expected) << c.what;
        EXPECT_EQ(itf->GetAttributeCount(), 0) << c.what;
        EXPECT_EQ(itf->GetChildCount(), 0) << c.what;
    }
}

TEST(ZELKelvoPoints, WriterRefusesAnEmptyNameAndLeavesTheElementAlone) {
    ZELLightXmlElement element;
    EXPECT_EQ(Generator::CreateKelvo3DPoint(ZELMathPointf(1, 2, 3), "", element), E_FAIL);
    EXPECT_EQ(Generator::CreateKelvo2DVector(ZELMathVector2D(1, 2), "", element), E_FAIL);
    EXPECT_TRUE(element.GetItf()->GetName().IsEmpty());
    EXPECT_TRUE(element.GetItf()->GetValue().IsEmpty());
}

TEST(ZELKelvoPoints, ReadersTakeTheNumbersTheyNeed) {
    struct Case {
        const char* text;
        double x, y, z;
    } cases[] = {
        {"1 2 3", 1, 2, 3},   {"  1   2  3  ", 1, 2, 3},
        {"1 2 3 4", 1, 2, 3}, {"-1.5e2 0x10 +.25", -150, 16, 0.25},
        {"abc 2 3", 0, 2, 3}, // a number text that is not a number reads as 0
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element = ValueElement(c.text);
        ZELMathPoint point(9, 9, 9);
        EXPECT_EQ(Translator::TranslateKelvo3DPoint(element.GetItf(), point), S_OK) << c.text;
        EXPECT_EQ(point, ZELMathPoint(c.x, c.y, c.z)) << c.text;
        ZELMathVectorf vector;
        EXPECT_EQ(Translator::TranslateKelvo3DVector(element.GetItf(), vector), S_OK) << c.text;
        EXPECT_EQ(vector, ZELMathVectorf(static_cast<float>(c.x), static_cast<float>(c.y),
                                         static_cast<float>(c.z)))
            << c.text;
        ZELMathPoint2D point2D;
        EXPECT_EQ(Translator::TranslateKelvo2DPoint(element.GetItf(), point2D), S_OK) << c.text;
        EXPECT_EQ(point2D, ZELMathPoint2D(c.x, c.y)) << c.text;
    }
}

// Runs every reader of one dimension on element and expects result with the object untouched.
void ExpectEveryReaderRefuses(ZELLightXmlElementItf* element, int dimension, long result,
                              const char* what) {
    const auto refuses = [&](auto read, auto sentinel) {
        auto value = sentinel;
        EXPECT_EQ(read(element, value), result) << what;
        EXPECT_TRUE(value == sentinel) << what;
    };
    const auto point2D = [](ZELLightXmlElementItf* e, auto& v) {
        return Translator::TranslateKelvo2DPoint(e, v);
    };
    const auto vector2D = [](ZELLightXmlElementItf* e, auto& v) {
        return Translator::TranslateKelvo2DVector(e, v);
    };
    const auto point3D = [](ZELLightXmlElementItf* e, auto& v) {
        return Translator::TranslateKelvo3DPoint(e, v);
    };
    const auto vector3D = [](ZELLightXmlElementItf* e, auto& v) {
        return Translator::TranslateKelvo3DVector(e, v);
    };
    if (dimension == 2) {
        refuses(point2D, ZELMathPoint2D(7, 8));
        refuses(point2D, ZELMathPoint2Df(7, 8));
        refuses(vector2D, ZELMathVector2D(7, 8));
        refuses(vector2D, ZELMathVector2Df(7, 8));
    } else {
        refuses(point3D, ZELMathPoint(7, 8, 9));
        refuses(point3D, ZELMathPointf(7, 8, 9));
        refuses(vector3D, ZELMathVector(7, 8, 9));
        refuses(vector3D, ZELMathVectorf(7, 8, 9));
        ZELMathDirection direction;
        direction.x = 7;
        refuses(vector3D, direction);
        ZELMathDirectionf directionf;
        directionf.x = 7;
        refuses(vector3D, directionf);
    }
}

// Every reader that reports on its number list counts the texts up to one more than it reads and
// the whole decimal ones among those it reads, whatever its result; the report starts empty.
TEST(ZELKelvoPoints, ReportingReadersTellWhatTheTextHolds) {
    using Read = std::function<long(ZELLightXmlElementItf*, ZELKelvoNumberListReport&)>;
    const struct {
        const char* name;
        int count;
        Read read;
    } readers[] = {
        {"2D point", 2,
         [](ZELLightXmlElementItf* e, ZELKelvoNumberListReport& r) {
             ZELMathPoint2D point;
             return Translator::TranslateKelvo2DPoint(e, point, r);
         }},
        {"3D point", 3,
         [](ZELLightXmlElementItf* e, ZELKelvoNumberListReport& r) {
             ZELMathPoint point;
             return Translator::TranslateKelvo3DPoint(e, point, r);
         }},
        {"direction", 3,
         [](ZELLightXmlElementItf* e, ZELKelvoNumberListReport& r) {
             ZELMathDirection direction;
             return Translator::TranslateKelvo3DVector(e, direction, r);
         }},
        {"axis", 12,
         [](ZELLightXmlElementItf* e, ZELKelvoNumberListReport& r) {
             ZELMathAxis axis;
             return Translator::TranslateKelvo4x3Matrix(e, axis, r);
         }},
        {"transformation", 12,
         [](ZELLightXmlElementItf* e, ZELKelvoNumberListReport& r) {
             ZELMathTransformation transformation;
             return Translator::TranslateKelvo4x3Matrix(e, transformation, r);
         }},
        {"plane", 4,
         [](ZELLightXmlElementItf* e, ZELKelvoNumberListReport& r) {
             ZELMathPlane plane;
             return Translator::TranslateKelvoPlane(e, plane, r);
         }},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.name);
        std::string numbers = "1";
        for (int index = 1; index < reader.count; ++index) {
            numbers += " " + std::to_string(index + 1);
        }
        const struct {
            std::string text;
            long result;
            int numbers;
            int whole;
        } cases[] = {
            {numbers + "  ", S_OK, reader.count, reader.count},
            {numbers + " 9", S_OK, reader.count + 1, reader.count},
            {numbers + " 9 9 9", S_OK, reader.count + 1, reader.count},
            {"+" + numbers + " x", S_OK, reader.count + 1, reader.count - 1},
            {numbers.substr(0, numbers.rfind(' ')), E_FAIL, reader.count - 1, reader.count - 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            ZELLightXmlElement element = ValueElement(c.text.c_str());
            ZELKelvoNumberListReport report;
            EXPECT_EQ(c.result, reader.read(element.GetItf(), report));
            EXPECT_EQ(c.numbers, report.numbers);
            EXPECT_EQ(c.whole, report.wholeNumbers);
        }
        ZELKelvoNumberListReport report;
        report.numbers = report.wholeNumbers = 7;
        EXPECT_EQ(E_INVALIDARG, reader.read(nullptr, report));
        EXPECT_EQ(0, report.numbers);
        EXPECT_EQ(0, report.wholeNumbers);
    }
}

TEST(ZELKelvoPoints, ReadersFailWithoutTouchingTheObject) {
    ExpectEveryReaderRefuses(nullptr, 2, E_INVALIDARG, "null element");
    ExpectEveryReaderRefuses(nullptr, 3, E_INVALIDARG, "null element");

    ZELLightXmlElement withoutValue;
    withoutValue.SetName("Position");
    ExpectEveryReaderRefuses(withoutValue.GetItf(), 2, E_FAIL, "no value");
    ExpectEveryReaderRefuses(withoutValue.GetItf(), 3, E_FAIL, "no value");

    // Too few numbers: the reading never starts over at the beginning of the text.
    struct Case {
        const char* text;
        int dimension;
    } cases[] = {
        {"5", 2},   {"5 ", 2},   {"   ", 2},    {"1\t2", 2},
        {"1 2", 3}, {"1 2 ", 3}, {"1\t2 3", 3}, {"1\n2 3", 3},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element = ValueElement(c.text);
        ExpectEveryReaderRefuses(element.GetItf(), c.dimension, E_FAIL, c.text);
    }
}

TEST(ZELKelvoPoints, DoubleDirectionReaderNormalisesStepForStep) {
    struct Case {
        const char* text;
        ZELMathVector expected;
    } cases[] = {
        {"0 0 0", {1, 0, 0}},
        {"1 0 0", {1, 0, 0}},
        {"0 -1 0", {0, -1, 0}},
        {"0 3 4", {0, 3 * (1.0 / std::sqrt(25.0)), 4 * (1.0 / std::sqrt(25.0))}},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element = ValueElement(c.text);
        ZELMathDirection direction;
        ASSERT_EQ(Translator::TranslateKelvo3DVector(element.GetItf(), direction), S_OK);
        EXPECT_EQ(direction.GetVector(), c.expected) << c.text; // bit for bit
    }
    ZELLightXmlElement notANumber = ValueElement("nan 0 0");
    ZELMathDirection direction;
    ASSERT_EQ(Translator::TranslateKelvo3DVector(notANumber.GetItf(), direction), S_OK);
    EXPECT_TRUE(std::isnan(direction.x));
}

TEST(ZELKelvoPoints, FloatDirectionReaderStoresTheNumbersAsRead) {
    ZELLightXmlElement element = ValueElement("0 3 4");
    ZELMathDirectionf direction;
    ASSERT_EQ(Translator::TranslateKelvo3DVector(element.GetItf(), direction), S_OK);
    EXPECT_EQ(direction.GetVector(), ZELMathVectorf(0, 3, 4));
}

TEST(ZELKelvoPoints, FloatsComeBackExactlyAndDoublesToTenDigits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float floats[] = {0.1f,    1.0f / 3,     -2.5e-7f,    FLT_MAX,     -FLT_MAX,
                            FLT_MIN, FLT_TRUE_MIN, 16777217.0f, 123456.789f, inf};
    for (const float value : floats) {
        ZELLightXmlElement element;
        ASSERT_EQ(Generator::CreateKelvo3DPoint(ZELMathPointf(value, -value, 0), "P", element),
                  S_OK);
        ZELMathPointf point;
        ASSERT_EQ(Translator::TranslateKelvo3DPoint(element.GetItf(), point), S_OK);
        EXPECT_EQ(point, ZELMathPointf(value, -value, 0)) << value;
    }

    ZELLightXmlElement element;
    ASSERT_EQ(Generator::CreateKelvo2DVector(ZELMathVector2D(1.0 / 3, 2), "V", element), S_OK);
    ZELMathVector2D vector;
    ASSERT_EQ(Translator::TranslateKelvo2DVector(element.GetItf(), vector), S_OK);
    EXPECT_EQ(vector.x, 0.3333333333);
}

TEST(ZELKelvoPoints, FloatReadersRoundNumbersBeyondTheFloatRange) {
    const float inf = std::numeric_limits<float>::infinity();
    // FLT_MAX plus half its last place is a tie that rounds to the infinity; anything between
    // FLT_MAX and that rounds to FLT_MAX.
    ZELLightXmlElement element = ValueElement("-1e300 0x1.ffffffp127 3.4028235e38");
    ZELMathVectorf vector;
    ASSERT_EQ(Translator::TranslateKelvo3DVector(element.GetItf(), vector), S_OK);
    EXPECT_EQ(vector, ZELMathVectorf(-inf, inf, FLT_MAX));
}

} // namespace
