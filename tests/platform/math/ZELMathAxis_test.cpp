#include <ZELPlatform/ZELMathAxis.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ZELMathAxis, DefaultIsTheCanonicalAxisAtTheOrigin) {
    const ZELMathAxis axis;
    EXPECT_EQ(axis.GetOrigin(), ZELMathPoint(0, 0, 0));
    EXPECT_EQ(axis.GetFirstDirection(), ZELMathVector(1, 0, 0));
    EXPECT_EQ(axis.GetSecondDirection(), ZELMathVector(0, 1, 0));
    EXPECT_EQ(axis.GetThirdDirection(), ZELMathVector(0, 0, 1));
}

TEST(ZELMathAxis, SetDirectionsKeepsSpanningDirectionsAsGiven) {
    ZELMathAxis axis;
    EXPECT_EQ(
        axis.SetDirections(ZELMathVector(2, 0, 0), ZELMathVector(1, 1, 0), ZELMathVector(0, 0, -3)),
        1);
    EXPECT_EQ(axis.GetFirstDirection(), ZELMathVector(2, 0, 0));
    EXPECT_EQ(axis.GetSecondDirection(), ZELMathVector(1, 1, 0));
    EXPECT_EQ(axis.GetThirdDirection(), ZELMathVector(0, 0, -3));
    axis.SetOrigin(ZELMathPoint(1, 2, 3));
    EXPECT_EQ(axis.GetOrigin(), ZELMathPoint(1, 2, 3));
}

TEST(ZELMathAxis, SetDirectionsRefusesDirectionsThatDoNotSpanSpace) {
    const ZELMathVector x(1, 0, 0);
    const ZELMathVector y(0, 1, 0);
    struct Case {
        const char* what;
        ZELMathVector first, second, third;
    } cases[] = {
        {"zero direction", x, y, ZELMathVector()},
        {"in one plane", x, y, ZELMathVector(1, 1, 0)},
        {"repeated", x, x, y},
        {"NaN", x, y, ZELMathVector(0, 0, std::nan(""))},
        {"infinite", x, y, ZELMathVector(0, 0, HUGE_VAL)},
    };
    for (const Case& c : cases) {
        ZELMathAxis axis;
        EXPECT_EQ(axis.SetDirections(c.first, c.second, c.third), 0) << c.what;
        EXPECT_EQ(axis.GetThirdDirection(), ZELMathVector(0, 0, 1)) << c.what; // unchanged
    }
}

} // namespace
