// Every geometry and colour element written into one document, serialised to XML text, parsed
// back and read: what a host gets from a document on disk.

#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELMath3x3Matrix.h>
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

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using Generator = ZELKelvoLightGeneratorServices;
using Translator = ZELKelvoLightTranslatorServices;

namespace {

struct Row {
    const char* what;
    std::function<long(ZELLightXmlElement&)> write;
    std::function<::testing::AssertionResult(ZELLightXmlElementItf*)> readBack;
};

// A row that writes object with write, reads the element back with read into a fresh T and
// compares it with expected by same.
template <typename T, typename Write, typename Read, typename Same>
Row MakeRow(const char* what, const T& object, const T& expected, Write write, Read read,
            Same same) {
    return {what, [=](ZELLightXmlElement& element) { return write(object, "Element", element); },
            [=](ZELLightXmlElementItf* element) -> ::testing::AssertionResult {
                T read_back;
                const long result = read(element, read_back);
                if (result != S_OK) {
                    return ::testing::AssertionFailure() << "reader returned " << result;
                }
                if (!same(read_back, expected)) {
                    return ::testing::AssertionFailure() << "read back differs";
                }
                return ::testing::AssertionSuccess();
            }};
}

template <typename T, typename Write, typename Read>
Row MakeRow(const char* what, const T& object, const T& expected, Write write, Read read) {
    return MakeRow(what, object, expected, write, read,
                   [](const T& a, const T& b) { return a == b; });
}

bool Near(const ZELMathVector& a, const ZELMathVector& b, double tolerance) {
    return (a - b).Norm() <= tolerance;
}

struct IntegerColor {
    int red, green, blue, alpha;
    bool operator==(const IntegerColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};

struct FloatColor {
    float red, green, blue, alpha;
    bool operator==(const FloatColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};

std::vector<Row> Rows() {
    const auto write2DPoint = [](const auto& v, const ZELUnicodeString& n, ZELLightXmlElement& e) {
        return Generator::CreateKelvo2DPoint(v, n, e);
    };
    const auto read2DPoint = [](ZELLightXmlElementItf* e, auto& v) {
        return Translator::TranslateKelvo2DPoint(e, v);
    };
    const auto write2DVector = [](const auto& v, const ZELUnicodeString& n, ZELLightXmlElement& e) {
        return Generator::CreateKelvo2DVector(v, n, e);
    };
    const auto read2DVector = [](ZELLightXmlElementItf* e, auto& v) {
        return Translator::TranslateKelvo2DVector(e, v);
    };
    const auto write3DPoint = [](const auto& v, const ZELUnicodeString& n, ZELLightXmlElement& e) {
        return Generator::CreateKelvo3DPoint(v, n, e);
    };
    const auto read3DPoint = [](ZELLightXmlElementItf* e, auto& v) {
        return Translator::TranslateKelvo3DPoint(e, v);
    };
    const auto write3DVector = [](const auto& v, const ZELUnicodeString& n, ZELLightXmlElement& e) {
        return Generator::CreateKelvo3DVector(v, n, e);
    };
    const auto read3DVector = [](ZELLightXmlElementItf* e, auto& v) {
        return Translator::TranslateKelvo3DVector(e, v);
    };
    const auto write4x3 = [](const auto& v, const ZELUnicodeString& n, ZELLightXmlElement& e) {
        return Generator::CreateKelvo4x3Matrix(v, n, e);
    };
    const auto read4x3 = [](ZELLightXmlElementItf* e, auto& v) {
        return Translator::TranslateKelvo4x3Matrix(e, v);
    };

    ZELMathAxis axis;
    axis.SetOrigin(ZELMathPoint(1.5, -2, 1e-5));
    const double h = std::sqrt(0.5);
    axis.SetDirections(ZELMathVector(h, h, 0), ZELMathVector(-h, h, 0), ZELMathVector(0, 0, 1));
    const ZELMathTransformation transformation(
        ZELMath3x3Matrix(ZELMathVector(0, h, h), ZELMathVector(0, h, -h), ZELMathVector(-1, 0, 0)),
        ZELMathVector(1.0 / 3, 1e10, -7));
    const ZELMathPlane plane(ZELMathPoint(0, 0, -2.5), ZELMathVector(0, 0.6, 0.8));
    const ZELMathPlane readPlane(ZELMathPoint(0, 0, -2.5), ZELMathVector(0, 0.6, 0.8));

    return {
        MakeRow("double 2D point", ZELMathPoint2D(0.5, -2.5e-300), ZELMathPoint2D(0.5, -2.5e-300),
                write2DPoint, read2DPoint),
        MakeRow("float 2D point", ZELMathPoint2Df(0.1f, 3e38f), ZELMathPoint2Df(0.1f, 3e38f),
                write2DPoint, read2DPoint),
        MakeRow("double 2D vector", ZELMathVector2D(1.0 / 3, 2), ZELMathVector2D(0.3333333333, 2),
                write2DVector, read2DVector),
        MakeRow("float 2D vector", ZELMathVector2Df(-0.0f, 1.0f / 3),
                ZELMathVector2Df(-0.0f, 1.0f / 3), write2DVector, read2DVector),
        MakeRow("double point", ZELMathPoint(1, 2.5, -3), ZELMathPoint(1, 2.5, -3), write3DPoint,
                read3DPoint),
        MakeRow("float point", ZELMathPointf(0.1f, 1e-40f, -123456.7f),
                ZELMathPointf(0.1f, 1e-40f, -123456.7f), write3DPoint, read3DPoint),
        MakeRow("double vector", ZELMathVector(1.0 / 3, 0, -1e300),
                ZELMathVector(0.3333333333, 0, -1e300), write3DVector, read3DVector),
        MakeRow("float vector", ZELMathVectorf(1, 2, 3), ZELMathVectorf(1, 2, 3), write3DVector,
                read3DVector),
        MakeRow("double direction", ZELMathDirection(1, 2, 2), ZELMathDirection(1, 2, 2),
                write3DVector, read3DVector,
                [](const ZELMathDirection& a, const ZELMathDirection& b) {
                    return Near(a.GetVector(), b.GetVector(), 1e-10);
                }),
        MakeRow("float direction", ZELMathDirectionf(0, -1, 0), ZELMathDirectionf(0, -1, 0),
                write3DVector, read3DVector),
        MakeRow("axis", axis, axis, write4x3, read4x3,
                [](const ZELMathAxis& a, const ZELMathAxis& b) {
                    return a.GetOrigin() == b.GetOrigin() &&
                           Near(a.GetFirstDirection(), b.GetFirstDirection(), 1e-10) &&
                           Near(a.GetSecondDirection(), b.GetSecondDirection(), 1e-10) &&
                           Near(a.GetThirdDirection(), b.GetThirdDirection(), 1e-10);
                }),
        MakeRow("transformation", transformation, transformation, write4x3, read4x3,
                [](const ZELMathTransformation& a, const ZELMathTransformation& b) {
                    // Fifteen significant digits in every coordinate.
                    const auto same = [](const ZELMathVector& u, const ZELMathVector& v) {
                        const auto digits = [](double p, double q) {
                            return std::fabs(p - q) <= 1e-14 * std::fmax(1.0, std::fabs(q));
                        };
                        return digits(u.x, v.x) && digits(u.y, v.y) && digits(u.z, v.z);
                    };
                    ZELMath3x3Matrix ma, mb;
                    ZELMathVector ua, ub, va, vb, wa, wb, ta, tb;
                    a.GetMatrix(ma);
                    b.GetMatrix(mb);
                    ma.GetFirstColumn(ua);
                    mb.GetFirstColumn(ub);
                    ma.GetSecondColumn(va);
                    mb.GetSecondColumn(vb);
                    ma.GetThirdColumn(wa);
                    mb.GetThirdColumn(wb);
                    a.GetVector(ta);
                    b.GetVector(tb);
                    return same(ua, ub) && same(va, vb) && same(wa, wb) && same(ta, tb);
                }),
        MakeRow(
            "plane", plane, readPlane,
            [](const ZELMathPlane& p, const ZELUnicodeString& n, ZELLightXmlElement& e) {
                return Generator::CreateKelvoPlane(p, n, e);
            },
            [](ZELLightXmlElementItf* e, ZELMathPlane& p) {
                return Translator::TranslateKelvoPlane(e, p);
            },
            [](const ZELMathPlane& a, const ZELMathPlane& b) {
                ZELMathPoint oa, ob;
                ZELMathVector na, nb;
                a.GetOrigin(oa);
                b.GetOrigin(ob);
                a.GetNormal(na);
                b.GetNormal(nb);
                return oa.DistanceTo(ob) < 1e-9 && na == nb;
            }),
        MakeRow(
            "integer RGBA colour", IntegerColor{0, 128, 255, 7}, IntegerColor{0, 128, 255, 7},
            [](const IntegerColor& c, const ZELUnicodeString& n, ZELLightXmlElement& e) {
                return Generator::CreateKelvoRGBAColor(c.red, c.green, c.blue, c.alpha, n, e);
            },
            [](ZELLightXmlElementItf* e, IntegerColor& c) {
                return Translator::TranslateKelvoRGBAColor(e, c.red, c.green, c.blue, c.alpha);
            }),
        MakeRow(
            "integer RGB colour", IntegerColor{-1, 1, 254, 0}, IntegerColor{-1, 1, 254, 0},
            [](const IntegerColor& c, const ZELUnicodeString& n, ZELLightXmlElement& e) {
                return Generator::CreateKelvoRGBColor(c.red, c.green, c.blue, n, e);
            },
            [](ZELLightXmlElementItf* e, IntegerColor& c) {
                c.alpha = 0;
                return Translator::TranslateKelvoRGBColor(e, c.red, c.green, c.blue);
            }),
        MakeRow(
            "floating RGBA colour", FloatColor{0.1f, 0.25f, 1, 0.5f},
            FloatColor{0.1f, 0.25f, 1, 0.5f},
            [](const FloatColor& c, const ZELUnicodeString& n, ZELLightXmlElement& e) {
                return Generator::CreateKelvoRGBAColor(c.red, c.green, c.blue, c.alpha, n, e);
            },
            [](ZELLightXmlElementItf* e, FloatColor& c) {
                return Translator::TranslateKelvoRGBAColor(e, c.red, c.green, c.blue, c.alpha);
            }),
        MakeRow(
            "floating RGB colour", FloatColor{0.123456f, 2, -1, 1}, FloatColor{0.1235f, 2, -1, 1},
            [](const FloatColor& c, const ZELUnicodeString& n, ZELLightXmlElement& e) {
                return Generator::CreateKelvoRGBColor(c.red, c.green, c.blue, n, e);
            },
            [](ZELLightXmlElementItf* e, FloatColor& c) {
                c.alpha = 1;
                return Translator::TranslateKelvoRGBColor(e, c.red, c.green, c.blue);
            }),
    };
}

TEST(ZELKelvoElementsRoundTrip, EveryElementSurvivesTheXmlText) {
    const std::vector<Row> rows = Rows();
    ZELLightXmlElement document;
    ASSERT_NE(document.SetName("Document"), 0);
    for (const Row& row : rows) {
        ZELLightXmlElement element;
        ASSERT_EQ(row.write(element), S_OK) << row.what;
        ASSERT_NE(document.AddChild(element), 0) << row.what;
    }

    ZELLightXmlMemoryOutputStream output;
    ASSERT_EQ(ZELLightXmlWriter::Write(document.GetItf(), output, 2), S_OK);
    const std::string text(output.GetBuffer(), output.GetLength());
    EXPECT_NE(text.find("<Element>1 2.5 -3</Element>"), std::string::npos) << text;

    ZELLightXmlElement parsed;
    ZELLightXmlParseResult parse;
    ASSERT_EQ(ZELLightXmlReader::ReadBuffer(text.data(), text.size(), parsed, &parse), S_OK)
        << parse.description;
    ZELLightXmlElementItf* root = parsed.GetItf();
    ASSERT_EQ(root->GetChildCount(), static_cast<int>(rows.size()));
    ZELXmlPosition position = root->GetFirstChildPosition();
    for (const Row& row : rows) {
        ZELLightXmlElementItf* child = root->GetNextChild(position);
        ASSERT_NE(child, nullptr) << row.what;
        EXPECT_TRUE(row.readBack(child)) << row.what;
    }
}

} // namespace
