/*
 * Runs the XML file streams against real files in a directory made fresh for each test. The
 * fixture's helpers write a file, read one whole and list the directory, so a test sees both the
 * target and the temporary file beside it. The output tests end a stream by Close, Abandon or
 * plain destruction, and only Close changes the target. The others pass streams to the writer and
 * the reader.
 */
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlFileInputStream.h>
#include <ZELPlatform/ZELLightXmlFileOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ZELLightXmlFileStreams : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ =
            fs::temp_directory_path() /
            ("zel-xml-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that stopped before TearDown can leave files under the same name, and Listing is
        // compared exactly, so the directory must start out empty.
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    std::string PathOf(const char* name) const { return (directory_ / name).string(); }
    // The names of the files in the directory.
    std::string Listing() const {
        // directory_iterator gives entries in no set order, so comparing the whole string works
        // only while one file is there; with more, search it with find.
        std::string names;
        for (const auto& entry : fs::directory_iterator(directory_)) {
            names += entry.path().filename().string() + ";";
        }
        return names;
    }
    static std::string Content(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    static void Put(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path directory_;
};

TEST_F(ZELLightXmlFileStreams, OutputGoesToATemporaryFileUntilClose) {
    const std::string target = PathOf("doc.xml");
    Put(target, "old");
    ZELLightXmlFileOutputStream stream(target.c_str());
    ASSERT_EQ(stream.Open(), 1);
    // A second Open returns 0 but leaves the open stream usable: the Write below still succeeds.
    EXPECT_EQ(stream.Open(), 0);
    char part[] = "<new/>";
    EXPECT_EQ(stream.Write(part, 6), 6);
    // Until Close, the target is untouched and the bytes sit in a file beside it.
    EXPECT_EQ(Content(target), "old");
    EXPECT_NE(Listing().find(".doc.xml.zel-"), std::string::npos) << Listing();
    EXPECT_EQ(stream.Close(), 1);
    EXPECT_EQ(Content(target), "<new/>");
    EXPECT_EQ(Listing(), "doc.xml;");
    // After Close the stream takes nothing more: another Close gives 0 and Write gives -1.
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_EQ(stream.Write(part, 6), -1);
}

TEST_F(ZELLightXmlFileStreams, AnAbandonedOrFailedOutputLeavesTheTargetAsItWas) {
    const std::string target = PathOf("doc.xml");
    Put(target, "old");
    {
        ZELLightXmlFileOutputStream stream(target.c_str());
        ASSERT_EQ(stream.Open(), 1);
        char part[] = "<half";
        EXPECT_EQ(stream.Write(part, 5), 5);
        EXPECT_EQ(stream.Write(part, -1), -1);
    } // destroyed without Close
    EXPECT_EQ(Content(target), "old");
    EXPECT_EQ(Listing(), "doc.xml;");

    ZELLightXmlFileOutputStream stream(target.c_str());
    ASSERT_EQ(stream.Open(), 1);
    // Abandon ends the stream, so the Close after it has nothing to put in place and returns 0.
    stream.Abandon();
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_EQ(Content(target), "old");
    EXPECT_EQ(Listing(), "doc.xml;");

    ZELLightXmlFileOutputStream nowhere(PathOf("missing/doc.xml").c_str());
    EXPECT_EQ(nowhere.Open(), 0);
}

TEST_F(ZELLightXmlFileStreams, ATreeGoesToAFileAndBack) {
    ZELLightXmlElement root;
    ASSERT_TRUE(root.SetName("root"));
    ASSERT_TRUE(root.AddAttribute("name", "\xC3\xA9t\xC3\xA9"));
    const std::string path = PathOf("tree.xml");
    ZELLightXmlFileOutputStream out(path.c_str());
    // The test neither opens nor closes out: Write does both, which is why the file can be read
    // back while out still exists.
    ASSERT_EQ(ZELLightXmlWriter::Write(root.GetItf(), out, 2), S_OK);

    ZELLightXmlFileInputStream in(path.c_str());
    ZELLightXmlElement back;
    ASSERT_EQ(ZELLightXmlReader::Read(in, back), S_OK);
    EXPECT_EQ(back.GetAttribute("name"), "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(in.HasFailed());

    ZELLightXmlFileInputStream missing(PathOf("missing.xml").c_str());
    ZELLightXmlParseResult result;
    // E_FAIL alone does not tell the cause; the status in the result does.
    EXPECT_EQ(ZELLightXmlReader::Read(missing, back, &result), E_FAIL);
    EXPECT_EQ(result.status, ZELLightXmlParseResult::StreamFailed);
}

TEST_F(ZELLightXmlFileStreams, ReadsTheFixture) {
    const std::string fixture = std::string(ZEL_TEST_DATA_DIR) + "/xml/sample.xml";
    ZELLightXmlFileInputStream in(fixture.c_str());
    ZELLightXmlElement root;
    ZELLightXmlParseResult result;
    ASSERT_EQ(ZELLightXmlReader::Read(in, root, &result), S_OK) << result.description;
    EXPECT_EQ(root.GetItf()->GetName(), "Model");
    EXPECT_EQ(root.GetItf()->GetChildCount(), 3);
}

} // namespace
