#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipEntryCompressor.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Text(std::size_t size) {
    std::string text;
    for (unsigned int i = 0; text.size() < size; ++i) {
        text += "<Point id=\"" + std::to_string(i * 7919 % 1000) + "\">0.5 " + std::to_string(i) +
                "</Point>\n";
    }
    text.resize(size);
    return text;
}

std::string Noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 99;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace

// One compressor reused from entry to entry gives exactly what a call of CompressEntry gives for
// each, whatever came before it: other levels, larger and smaller entries, stored ones, empty
// ones, entries it could not shrink.
TEST(ZipEntryCompressor, ReusedItGivesWhatCompressEntryGives) {
    struct Case {
        std::string bytes;
        int level;
    };
    const std::vector<Case> cases = {
        {Text(300000), 5}, {Text(40), 5},   {Text(70000), 9}, {"", 5},
        {Noise(30000), 1}, {Text(5000), 0}, {Text(5000), -1}, {Text(123457), 5},
        {Text(1), 1},      {Noise(100), 6}, {Text(90000), 3}, {Text(90000), 5},
    };
    ZELSysZipEntryCompressor compressor;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        ZELSysZipCompressedEntry expected;
        ASSERT_EQ(ZELSysZipFile::CompressEntry(c.bytes.data(), c.bytes.size(), c.level, expected),
                  S_OK);
        ZELSysZipCompressedEntry entry;
        ASSERT_EQ(compressor.Compress(c.bytes.data(), c.bytes.size(), c.level, entry), S_OK);
        EXPECT_TRUE(entry.data == expected.data);
        EXPECT_EQ(entry.crc, expected.crc);
        EXPECT_EQ(entry.size, c.bytes.size());
        EXPECT_EQ(entry.level, c.level);
    }
}

// Arguments CompressEntry refuses, the compressor refuses alike, the entry left as it was; it
// goes on compressing afterwards.
TEST(ZipEntryCompressor, RefusesWhatCompressEntryRefuses) {
    ZELSysZipEntryCompressor compressor;
    ZELSysZipCompressedEntry entry;
    ASSERT_EQ(compressor.Compress("<a/>", 4, 0, entry), S_OK);
    const ZELSysZipCompressedEntry before = entry;
    EXPECT_EQ(compressor.Compress(nullptr, 1, 5, entry), E_INVALIDARG);
    EXPECT_EQ(compressor.Compress("a", 1, 10, entry), E_INVALIDARG);
    EXPECT_EQ(compressor.Compress("a", 1, -2, entry), E_INVALIDARG);
    EXPECT_TRUE(entry.data == before.data);
    EXPECT_EQ(entry.level, 0);
    const std::string text = Text(2000);
    ZELSysZipCompressedEntry expected;
    ASSERT_EQ(ZELSysZipFile::CompressEntry(text.data(), text.size(), 7, expected), S_OK);
    ASSERT_EQ(compressor.Compress(text.data(), text.size(), 7, entry), S_OK);
    EXPECT_TRUE(entry.data == expected.data);
}
