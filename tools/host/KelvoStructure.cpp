/*
 * Reads the product structure out of a parsed document's element tree into plain strings.
 * KelvoReadStructure finds the ProductStructure child of a root element, sorts its children into
 * the lists of a KelvoStructure by element name, then fills one Item for each. KelvoChildValue
 * supplies the link texts and KelvoChildPath the path that PathOf later extends for one item. A
 * missing child element is an ordinary result here: it gives false, an empty string or an
 * untouched structure.
 */
#include "KelvoStructure.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELResult.h>

#include <utility>

// mainDocument is written only on success, so a caller keeps its earlier value when this returns
// false. The || reads rootTag only after the lookup returned S_OK. A Root element with empty text
// counts as naming no document.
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

// A child that is present but has no text gives "" as well, so callers cannot tell it from a
// missing one.
std::string KelvoChildValue(ZELLightXmlElementItf* element, const ZELUnicodeString& name) {
    ZELLightXmlElementItf* child = nullptr;
    if (ZELKelvoLightTranslatorServices::GetChildNodeFromName(element, name, &child) != S_OK) {
        return std::string();
    }
    return child->GetValue().ConvertToChar();
}

// child is matched by address, not by content, so it must be one of parent's own children. A null
// parent skips the count and gives a path without an index.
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
        // The walk goes on after child is found, because an index is needed only if the total
        // exceeds one. For siblings A, B, A the second A gets sameName 2 and index 2, hence
        // "/A[2]", while B ends at 1 and stays "/B".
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

// structure should come in empty: items are appended, and their ordinals are taken from the list
// sizes.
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
    // kept holds pointers into this array, so it must stay in place until the last loop ends.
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
    // This needs the finished counts: the first of two instances can get ordinal 1 rather than 0
    // only once the second has been counted. Children Instance3D, Reference3D, Instance3D get
    // ordinals 1, 0 and 2.
    for (const auto& [child, kind] : kept) {
        std::vector<KelvoStructure::Item>& items = structure.*kind->list;
        KelvoStructure::Item& item = items.emplace_back();
        item.kind = kind->name->ConvertToChar();
        // A RepFormat is identified by its owner attribute, the other kinds by their id.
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

// Gives the same form as KelvoChildPath without walking the siblings again, since ordinal already
// holds the place among items of that kind.
std::string KelvoStructure::PathOf(const Item& item) const {
    std::string itemPath = path + "/" + item.kind;
    if (item.ordinal > 0) {
        itemPath += "[" + std::to_string(item.ordinal) + "]";
    }
    return itemPath;
}
