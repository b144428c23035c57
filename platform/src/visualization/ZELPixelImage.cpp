/*
 * Owns a private copy of an image's pixels together with its size and format. Both the
 * constructors and assignment end in Assign, which checks the sizes, copies the bytes and then
 * replaces the old buffer. Nothing here throws: bad input or lack of memory leaves an empty 0 × 0
 * image, so callers learn of failure from the size or the null pixels.
 */
#include <ZELPlatform/ZELPixelImage.h>

#include <cstdint>
#include <cstring>

namespace {

// The byte count of width × height pixels of bytesPerPixel bytes, or false when a size is
// negative or the product is larger than any array can be (PTRDIFF_MAX bytes).
bool PixelByteCount(int width, int height, int bytesPerPixel, std::size_t& count) {
    if (width < 0 || height < 0 || bytesPerPixel < 0) {
        return false;
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const auto n = static_cast<std::size_t>(bytesPerPixel);
    const auto largest = static_cast<std::size_t>(PTRDIFF_MAX);
    // Dividing the limit avoids a product that could itself overflow. Once this test passes, w * h
    // is exact and can be used in the next one. With 64-bit sizes, 2147483647 × 2147483647 passes
    // here but is refused below at 4 bytes per pixel.
    if (h != 0 && w > largest / h) {
        return false;
    }
    if (n != 0 && w * h > largest / n) {
        return false;
    }
    count = w * h * n;
    return true;
}

} // namespace

ZELPixelImage::ZELPixelImage() noexcept
    : width_(0), height_(0), format_(ZELPixelFormatRGB), pixels_(nullptr) {}

// Delegating first makes pixels_ null, which Assign needs because it deletes the old buffer.
ZELPixelImage::ZELPixelImage(int width, int height, ZELPixelImageFormat format,
                             const unsigned char* pixels) noexcept
    : ZELPixelImage() {
    Assign(width, height, format, pixels);
}

ZELPixelImage::ZELPixelImage(const ZELPixelImage& other) noexcept : ZELPixelImage() {
    *this = other;
}

ZELPixelImage& ZELPixelImage::operator=(const ZELPixelImage& other) noexcept {
    if (&other == this) {
        return *this;
    }
    // The source is read through its accessors, not its fields, so its own answers for size,
    // format and pixels are used.
    int width = 0;
    int height = 0;
    other.GetSize(width, height);
    const ZELPixelImageFormat format = other.GetFormat();
    // A host image whose pixels are not the size of its format cannot be read safely.
    if (other.GetbytesPerPixel() != BytesPerPixelOf(format)) {
        width = 0;
        height = 0;
    }
    Assign(width, height, format, other.GetPixelsToRead());
    return *this;
}

ZELPixelImage::~ZELPixelImage() {
    delete[] pixels_;
}

// Pixels are taken as tightly packed, with no padding between rows. A valid size with no area,
// such as 5 × 0, is kept with null pixels, while a failure resets both sizes to 0 but still stores
// the format.
void ZELPixelImage::Assign(int width, int height, ZELPixelImageFormat format,
                           const unsigned char* pixels) noexcept {
    std::size_t count = 0;
    unsigned char* copy = nullptr;
    const int bytesPerPixel = BytesPerPixelOf(format);
    if (bytesPerPixel == 0 || !PixelByteCount(width, height, bytesPerPixel, count) ||
        (count != 0 && pixels == nullptr)) {
        width = 0;
        height = 0;
    } else if (count != 0) {
        copy = new (std::nothrow) unsigned char[count];
        if (copy == nullptr) {
            width = 0;
            height = 0;
        } else {
            std::memcpy(copy, pixels, count);
        }
    }
    // The old buffer goes only after the copy is made, so pixels may point into this image's own
    // buffer.
    delete[] pixels_;
    pixels_ = copy;
    width_ = width;
    height_ = height;
    format_ = format;
}

void ZELPixelImage::GetSize(int& width, int& height) const {
    width = width_;
    height = height_;
}

ZELPixelImageFormat ZELPixelImage::GetFormat() const {
    return format_;
}

int ZELPixelImage::GetBitsPerPixel() const {
    return 8 * GetbytesPerPixel();
}

int ZELPixelImage::GetbytesPerPixel() const {
    return BytesPerPixelOf(format_);
}

const unsigned char* ZELPixelImage::GetPixelsToRead() const {
    return pixels_;
}

// Matches this class's name alone; a derived class adds its own name and falls back to this test.
bool ZELPixelImage::IsAKindOf(const char* className) const {
    return className != nullptr && std::strcmp(className, ClassName()) == 0;
}

// Deletes at once with no count, so the image must have been made with new and must not be used
// afterwards.
int ZELPixelImage::Destroy() {
    delete this;
    return 0;
}

const char* ZELPixelImage::ClassName() {
    return "ZELPixelImage";
}

int ZELPixelImage::BytesPerPixelOf(ZELPixelImageFormat format) {
    switch (format) {
    case ZELPixelFormatL:
        return 1;
    case ZELPixelFormatLA:
        return 2;
    case ZELPixelFormatRGB:
        return 3;
    case ZELPixelFormatRGBA:
        return 4;
    }
    // Reached for a value outside the enumerators; Assign takes the 0 as an invalid format.
    return 0;
}

// Being noexcept, this makes a plain new expression yield null when memory runs out, without
// running the constructor, so callers must test the result.
void* ZELPixelImage::operator new(std::size_t size) noexcept {
    return ::operator new(size, std::nothrow);
}

void* ZELPixelImage::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}

void ZELPixelImage::operator delete(void* memory) noexcept {
    ::operator delete(memory);
}

void ZELPixelImage::operator delete(void* memory, const std::nothrow_t&) noexcept {
    ::operator delete(memory);
}
