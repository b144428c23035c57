/*
 * Runs the file output stream, the file input stream and the zip file against a real file system
 * and checks what lies on disk after each step, not only what the calls return. The fixture gives
 * each test an empty directory of its own, and the sorted listing of that directory shows a
 * leftover temporary file as an extra name. Helpers put the outcome of a whole write into one
 * string of step, error number and message, so that tables of expected strings can cover many
 * faults. A test whose fault or file type cannot be made on the current system, or by the current
 * user, skips or prints a note.
 */
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlFileInputStream.h>
#include <ZELPlatform/ZELLightXmlFileOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>
#include <ZELPlatform/ZELTemporaryFiles.h>

#include "ZELKelvoArchiveTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zel_archive_test::Quote;
using zel_archive_test::RunCommand;

// Writes an archive of one entry at path with the zip file; fails the test when a call fails.
void WriteZip(const std::string& path, const char* name, const char* text) {
    ZELSysZipFile zip;
    ZELUnicodeString zipPath(path.c_str());
    ZELUnicodeString entryName(name);
    // A fatal assertion leaves only this helper, so after a failure here the calling test still
    // runs on to its own checks.
    ASSERT_EQ(zip.OpenZip(&zipPath, ZELSysZipCreate), S_OK) << zip.GetLastErrorMessage();
    ASSERT_EQ(zip.OpenFileInZip(&entryName, 6, 0), S_OK);
    // The length leaves out the terminating zero, so the entry holds just the characters of the
    // text.
    ASSERT_EQ(zip.AddBufferInZip(text, std::strlen(text)), S_OK);
    ASSERT_EQ(zip.Close(), S_OK) << zip.GetLastErrorMessage();
}

// The form of a path that the standard library's file system operations take for files whose
// path is long: on Windows they pass paths to the system as they are, so these need the long
// form (the \\?\ prefix) there.
fs::path Reachable(const fs::path& path) {
#ifdef _WIN32
    // The prefix switches off Windows' own path parsing, so the path has to be absolute and use
    // backslashes before it is added; a relative path or forward slashes would no longer be
    // resolved.
    return fs::path(L"\\\\?\\" + fs::absolute(path).make_preferred().wstring());
#else
    return path;
#endif
}

