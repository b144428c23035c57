/*
 * Adds a shared hold count to a pixel image, so that several materials can use one texture. The
 * creator starts with one hold, AddReference adds another, and each hold is ended by one Destroy.
 */
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <cstring>

ZELTexturePixelImage::ZELTexturePixelImage(const ZELPixelImage& image) noexcept
    : ZELPixelImage(image), holds_(1) {}

// The copy gets its own pixels and a fresh count of 1, not the other's holds.
ZELTexturePixelImage::ZELTexturePixelImage(const ZELTexturePixelImage& other) noexcept
    : ZELPixelImage(other), holds_(1) {}

ZELTexturePixelImage::ZELTexturePixelImage(int width, int height, ZELPixelImageFormat format,
                                           const unsigned char* pixels) noexcept
    : ZELPixelImage(width, height, format, pixels), holds_(1) {}

ZELTexturePixelImage::~ZELTexturePixelImage() = default;

int ZELTexturePixelImage::AddReference() {
    return holds_.fetch_add(1) + 1;
}

int ZELTexturePixelImage::Destroy() {
    // The atomic subtraction lets exactly one caller see 0 and delete. The count is kept in a
    // local because the object may be gone by the return.
    const int left = holds_.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

bool ZELTexturePixelImage::IsAKindOf(const char* className) const {
    return className != nullptr &&
           (std::strcmp(className, ClassName()) == 0 || ZELPixelImage::IsAKindOf(className));
}

const char* ZELTexturePixelImage::ClassName() {
    return "ZELTexturePixelImage";
}
