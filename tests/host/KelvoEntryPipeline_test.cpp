// The pipeline that compresses entries on helper threads and stores them in order: helpers end
// once Finish leaves them nothing to take, and entries given after it still come out in order.

#include "KelvoEntryPipeline.h"

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Document(int i) {
    std::string text = "<Part id=\"" + std::to_string(i) + "\">";
    for (int k = 0; k < 200 + 37 * i; ++k) {
        text += std::to_string(k * i % 997) + ' ';
    }
    return text + "</Part>";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The archive written through a pipeline of threads threads, Finish called after each of the
// given counts of entries.
std::string Write(const std::string& path, unsigned int threads, const std::vector<int>& rounds) {
    ZELSysZipFile zip;
    ZELUnicodeString target(path.c_str());
    EXPECT_EQ(zip.OpenZip(&target, ZELSysZipCreate), S_OK);
    {
        KelvoEntryPipeline pipeline(zip, threads, 5, 1700000000, nullptr, nullptr);
        int next = 0;
        for (int count : rounds) {
            for (int i = 0; i < count; ++i, ++next) {
                std::string error;
                EXPECT_TRUE(
                    pipeline.Add("Part_" + std::to_string(next) + ".xml", Document(next), error))
                    << error;
            }
            std::string error;
            EXPECT_TRUE(pipeline.Finish(error)) << error;
        }
    }
    EXPECT_EQ(zip.Close(), S_OK);
    return ReadFile(path);
}

} // namespace

TEST(KelvoEntryPipeline, EntriesGivenAfterFinishAreStoredInOrder) {
    const std::string folder = testing::TempDir();
    const std::string expected = Write(folder + "/pipeline-one.zip", 1, {40});
    for (unsigned int threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(Write(folder + "/pipeline-rounds.zip", threads, {1, 0, 25, 14}) == expected);
    }
    std::remove((folder + "/pipeline-one.zip").c_str());
    std::remove((folder + "/pipeline-rounds.zip").c_str());
}

// Small entries go on behind a large one that is still being compressed, but only so far: those
// behind it hold at most 16 MiB in all (and the one given last), whatever the threads' timing.
TEST(KelvoEntryPipeline, EntriesBehindALargeOneHoldBoundedMemory) {
    const std::string path = testing::TempDir() + "/pipeline-large.zip";
    ZELSysZipFile zip;
    ZELUnicodeString target(path.c_str());
    ASSERT_EQ(zip.OpenZip(&target, ZELSysZipCreate), S_OK);
    std::string large;
    for (int i = 0; large.size() < (20u << 20); ++i) {
        large += Document(i % 50);
    }
    const std::size_t largeSize = large.size();
    const std::string small = Document(40);
    constexpr int smallCount = 4000; // more than 16 MiB in all
    {
        KelvoEntryPipeline pipeline(zip, 2, 1, 1700000000, nullptr, nullptr);
        std::string error;
        ASSERT_TRUE(pipeline.Add("Large.xml", std::move(large), error)) << error;
        for (int i = 0; i < smallCount; ++i) {
            ASSERT_TRUE(pipeline.Add("Part_" + std::to_string(i) + ".xml", small, error)) << error;
        }
        ASSERT_TRUE(pipeline.Finish(error)) << error;
        EXPECT_LE(pipeline.PeakBytes(), largeSize + (16u << 20) + 2 * small.size());
        EXPECT_GE(pipeline.PeakBytes(), largeSize);
    }
    EXPECT_EQ(zip.Close(), S_OK);
    std::remove(path.c_str());
}
