// The zip file access and the input archive over any bytes. The first byte is the chunk size
// that Read is asked for; the rest is opened as a zip archive in memory, whose entries are read
// through the zip form of the input archive and parsed with the XML reader. For one input in
// 256 (by that first byte) the bytes also go to a file, read through the zip file's file
// access and the path form, and the entries that read are written into a new archive with the
// output archive: files cost system calls, memory keeps the target at thousands of inputs a
// second.
//
// What must hold:
// - the entry list agrees with itself (count, names, sizes) and no entry read is larger than
//   what its stored data can yield;
// - the archive opens from a file exactly when it opens from memory, with the same entries;
// - the zip form and the path form of the archive give the same result and the same bytes as
//   reading the entry straight from the zip file; Read never returns 0 before the end, never
//   more than asked, and ends a chunk on the first byte of a UTF-8 sequence only when the chunk
//   holds nothing else;
// - parsing through the archive gives what parsing its bytes from memory gives;
// - entries written again with the output archive read back with the same names and bytes.
#include "ZELFuzzSupport.h"

#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlOutputKelvoArchive.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Entries looked at per input: enough for the interplay of several, few enough to stay fast.
constexpr unsigned int entriesLooked = 8;

// A file of this process for the archive under test and one for the archive written again,
// removed when the process ends.
struct ScratchFiles {
    std::string input;
    std::string output;
    ScratchFiles() {
        const char* folder = std::getenv("TMPDIR");
        const std::string base = std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") +
                                 "/zel-fuzz-" + std::to_string(::getpid());
        input = base + "-in.kelvo";
        output = base + "-out.kelvo";
    }
    ~ScratchFiles() {
        std::remove(input.c_str());
        std::remove(output.c_str());
    }
};

const ScratchFiles& Scratch() {
    static const ScratchFiles files;
    return files;
}