// Owns one directory per test, made in SetUp and removed in TearDown. Exact comparisons with
// Listing rely on nothing else writing there.
class ZELLightXmlFileStreams : public ::testing::Test {
protected:
    void SetUp() override {
        // The name joins the seed and the test's name, for example zel-xml-0-AFifoIsWrittenInPlace
        // for seed 0, so tests with different names do not share a directory.
        directory_ =
            fs::temp_directory_path() /
            ("zel-xml-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left files under the same name, and these would show
        // up in Listing.
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    // Runs after a fatal failure or a skip in the test body too. The long form is needed for the
    // files that the long path test leaves behind.
    void TearDown() override { fs::remove_all(Reachable(directory_)); }

    // Only joins the names: the file need not exist, and a name with a folder in it, such as
    // "missing/doc.xml", is allowed.
    std::string PathOf(const char* name) const { return (directory_ / name).string(); }
    // The names of the files in the directory, sorted.
    std::string Listing() const {
        // Directory iteration has no specified order, so the names are sorted to make the result
        // comparable. Each name ends in a semicolon: two files give "link.xml;real.xml;" and an
        // empty directory gives "".
        std::vector<std::string> sorted;
        for (const auto& entry : fs::directory_iterator(directory_)) {
            sorted.push_back(entry.path().filename().string());
        }
        std::sort(sorted.begin(), sorted.end());
        std::string names;
        for (const std::string& name : sorted) {
            names += name + ";";
        }
        return names;
    }
    // Reads to the end of the file in binary, so line ends arrive unchanged. A file that cannot be
    // opened gives "", the same as an empty one. On a FIFO this blocks until a writer has opened
    // and closed it.
    static std::string Content(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    static void Put(const std::string& path, const std::string& content) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller goes on. Earlier content is replaced.
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path directory_;
};

TEST_F(ZELLightXmlFileStreams, OutputGoesToATemporaryFileUntilClose) {
    const std::string target = PathOf("doc.xml");
    Put(target, "old");
    ZELLightXmlFileOutputStream stream(target.c_str());
    ASSERT_EQ(stream.Open(), 1);
    // A second Open on an open stream is refused with 0 and must not disturb the output already
    // begun, as the checks below show.
    EXPECT_EQ(stream.Open(), 0);
    char part[] = "<new/>";
    EXPECT_EQ(stream.Write(part, 6), 6);
    // Until Close, the target is untouched and the bytes sit in a file beside it.
    EXPECT_EQ(Content(target), "old");
    // Only the fixed start of the temporary's name is looked for, since the rest of it is not part
    // of what the test promises.
    EXPECT_NE(Listing().find(".doc.xml.zel-"), std::string::npos) << Listing();
    EXPECT_EQ(stream.Close(), 1);
    EXPECT_EQ(Content(target), "<new/>");
    // The listing is compared whole: the temporary must be gone as well as the target changed.
    EXPECT_EQ(Listing(), "doc.xml;");
    // Once closed, the stream refuses further work: Close returns 0 and Write returns -1.
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_EQ(stream.Write(part, 6), -1);
}

// Covers three ways to end without a successful Close: destruction, Abandon, and an Open that
// fails. In the first two the old content must survive and the temporary must go.
TEST_F(ZELLightXmlFileStreams, AnAbandonedOrFailedOutputLeavesTheTargetAsItWas) {
    const std::string target = PathOf("doc.xml");
    Put(target, "old");
    {
        ZELLightXmlFileOutputStream stream(target.c_str());
        ASSERT_EQ(stream.Open(), 1);
        char part[] = "<half";
        EXPECT_EQ(stream.Write(part, 5), 5);
        // A negative size is refused with -1, which differs from the 0 that Open and Close return
        // on failure.
        EXPECT_EQ(stream.Write(part, -1), -1);
    } // destroyed without Close
    EXPECT_EQ(Content(target), "old");
    EXPECT_EQ(Listing(), "doc.xml;");

    ZELLightXmlFileOutputStream stream(target.c_str());
    ASSERT_EQ(stream.Open(), 1);
    stream.Abandon();
    // Abandon has already ended the output, so Close finds nothing to put in place and returns 0.
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_EQ(Content(target), "old");
    EXPECT_EQ(Listing(), "doc.xml;");

    // Open does not create missing parent folders; it fails instead.
    ZELLightXmlFileOutputStream nowhere(PathOf("missing/doc.xml").c_str());
    EXPECT_EQ(nowhere.Open(), 0);
}

// The test calls neither Open nor Close on the streams: the writer and the reader do so
// themselves. The file can be read back only because the writer has closed its stream.
TEST_F(ZELLightXmlFileStreams, ATreeGoesToAFileAndBack) {
    ZELLightXmlElement root;
    ASSERT_TRUE(root.SetName("root"));
    // The bytes are UTF-8 with two-byte characters, so a change of encoding on the way to the file
    // or back would alter the value compared below.
    ASSERT_TRUE(root.AddAttribute("name", "\xC3\xA9t\xC3\xA9"));
    const std::string path = PathOf("tree.xml");
    ZELLightXmlFileOutputStream out(path.c_str());
    ASSERT_EQ(ZELLightXmlWriter::Write(root.GetItf(), out, 2), S_OK);

    ZELLightXmlFileInputStream in(path.c_str());
    ZELLightXmlElement back;
    ASSERT_EQ(ZELLightXmlReader::Read(in, back), S_OK);
    EXPECT_EQ(back.GetAttribute("name"), "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(in.HasFailed());

    // The status tells a file that could not be read from text that is malformed; the return code
    // is E_FAIL for both.
    ZELLightXmlFileInputStream missing(PathOf("missing.xml").c_str());
    ZELLightXmlParseResult result;
    EXPECT_EQ(ZELLightXmlReader::Read(missing, back, &result), E_FAIL);
    EXPECT_EQ(result.status, ZELLightXmlParseResult::StreamFailed);
}

TEST_F(ZELLightXmlFileStreams, ReadsTheFixture) {
    const std::string fixture = std::string(ZEL_TEST_DATA_DIR) + "/xml/sample.xml";
    ZELLightXmlFileInputStream in(fixture.c_str());
    ZELLightXmlElement root;
    ZELLightXmlParseResult result;
    ASSERT_EQ(ZELLightXmlReader::Read(in, root, &result), S_OK) << result.description;
    // The root's name and child count are those of sample.xml, so a change to that file has to be
    // matched here.
    EXPECT_EQ(root.GetItf()->GetName(), "Model");
    EXPECT_EQ(root.GetItf()->GetChildCount(), 3);
}

} // namespace

namespace {

// Starts writing path with the file output stream and with the zip file, the two writers of
// files. Returns the messages of their failures ("" for one that started).
std::vector<std::string> StartBothWriters(const std::string& path) {
    // Both objects live until the return, and the zip file is tried whether or not the stream
    // started. The messages are copied into strings before the objects that supplied them are
    // destroyed. Element 0 belongs to the stream, element 1 to the zip file.
    ZELLightXmlFileOutputStream stream(path.c_str());
    ZELSysZipFile zip;
    ZELUnicodeString zipPath(path.c_str());
    const std::string streamMessage = stream.Open() == 1 ? "" : stream.GetLastErrorMessage();
    const std::string zipMessage =
        zip.OpenZip(&zipPath, ZELSysZipCreate) == S_OK ? "" : zip.GetLastErrorMessage();
    return {streamMessage, zipMessage};
}

} // namespace

namespace {

// How writing a file of size bytes with the stream went: "Open", "Write" or "Close" and the
// error number and message of the step that failed, or "written".
std::string WriteOutcome(const std::string& path, std::size_t size) {
    ZELLightXmlFileOutputStream stream(path.c_str());
    // Reads the number and the message straight after the failing step, while the stream still
    // exists. The form has to match that of Expected, because the two strings are compared whole.
    const auto failed = [&stream](const char* step) {
        return std::string(step) + " " + std::to_string(stream.GetLastErrorNumber()) + " " +
               stream.GetLastErrorMessage();
    };
    if (stream.Open() != 1) {
        return failed("Open");
    }
    // Writes in blocks of 65536 bytes: a size of 1 << 20 takes 16 writes, a size of 10 takes one
    // write of 10 bytes, and a size of 0 goes straight from Open to Close.
    std::string block(std::size_t{1} << 16, 'x');
    for (std::size_t done = 0; done < size; done += block.size()) {
        const std::size_t part = std::min(block.size(), size - done);
        if (stream.Write(&block[0], static_cast<int>(part)) < 0) {
            return failed("Write");
        }
    }
    return stream.Close() == 1 ? "written" : failed("Close");
}

// Builds the string that WriteOutcome returns for a failed step. On Linux, Expected("Open",
// ENOENT) is "Open 2 No such file or directory"; the text is asked of the system because it
// differs between platforms.
std::string Expected(const char* step, int errorNumber) {
    return std::string(step) + " " + std::to_string(errorNumber) + " " + std::strerror(errorNumber);
}

} // namespace

TEST_F(ZELLightXmlFileStreams, ATargetThatCannotBeWrittenFailsAtOpenWithTheSystemsReason) {
    fs::create_directory(PathOf("folder"));
    // Each row pairs a path with the reason the system gives for it. The long name has 300
    // characters, beyond the 255 that common file systems allow for one name.
    const struct {
        const char* what;
        std::string path;
        int reason;
    } cases[] = {
        {"a directory", PathOf("folder"), EISDIR},
        {"a missing folder", PathOf("missing/doc.xml"), ENOENT},
        {"a name too long", PathOf(std::string(300, 'n').c_str()), ENAMETOOLONG},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Copied into a string because a later strerror call may overwrite the buffer it returned.
        const std::string reason = std::strerror(test.reason);
        // Both writers have to fail with the same text, so a caller sees one reason whichever of
        // them it uses.
        EXPECT_EQ(StartBothWriters(test.path), (std::vector<std::string>{reason, reason}));
        EXPECT_EQ(WriteOutcome(test.path, 10), Expected("Open", test.reason));
    }
    // Shows that no temporary was left and that the missing folder was not made along the way.
    EXPECT_EQ(Listing(), "folder;");
}

TEST_F(ZELLightXmlFileStreams, AReadOnlyFolderIsRefusedAtOpen) {
    const fs::path folder = directory_ / "read-only";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not bind every user, so the test tries a real write instead of asking who
    // is running it.
    const bool writable = std::ofstream((folder / "probe").string()).good();
    if (writable) {
        // The owner gets write permission back so that TearDown can delete the probe file and the
        // folder.
        fs::permissions(folder, fs::perms::owner_all);
        GTEST_SKIP() << "this user writes into read-only folders (a privileged user such as "
                        "root, or Windows, where a folder's read-only mark does not stop it)";
    }
    const std::string reason = std::strerror(EACCES);
    // This check is not fatal, so a failure still reaches the line that restores the permissions.
    EXPECT_EQ(StartBothWriters((folder / "doc.xml").string()),
              (std::vector<std::string>{reason, reason}));
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(ZELLightXmlFileStreams, ASymbolicLinkIsFollowedAndKept) {
    const std::string real = PathOf("real.xml");
    const std::string link = PathOf("link.xml");
    Put(real, "old");
    std::error_code made;
    // The link's target is relative and is resolved against the folder of the link, not against
    // the working folder.
    fs::create_symlink("real.xml", link, made);
    if (made) {
        // Windows lets only privileged users or developer mode make them; Wine makes none.
        GTEST_SKIP() << "symbolic links cannot be made here: " << made.message();
    }
    ZELLightXmlFileOutputStream stream(link.c_str());
    ASSERT_EQ(stream.Open(), 1);
    char text[] = "<new/>";
    ASSERT_EQ(stream.Write(text, 6), 6);
    // The temporary lies beside the file the link names.
    EXPECT_NE(Listing().find(".real.xml.zel-"), std::string::npos) << Listing();
    ASSERT_EQ(stream.Close(), 1);
    // Had the link's own name been replaced, it would now be a regular file and real.xml would
    // still hold "old".
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Content(real), "<new/>");

    WriteZip(link, "a.xml", "<a/>");
    EXPECT_TRUE(fs::is_symlink(link));
    // A zip archive with an entry begins with the letters PK, which is enough to show that the
    // archive went through the link.
    EXPECT_EQ(Content(real).compare(0, 2, "PK"), 0);
    EXPECT_EQ(Listing(), "link.xml;real.xml;");
}

TEST_F(ZELLightXmlFileStreams, AFifoIsWrittenInPlace) {
    const std::string fifo = PathOf("fifo");
    if (RunCommand("mkfifo " + Quote(fifo) + " 2>&1") != 0) {
        GTEST_SKIP() << "needs mkfifo (FIFOs are POSIX; Windows has none)";
    }
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zip file" : "file output stream");
        std::string received;
        // Opening a FIFO blocks until the other end is opened too, so the reader needs a thread of
        // its own, started before the writer. It finishes when the writer closes.
        std::thread reader([&] { received = Content(fifo); });
        if (zip) {
            WriteZip(fifo, "a.xml", "<a/>");
        } else {
            ZELLightXmlFileOutputStream stream(fifo.c_str());
            char text[] = "<through/>";
            // These checks are not fatal, so the join below is always reached; destroying a thread
            // that has not been joined would end the program.
            EXPECT_EQ(stream.Open(), 1);
            EXPECT_EQ(stream.Write(text, 10), 10);
            EXPECT_EQ(stream.Close(), 1);
        }
        // The join has to come before received is read, since the thread writes it.
        reader.join();
        // Putting a temporary in place of the path would have left a regular file here, and the
        // reader would have waited in vain.
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_EQ(received.substr(0, 2), zip ? "PK" : "<t");
    }
    EXPECT_EQ(Listing(), "fifo;");
}

TEST_F(ZELLightXmlFileStreams, ADeviceIsWrittenInPlace) {
#ifdef _WIN32
    const char* const device = "NUL";
#else
    const char* const device = "/dev/null";
    // Makes sure the path is a device beforehand, so that the same check at the end means
    // something.
    ASSERT_TRUE(fs::is_character_file(device));
#endif
    WriteZip(device, "a.xml", "<a/>");
    ZELLightXmlFileOutputStream stream(device);
    char text[] = "<gone/>";
    EXPECT_EQ(stream.Open(), 1);
    EXPECT_EQ(stream.Write(text, 7), 7);
    EXPECT_EQ(stream.Close(), 1);
#ifndef _WIN32
    EXPECT_TRUE(fs::is_character_file(device));
#endif
    // Nothing was made beside it (the working folder) or in the test's folder.
    EXPECT_EQ(Listing(), "");
}

TEST_F(ZELLightXmlFileStreams, AReplacedFileKeepsItsPermissions) {
    const std::string target = PathOf("doc.xml");
    Put(target, "old");
    // Reading and writing for the owner alone is narrower than what a new file usually gets, so a
    // replacement that took default permissions would be noticed.
    const fs::perms wanted = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(target, wanted);
    // Reads the bits back, because a system may accept the call without storing them all.
    if (fs::status(target).permissions() != wanted) {
        GTEST_SKIP() << "this system does not keep POSIX permission bits";
    }
    ZELLightXmlFileOutputStream stream(target.c_str());
    char text[] = "<new/>";
    ASSERT_EQ(stream.Open(), 1);
    ASSERT_EQ(stream.Write(text, 6), 6);
    ASSERT_EQ(stream.Close(), 1);
    EXPECT_EQ(fs::status(target).permissions(), wanted);
    // The zip file replaces the same target and has to keep the permissions as well.
    WriteZip(target, "a.xml", "<a/>");
    EXPECT_EQ(fs::status(target).permissions(), wanted);
}

TEST_F(ZELLightXmlFileStreams, AMissingInputSaysWhy) {
    ZELLightXmlFileInputStream missing(PathOf("missing.xml").c_str());
    EXPECT_EQ(missing.Open(), 0);
    EXPECT_STREQ(missing.GetLastErrorMessage(), std::strerror(ENOENT));
    EXPECT_EQ(missing.GetLastErrorNumber(), ENOENT);
    // POSIX lets a directory be opened for reading and fails only the read, so the stream has to
    // report EISDIR at Open already.
    ZELLightXmlFileInputStream folder(directory_.string().c_str());
    EXPECT_EQ(folder.Open(), 0);
    EXPECT_STREQ(folder.GetLastErrorMessage(), std::strerror(EISDIR));
    EXPECT_EQ(folder.GetLastErrorNumber(), EISDIR);
    // An Open that succeeds leaves no reason behind.
    const std::string present = PathOf("present.xml");
    Put(present, "<a/>");
    ZELLightXmlFileInputStream opened(present.c_str());
    EXPECT_EQ(opened.Open(), 1);
    EXPECT_EQ(opened.GetLastErrorNumber(), 0);
    EXPECT_STREQ(opened.GetLastErrorMessage(), "");
}

TEST_F(ZELLightXmlFileStreams, APathLongerThanTheOldLimitIsWrittenAndRead) {
    // A folder whose path stays under 260 characters (the standard library of the Windows build
    // lists no folder beyond), holding files whose paths go past it.
    const fs::path folder = directory_ / std::string(150, 'f');
    std::error_code made;
    // With an error code, a failure shows up as a readable message and not as an exception.
    fs::create_directory(folder, made);
    ASSERT_FALSE(made) << made.message();
    const std::string stem((folder / std::string(60, 'n')).string());
    const std::string xml = stem + ".xml";
    const std::string zipPath = stem + ".zip";
    // Guards the premise of the test. With /tmp and seed 0 the directory takes 57 characters, the
    // folder brings it to 208, and the file to 273. A shorter test name or temporary folder could
    // drop it below the limit.
    ASSERT_GT(xml.size(), 270u);

    ZELLightXmlFileOutputStream out(xml.c_str());
    char text[] = "<long/>";
    ASSERT_EQ(out.Open(), 1) << out.GetLastErrorMessage();
    ASSERT_EQ(out.Write(text, 7), 7);
    ASSERT_EQ(out.Close(), 1) << out.GetLastErrorMessage();
    ZELLightXmlFileInputStream in(xml.c_str());
    ZELLightXmlElement root;
    ASSERT_EQ(ZELLightXmlReader::Read(in, root), S_OK) << in.GetLastErrorMessage();
    EXPECT_EQ(root.GetItf()->GetName(), "long");

    WriteZip(zipPath, "a.xml", "<a/>");
    // A second zip object reads the archive, so the check rests on what reached the disk and not
    // on the writer's state.
    ZELSysZipFile zip;
    ZELUnicodeString zipName(zipPath.c_str());
    ASSERT_EQ(zip.OpenZip(&zipName, ZELSysZipRead), S_OK) << zip.GetLastErrorMessage();
    EXPECT_EQ(zip.GetEntryCount(), 1u);
    EXPECT_EQ(zip.Close(), S_OK);
}

// A full device fails a write or the close, whichever first meets it, with its error number.
TEST_F(ZELLightXmlFileStreams, AFullDeviceFailsWithItsErrorNumber) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "needs /dev/full (Windows has no such device)";
    }
    // Both steps are accepted because 10 bytes may sit in a buffer until Close, while 1 MiB is
    // likely to reach the device during a Write.
    const std::vector<std::string> outcomes = {Expected("Write", ENOSPC),
                                               Expected("Close", ENOSPC)};
    for (const std::size_t size : {std::size_t{10}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const std::string outcome = WriteOutcome("/dev/full", size);
        EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), outcome), outcomes.end()) << outcome;
    }
}

