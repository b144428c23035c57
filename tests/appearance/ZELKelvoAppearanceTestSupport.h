#ifndef ZELKelvoAppearanceTestSupport_h
#define ZELKelvoAppearanceTestSupport_h

// Helpers of the appearance tests: texts of a written tree, the trip of a tree through XML
// text, and the hold-counting fixture of texture images.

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

// The children of node in document order.
inline std::vector<ZELLightXmlElementItf*> Children(const ZELLightXmlElementItf* node) {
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

// The tree of element written as XML text and read back: what a reader meets in a document.
inline ZELLightXmlElement ThroughXmlText(const ZELLightXmlElement& element) {
    ZELLightXmlMemoryOutputStream out;
    EXPECT_EQ(S_OK, ZELLightXmlWriter::Write(element.GetItf(), out, 2));
    ZELLightXmlElement parsed;
    EXPECT_EQ(S_OK, ZELLightXmlReader::ReadBuffer(out.GetBuffer(), out.GetLength(), parsed))
        << out.GetBuffer();
    return parsed;
}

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
