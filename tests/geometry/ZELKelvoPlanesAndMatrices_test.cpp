/*
 * Checks how axes, transformations and planes are written as number text and read back. The writer
 * test runs a table of Generator calls and compares the text exactly, so digit counts and the sign
 * of zero matter. The reader tests start from hand-written text, which lets them cover values that
 * the writers would change first, such as directions that are not unit. Small helpers turn each
 * object into plain values that can be compared, because axis and transformation share one element
 * form but order their twelve numbers differently. The last test pins that a failed read leaves
 * its target as it was.
 */
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELMath3x3Matrix.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathTransformation.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using Generator = ZELKelvoLightGeneratorServices;
using Translator = ZELKelvoLightTranslatorServices;

namespace {

// The plane tests use this element too, although it is named Matrix: the readers are handed the
// element directly and the tests expect success whatever its name.
ZELLightXmlElement ValueElement(const char* text) {
    ZELLightXmlElement element;
    element.SetName("Matrix");
    element.SetValue(text);
    return element;
}

// The directions may have any length and handedness, for example (2,0,0), (0,3,0), (0,0,-4), but
// SetDirections has to answer 1. Otherwise the calling test is marked as failed.
ZELMathAxis MakeAxis(const ZELMathPoint& origin, const ZELMathVector& first,
                     const ZELMathVector& second, const ZELMathVector& third) {
    ZELMathAxis axis;
    axis.SetOrigin(origin);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and would not
    // compile in a function that returns an axis.
    EXPECT_EQ(axis.SetDirections(first, second, third), 1);
    return axis;
}

// The vectors reach the text in the order given here: Y, Z, X is written as 0 1 0 0 0 1 1 0 0.
// Nothing is checked, so a singular matrix can be built on purpose.
ZELMathTransformation MakeTransformation(const ZELMathVector& first, const ZELMathVector& second,
                                         const ZELMathVector& third,
                                         const ZELMathVector& translation) {
    return ZELMathTransformation(ZELMath3x3Matrix(first, second, third), translation);
}

// Wraps the output parameter so that the normal can stand directly inside an assertion; Origin
// does the same for the point.
ZELMathVector Normal(const ZELMathPlane& plane) {
    ZELMathVector normal;
    plane.GetNormal(normal);
    return normal;
}

ZELMathPoint Origin(const ZELMathPlane& plane) {
    ZELMathPoint origin;
    plane.GetOrigin(origin);
    return origin;
}

// The twelve numbers of an axis or a transformation, in the order of their element.
std::vector<double> Numbers(const ZELMathAxis& axis) {
    const ZELMathPoint& o = axis.GetOrigin();
    const ZELMathVector& u = axis.GetFirstDirection();
    const ZELMathVector& v = axis.GetSecondDirection();
    const ZELMathVector& w = axis.GetThirdDirection();
    // The origin comes first here, while the overload for transformations puts its translation
    // last. Swapping the two orders would hide the very difference that the layout test looks for.
    return {o.x, o.y, o.z, u.x, u.y, u.z, v.x, v.y, v.z, w.x, w.y, w.z};
}

// Goes through the matrix column by column, then adds the translation, so the numbers line up one
// to one with the element text.
std::vector<double> Numbers(const ZELMathTransformation& transformation) {
    ZELMath3x3Matrix matrix;
    ZELMathVector u, v, w, t;
    transformation.GetMatrix(matrix);
    transformation.GetVector(t);
    matrix.GetFirstColumn(u);
    matrix.GetSecondColumn(v);
    matrix.GetThirdColumn(w);
    return {u.x, u.y, u.z, v.x, v.y, v.z, w.x, w.y, w.z, t.x, t.y, t.z};
}

// These have static storage, so the lambdas in the table below can use them with an empty capture
// list.
const ZELMathVector X(1, 0, 0);
const ZELMathVector Y(0, 1, 0);
const ZELMathVector Z(0, 0, 1);

TEST(ZELKelvoPlanesAndMatrices, WritersGiveTheNumberText) {
    struct Case {
        const char* what;
        // The name is a parameter so that each row can run twice: once with a real name and once
        // with an empty one, which has to be refused.
        std::function<long(const ZELUnicodeString&, ZELLightXmlElement&)> write;
        const char* expected;
    } cases[] = {
        {"axis",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             return Generator::CreateKelvo4x3Matrix(MakeAxis(ZELMathPoint(1, 2, 3), X, Y, Z), n, e);
         },
         "1 2 3 1 0 0 0 1 0 0 0 1"},
        {"axis with ten digits",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             // An axis is written with ten significant digits, whereas a transformation gets
             // fifteen, as a later row shows with the same 1/3.
             return Generator::CreateKelvo4x3Matrix(MakeAxis(ZELMathPoint(1.0 / 3, 0, 0), X, Y, Z),
                                                    n, e);
         },
         "0.3333333333 0 0 1 0 0 0 1 0 0 0 1"},
        {"axis made an isometry",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             // Lengths 2, 3 and 4 are divided out, but the direction of the third vector stays:
             // (0,0,-4) becomes 0 0 -1, so a left-handed axis is still left-handed in the text.
             return Generator::CreateKelvo4x3Matrix(MakeAxis(ZELMathPoint(), ZELMathVector(2, 0, 0),
                                                             ZELMathVector(0, 3, 0),
                                                             ZELMathVector(0, 0, -4)),
                                                    n, e);
         },
         "0 0 0 1 0 0 0 1 0 0 0 -1"},
        {"transformation",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             return Generator::CreateKelvo4x3Matrix(
                 MakeTransformation(X, Y, Z, ZELMathVector(1, 2, 3)), n, e);
         },
         "1 0 0 0 1 0 0 0 1 1 2 3"},
        {"transformation with fifteen digits",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             // The cyclic order Y, Z, X reveals a transposed matrix, which would give 0 0 1 1 0 0
             // 0 1 0 instead.
             return Generator::CreateKelvo4x3Matrix(
                 MakeTransformation(Y, Z, X, ZELMathVector(1.0 / 3, 0, 0)), n, e);
         },
         "0 1 0 0 0 1 1 0 0 0.333333333333333 0 0"},
        {"transformation made an isometry",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             // A quarter turn about z scaled by 5. The scale is lost in the text: (0,5,0) becomes
             // 0 1 0 and (-5,0,0) becomes -1 0 0.
             return Generator::CreateKelvo4x3Matrix(MakeTransformation(ZELMathVector(0, 5, 0),
                                                                       ZELMathVector(-5, 0, 0),
                                                                       Z * 5, ZELMathVector()),
                                                    n, e);
         },
         "0 1 0 -1 0 0 0 0 1 0 0 0"},
        {"singular transformation written as the identity",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             // X appears twice, so the determinant is 0. The matrix is replaced by the identity,
             // the translation 4 5 6 is kept and the result is still S_OK, so the caller gets no
             // sign of the replacement.
             return Generator::CreateKelvo4x3Matrix(
                 MakeTransformation(X, X, Y, ZELMathVector(4, 5, 6)), n, e);
         },
         "1 0 0 0 1 0 0 0 1 4 5 6"},
        {"plane",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             // The fourth number is minus the dot product of normal and point: -(0*0 + 0*0 + 1*5)
             // = -5.
             return Generator::CreateKelvoPlane(ZELMathPlane(ZELMathPoint(0, 0, 5), Z), n, e);
         },
         "0 0 1 -5"},
        {"plane off the axis",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             // Only the part of the point along the normal counts: -(1*0 + 2*0 + 3*1) = -3. The 1
             // and 2 are lost, so reading this text back gives another point of the same plane.
             return Generator::CreateKelvoPlane(ZELMathPlane(ZELMathPoint(1, 2, 3), Z), n, e);
         },
         "0 0 1 -3"},
        {"plane through the origin",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             // Negating a dot product of 0 gives negative zero, and its sign shows in the text.
             return Generator::CreateKelvoPlane(ZELMathPlane(ZELMathPoint(), Z), n, e);
         },
         "0 0 1 -0"},
        {"plane with a long normal",
         [](const ZELUnicodeString& n, ZELLightXmlElement& e) {
             // The normal is written with its own length. The last number is -(1/3 - 2) =
             // 1.666666667, rounded to ten digits.
             return Generator::CreateKelvoPlane(
                 ZELMathPlane(ZELMathPoint(1, 1, 1), ZELMathVector(1.0 / 3, 0, -2)), n, e);
         },
         "0.3333333333 0 -2 1.666666667"},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element;
        EXPECT_EQ(c.write("Matrix", element), S_OK) << c.what;
        EXPECT_STREQ(element.GetItf()->GetName().ConvertToChar(), "Matrix") << c.what;
        EXPECT_STREQ(element.GetItf()->GetValue().ConvertToChar(), c.expected) << c.what;
        EXPECT_EQ(element.GetItf()->GetAttributeCount(), 0) << c.what;
        EXPECT_EQ(element.GetItf()->GetChildCount(), 0) << c.what;

        // With an empty name the writer must fail before it sets anything, so both name and value
        // of a new element have to stay empty.
        ZELLightXmlElement untouched;
        EXPECT_EQ(c.write("", untouched), E_FAIL) << c.what;
        EXPECT_TRUE(untouched.GetItf()->GetName().IsEmpty()) << c.what;
        EXPECT_TRUE(untouched.GetItf()->GetValue().IsEmpty()) << c.what;
    }
}

