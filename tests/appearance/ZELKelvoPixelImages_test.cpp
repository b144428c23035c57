#include "ZELKelvoAppearanceTestSupport.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <gtest/gtest.h>

#include <vector>

using appearance_test::Attribute;
using appearance_test::AttributeNames;
using appearance_test::ChildrenOf;
using appearance_test::Text;
using appearance_test::ThroughXmlText;
using Gen = ZELKelvoLightGeneratorServices;
using Tr = ZELKelvoLightTranslatorServices;
using Bytes = std::vector<unsigned char>;

namespace {

// A host's image that reports any size and pixel size over a buffer of its own.
class HostImage : public ZELPixelImage {
public:
    HostImage(int width, int height, int bytesPerPixel, const unsigned char* pixels)
        : width_(width), height_(height), bytesPerPixel_(bytesPerPixel), pixels_(pixels) {}
    void GetSize(int& width, int& height) const override {
        width = width_;
        height = height_;
    }
    int GetbytesPerPixel() const override { return bytesPerPixel_; }
    const unsigned char* GetPixelsToRead() const override { return pixels_; }

private:
    int width_;
    int height_;
    int bytesPerPixel_;
    const unsigned char* pixels_;
};

ZELLightXmlElement PixelElement(const char* format, const char* width, const char* height,
                                const std::vector<const char*>& pixelTexts) {
    ZELLightXmlElement element;
    element.SetName("Image");
    if (format != nullptr) {
        element.AddAttribute(FORMAT_S, format);
    }
    element.AddAttribute(WIDTH_S, width);
    element.AddAttribute(HEIGHT_S, height);
    for (const char* text : pixelTexts) {
        ZELLightXmlElement pixels;
        element.AddChild(pixels);
        pixels.SetName(PIXELS_S);
        pixels.SetValue(text);
    }
    return element;
}

Bytes PixelsOf(const ZELPixelImage& image) {
    int width = 0, height = 0;
    image.GetSize(width, height);
    const unsigned char* pixels = image.GetPixelsToRead();
    return Bytes(pixels, pixels + width * height * image.GetbytesPerPixel());
}

TEST(ZELKelvoPixelImage, WritesAndReadsBackA2x1RgbImage) {
    const unsigned char bytes[6] = {10, 20, 30, 40, 50, 60};
    ZELPixelImage image(2, 1, ZELPixelFormatRGB, bytes);
    ZELLightXmlElement element;
    ASSERT_EQ(S_OK, Gen::CreateKelvoPixelImage(&image, "Image", 4294967295u, element));
    const ZELLightXmlElementItf* node = element.GetItf();
    EXPECT_EQ("Image", Text(node->GetName()));
    EXPECT_EQ((std::vector<std::string>{"id", "xsi:type", "format", "width", "height"}),
              AttributeNames(node));
    EXPECT_EQ("4294967295", Attribute(node, "id"));
    EXPECT_EQ("PixelImageType", Attribute(node, "xsi:type"));
    EXPECT_EQ("RGB", Attribute(node, "format"));
    EXPECT_EQ("2", Attribute(node, "width"));
    EXPECT_EQ("1", Attribute(node, "height"));
    const auto children = ChildrenOf(node);
    ASSERT_EQ(1u, children.size());
    EXPECT_EQ("Pixels", Text(children[0]->GetName()));
    EXPECT_EQ("ChQeKDI8", Text(children[0]->GetValue()));

    const ZELLightXmlElement parsed = ThroughXmlText(element);
    ZELPixelImage* read = nullptr;
    ASSERT_EQ(S_OK, Tr::TranslateKelvoPixelImage(parsed.GetItf(), &read));
    ASSERT_NE(nullptr, read);
    EXPECT_TRUE(read->IsAKindOf(ZELTexturePixelImage::ClassName()));
    EXPECT_EQ(ZELPixelFormatRGB, read->GetFormat());
    EXPECT_EQ(Bytes(bytes, bytes + 6), PixelsOf(*read));
    int width = 0, height = 0;
    read->GetSize(width, height);
    EXPECT_EQ(2, width);
    EXPECT_EQ(1, height);
    EXPECT_EQ(0, read->Destroy());
}

TEST(ZELKelvoPixelImage, NamesTheFormatByBytesPerPixel) {
    const unsigned char bytes[5 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const struct {
        int bytesPerPixel;
        const char* format; // null: no format attribute
        ZELPixelImageFormat read;
    } cases[] = {{1, "L", ZELPixelFormatL},
                 {2, "LA", ZELPixelFormatLA},
                 {3, "RGB", ZELPixelFormatRGB},
                 {4, "RGBA", ZELPixelFormatRGBA},
                 {5, nullptr, ZELPixelFormatL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesPerPixel);
        HostImage image(3, 1, c.bytesPerPixel, bytes);
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, Gen::CreateKelvoPixelImage(&image, "Image", 7, element));
        const ZELLightXmlElement parsed = ThroughXmlText(element);
        ZELPixelImage* read = nullptr;
        if (c.format == nullptr) {
            EXPECT_FALSE(element.GetItf()->HasAttribute(FORMAT_S));
            EXPECT_EQ(E_FAIL, Tr::TranslateKelvoPixelImage(parsed.GetItf(), &read));
            EXPECT_EQ(nullptr, read);
            continue;
        }
        EXPECT_EQ(c.format, Attribute(element.GetItf(), "format"));
        ASSERT_EQ(S_OK, Tr::TranslateKelvoPixelImage(parsed.GetItf(), &read));
        EXPECT_EQ(c.read, read->GetFormat());
        EXPECT_EQ(Bytes(bytes, bytes + 3 * c.bytesPerPixel), PixelsOf(*read));
        read->Destroy();
    }
}

TEST(ZELKelvoPixelImage, WriterRefusesImagesWhoseBytesCannotBeEncoded) {
    const unsigned char bytes[4] = {};
    const struct {
        const char* name;
        int width;
        int height;
        int bytesPerPixel;
        const unsigned char* pixels;
    } cases[] = {{"more bytes than 32 bits count", 65536, 65536, 4, bytes},
                 {"a product that wraps to a small count", 1073741825, 1, 4, bytes},
                 {"negative width", -2, 1, 3, bytes},
                 {"no pixels", 1, 1, 3, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostImage image(c.width, c.height, c.bytesPerPixel, c.pixels);
        ZELLightXmlElement element;
        EXPECT_EQ(E_FAIL, Gen::CreateKelvoPixelImage(&image, "Image", 1, element));
        EXPECT_EQ((std::vector<std::string>{"id", "xsi:type"}), AttributeNames(element.GetItf()));
        EXPECT_EQ(0, element.GetItf()->GetChildCount());
    }
    ZELLightXmlElement untouched;
    EXPECT_EQ(E_FAIL, Gen::CreateKelvoPixelImage(nullptr, "Image", 1, untouched));
    EXPECT_TRUE(untouched.GetItf()->GetName().IsEmpty());
}

TEST(ZELKelvoPixelImage, ReaderRefusesMissingFormatPixelsAndBadSizes) {
    const struct {
        const char* name;
        ZELLightXmlElement element;
    } cases[] = {
        {"no format", PixelElement(nullptr, "1", "1", {"AQID"})},
        {"unknown format", PixelElement("rgb", "1", "1", {"AQID"})},
        {"no Pixels child", PixelElement("RGB", "1", "1", {})},
        {"empty Pixels child", PixelElement("RGB", "1", "1", {""})},
        {"Pixels that are not base64", PixelElement("RGB", "1", "1", {"AQ!D"})},
        {"negative width", PixelElement("RGB", "-1", "1", {"AQID"})},
        {"negative height", PixelElement("L", "1", "-4", {"AQID"})},
        {"a size whose bytes overflow", PixelElement("RGBA", "2147483647", "2147483647", {"AQID"})},
        {"fewer bytes than pixels", PixelElement("RGB", "2", "1", {"AQIDBAU="})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZELPixelImage* read = reinterpret_cast<ZELPixelImage*>(0x10);
        EXPECT_EQ(E_FAIL, Tr::TranslateKelvoPixelImage(c.element.GetItf(), &read));
        EXPECT_EQ(reinterpret_cast<ZELPixelImage*>(0x10), read);
    }
    ZELPixelImage* read = nullptr;
    EXPECT_EQ(E_INVALIDARG, Tr::TranslateKelvoPixelImage(nullptr, &read));
    EXPECT_EQ(E_INVALIDARG, Tr::TranslateKelvoPixelImage(cases[0].element.GetItf(), nullptr));
}

TEST(ZELKelvoPixelImage, ReaderUsesTheLastPixelsChildThatDecodes) {
    // "AQID" is 1 2 3, "BAUG" 4 5 6; the third child is not base64 and is passed over.
    const ZELLightXmlElement element = PixelElement("L", "3", "1", {"AQID", "BAUG", "B*"});
    ZELPixelImage* read = nullptr;
    ASSERT_EQ(S_OK, Tr::TranslateKelvoPixelImage(element.GetItf(), &read));
    EXPECT_EQ((Bytes{4, 5, 6}), PixelsOf(*read));
    read->Destroy();

    // More decoded bytes than the size needs: the first ones are the pixels.
    const ZELLightXmlElement longer = PixelElement("L", "2", "1", {"AQID"});
    ASSERT_EQ(S_OK, Tr::TranslateKelvoPixelImage(longer.GetItf(), &read));
    EXPECT_EQ((Bytes{1, 2}), PixelsOf(*read));
    read->Destroy();
}

TEST(ZELKelvoPixelImage, CreateKelvoImageIsNotImplemented) {
    const unsigned char bytes[3] = {1, 2, 3};
    ZELPixelImage image(1, 1, ZELPixelFormatRGB, bytes);
    for (ZELPixelImage* argument : {static_cast<ZELPixelImage*>(nullptr), &image}) {
        ZELLightXmlElement element;
        EXPECT_EQ(E_NOTIMPL, Gen::CreateKelvoImage(argument, "Image", 1, element));
        EXPECT_TRUE(element.GetItf()->GetName().IsEmpty());
        EXPECT_EQ(0, element.GetItf()->GetAttributeCount());
    }
}

} // namespace
