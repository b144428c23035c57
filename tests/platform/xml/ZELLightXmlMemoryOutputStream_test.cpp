/*
 * Checks the in-memory XML streams: calls made before Open deliver nothing, and each Open starts
 * afresh, with an empty output or at the first input byte. The collected output stays readable
 * after Close, until the next Open.
 */
#include <ZELPlatform/ZELLightXmlMemoryInputStream.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZELLightXmlMemoryStreams, OutputCollectsUntilTheNextOpen) {
    ZELLightXmlMemoryOutputStream out;
    EXPECT_STREQ(out.GetBuffer(), "");
    char text[] = "abc";
    EXPECT_EQ(out.Write(text, 3), -1); // not open
    ASSERT_EQ(out.Open(), 1);
    const std::string large(100000, 'x');
    EXPECT_EQ(out.Write(text, 3), 3);
    EXPECT_EQ(out.Write(const_cast<char*>(large.data()), static_cast<int>(large.size())),
              static_cast<int>(large.size()));
    EXPECT_EQ(out.Write(nullptr, 0), 0);
    EXPECT_EQ(out.Write(nullptr, 1), -1);
    EXPECT_EQ(out.Write(text, -1), -1);
    EXPECT_EQ(out.Close(), 1);
    EXPECT_EQ(out.Close(), 0);
    // The total is 100000 + 3 = 100003 bytes: the empty write and the two refused ones added
    // nothing.
    EXPECT_EQ(out.GetLength(), large.size() + 3);
    EXPECT_EQ(std::string(out.GetBuffer()), "abc" + large); // zero-terminated
    ASSERT_EQ(out.Open(), 1);
    EXPECT_EQ(out.GetLength(), 0u);
    EXPECT_STREQ(out.GetBuffer(), "");
}

TEST(ZELLightXmlMemoryStreams, InputReadsItsBytesFromEachOpen) {
    const char data[] = "hello";
    ZELLightXmlMemoryInputStream in(data, 5);
    // The zeros left behind the five bytes end the string compared below.
    char buffer[8] = {};
    EXPECT_EQ(in.Read(buffer, 8), 0u); // not open
    ASSERT_EQ(in.Open(), 1);
    EXPECT_EQ(in.Read(buffer, 3), 3u);
    EXPECT_EQ(in.Read(buffer + 3, 8), 2u);
    EXPECT_EQ(in.Read(buffer, 8), 0u);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(in.Close(), 1);
    ASSERT_EQ(in.Open(), 1);
    EXPECT_EQ(in.Read(buffer, 8), 5u);
    EXPECT_EQ(in.Read(nullptr, 8), 0u);

    // A null source counts as empty, whatever length is given with it.
    ZELLightXmlMemoryInputStream none(nullptr, 10);
    ASSERT_EQ(none.Open(), 1);
    EXPECT_EQ(none.Read(buffer, 8), 0u);
}

} // namespace