TEST(ZELKelvoPlanesAndMatrices, MatrixReadersPairWithTheirOwnLayout) {
    // The ninth number is 10 because 9 would make the axis directions (4,5,6), (7,8,9), (10,11,12)
    // linearly dependent, and the axis reader does not take such directions.
    ZELLightXmlElement element = ValueElement("1 2 3 4 5 6 7 8 10 10 11 12");
    ZELMathTransformation transformation;
    ASSERT_EQ(Translator::TranslateKelvo4x3Matrix(element.GetItf(), transformation), S_OK);
    EXPECT_EQ(Numbers(transformation),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 10, 10, 11, 12}));
    // The same text splits differently here: 1 2 3 is now the origin and 10 11 12 the third
    // direction, not the first column and the translation.
    ZELMathAxis axis;
    ASSERT_EQ(Translator::TranslateKelvo4x3Matrix(element.GetItf(), axis), S_OK);
    EXPECT_EQ(Numbers(axis), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 10, 10, 11, 12}));

    // A transformation's numbers read as an axis take the first column as the origin.
    ZELLightXmlElement identity = ValueElement("1 0 0 0 1 0 0 0 1 1 2 3");
    // Reading with the wrong type still gives S_OK, since twelve numbers fit both layouts. The
    // caller has to know which one was written.
    ASSERT_EQ(Translator::TranslateKelvo4x3Matrix(identity.GetItf(), axis), S_OK);
    EXPECT_EQ(axis.GetOrigin(), ZELMathPoint(1, 0, 0));
}

