#ifndef ZKDocument_h
#define ZKDocument_h

// The documents of the C interface: a parsed element tree and, beside it, one zk_element per
// node, made once when the document is, so that children are reached by index in constant time.

#include <zelkelvo.h>

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>

#include <cstddef>

struct zk_element {
    ZELLightXmlElementItf* node;
    const zk_element* parent;
    const zk_element* children; // childCount elements, one after another
    std::size_t childCount;
};

struct zk_document {
    ZELLightXmlElement root;
    zk_element* elements; // every node, the root first; children of one parent side by side
};

namespace zk {

// Makes a document of the tree at root in *out. Returns ZK_S_OK or ZK_E_OUTOFMEMORY (message
// set, *out null).
int MakeDocument(const char* function, const ZELLightXmlElement& root, zk_document** out) noexcept;

// The result for a parse that failed with outcome: ZK_E_OUTOFMEMORY or ZK_E_FAIL.
int ParseFailure(const ZELLightXmlParseResult& outcome) noexcept;

} // namespace zk

#endif
