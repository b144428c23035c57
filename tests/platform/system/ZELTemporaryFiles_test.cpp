#include <ZELPlatform/ZELLightXmlFileOutputStream.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>
#include <ZELPlatform/ZELTemporaryFiles.h>

#include "ZELScratchFolder.h"
#include "ZELTestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kChildVariable[] = "ZEL_TEMPORARIES_CHILD";

// True in the child that a test starts to run its body in a process of its own (the body ends
// the process's writing for good).
bool InChild() {
    return std::getenv(kChildVariable) != nullptr;
}

// Runs the calling test again in a child process, with the child's variable set; fails when the
// child's test fails.
void RunInChild() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = ZELTestProgramPath();
    ASSERT_FALSE(self.empty());
    const ZELTestOutcome child = ZELRunTestProgram(
        self, {std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
        {std::string(kChildVariable) + "=1"});
    EXPECT_EQ(child.code, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}

void Put(const std::string& path, const std::string& content) {
    std::ofstream(fs::u8path(path), std::ios::binary) << content;
}

std::vector<std::string> SortedFiles(const ScratchFolder& folder) {
    std::vector<std::string> names = folder.Files();
    std::sort(names.begin(), names.end());
    return names;
}

// The parts of a temporary's name ".NAME.zel-PID-HOST-RANDOM.tmp" after NAME's ".zel-".
struct TemporaryName {
    std::string process, host, random;
};

bool SplitTemporaryName(const std::string& name, const std::string& target, TemporaryName& parts) {
    const std::string head = "." + target + ".zel-";
    if (name.compare(0, head.size(), head) != 0 || name.size() < head.size() + 4 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0) {
        return false;
    }
    const std::string middle = name.substr(head.size(), name.size() - head.size() - 4);
    const std::size_t first = middle.find('-');
    const std::size_t second = middle.find('-', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        return false;
    }
    parts = {middle.substr(0, first), middle.substr(first + 1, second - first - 1),
             middle.substr(second + 1)};
    return true;
}

std::string TemporaryNameOf(const std::string& target, const TemporaryName& parts) {
    return "." + target + ".zel-" + parts.process + "-" + parts.host + "-" + parts.random + ".tmp";
}

// A process id that no process has: above every system's largest.
constexpr char kGoneProcess[] = "99999996";

} // namespace

// A temporary left by a process that is gone (killed where no handler ran) goes at the next write
// of its target, by the stream or the zip file; one of a process alive, of another host, of
// another target, or one that is not a plain file stays.
TEST(ZELTemporaryFiles, TheNextWriteRemovesTheTargetsTemporariesOfProcessesGone) {
    ScratchFolder folder;
    const std::string target = folder.Path("doc.xml");
    TemporaryName own;
    {
        // A temporary of this process shows the form of the names made here.
        ZELLightXmlFileOutputStream stream(target.c_str());
        ASSERT_EQ(stream.Open(), 1) << stream.GetLastErrorMessage();
        const std::vector<std::string> names = folder.Files();
        ASSERT_EQ(names.size(), 1u);
        ASSERT_TRUE(SplitTemporaryName(names[0], "doc.xml", own)) << names[0];
        EXPECT_EQ(own.host.size(), 8u);
        EXPECT_EQ(own.random.size(), 8u);
        stream.Abandon();
    }
    const std::string otherHost = own.host == "00000000" ? "11111111" : "00000000";
    const struct {
        const char* what;
        std::string name;
        bool removed;
    } cases[] = {
        {"a process gone", TemporaryNameOf("doc.xml", {kGoneProcess, own.host, "0000abcd"}), true},
        {"this process", TemporaryNameOf("doc.xml", {own.process, own.host, "0000abce"}), false},
        {"another host", TemporaryNameOf("doc.xml", {kGoneProcess, otherHost, "0000abcf"}), false},
        {"another target", TemporaryNameOf("doc.xm", {kGoneProcess, own.host, "0000abd0"}), false},
        {"not of the form", "." + std::string("doc.xml.zel-") + kGoneProcess + "-0000abd1.tmp",
         false},
    };
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zip file" : "file output stream");
        for (const auto& c : cases) {
            Put(folder.Path(c.name), "left behind");
        }
        // A folder of the name of a stale temporary is not a file to remove.
        const std::string folderName =
            TemporaryNameOf("doc.xml", {kGoneProcess, own.host, "0000abd2"});
        fs::create_directory(fs::u8path(folder.Path(folderName)));
        if (zip) {
            ZELSysZipFile archive;
            ZELUnicodeString path(target.c_str());
            ASSERT_EQ(archive.OpenZip(&path, ZELSysZipCreate), S_OK);
            EXPECT_EQ(archive.Close(), S_OK);
        } else {
            ZELLightXmlFileOutputStream stream(target.c_str());
            char text[] = "<doc/>";
            ASSERT_EQ(stream.Open(), 1) << stream.GetLastErrorMessage();
            ASSERT_EQ(stream.Write(text, 6), 6);
            ASSERT_EQ(stream.Close(), 1) << stream.GetLastErrorMessage();
        }
        const std::vector<std::string> left = SortedFiles(folder);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(std::find(left.begin(), left.end(), c.name) == left.end(), c.removed);
        }
        EXPECT_NE(std::find(left.begin(), left.end(), folderName), left.end());
        EXPECT_NE(std::find(left.begin(), left.end(), "doc.xml"), left.end());
        for (const auto& c : cases) {
            fs::remove(fs::u8path(folder.Path(c.name)));
        }
        fs::remove(fs::u8path(folder.Path(folderName)));
    }
}