TEST(ZELKelvoPlanesAndMatrices, AxisReaderKeepsItsDirectionsWhenTheyDoNotSpanSpace) {
    // The third direction (1,1,0) is the sum of the first two, so the three lie in one plane.
    ZELLightXmlElement element = ValueElement("1 2 3 1 0 0 0 1 0 1 1 0");
    ZELMathAxis axis;
    ASSERT_EQ(Translator::TranslateKelvo4x3Matrix(element.GetItf(), axis), S_OK);
    // The origin is taken from the text while the directions stay those of a new axis, and the
    // read still counts as successful.
    EXPECT_EQ(Numbers(axis), (std::vector<double>{1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

// When the normal has a z part, the point is taken on the z axis at minus the fourth number
// divided by that part: 0 0 2 -10 gives z = 10/2 = 5. For 1 1 1 -3 this is (0,0,3), not the
// nearest point (1,1,1). Without a z part the division is impossible, and the point is the normal
// times minus the fourth number over its squared length: (3,4,0)*10/25 = (1.2,1.6,0).
TEST(ZELKelvoPlanesAndMatrices, PlaneReaderTakesAPointOfThePlane) {
    struct Case {
        const char* text;
        ZELMathPoint origin;
        ZELMathVector normal;
    } cases[] = {
        {"0 0 1 -5", {0, 0, 5}, {0, 0, 1}},
        {"0 0 1 -3", {0, 0, 3}, {0, 0, 1}},
        {"0 0 2 -10", {0, 0, 5}, {0, 0, 2}}, // the normal as read, not made unit
        {"0 0 1 -0", {0, 0, 0}, {0, 0, 1}},
        {"1 1 1 -3", {0, 0, 3}, {1, 1, 1}},
        // Parallel to the z axis: the point of the plane nearest the origin.
        {"3 4 0 -10", {1.2, 1.6, 0}, {3, 4, 0}},
        {"0 2 0 4", {0, -2, 0}, {0, 2, 0}},
        {"1 0 0 0", {0, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element = ValueElement(c.text);
        ZELMathPlane plane;
        ASSERT_EQ(Translator::TranslateKelvoPlane(element.GetItf(), plane), S_OK) << c.text;
        EXPECT_EQ(Normal(plane), c.normal) << c.text;
        const ZELMathPoint origin = Origin(plane);
        // A distance with a tolerance, because coordinates such as 1.2 and 1.6 have no exact
        // binary form.
        EXPECT_NEAR(origin.DistanceTo(c.origin), 0.0, 1e-15) << c.text;
        EXPECT_NEAR(plane.Evaluate(origin), 0.0, 1e-14) << c.text; // on the plane
    }
}

TEST(ZELKelvoPlanesAndMatrices, ReadersFailWithoutTouchingTheObject) {
    // The directions are turned from the default X, Y, Z, so a reader that reset the axis before
    // failing would be noticed as well.
    const auto untouchedAxis = MakeAxis(ZELMathPoint(7, 8, 9), Y, Z, X);
    const auto untouchedTransformation = MakeTransformation(Y, Z, X, ZELMathVector(7, 8, 9));
    const ZELMathPlane untouchedPlane(ZELMathPoint(7, 8, 9), ZELMathVector(1, 2, 3));
    struct Case {
        const char* what;
        const char* text; // null: no element at all
        long expected;
        // Eleven numbers are too few for a matrix but more than the four a plane needs, so those
        // rows leave the plane reader out.
        bool planeToo; // also too few numbers for a plane
    } cases[] = {
        {"null element", nullptr, E_INVALIDARG, true},
        {"empty value", "", E_FAIL, true},
        {"eleven numbers", "1 2 3 4 5 6 7 8 9 10 11", E_FAIL, false},
        {"trailing space", "1 2 3 4 5 6 7 8 9 10 11 ", E_FAIL, false},
        {"three numbers", "0 0 1", E_FAIL, true},
        {"three numbers and a space", "0 0 1 ", E_FAIL, true},
        {"one number", "5", E_FAIL, true},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element = ValueElement(c.text != nullptr ? c.text : "");
        // For the null row an element is built anyway, but only the null pointer reaches the
        // readers. That separates E_INVALIDARG from the E_FAIL of an empty value.
        ZELLightXmlElementItf* itf = c.text != nullptr ? element.GetItf() : nullptr;
        // Each row starts from a new copy, so one failed row cannot spoil the comparison in the
        // next.
        ZELMathAxis axis = untouchedAxis;
        EXPECT_EQ(Translator::TranslateKelvo4x3Matrix(itf, axis), c.expected) << c.what;
        EXPECT_EQ(Numbers(axis), Numbers(untouchedAxis)) << c.what;
        ZELMathTransformation transformation = untouchedTransformation;
        EXPECT_EQ(Translator::TranslateKelvo4x3Matrix(itf, transformation), c.expected) << c.what;
        EXPECT_EQ(Numbers(transformation), Numbers(untouchedTransformation)) << c.what;
        if (c.planeToo) {
            ZELMathPlane plane = untouchedPlane;
            EXPECT_EQ(Translator::TranslateKelvoPlane(itf, plane), c.expected) << c.what;
            EXPECT_EQ(Origin(plane), Origin(untouchedPlane)) << c.what;
            EXPECT_EQ(Normal(plane), Normal(untouchedPlane)) << c.what;
        }
    }

    // A zero normal is no plane.
    ZELLightXmlElement zeroNormal = ValueElement("0 0 0 5");
    // Four numbers are present here, so the refusal comes from the normal (0,0,0) and not from the
    // count.
    ZELMathPlane plane = untouchedPlane;
    EXPECT_EQ(Translator::TranslateKelvoPlane(zeroNormal.GetItf(), plane), E_FAIL);
    EXPECT_EQ(Origin(plane), Origin(untouchedPlane));
}

} // namespace
