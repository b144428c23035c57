// kelvo repack: reads every entry of an archive and writes it again at a chosen level, its XML
// documents parsed and written again by the library's XML writer, its other entries copied.

#include "KelvoArchiveReader.h"
#include "KelvoCommands.h"
#include "KelvoEntryPipeline.h"
#include "KelvoPlatform.h"

#include <ZELKelvoLightBaseServices/ZELKelvoCompressionLevel.h>
#include <ZELPlatform/ZELLightXmlOutputStream.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

const char* const KELVO_REPACK_USAGE =
    "usage: kelvo repack IN.kelvo OUT.kelvo [--level N] [-j N]\n\n"
    "Reads every entry of IN and writes it to OUT in the same order, compressed at level N\n"
    "(0 stores, 1 to 9 deflate, 9 smallest; default 5). Entries named *.xml, *.kelvo and\n"
    "*.3DRep are XML documents: each is parsed and written again by the library's XML writer,\n"
    "as the library's own writers write documents (one space of indentation a level; comments,\n"
    "processing instructions and the layout of the text between elements are not kept). A\n"
    "document that is not well formed, and every other entry, is copied byte for byte. Where\n"
    "several entries share a name, the first is kept, as readers take the first. OUT is\n"
    "written beside its path and renamed over it when complete; OUT may be IN.\n\n"
    "  --level N   the compression level (0 to 9, default 5)\n"
    "  -j N        rewrites and compresses the entries on N threads (1 to 256, default the\n"
    "              cores kelvo may run on), at most 2N entries in memory at once (more small\n"
    "              ones, up to 16 MiB, behind a large one); OUT is the same for every N\n\n"
    "Every entry is stamped with the time the repack started, or with SOURCE_DATE_EPOCH\n"
    "(seconds since 1970) when that environment variable is set, for archives that can be\n"
    "made again byte for byte.\n";

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsXmlDocument(const std::string& name) {
    return EndsWith(name, ".xml") || EndsWith(name, ".kelvo") || EndsWith(name, ".3DRep");
}

// "what: the zip file's reason", or what alone when it gave none.
std::string WithReason(const std::string& what, const ZELSysZipFile& zip) {
    const char* reason = zip.GetLastErrorMessage();
    return *reason == '\0' ? what : what + ": " + reason;
}

// Entries from this size on are inflated on the pipeline's threads when there are several.
constexpr unsigned long long LARGE_ENTRY_SIZE = 1ull << 20;

// The XML writer's text, appended to a string that the caller then takes.
class StringOutputStream : public ZELLightXmlOutputStream {
public:
    explicit StringOutputStream(std::string& text) : text_(text) {}
    int Open() override { return 1; }
    int Write(char* buffer, int length) override {
        try {
            text_.append(buffer, static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        return length;
    }
    int Close() override { return 1; }

private:
    std::string& text_;
};

// An XML document written again by the library's writer; copied unchanged, with a warning,
// when it is not well formed. Runs on any thread.
bool Rewrite(const std::string& name, std::string& bytes, std::string& warning,
             std::string& error) {
    if (!IsXmlDocument(name)) {
        return true;
    }
    ZELLightXmlElement root;
    std::string parseError;
    if (!KelvoParseXml(name, bytes, root, parseError)) {
        warning = parseError + "; copied unchanged";
        return true;
    }
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    StringOutputStream stream(text);
    const long written = ZELLightXmlWriter::Write(root.GetItf(), stream, 1);
    if (written < 0) {
        error = "cannot be written again (" + KelvoResultName(written) + ")";
        return false;
    }
    bytes.swap(text);
    return true;
}

// Readers of the input archive over its directory, one for each thread that reads from it at
// the same time, so that the pipeline's threads can inflate the entries they rewrite. Why an
// entry could not be read is kept for the message.
class EntryReaders {
public:
    explicit EntryReaders(const KelvoArchiveReader& archive) : archive_(archive) {}

    // The bytes of the entry called name, through a reader no other thread uses meanwhile. Runs
    // on any thread.
    bool Read(const std::string& name, std::string& bytes, std::string& error) {
        std::unique_ptr<KelvoArchiveReader> reader = Take(error);
        bool read = reader != nullptr;
        if (read) {
            unsigned int index = 0;
            if (reader->FindEntry(ZELUnicodeString(name.c_str()), index)) {
                read = reader->ReadStoredEntry(index, bytes, error);
            } else {
                read = false;
                error = "cannot be opened: no such entry";
            }
            std::lock_guard<std::mutex> lock(mutex_);
            idle_.push_back(std::move(reader));
        }
        if (!read) {
            std::lock_guard<std::mutex> lock(mutex_);
            failures_.emplace(name, error);
        }
        return read;
    }

    // Why the entry called name could not be read; null when it was read. Called once no
    // thread reads any more.
    const std::string* FailureOf(const std::string& name) const {
        const auto found = failures_.find(name);
        return found == failures_.end() ? nullptr : &found->second;
    }

    // Closes every reader; none may be in use.
    void Close() { idle_.clear(); }

private:
    std::unique_ptr<KelvoArchiveReader> Take(std::string& error) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<KelvoArchiveReader> reader = std::move(idle_.back());
                idle_.pop_back();
                return reader;
            }
        }
        std::unique_ptr<KelvoArchiveReader> reader(new (std::nothrow) KelvoArchiveReader);
        if (reader == nullptr) {
            error = "cannot be read: out of memory";
            return nullptr;
        }
        std::string opened;
        if (!reader->OpenSharing(archive_, opened)) {
            error = "cannot be opened: " + reader->LastMessage();
            return nullptr;
        }
        return reader;
    }

    const KelvoArchiveReader& archive_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<KelvoArchiveReader>> idle_;
    std::unordered_map<std::string, std::string> failures_;
};

} // namespace

int KelvoRepackCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    std::string error;
    if (!KelvoParseArguments(arguments, {"--level", "-j"}, {"--level", "-j"}, parsed, error)) {
        return KelvoUsageError(KELVO_REPACK_USAGE, error);
    }
    if (parsed.positional.size() != 2) {
        return KelvoUsageError(KELVO_REPACK_USAGE, "repack takes IN.kelvo and OUT.kelvo");
    }
    long level = ZEL_KELVO_DEFAULT_COMPRESSION_LEVEL;
    long threads = KelvoAvailableCores();
    unsigned long time = 0;
    if (!KelvoWholeNumberFlag(parsed, "--level", 0, 9, level, error) ||
        !KelvoWholeNumberFlag(parsed, "-j", 1, 256, threads, error) ||
        !KelvoEntryTime(time, error)) {
        return KelvoUsageError(KELVO_REPACK_USAGE, error);
    }
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    KelvoKeepFreedMemory();
    std::unique_ptr<KelvoArchiveReader> archive(new (std::nothrow) KelvoArchiveReader);
    if (archive == nullptr || !archive->Open(in, error)) {
        KelvoError(archive == nullptr ? "out of memory" : error);
        return KELVO_EXIT_USAGE;
    }
    std::unique_ptr<ZELSysZipFile> zip(new (std::nothrow) ZELSysZipFile);
    ZELUnicodeString outPath(out.c_str());
    if (zip == nullptr) {
        KelvoError("out of memory");
        return KELVO_EXIT_USAGE;
    }
    if (zip->OpenZip(&outPath, ZELSysZipCreate) < 0) {
        KelvoError(WithReason(out + ": cannot be created", *zip));
        return KELVO_EXIT_USAGE;
    }
    // Without Close the zip file drops its temporary archive, so any failure below leaves the
    // file at OUT as it was. Entries are read here and rewritten and compressed on the
    // pipeline's threads, large ones excepted when there are several: those are named here and
    // read on the pipeline's threads too (each through a reader of its own), so that the others
    // do not wait while one is inflated. Warnings come back in the entries' order.
    std::unordered_set<std::string> readByHelpers; // not changed while the pipeline runs
    for (unsigned int index = 0; threads > 1 && index < archive->EntryCount(); ++index) {
        unsigned long long size = 0;
        if (archive->Zip().GetEntry(index, nullptr, &size, nullptr) == S_OK &&
            size >= LARGE_ENTRY_SIZE) {
            readByHelpers.insert(archive->EntryName(index).ConvertToChar());
        }
    }
    EntryReaders readers(*archive);
    auto prepare = [&readers, &readByHelpers](const std::string& name, std::string& bytes,
                                              std::string& warning, std::string& failure) {
        return (readByHelpers.count(name) == 0 || readers.Read(name, bytes, failure)) &&
               Rewrite(name, bytes, warning, failure);
    };
    std::string failure;
    std::string failedName; // the entry the pipeline failed on
    bool added = true;
    {
        KelvoEntryPipeline pipeline(*zip, static_cast<unsigned int>(threads),
                                    static_cast<int>(level), time, prepare,
                                    [](const std::string& warning) { KelvoError(warning); });
        std::unordered_set<std::string> seen;
        std::string bytes;
        for (unsigned int index = 0; added && index < archive->EntryCount(); ++index) {
            ZELUnicodeString name;
            unsigned long long size = 0;
            if (archive->Zip().GetEntry(index, &name, &size, nullptr) < 0) {
                KelvoError(in + ": cannot read entry " + std::to_string(index));
                return KELVO_EXIT_USAGE;
            }
            const std::string entry = name.ConvertToChar();
            if (!seen.insert(entry).second) {
                KelvoError(entry + ": a later entry of the same name is left out");
                continue;
            }
            if (readByHelpers.count(entry) == 0 && !archive->ReadStoredEntry(index, bytes, error)) {
                KelvoError(in + ": " + entry + " " + error);
                return KELVO_EXIT_USAGE;
            }
            // An entry still to be read is counted at its recorded size, within what it can hold.
            const std::size_t expected = static_cast<std::size_t>(
                std::min(size, std::min(archive->Zip().GetEntryReadLimit(index),
                                        static_cast<unsigned long long>(SIZE_MAX))));
            added = pipeline.Add(entry, std::move(bytes), failure, expected);
            bytes = std::string();
        }
        added = added && pipeline.Finish(failure);
        if (!added) {
            failedName = pipeline.FailedName();
        }
    } // the pipeline's threads stop here, and only then are the readers' failures read
    if (!added) {
        const std::string* unread = readers.FailureOf(failedName);
        if (unread != nullptr) {
            KelvoError(in + ": " + failedName + " " + *unread);
        } else {
            KelvoError(out + ": " + failure);
        }
        return KELVO_EXIT_USAGE;
    }
    readers.Close();
    // IN is closed first: Windows replaces no file that a handle holds open, and OUT may be IN.
    archive.reset();
    if (zip->Close() < 0) {
        KelvoError(WithReason(out + ": the archive cannot be completed", *zip));
        return KELVO_EXIT_USAGE;
    }
    return KELVO_EXIT_OK;
}
