// Documents and their elements: the tree parsed by the XML reader, with one zk_element per node
// made beside it so that a host walks it by index.

#include "ZKDocument.h"
#include "ZKCommon.h"

#include <cstring>
#include <vector>

namespace zk {

// Walks the tree twice: the first pass counts the nodes, the second fills one array of exactly
// that size. *out gets the document only once every element is linked. function is the entry point
// the host called, so that messages name it.
int MakeDocument(const char* function, const ZELLightXmlElement& root, zk_document** out) noexcept {
    *out = nullptr;
    ZELLightXmlElementItf* top = root.GetItf();
    if (top == nullptr) {
        return Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
    }
    // Counted first, so that the elements are made in one array that never moves.
    std::size_t total = 1;
    {
        // Order does not matter for counting, so a stack serves, and a deep tree costs heap memory
        // instead of call stack. The enclosing block frees it before the elements are allocated.
        std::vector<ZELLightXmlElementItf*> pending;
        // This function is noexcept, so a bad_alloc from push_back that got out would end the
        // process.
        try {
            pending.push_back(top);
            while (!pending.empty()) {
                ZELLightXmlElementItf* node = pending.back();
                pending.pop_back();
                // GetNextChild moves the position on, so the loop has no step of its own; position
                // 0 means that no child is left.
                for (ZELXmlPosition at = node->GetFirstChildPosition(); at != 0;) {
                    ZELLightXmlElementItf* child = node->GetNextChild(at);
                    if (child == nullptr) {
                        break;
                    }
                    ++total;
                    pending.push_back(child);
                }
            }
        } catch (const std::bad_alloc&) {
            return Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
        }
    }
    auto* document = new (std::nothrow) zk_document;
    zk_element* elements = new (std::nothrow) zk_element[total];
    // Either allocation may have succeeded alone; both deletes accept null.
    if (document == nullptr || elements == nullptr) {
        delete document;
        delete[] elements;
        return Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
    }
    // The elements hold bare pointers to this tree's nodes, so the document keeps root beside
    // them.
    document->root = root;
    document->elements = elements;
    // In breadth-first order each node's children are made one after another.
    elements[0] = {top, nullptr, nullptr, 0};
    std::size_t made = 1;
    // For a root A with children B and C, and D under B, the array becomes A, B, C, D: A has its
    // children at 1 with count 2, B at 3 with count 1. The loop ends when at catches up with made,
    // as no element is then left to expand.
    for (std::size_t at = 0; at < made; ++at) {
        zk_element& element = elements[at];
        // Must be set before the first child is made, while made is still that child's place. For
        // a leaf it may point one past the array, so children is read only within childCount.
        element.children = elements + made;
        for (ZELXmlPosition position = element.node->GetFirstChildPosition(); position != 0;) {
            ZELLightXmlElementItf* child = element.node->GetNextChild(position);
            // Must stop where the counting pass stops, or made could pass total.
            if (child == nullptr) {
                break;
            }
            elements[made++] = {child, &element, nullptr, 0};
            ++element.childCount;
        }
    }
    *out = document;
    return ZK_S_OK;
}

int ParseFailure(const ZELLightXmlParseResult& outcome) noexcept {
    return outcome.status == ZELLightXmlParseResult::OutOfMemory ? ZK_E_OUTOFMEMORY : ZK_E_FAIL;
}

} // namespace zk

extern "C" {

int zk_parse_document(const void* text, size_t size, zk_document** out) {
    static const char* const function = "zk_parse_document";
    if (out == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"out is NULL"});
    }
    *out = nullptr;
    if (text == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"text is NULL"});
    }
    ZELLightXmlElement root;
    ZELLightXmlParseResult outcome;
    if (ZELLightXmlReader::ReadBuffer(static_cast<const char*>(text), size, root, &outcome) < 0) {
        char line[24], column[24];
        return zk::Fail(function, zk::ParseFailure(outcome),
                        {"line ", zk::Number(static_cast<unsigned>(outcome.line), line),
                         ", column ", zk::Number(static_cast<unsigned>(outcome.column), column),
                         ": ", outcome.description});
    }
    return zk::MakeDocument(function, root, out);
}

// Ends all elements of the document at once, so no zk_element pointer taken from it may be used
// afterwards. Null is ignored.
void zk_document_free(zk_document* document) {
    if (document != nullptr) {
        delete[] document->elements;
        delete document;
    }
}

