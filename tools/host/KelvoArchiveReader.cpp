#include "KelvoArchiveReader.h"
#include "KelvoStructure.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELPlatform/ZELResult.h>

#include <climits>
#include <cstdint>
#include <unordered_map>
#include <vector>

KelvoArchiveReader::~KelvoArchiveReader() {
    delete[] names_;
    delete[] sizes_;
}

bool KelvoArchiveReader::Open(const std::string& path, std::string& error) {
    path_ = path;
    ZELUnicodeString zipPath(path.c_str());
    if (zip_.OpenZip(&zipPath, ZELSysZipRead) < 0) {
        error = path + ": cannot be opened as a zip archive: " + zip_.GetLastErrorMessage();
        return false;
    }
    if (zip_.ListEntries(names_, sizes_, count_) < 0) {
        error = path + ": cannot list the entries";
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, unsigned int>> KelvoArchiveReader::DuplicateNames() const {
    std::unordered_map<std::string, unsigned int> copies;
    std::vector<std::string> order;
    for (unsigned int index = 0; index < count_; ++index) {
        const std::string name = names_[index].ConvertToChar();
        if (++copies[name] == 2) {
            order.push_back(name);
        }
    }
    std::vector<std::pair<std::string, unsigned int>> duplicates;
    for (const std::string& name : order) {
        duplicates.emplace_back(name, copies[name]);
    }
    return duplicates;
}

namespace {

// "DOCUMENT: why it cannot be had", from the reason the input archive gave.
std::string UnreadableDocument(const std::string& documentPath, const std::string& archivePath,
                               const std::string& reason) {
    if (reason == "no such entry") {
        return documentPath + ": no such document in " + archivePath;
    }
    return documentPath + ": " + (reason.empty() ? "cannot be read" : reason) + " (in " +
           archivePath + ")";
}

} // namespace

bool KelvoArchiveReader::ReadDocument(const std::string& documentPath, std::string& bytes,
                                      std::string& error) {
    ZELLightXmlInputKelvoArchive document(&zip_, names_, sizes_, count_,
                                          ZELUnicodeString(documentPath.c_str()));
    document.SetMaxEntrySize(maxEntrySize_);
    lastReason_.clear();
    if (document.Open() != 1) {
        lastReason_ = document.GetLastErrorMessage();
        error = UnreadableDocument(documentPath, path_, lastReason_);
        return false;
    }
    // Made at the entry's size, so that the bytes are not copied again as they grow.
    bytes.clear();
    unsigned int index = 0;
    if (zip_.FindEntry(
            ZELLightXmlInputKelvoArchive::EntryNameOf(ZELUnicodeString(documentPath.c_str())),
            &index) == S_OK &&
        sizes_[index] <= maxEntrySize_) {
        bytes.reserve(static_cast<std::size_t>(sizes_[index]));
    }
    char chunk[65536];
    for (unsigned int count; (count = document.Read(chunk, sizeof chunk)) != 0;) {
        bytes.append(chunk, count);
    }
    document.Close();
    return true;
}

bool KelvoArchiveReader::ParseDocument(const std::string& documentPath, ZELLightXmlElement& root,
                                       std::string& error, ZELLightXmlParseResult* result) {
    ZELLightXmlInputKelvoArchive document(&zip_, names_, sizes_, count_,
                                          ZELUnicodeString(documentPath.c_str()));
    document.SetMaxEntrySize(maxEntrySize_);
    ZELLightXmlParseResult outcome;
    lastReason_.clear();
    const long parsed = ZELLightXmlReader::Read(document, root, &outcome);
    if (result != nullptr) {
        *result = outcome;
    }
    if (parsed >= 0) {
        return true;
    }
    if (outcome.status == ZELLightXmlParseResult::StreamFailed) {
        lastReason_ = document.GetLastErrorMessage();
        error = UnreadableDocument(documentPath, path_, lastReason_);
    } else {
        error = documentPath + ":" + std::to_string(outcome.line) + ":" +
                std::to_string(outcome.column) + ": " + outcome.description;
    }
    return false;
}

bool KelvoArchiveReader::FindMainDocument(std::string& mainDocument, std::string& error) {
    ZELLightXmlElement manifest;
    if (!ParseDocument(MANIFEST_S.ConvertToChar(), manifest, error)) {
        return false;
    }
    if (!KelvoMainDocumentOf(manifest.GetItf(), mainDocument)) {
        error = std::string(MANIFEST_S.ConvertToChar()) + ": no " +
                ROOT_MANIFEST_TAG_S.ConvertToChar() + " element names the main document";
        return false;
    }
    return true;
}
