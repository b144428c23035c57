/*
 * Checks that pixel images own a copy of their bytes, turn empty when they can't be built, and
 * that the texture variant adds counted lifetime. Images are compared by reading their bytes back
 * into a vector, so equality covers content and size together. Plain images live on the stack,
 * while textures are made with new and end with their last Destroy.
 */
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The byte count is width times height times bytes per pixel, with no row padding: a 3 by 2 RGB
// image gives 18. An image without pixels gives an empty vector, so no arithmetic is done on a
// null pointer.
Bytes PixelsOf(const ZELPixelImage& image) {
    int width = 0, height = 0;
    image.GetSize(width, height);
    const unsigned char* pixels = image.GetPixelsToRead();
    return pixels != nullptr ? Bytes(pixels, pixels + width * height * image.GetbytesPerPixel())
                             : Bytes();
}

TEST(ZELPixelImage, HoldsACopyOfItsPixelsInEveryFormat) {
    const struct {
        ZELPixelImageFormat format;
        int bytesPerPixel;
    } cases[] = {{ZELPixelFormatL, 1},
                 {ZELPixelFormatLA, 2},
                 {ZELPixelFormatRGB, 3},
                 {ZELPixelFormatRGBA, 4}};
    for (const auto& c : cases) {
        Bytes source(static_cast<std::size_t>(3 * 2 * c.bytesPerPixel));
        for (std::size_t i = 0; i < source.size(); ++i) {
            // Bytes run from 1 to at most 24, so none is zero and the clearing below can't go
            // unnoticed.
            source[i] = static_cast<unsigned char>(i + 1);
        }
        ZELPixelImage image(3, 2, c.format, source.data());
        const Bytes expected = source;
        // Overwrites the caller's buffer once the image is built; an image that merely pointed at
        // it would now read zeros.
        source.assign(source.size(), 0);
        EXPECT_EQ(c.format, image.GetFormat());
        EXPECT_EQ(c.bytesPerPixel, image.GetbytesPerPixel());
        EXPECT_EQ(8 * c.bytesPerPixel, image.GetBitsPerPixel());
        EXPECT_EQ(expected, PixelsOf(image));

        ZELPixelImage copy(image);
        ZELPixelImage assigned;
        assigned = image;
        // Different addresses show that the copy has its own buffer, beyond having equal bytes.
        EXPECT_NE(image.GetPixelsToRead(), copy.GetPixelsToRead());
        EXPECT_EQ(expected, PixelsOf(copy));
        EXPECT_EQ(expected, PixelsOf(assigned));
    }
}

TEST(ZELPixelImage, IsMadeEmptyWhenItCannotBeMadeAsAsked) {
    const unsigned char pixels[4] = {1, 2, 3, 4};
    // Each case must end in size 0 by 0 with no pixels. The last asks for INT_MAX * INT_MAX * 4
    // bytes, just under 2 to the power 64, which overflows int and signed 64-bit arithmetic, so
    // the size has to be checked before it is multiplied out.
    const struct {
        const char* name;
        int width;
        int height;
        ZELPixelImageFormat format;
        const unsigned char* pixels;
    } cases[] = {{"negative width", -1, 1, ZELPixelFormatL, pixels},
                 {"negative height", 1, -1, ZELPixelFormatL, pixels},
                 {"format beyond the four", 1, 1, static_cast<ZELPixelImageFormat>(4), pixels},
                 {"no pixels", 1, 1, ZELPixelFormatRGB, nullptr},
                 {"more bytes than any array holds", INT_MAX, INT_MAX, ZELPixelFormatRGBA, pixels}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZELPixelImage image(c.width, c.height, c.format, c.pixels);
        int width = -1, height = -1;
        image.GetSize(width, height);
        EXPECT_EQ(0, width);
        EXPECT_EQ(0, height);
        EXPECT_EQ(nullptr, image.GetPixelsToRead());
    }
}

TEST(ZELPixelImage, CopiesAHostImageOnlyWhenItsPixelSizeMatchesItsFormat) {
    // Claims four bytes per pixel for a three-byte format. A copy sized by that claim would read
    // four bytes from a one-pixel buffer of three, so the copy must come out empty.
    class WidePixels : public ZELPixelImage {
    public:
        using ZELPixelImage::ZELPixelImage;
        int GetbytesPerPixel() const override { return 4; }
    };
    const unsigned char pixels[3] = {1, 2, 3};
    WidePixels host(1, 1, ZELPixelFormatRGB, pixels);
    const ZELPixelImage copy(host);
    int width = -1, height = -1;
    copy.GetSize(width, height);
    EXPECT_EQ(0, width + height);
    EXPECT_EQ(nullptr, copy.GetPixelsToRead());
}

TEST(ZELTexturePixelImage, CountsHoldsAndKnowsItsKind) {
    const unsigned char pixels[2] = {7, 8};
    auto* texture = new ZELTexturePixelImage(1, 1, ZELPixelFormatLA, pixels);
    ASSERT_NE(nullptr, texture);
    // A new texture starts with its creator's hold, so the first AddReference returns 2.
    EXPECT_EQ(2, texture->AddReference());
    EXPECT_EQ(3, texture->AddReference());
    EXPECT_EQ(2, texture->Destroy());
    EXPECT_EQ(1, texture->Destroy());

    EXPECT_TRUE(texture->IsAKindOf("ZELTexturePixelImage"));
    EXPECT_TRUE(texture->IsAKindOf("ZELPixelImage"));
    EXPECT_FALSE(texture->IsAKindOf("ZELGraphicMaterial"));
    EXPECT_FALSE(texture->IsAKindOf(nullptr));
    // The kind test runs from derived to base: a texture is also a pixel image, but a plain image
    // is no texture.
    const ZELPixelImage plain(1, 1, ZELPixelFormatLA, pixels);
    EXPECT_TRUE(plain.IsAKindOf(ZELPixelImage::ClassName()));
    EXPECT_FALSE(plain.IsAKindOf(ZELTexturePixelImage::ClassName()));

    // Copies have a hold of their own, whatever the holds of the source.
    auto* copy = new ZELTexturePixelImage(*texture);
    auto* fromPlain = new ZELTexturePixelImage(plain);
    EXPECT_EQ(2, copy->AddReference());
    EXPECT_EQ(1, copy->Destroy());
    EXPECT_EQ((Bytes{7, 8}), PixelsOf(*copy));
    EXPECT_EQ((Bytes{7, 8}), PixelsOf(*fromPlain));
    // Each object is down to its creator's hold, so 0 means it is gone and must not be used again.
    EXPECT_EQ(0, copy->Destroy());
    EXPECT_EQ(0, fromPlain->Destroy());
    EXPECT_EQ(0, texture->Destroy());
}

} // namespace