const zk_element* zk_document_root(const zk_document* document) {
    if (document == nullptr) {
        return zk::FailNull<const zk_element>("zk_document_root", {"document is NULL"});
    }
    return document->elements;
}

const char* zk_element_name(const zk_element* element) {
    if (element == nullptr) {
        return zk::FailNull<const char>("zk_element_name", {"element is NULL"});
    }
    return element->node->GetName().ConvertToChar();
}

const char* zk_element_text(const zk_element* element) {
    if (element == nullptr) {
        return zk::FailNull<const char>("zk_element_text", {"element is NULL"});
    }
    return element->node->GetValue().ConvertToChar();
}

// Null is returned both for a null argument, which is reported through FailNull, and for an
// attribute that is not there, which is not reported. Names must match exactly, and the first
// match wins.
const char* zk_element_attribute(const zk_element* element, const char* name) {
    if (element == nullptr || name == nullptr) {
        return zk::FailNull<const char>("zk_element_attribute",
                                        {element == nullptr ? "element is NULL" : "name is NULL"});
    }
    // Compared in place: looking up through a string would copy the name.
    const int count = element->node->GetAttributeCount();
    for (int index = 0; index < count; ++index) {
        if (std::strcmp(element->node->GetAttributeName(index).ConvertToChar(), name) == 0) {
            return element->node->GetAttributeValue(index).ConvertToChar();
        }
    }
    return nullptr;
}

size_t zk_element_attribute_count(const zk_element* element) {
    return element == nullptr ? 0 : static_cast<std::size_t>(element->node->GetAttributeCount());
}

int zk_element_attribute_at(const zk_element* element, size_t index, const char** name,
                            const char** value) {
    static const char* const function = "zk_element_attribute_at";
    if (element == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"element is NULL"});
    }
    const auto count = static_cast<std::size_t>(element->node->GetAttributeCount());
    // Compared as size_t before the casts to int below, so an index that passes fits an int. With
    // 3 attributes, 0 to 2 pass and 3 is refused.
    if (index >= count) {
        char at[24], all[24];
        return zk::Fail(function, ZK_E_INVALIDARG,
                        {"index ", zk::Number(index, at), " is past the end (",
                         zk::Number(count, all), " attributes)"});
    }
    // The caller may pass null for whichever of the two it does not want.
    if (name != nullptr) {
        *name = element->node->GetAttributeName(static_cast<int>(index)).ConvertToChar();
    }
    if (value != nullptr) {
        *value = element->node->GetAttributeValue(static_cast<int>(index)).ConvertToChar();
    }
    return ZK_S_OK;
}

size_t zk_element_child_count(const zk_element* element) {
    return element == nullptr ? 0 : element->childCount;
}

const zk_element* zk_element_child(const zk_element* element, size_t index) {
    static const char* const function = "zk_element_child";
    if (element == nullptr) {
        return zk::FailNull<const zk_element>(function, {"element is NULL"});
    }
    if (index >= element->childCount) {
        char at[24], all[24];
        return zk::FailNull<const zk_element>(
            function, {"index ", zk::Number(index, at), " is past the end (",
                       zk::Number(element->childCount, all), " children)"});
    }
    // Siblings lie side by side, so the index is a plain offset from the first child.
    return element->children + index;
}

// Looks at direct children only and returns the first in document order. A name that no child has
// gives null without a report.
const zk_element* zk_element_find_child(const zk_element* element, const char* name) {
    if (element == nullptr || name == nullptr) {
        return zk::FailNull<const zk_element>(
            "zk_element_find_child", {element == nullptr ? "element is NULL" : "name is NULL"});
    }
    for (std::size_t index = 0; index < element->childCount; ++index) {
        const zk_element* child = element->children + index;
        if (std::strcmp(child->node->GetName().ConvertToChar(), name) == 0) {
            return child;
        }
    }
    return nullptr;
}

// Null for the root as well as for a null element; neither is reported.
const zk_element* zk_element_parent(const zk_element* element) {
    return element == nullptr ? nullptr : element->parent;
}

int zk_element_line(const zk_element* element) {
    return element == nullptr ? 0 : element->node->GetLine();
}

} // extern "C"
