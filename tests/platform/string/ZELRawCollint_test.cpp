/*
 * Checks a growable list of ints that is read by an index starting at 1. Reads outside the list
 * give 0, copies own their entries, and a move leaves an empty source that can be filled again.
 */
#include <ZELPlatform/ZELRawCollint.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

// Entry n holds (n - 1) * 3 - 7, so MakeList(20) runs from -7 at index 1 to 50 at index 20.
ZELRawCollint MakeList(int count) {
    ZELRawCollint list;
    for (int i = 0; i < count; ++i) {
        list.Append(i * 3 - 7);
    }
    return list;
}

TEST(ZELRawCollint, IndexesFromOneAndGivesZeroOutside) {
    ZELRawCollint list;
    EXPECT_EQ(0, list.Size());
    EXPECT_EQ(0, list[1]);
    // Enough entries to grow the block several times.
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(1, list.Append(i * 3 - 7));
    }
    EXPECT_EQ(10000, list.Size());
    for (int i = 1; i <= list.Size(); ++i) {
        ASSERT_EQ((i - 1) * 3 - 7, list[i]) << i;
    }
    // The two int extremes would overflow a bounds check that adds to or subtracts from the index
    // before comparing it.
    for (int outside : {0, -1, 10001, -2147483647 - 1, 2147483647}) {
        EXPECT_EQ(0, list[outside]) << outside;
    }
    list.RemoveAll();
    EXPECT_EQ(0, list.Size());
    EXPECT_EQ(0, list[1]);
    EXPECT_EQ(1, list.Append(5));
    EXPECT_EQ(5, list[1]);
}

TEST(ZELRawCollint, CopiesAreIndependentAndMovesEmptyTheSource) {
    ZELRawCollint original = MakeList(20);
    ZELRawCollint copy(original);
    ZELRawCollint assigned = MakeList(3);
    assigned = original;
    // Appending after both copies were taken makes a shared block visible, as size 21 or as 99 at
    // index 21.
    original.Append(99);
    EXPECT_EQ(21, original.Size());
    EXPECT_EQ(20, copy.Size());
    EXPECT_EQ(20, assigned.Size());
    EXPECT_EQ(original[20], copy[20]);
    EXPECT_EQ(0, copy[21]);
    const ZELRawCollint& same = assigned;
    assigned = same; // self-assignment keeps the entries
    EXPECT_EQ(20, assigned.Size());

    ZELRawCollint moved(std::move(original));
    EXPECT_EQ(21, moved.Size());
    EXPECT_EQ(99, moved[21]);
    EXPECT_EQ(0, original.Size());
    copy = std::move(moved);
    EXPECT_EQ(21, copy.Size());
    EXPECT_EQ(0, moved.Size());
    EXPECT_EQ(1, moved.Append(4)); // a moved-from list is usable again
    EXPECT_EQ(4, moved[1]);

    ZELRawCollint empty;
    copy = empty;
    EXPECT_EQ(0, copy.Size());
}

} // namespace
