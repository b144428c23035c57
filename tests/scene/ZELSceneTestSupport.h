#ifndef ZELSceneTestSupport_h
#define ZELSceneTestSupport_h

// What the scene tests share: element layouts flattened to strings, objects described as text
// (so that a whole object is compared, and printed on failure, in one expectation), the trip of
// an element through XML text, and a node whose children cannot all be had.

#include "ZELTestTrees.h"

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The numbers with nine significant digits, which tell every two floats apart.
inline std::string FloatsText(std::initializer_list<float> numbers) {
    std::string text;
    for (float number : numbers) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(number));
        text += text.empty() ? "" : " ";
        text += buffer;
    }
    return text;
}

// A node with the name and attributes of a real node but children of its own choosing, among
// them null entries: children that cannot be had. When nullMovesOn is false such a child also
// leaves the position where it was, as this framework's trees do.
class PartlyReadableNode : public ZELLightXmlElementItf {
public:
    PartlyReadableNode(const ZELLightXmlElementItf* real,
                       std::vector<ZELLightXmlElementItf*> children, bool nullMovesOn)
        : real_(real), children_(std::move(children)), nullMovesOn_(nullMovesOn) {}
    virtual ~PartlyReadableNode() = default;

    // How many times a child was asked for: shows a scan that would never end (after 1000
    // requests the node ends it by moving the position to 0).
    mutable int requests = 0;

    ZELXmlPosition GetFirstChildPosition() const override { return children_.empty() ? 0 : 1; }
    ZELLightXmlElementItf* GetNextChild(ZELXmlPosition& position) const override {
        if (++requests > 1000) {
            position = 0;
            return nullptr;
        }
        if (position == 0 || position > children_.size()) {
            return nullptr;
        }
        ZELLightXmlElementItf* child = children_[position - 1];
        if (child != nullptr || nullMovesOn_) {
            position = position < children_.size() ? position + 1 : 0;
        }
        return child;
    }
    int GetChildCount() const override { return static_cast<int>(children_.size()); }
    const ZELUnicodeString& GetName() const override { return real_->GetName(); }
    const ZELUnicodeString& GetValue() const override { return real_->GetValue(); }
    const ZELUnicodeString& GetAttribute(const ZELUnicodeString& name) const override {
        return real_->GetAttribute(name);
    }
    const ZELUnicodeString& GetAttribute(const ZELUnicodeString& name,
                                         const ZELUnicodeString& fallback) const override {
        return real_->GetAttribute(name, fallback);
    }
    bool HasAttribute(const ZELUnicodeString& name) const override {
        return real_->HasAttribute(name);
    }
    int GetAttributeCount() const override { return real_->GetAttributeCount(); }
    const ZELUnicodeString& GetAttributeName(int index) const override {
        return real_->GetAttributeName(index);
    }
    const ZELUnicodeString& GetAttributeValue(int index) const override {
        return real_->GetAttributeValue(index);
    }
    int GetLine() const override { return 0; }

private:
    const ZELLightXmlElementItf* real_;
    std::vector<ZELLightXmlElementItf*> children_;
    bool nullMovesOn_;
};

// Parses XML text that a test spells out.
inline ZELLightXmlElement ParseXml(const std::string& text) {
    ZELLightXmlElement root;
    EXPECT_EQ(ZELLightXmlReader::ReadBuffer(text.data(), text.size(), root), S_OK) << text;
    return root;
}

#endif