#ifndef _WIN32
// Faults that need a file system of their own or another user: made as root in a child process
// with a mount namespace of its own, so that nothing shows outside it.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs prepare and then WriteOutcome(target, size) in a child process. Returns the outcome; ""
// when the child could not prepare the fault (not root, no namespaces here).
std::string OutcomeInChild(const std::function<bool()>& prepare, const std::string& target,
                           std::size_t size) {
    // Carries the outcome from the child to the parent, since the two share no memory after the
    // fork.
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    // The faults change the process itself, its mounts or its user, and giving up root cannot be
    // undone, so they are made in a child that then exits.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const std::string outcome = prepare() ? WriteOutcome(target, size) : std::string();
        // The child leaves through _exit, which skips destructors and buffered output. Otherwise
        // it would go on as a second copy of the test program and remove the parent's directory.
        const ssize_t written = ::write(channel[1], outcome.data(), outcome.size());
        ::_exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string outcome;
    char buffer[512];
    // Reads until the end of the pipe. That end comes only because the parent has closed its own
    // copy of the writing side; the child's copy closes when it exits.
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        outcome.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashed gives "child failed" and not "", so it fails the test and is not taken
    // for a fault that could not be made.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? outcome : "child failed";
}

// A tmpfs of its own at folder, in a mount namespace of the calling process's own.
bool MountPrivately(const std::string& folder, const char* options, unsigned long flags) {
    // The order matters: the process first gets its own mount namespace, then marks all mounts in
    // it private, so that the new tmpfs does not spread to the namespace it came from. A step that
    // fails stops the rest, and the mount vanishes with the child.
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", flags, options) == 0;
}

} // namespace