// Once the temporaries are removed on a signal's behalf, the files being written can only fail
// and no new one starts, so that a thread still at work cannot leave one behind while the
// process ends; the targets stay as they were.
TEST(ZELTemporaryFiles, AfterTheRemovalNoTemporaryIsMade) {
    if (!InChild()) {
        RunInChild();
        return;
    }
    ScratchFolder folder;
    const std::string target = folder.Path("doc.xml");
    Put(target, "old");
    ZELLightXmlFileOutputStream stream(target.c_str());
    ZELSysZipFile zip;
    ZELUnicodeString zipPath(folder.Path("archive.zip").c_str());
    // A temporary whose path is longer than Windows' old limit too (the folder's stays below it).
    const std::string deep = folder.Path(std::string(150, 'f'));
    fs::create_directory(fs::u8path(deep));
    const std::string longTarget = deep + "/" + std::string(90, 'n') + ".xml";
    ASSERT_GT(longTarget.size(), 270u);
    ZELLightXmlFileOutputStream pending(longTarget.c_str());
    ASSERT_EQ(stream.Open(), 1);
    ASSERT_EQ(zip.OpenZip(&zipPath, ZELSysZipCreate), S_OK);
    ASSERT_EQ(pending.Open(), 1) << pending.GetLastErrorMessage();
    EXPECT_EQ(folder.Files().size(), 4u);
    // What a host's signal handler calls.
    ZELRemoveTemporaryFiles();
#ifdef _WIN32
    // Windows removes the name of a file only when its last handle closes (as the process ends
    // after a signal): here that is at Close.
    EXPECT_EQ(folder.Files().size(), 4u);
#else
    EXPECT_EQ(folder.Files().size(), 2u);
#endif
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_EQ(zip.Close(), E_FAIL);
    EXPECT_EQ(pending.Close(), 0);
    EXPECT_TRUE(fs::is_empty(fs::u8path(deep)));
    fs::remove(fs::u8path(deep));

    ZELLightXmlFileOutputStream later(folder.Path("later.xml").c_str());
    EXPECT_EQ(later.Open(), 0);
    EXPECT_EQ(later.GetLastErrorNumber(), EINTR);
    EXPECT_STREQ(later.GetLastErrorMessage(), std::strerror(EINTR));
    ZELSysZipFile laterZip;
    ZELUnicodeString laterPath(folder.Path("later.zip").c_str());
    EXPECT_EQ(laterZip.OpenZip(&laterPath, ZELSysZipCreate), E_FAIL);
    EXPECT_EQ(SortedFiles(folder), std::vector<std::string>{"doc.xml"});
    std::ifstream kept(fs::u8path(target), std::ios::binary);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "old");
}

#ifndef _WIN32
// A writer killed by a signal at a moment of the signaller's choosing: POSIX processes.

#include <csignal>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// As a host's handler: the temporaries go, then the process ends as the signal would end it.
void EndOnSignal(int signal) {
    ZELRemoveTemporaryFiles();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// Starts one file after another at target, with the stream and with the zip file, most given up
// at once and some completed, so that the signal may come at any step of a write.
void WriteForever(const std::string& target) {
    char text[] = "<doc/>";
    ZELUnicodeString zipPath((target + ".zip").c_str());
    for (unsigned round = 0;; ++round) {
        if (round % 2 == 0) {
            ZELLightXmlFileOutputStream stream(target.c_str());
            if (stream.Open() == 1 && stream.Write(text, 6) == 6 && round % 8 == 0) {
                stream.Close();
            }
        } else {
            ZELSysZipFile zip;
            if (zip.OpenZip(&zipPath, ZELSysZipCreate) == S_OK && round % 8 == 1) {
                zip.Close();
            }
        }
    }
}

// The child: two threads write until the signal ends the process, which the handler then runs on
// either of them.
[[noreturn]] void WriteUntilKilled(const ScratchFolder& folder) {
    struct sigaction action {};
    action.sa_handler = EndOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    std::thread other(WriteForever, folder.Path("b.xml"));
    WriteForever(folder.Path("a.xml"));
    std::abort();
}

} // namespace

// SIGTERM at random moments of a writer, hundreds of times: no temporary ever stays. Run beside a
// build on two cores (taskset -c 0,1), this is where a window between making a temporary and
// making it known to the handler shows.
TEST(ZELTemporaryFiles, AWriterKilledAtAnyMomentLeavesNoTemporary) {
    ScratchFolder folder;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, 3000); // microseconds
    std::vector<std::string> left;
    int signalled = 0;
    constexpr int kRounds = 400;
    for (int round = 0; round < kRounds; ++round) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1) << std::strerror(errno);
        if (child == 0) {
            WriteUntilKilled(folder);
        }
        ::usleep(static_cast<useconds_t>(delay(random)));
        ASSERT_EQ(::kill(child, SIGTERM), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": status " << status;
        signalled += WTERMSIG(status) == SIGTERM ? 1 : 0;
        for (const std::string& name : folder.Files()) {
            if (name.find(".zel-") != std::string::npos) {
                left.push_back("round " + std::to_string(round) + ": " + name);
                std::remove(folder.Path(name).c_str());
            }
        }
    }
    EXPECT_EQ(signalled, kRounds);
    EXPECT_EQ(left, std::vector<std::string>{});
}
#endif
