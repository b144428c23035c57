#ifndef ZELTestTrees_h
#define ZELTestTrees_h

// What the element tests share: layouts flattened to plain strings, so that a whole layout is
// compared (and printed on failure) in one expectation, and the trip of an element through XML
// text, which is what a reader meets in a document.

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>

#include <gtest/gtest.h>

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

// The node's direct children in document order (up to the first that cannot be had).
inline std::vector<ZELLightXmlElementItf*> ChildrenOf(const ZELLightXmlElementItf* node) {
    std::vector<ZELLightXmlElementItf*> children;
    ZELXmlPosition position = node->GetFirstChildPosition();
    while (position != 0) {
        ZELLightXmlElementItf* child = node->GetNextChild(position);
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

// The element written as indented XML text and parsed again.
inline ZELLightXmlElement ThroughXmlText(const ZELLightXmlElement& element) {
    ZELLightXmlMemoryOutputStream stream;
    EXPECT_EQ(ZELLightXmlWriter::Write(element.GetItf(), stream, 2), S_OK);
    ZELLightXmlElement parsed;
    EXPECT_EQ(ZELLightXmlReader::ReadBuffer(stream.GetBuffer(), stream.GetLength(), parsed), S_OK)
        << stream.GetBuffer();
    return parsed;
}

#endif