TEST_F(ZELLightXmlFileStreams, AFullOrReadOnlyFileSystemOrAForbiddenFolderGivesItsErrorNumber) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: a file system mounted for the test, another user";
    }
    const std::string mounted = PathOf("mounted");
    // The mounts cover this folder only inside a child, so the parent goes on seeing the plain
    // folder underneath.
    fs::create_directory(mounted);
    const std::string target = mounted + "/doc.xml";
    // The first row writes 1 MiB into a file system of 64 KiB, 16 times its size, so it has to run
    // out of space. In the last row the group is changed before the user, because a process that
    // is no longer root may not change its group.
    const struct {
        const char* what;
        std::function<bool()> prepare;
        std::size_t size;
        std::vector<std::string> outcomes;
    } cases[] = {
        {"a full file system",
         [&] { return MountPrivately(mounted, "size=64k", 0); },
         std::size_t{1} << 20,
         {Expected("Write", ENOSPC), Expected("Close", ENOSPC)}},
        {"a read-only file system",
         [&] { return MountPrivately(mounted, "size=64k", MS_RDONLY); },
         10,
         {Expected("Open", EROFS)}},
        // The folder is root's and not writable by others: the user nobody may not write there.
        {"a folder the user may not write",
         [] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; },
         10,
         {Expected("Open", EACCES)}},
    };
    // The unprivileged user has to be able to pass through this directory; otherwise the refusal
    // would come from here and not from the folder under test.
    fs::permissions(directory_, fs::perms::owner_all | fs::perms::group_exec |
                                    fs::perms::group_read | fs::perms::others_exec |
                                    fs::perms::others_read);
    // Others may enter and list the folder but not write there, which is what makes the last row
    // fail at Open.
    fs::permissions(mounted,
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string outcome = OutcomeInChild(c.prepare, target, c.size);
        // An empty outcome means that prepare failed. Only this row is passed over, and the others
        // still run.
        if (outcome.empty()) {
            std::cout << "[ NOTE     ] " << c.what << ": cannot be made here\n";
            continue;
        }
        EXPECT_NE(std::find(c.outcomes.begin(), c.outcomes.end(), outcome), c.outcomes.end())
            << outcome;
    }
    // Nothing was left where the files would have gone.
    EXPECT_TRUE(fs::is_empty(mounted));
}
#endif
