#ifndef ZELKelvoAppearanceTestSupport_h
#define ZELKelvoAppearanceTestSupport_h

// Helpers of the appearance tests: texts of a written tree, the trip of a tree through XML
// text, and the hold-counting fixture of texture images.

#include "ZELTestTrees.h"

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace appearance_test {

inline std::string Text(const ZELUnicodeString& text) {
    return text.ConvertToChar();
}

inline std::string Attribute(const ZELLightXmlElementItf* node, const char* name) {
    return Text(node->GetAttribute(ZELUnicodeString(name)));
}

// The attribute names of node in the order in which they were added.
inline std::vector<std::string> AttributeNames(const ZELLightXmlElementItf* node) {
    std::vector<std::string> names;
    for (int index = 0; index < node->GetAttributeCount(); ++index) {
        names.push_back(Text(node->GetAttributeName(index)));
    }
    return names;
}

using ::ChildrenOf;
using ::ThroughXmlText;

// The number of holds on a texture, seen through the hold operations themselves.
inline int HoldsOf(ZELTexturePixelImage* texture) {
    const int holds = texture->AddReference() - 1;
    texture->Destroy();
    return holds;
}

// A texture image that counts the live ones of its kind, so a test sees exactly when the last
// hold goes: a leak leaves one alive, a double release deletes one too early.
class CountedTexture : public ZELTexturePixelImage {
public:
    CountedTexture(int width, int height, ZELPixelImageFormat format, const unsigned char* pixels)
        : ZELTexturePixelImage(width, height, format, pixels) {
        ++Live();
    }
    static int& Live() {
        static int live = 0;
        return live;
    }

protected:
    ~CountedTexture() override { --Live(); }
};

} // namespace appearance_test

#endif
