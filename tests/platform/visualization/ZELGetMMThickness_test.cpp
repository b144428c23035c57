/*
 * Checks the table that turns a pen index into millimetres, including indices off either end.
 */
#include <ZELPlatform/ZELGetMMThickness.h>

#include <gtest/gtest.h>

namespace {

TEST(ZELGetMMThickness, GivesThePenWidthOfEachIndexClampedAtBothEnds) {
    const struct {
        int index;
        float millimetres;
    } cases[] = {{-5, 0.13f}, {0, 0.13f}, {1, 0.13f}, {2, 0.18f}, {3, 0.25f}, {4, 0.35f},
                 {5, 0.5f},   {6, 0.7f},  {7, 1.0f},  {8, 1.4f},  {9, 2.0f},  {63, 2.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.millimetres, ZELGetMMThickness(c.index, 1)) << c.index;
    }
    // The second argument scales the width: 0.5 becomes 1.0 at 2, while 0 gives the same as 1.
    EXPECT_EQ(1.0f, ZELGetMMThickness(5, 2));
    EXPECT_EQ(0.5f, ZELGetMMThickness(5, 0));
}

} // namespace
