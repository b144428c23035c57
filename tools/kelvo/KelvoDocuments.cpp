#include "KelvoDocuments.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELPlatform/ZELResult.h>

#include "KelvoCommands.h"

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

bool KelvoArchiveReader::TakeMaxEntrySize(const KelvoArguments& parsed, std::string& error) {
    std::string text;
    if (!parsed.Has("--max-entry-size", &text)) {
        return true;
    }
    unsigned long long value = 0;
    bool valid = !text.empty() && text.size() <= 10;
    for (const char c : text) {
        valid = valid && c >= '0' && c <= '9';
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    if (!valid || value < 1 || value > UINT32_MAX) {
        error = "--max-entry-size takes a whole number of bytes from 1 to 4294967295, not '" +
                text + "'";
        return false;
    }
    maxEntrySize_ = value;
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

unsigned int KelvoArchiveReader::ReportDuplicateNames() const {
    const auto duplicates = DuplicateNames();
    for (const auto& [name, copies] : duplicates) {
        KelvoError(path_ + ": duplicate entry name " + KelvoJsonString(name) + " (" +
                   std::to_string(copies) +
                   " entries): only the first is read, other tools may read another");
    }
    return static_cast<unsigned int>(duplicates.size());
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

bool KelvoMainDocumentOf(ZELLightXmlElementItf* manifest, std::string& mainDocument) {
    ZELLightXmlElementItf* rootTag = nullptr;
    if (ZELKelvoLightTranslatorServices::GetChildNodeFromName(manifest, ROOT_MANIFEST_TAG_S,
                                                              &rootTag) != S_OK ||
        rootTag->GetValue().IsEmpty()) {
        return false;
    }
    mainDocument = rootTag->GetValue().ConvertToChar();
    return true;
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

std::string KelvoChildValue(ZELLightXmlElementItf* element, const ZELUnicodeString& name) {
    ZELLightXmlElementItf* child = nullptr;
    if (ZELKelvoLightTranslatorServices::GetChildNodeFromName(element, name, &child) != S_OK) {
        return std::string();
    }
    return child->GetValue().ConvertToChar();
}

std::string KelvoChildPath(const std::string& parentPath, ZELLightXmlElementItf* parent,
                           ZELLightXmlElementItf* child) {
    const ZELUnicodeString& name = child->GetName();
    int index = 0;
    int sameName = 0;
    ZELXmlPosition position = parent != nullptr ? parent->GetFirstChildPosition() : 0;
    while (position != 0) {
        ZELLightXmlElementItf* sibling = parent->GetNextChild(position);
        if (sibling == nullptr) {
            break;
        }
        if (sibling->GetName() == name) {
            ++sameName;
            if (sibling == child) {
                index = sameName;
            }
        }
    }
    std::string path = parentPath + "/" + name.ConvertToChar();
    if (sameName > 1) {
        path += "[" + std::to_string(index) + "]";
    }
    return path;
}

void KelvoReadStructure(ZELLightXmlElementItf* root, KelvoStructure& structure) {
    ZELLightXmlElementItf* productStructure = nullptr;
    if (ZELKelvoLightTranslatorServices::GetChildNodeFromName(root, PRODUCT_STRUCTURE_S,
                                                              &productStructure) != S_OK) {
        return;
    }
    structure.found = true;
    structure.rootId = productStructure->GetAttribute(ROOT_S).ConvertToChar();
    structure.path =
        KelvoChildPath("/" + std::string(root->GetName().ConvertToChar()), root, productStructure);

    // Which list each element kind goes to.
    struct Kind {
        const ZELUnicodeString* name;
        std::vector<KelvoStructure::Item> KelvoStructure::*list;
        std::size_t count;
    };
    Kind kinds[] = {
        {&REFERENCE_3D_S, &KelvoStructure::references, 0},
        {&INSTANCE_3D_S, &KelvoStructure::instances, 0},
        {&REFERENCE_REP_S, &KelvoStructure::representations, 0},
        {&INSTANCE_REP_S, &KelvoStructure::representationInstances, 0},
        {&REP_FORMAT_S, &KelvoStructure::formats, 0},
    };
    // Each child's kind, found once; the lists are then made at their size.
    std::vector<std::pair<ZELLightXmlElementItf*, Kind*>> kept;
    ZELXmlPosition position = productStructure->GetFirstChildPosition();
    while (position != 0) {
        ZELLightXmlElementItf* child = productStructure->GetNextChild(position);
        if (child == nullptr) {
            break;
        }
        for (Kind& kind : kinds) {
            if (child->GetName() == *kind.name) {
                ++kind.count;
                kept.emplace_back(child, &kind);
                break;
            }
        }
    }
    for (const Kind& kind : kinds) {
        (structure.*kind.list).reserve(kind.count);
    }
    for (const auto& [child, kind] : kept) {
        std::vector<KelvoStructure::Item>& items = structure.*kind->list;
        KelvoStructure::Item& item = items.emplace_back();
        item.kind = kind->name->ConvertToChar();
        const bool isFormat = kind->list == &KelvoStructure::formats;
        item.id = child->GetAttribute(isFormat ? OWNER_S : ID_S).ConvertToChar();
        item.name = child->GetAttribute(NAME_S).ConvertToChar();
        item.parent = KelvoChildValue(child, IS_AGGREGATED_BY_S);
        item.target = KelvoChildValue(child, IS_INSTANCE_OF_S);
        item.format = child->GetAttribute(FORMAT_S).ConvertToChar();
        item.file = child->GetAttribute(ASSOCIATED_FILE_S).ConvertToChar();
        item.line = child->GetLine();
        item.ordinal = kind->count > 1 ? static_cast<int>(items.size()) : 0;
    }
}

std::string KelvoStructure::PathOf(const Item& item) const {
    std::string itemPath = path + "/" + item.kind;
    if (item.ordinal > 0) {
        itemPath += "[" + std::to_string(item.ordinal) + "]";
    }
    return itemPath;
}