bool WriteFile(const std::string& path, const char* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

bool IsLeadByte(char byte) {
    return static_cast<unsigned char>(byte) > 0xC0;
}

// Reads the archive to its end in chunks of at most chunk bytes, checking each chunk.
std::string ReadAll(ZELLightXmlInputKelvoArchive& archive, unsigned int chunk) {
    std::string bytes;
    std::string piece(chunk, '\0');
    for (;;) {
        const unsigned int got = archive.Read(&piece[0], chunk);
        ZEL_FUZZ_CHECK(got <= chunk);
        if (got == 0) {
            return bytes;
        }
        if (IsLeadByte(piece[got - 1])) {
            for (unsigned int i = 0; i < got; ++i) {
                ZEL_FUZZ_CHECK(IsLeadByte(piece[i]));
            }
        }
        bytes.append(piece, 0, got);
    }
}

// Reads the entry straight from the zip file, which must work since the archive read it.
std::string ReadEntry(ZELSysZipFile& zip, ZELUnicodeString& name, unsigned long long size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t count = 0;
    ZEL_FUZZ_CHECK(zip.OpenFileInZip(&name, 0, 0) == S_OK);
    ZEL_FUZZ_CHECK(zip.ReadBufferInZip(&bytes[0], bytes.size(), &count) == S_OK);
    ZEL_FUZZ_CHECK(zip.CloseFileInZip() == S_OK);
    bytes.resize(count);
    return bytes;
}

// An entry name that a document path can name as it stands: the archive cuts at ":" and at
// the file extension followed by "#".
bool NameableAsPath(const ZELUnicodeString& name) {
    return name.SearchSubString(ZELUnicodeString(":")) == -1 &&
           name.SearchSubString(ZELUnicodeString(".kelvo#")) == -1 && !name.IsEmpty();
}

void CheckParse(ZELSysZipFile& zip, ZELUnicodeString* names, unsigned long long* sizes,
                unsigned int count, const ZELUnicodeString& name, const std::string& bytes) {
    ZELLightXmlInputKelvoArchive archive(&zip, names, sizes, count, name);
    ZELLightXmlElement streamed;
    ZELLightXmlElement buffered;
    ZELLightXmlParseResult streamOutcome;
    ZELLightXmlParseResult bufferOutcome;
    const long streamResult = ZELLightXmlReader::Read(archive, streamed, &streamOutcome);
    const long bufferResult =
        ZELLightXmlReader::ReadBuffer(bytes.data(), bytes.size(), buffered, &bufferOutcome);
    ZEL_FUZZ_CHECK(streamResult == bufferResult && streamOutcome.status == bufferOutcome.status);
    if (streamResult == S_OK) {
        ZEL_FUZZ_CHECK(zel_fuzz::SameTree(streamed.GetItf(), buffered.GetItf()));
    }
}

struct ReadEntryCopy {
    ZELUnicodeString name;
    std::string bytes;
};

// Writes the entries into a new archive; when every step succeeds, they must read back as they
// were.
void CheckWriteBack(const std::vector<ReadEntryCopy>& entries) {
    ZELUnicodeString path(Scratch().output.c_str());
    {
        ZELSysZipFile* zip = new ZELSysZipFile;
        ZEL_FUZZ_CHECK(zip->OpenZip(&path, ZELSysZipCreate) == S_OK);
        ZELLightXmlOutputKelvoArchive output(zip);
        bool written = true;
        for (const ReadEntryCopy& entry : entries) {
            output.SetFileToWrite(entry.name);
            std::string bytes = entry.bytes;
            written = written && output.Open() == 1 &&
                      output.Write(&bytes[0], static_cast<int>(bytes.size())) ==
                          static_cast<int>(bytes.size()) &&
                      output.Close() == 1;
        }
        const bool closed = zip->Close() == S_OK;
        delete zip;
        if (!written || !closed) {
            return;
        }
    }
    ZELSysZipFile zip;
    ZEL_FUZZ_CHECK(zip.OpenZip(&path, ZELSysZipRead) == S_OK);
    ZEL_FUZZ_CHECK(zip.GetEntryCount() == entries.size());
    for (unsigned int i = 0; i < entries.size(); ++i) {
        ZELUnicodeString name;
        unsigned long long size = 0;
        ZEL_FUZZ_CHECK(zip.GetEntry(i, &name, &size, nullptr) == S_OK);
        ZEL_FUZZ_CHECK(zel_fuzz::SameStrings(name, entries[i].name));
        ZEL_FUZZ_CHECK(ReadEntry(zip, name, size) == entries[i].bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zel_fuzz::InputReader input(data, size);
    const std::uint8_t first = input.TakeByte();
    const unsigned int chunk = zel_fuzz::ChunkSizeOf(first);
    const bool throughFiles = first == 17; // not 0, which mutations favour
    ZELUnicodeString path(Scratch().input.c_str());
    if (throughFiles) {
        ZEL_FUZZ_CHECK(WriteFile(Scratch().input, input.RestText(), input.RestSize()));
    }

    ZELSysZipFile zip;
    const long opened = zip.OpenZipInMemory(input.RestText(), input.RestSize());
    if (throughFiles) {
        ZELSysZipFile fromFile;
        ZEL_FUZZ_CHECK(fromFile.OpenZip(&path, ZELSysZipRead) == opened);
        ZEL_FUZZ_CHECK(fromFile.GetEntryCount() == zip.GetEntryCount());
    }
    if (opened != S_OK) {
        ZEL_FUZZ_CHECK(*zip.GetLastErrorMessage() != '\0');
        if (throughFiles) {
            ZELLightXmlInputKelvoArchive archive(path, ZELUnicodeString("Manifest.xml"));
            ZEL_FUZZ_CHECK(archive.Open() == 0);
        }
        return 0;
    }
    ZELUnicodeString* names = nullptr;
    unsigned long long* sizes = nullptr;
    unsigned int count = 0;
    if (zip.ListEntries(names, sizes, count) != S_OK) {
        return 0;
    }
    ZEL_FUZZ_CHECK(count == zip.GetEntryCount());
    ZEL_FUZZ_CHECK((count == 0) == (names == nullptr) && (count == 0) == (sizes == nullptr));

    std::vector<ReadEntryCopy> readable;
    for (unsigned int i = 0; i < count && i < entriesLooked; ++i) {
        ZELUnicodeString name;
        unsigned long long listed = 0;
        ZEL_FUZZ_CHECK(zip.GetEntry(i, &name, &listed, nullptr) == S_OK);
        ZEL_FUZZ_CHECK(zel_fuzz::SameStrings(name, names[i]) && listed == sizes[i]);
        unsigned int found = count;
        ZEL_FUZZ_CHECK(zip.FindEntry(name, &found) == S_OK && found <= i);
        if (!NameableAsPath(name)) {
            continue;
        }
        ZELLightXmlInputKelvoArchive zipForm(&zip, names, sizes, count, name);
        const int entryOpened = zipForm.Open();
        ZEL_FUZZ_CHECK(entryOpened >= -1 && entryOpened <= 1);
        ZEL_FUZZ_CHECK((entryOpened == 1) == (*zipForm.GetLastErrorMessage() == '\0'));
        // The path form opens and lists the file for every entry: the first one is enough.
        const bool alsoByPath = throughFiles && i == 0;
        ZELLightXmlInputKelvoArchive pathForm(path, name);
        if (alsoByPath) {
            ZEL_FUZZ_CHECK(pathForm.Open() == entryOpened);
        }
        if (entryOpened != 1) {
            char nothing[16];
            ZEL_FUZZ_CHECK(zipForm.Read(nothing, sizeof nothing) == 0);
            continue;
        }
        // Equal names lead to the first entry of that name.
        ZEL_FUZZ_CHECK(sizes[found] <= zip.GetEntryReadLimit(found));
        const std::string bytes = ReadAll(zipForm, chunk);
        ZEL_FUZZ_CHECK(!bytes.empty() && bytes.size() <= sizes[found]);
        ZEL_FUZZ_CHECK(bytes == ReadEntry(zip, name, sizes[found]));
        if (alsoByPath) {
            ZEL_FUZZ_CHECK(ReadAll(pathForm, chunk) == bytes);
            ZEL_FUZZ_CHECK(pathForm.Close() == 1);
        }
        CheckParse(zip, names, sizes, count, name, bytes);
        if (found == i) {
            readable.push_back({name, bytes});
        }
    }
    delete[] names;
    delete[] sizes;
    if (throughFiles && !readable.empty()) {
        CheckWriteBack(readable);
    }
    return 0;
}
