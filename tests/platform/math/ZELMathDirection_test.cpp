#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathDirectionf.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathPointf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ZELMathDirection, IsUnitWhenBuiltAndDefaultsToTheFirstAxis) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        ZELMathVector from;
        ZELMathVector expected;
    } cases[] = {
        {{0, 3, 4}, {0, 0.6, 0.8}},
        {{-2, 0, 0}, {-1, 0, 0}},
        {{1e200, 1e200, 0}, {std::sqrt(0.5), std::sqrt(0.5), 0}}, // squares would overflow
        {{0, 0, 1e-200}, {0, 0, 1}},                              // squares would vanish
        {{0, 0, 0}, {1, 0, 0}},
        {{std::nan(""), 1, 0}, {1, 0, 0}},
        {{inf, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const ZELMathDirection direction(c.from);
        EXPECT_NEAR(direction.x, c.expected.x, 1e-15);
        EXPECT_NEAR(direction.y, c.expected.y, 1e-15);
        EXPECT_NEAR(direction.z, c.expected.z, 1e-15);
    }
    EXPECT_EQ(ZELMathDirection().GetVector(), ZELMathVector(1, 0, 0));
    EXPECT_EQ(ZELMathDirectionf().GetVector(), ZELMathVectorf(1, 0, 0));
    const ZELMathDirectionf single(0.0f, 0.0f, -5.0f);
    EXPECT_EQ(single.GetVector(), ZELMathVectorf(0, 0, -1));

    ZELMathDirectionf stored; // coordinates set directly are kept as given
    stored.x = 0;
    stored.y = 3;
    stored.z = 4;
    EXPECT_EQ(stored.GetVector(), ZELMathVectorf(0, 3, 4));
}

TEST(ZELMathDirection, CrossProductScalingAndPoints) {
    const ZELMathDirectionf sight(ZELMathVectorf(0, 0, -1));
    const ZELMathDirectionf up(ZELMathVectorf(0, 1, 0));
    EXPECT_EQ(sight ^ up, ZELMathVectorf(1, 0, 0));
    EXPECT_EQ(ZELMathDirection(0, 1, 0) ^ ZELMathDirection(1, 0, 0), ZELMathVector(0, 0, -1));

    const ZELMathPointf eye(0, 0, 10);
    const ZELMathPointf target = eye + sight * 10.0f;
    EXPECT_EQ(target, ZELMathPointf(0, 0, 0));
    EXPECT_EQ(eye.DistanceTo(target), 10.0f);
    EXPECT_EQ(ZELMathPoint(1, 2, 3).DistanceTo(ZELMathPoint(4, 6, 3)), 5.0);
    EXPECT_EQ(ZELMathPoint(4, 6, 3) - ZELMathPoint(1, 2, 3), ZELMathVector(3, 4, 0));
}

TEST(ZELMathVector, Arithmetic) {
    const ZELMathVector a(1, 2, 3);
    const ZELMathVector b(4, 5, 6);
    EXPECT_EQ(a + b, ZELMathVector(5, 7, 9));
    EXPECT_EQ(b - a, ZELMathVector(3, 3, 3));
    EXPECT_EQ(2.0 * a, ZELMathVector(2, 4, 6));
    EXPECT_EQ(a.Dot(b), 32.0);
    EXPECT_EQ(a ^ b, ZELMathVector(-3, 6, -3));
    EXPECT_EQ(ZELMathVectorf(3, 0, 4).Norm(), 5.0f);
}

} // namespace
