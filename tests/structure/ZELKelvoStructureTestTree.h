#ifndef ZELKelvoStructureTestTree_h
#define ZELKelvoStructureTestTree_h

// Flattens element nodes into plain strings so that a whole layout is compared (and printed on
// failure) in one expectation.

#include <ZELPlatform/ZELLightXmlElement.h>

#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> TextPairs;

// The node's attributes as (name, value), in the order they were added.
inline TextPairs AttributesOf(const ZELLightXmlElementItf* node) {
    TextPairs attributes;
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        attributes.emplace_back(node->GetAttributeName(i).ConvertToChar(),
                                node->GetAttributeValue(i).ConvertToChar());
    }
    return attributes;
}

// The node's direct children in document order.
inline std::vector<const ZELLightXmlElementItf*> ChildrenOf(const ZELLightXmlElementItf* node) {
    std::vector<const ZELLightXmlElementItf*> children;
    ZELXmlPosition position = node->GetFirstChildPosition();
    while (position != 0) {
        const ZELLightXmlElementItf* child = node->GetNextChild(position);
        if (child == nullptr) {
            break;
        }
        children.push_back(child);
    }
    return children;
}

// The node's direct children as (name, value), in document order.
inline TextPairs ChildTextsOf(const ZELLightXmlElementItf* node) {
    TextPairs texts;
    for (const ZELLightXmlElementItf* child : ChildrenOf(node)) {
        texts.emplace_back(child->GetName().ConvertToChar(), child->GetValue().ConvertToChar());
    }
    return texts;
}

// A handle that designates no node: the tree refuses every child, attribute and value on it.
inline ZELLightXmlElement RefusingElement() {
    return ZELLightXmlElement(static_cast<ZELLightXmlElementItf*>(nullptr));
}

#endif
