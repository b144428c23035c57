// kelvo repack: reads every entry of an archive and writes it again at a chosen level, its XML
// documents parsed and written again by the library's XML writer, its other entries copied.

#include "KelvoArchiveReader.h"
#include "KelvoCommands.h"

#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

const char* const KELVO_REPACK_USAGE =
    "usage: kelvo repack IN.kelvo OUT.kelvo [--level N]\n\n"
    "Reads every entry of IN and writes it to OUT in the same order, compressed at level N\n"
    "(0 stores, 1 to 9 deflate, 9 smallest; default 5). Entries named *.xml, *.kelvo and\n"
    "*.3DRep are XML documents: each is parsed and written again by the library's XML writer,\n"
    "as the library's own writers write documents (one space of indentation a level; comments,\n"
    "processing instructions and the layout of the text between elements are not kept). A\n"
    "document that is not well formed, and every other entry, is copied byte for byte. Where\n"
    "several entries share a name, the first is kept, as readers take the first. OUT is\n"
    "written beside its path and renamed over it when complete; OUT may be IN.\n";

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsXmlDocument(const std::string& name) {
    return EndsWith(name, ".xml") || EndsWith(name, ".kelvo") || EndsWith(name, ".3DRep");
}

// The bytes of the entry called name, read through the zip file as they are stored.
bool ReadEntry(ZELSysZipFile& zip, ZELUnicodeString& name, std::string& bytes, std::string& error) {
    bytes.clear();
    if (zip.OpenFileInZip(&name, 0, 0) < 0) {
        error = "cannot be opened";
        return false;
    }
    std::vector<char> chunk(1 << 16);
    for (;;) {
        std::size_t count = 0;
        const long read = zip.ReadBufferInZip(chunk.data(), chunk.size(), &count);
        bytes.append(chunk.data(), count);
        if (read < 0) {
            zip.CloseFileInZip();
            error = "is damaged";
            return false;
        }
        if (count < chunk.size()) {
            break;
        }
    }
    if (zip.CloseFileInZip() < 0) {
        error = "does not match its checksum";
        return false;
    }
    return true;
}

// An XML document written again by the library's writer; false (bytes unchanged, a warning
// printed) when it is not well formed.
bool Rewrite(const std::string& name, std::string& bytes, std::string& error) {
    ZELLightXmlElement root;
    std::string parseError;
    if (!KelvoParseXml(name, bytes, root, parseError)) {
        KelvoError(parseError + "; copied unchanged");
        return true;
    }
    ZELLightXmlMemoryOutputStream text;
    const long written = ZELLightXmlWriter::Write(root.GetItf(), text, 1);
    if (written < 0) {
        error = "cannot be written again (" + KelvoResultName(written) + ")";
        return false;
    }
    bytes.assign(text.GetBuffer(), text.GetLength());
    return true;
}

} // namespace

int KelvoRepackCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    std::string error;
    if (!KelvoParseArguments(arguments, {"--level"}, {"--level"}, parsed, error)) {
        return KelvoUsageError(KELVO_REPACK_USAGE, error);
    }
    if (parsed.positional.size() != 2) {
        return KelvoUsageError(KELVO_REPACK_USAGE, "repack takes IN.kelvo and OUT.kelvo");
    }
    long level = 5;
    if (!KelvoWholeNumberFlag(parsed, "--level", 0, 9, level, error)) {
        return KelvoUsageError(KELVO_REPACK_USAGE, error);
    }
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    std::unique_ptr<KelvoArchiveReader> archive(new (std::nothrow) KelvoArchiveReader);
    if (archive == nullptr || !archive->Open(in, error)) {
        KelvoError(archive == nullptr ? "out of memory" : error);
        return KELVO_EXIT_USAGE;
    }
    std::unique_ptr<ZELSysZipFile> zip(new (std::nothrow) ZELSysZipFile);
    ZELUnicodeString outPath(out.c_str());
    if (zip == nullptr || zip->OpenZip(&outPath, ZELSysZipCreate) < 0) {
        KelvoError(out + ": cannot be created");
        return KELVO_EXIT_USAGE;
    }
    // Without Close the zip file drops its temporary archive, so any failure below leaves the
    // file at OUT as it was.
    std::unordered_set<std::string> seen;
    std::string bytes;
    for (unsigned int index = 0; index < archive->EntryCount(); ++index) {
        ZELUnicodeString name;
        if (archive->Zip().GetEntry(index, &name, nullptr, nullptr) < 0) {
            KelvoError(in + ": cannot read entry " + std::to_string(index));
            return KELVO_EXIT_USAGE;
        }
        const std::string entry = name.ConvertToChar();
        if (!seen.insert(entry).second) {
            KelvoError(entry + ": a later entry of the same name is left out");
            continue;
        }
        if (!ReadEntry(archive->Zip(), name, bytes, error) ||
            (IsXmlDocument(entry) && !Rewrite(entry, bytes, error))) {
            KelvoError(in + ": " + entry + " " + error);
            return KELVO_EXIT_USAGE;
        }
        if (zip->OpenFileInZip(&name, static_cast<int>(level), 0) < 0 ||
            zip->AddBufferInZip(bytes.data(), bytes.size()) < 0 || zip->CloseFileInZip() < 0) {
            KelvoError(out + ": writing " + entry + " failed");
            return KELVO_EXIT_USAGE;
        }
    }
    // IN is closed first: Windows replaces no file that a handle holds open, and OUT may be IN.
    archive.reset();
    if (zip->Close() < 0) {
        KelvoError(out + ": the archive cannot be completed");
        return KELVO_EXIT_USAGE;
    }
    return KELVO_EXIT_OK;
}
