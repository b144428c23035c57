#ifndef ZELPixelImage_h
#define ZELPixelImage_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

#include <cstddef>
#include <new>

/// Pixel formats of a pixel image; the value is stored as given, so hosts may pass others.
enum ZELPixelImageFormat : int {
    ZELPixelFormatL = 0,   ///< luminance, 1 byte per pixel
    ZELPixelFormatLA = 1,  ///< luminance and alpha, 2 bytes per pixel
    ZELPixelFormatRGB = 2, ///< red, green, blue, 3 bytes per pixel
    ZELPixelFormatRGBA = 3 ///< red, green, blue, alpha, 4 bytes per pixel
};

/// A raster image: width × height pixels, each pixel's bytes in sequence, each row directly after
/// the previous one. The image owns a copy of its pixels. It always holds width × height × bytes
/// per pixel bytes: an image that cannot be made as asked (a negative size, a format beyond the
/// four, missing source pixels, a size that overflows, no memory) is made empty instead (0 × 0,
/// no pixels). Objects come from the class's operator new, which gives null instead of throwing.
/// The operations are virtual so that a host can hand out its own images.
///
/// Threads: one image is used by one thread at a time (an image shared by holds,
/// ZELTexturePixelImage, counts them atomically); different images may be used on different threads
/// at once.
class ZEL_PLATFORM_EXPORT ZELPixelImage {
public:
    /// An empty RGB image.
    ZELPixelImage() noexcept;
    /// An image of width × height pixels in format, copied from pixels (width × height × bytes
    /// per pixel of the format bytes; may be null for an image without pixels). Empty when it
    /// cannot be made.
    ZELPixelImage(int width, int height, ZELPixelImageFormat format,
                  const unsigned char* pixels) noexcept;
    /// A copy of any image, read through its virtual operations; empty when the source's bytes
    /// per pixel disagree with its format or it cannot be copied.
    ZELPixelImage(const ZELPixelImage& other) noexcept;
    /// Replaces this image with a copy of the other (empty when it cannot be copied).
    ZELPixelImage& operator=(const ZELPixelImage& other) noexcept;
    virtual ~ZELPixelImage();

    /// Fills the size in pixels.
    virtual void GetSize(int& width, int& height) const;
    /// The pixel format.
    virtual ZELPixelImageFormat GetFormat() const;
    /// Bits of one pixel: 8 × GetbytesPerPixel.
    virtual int GetBitsPerPixel() const;
    /// Bytes of one pixel: 1, 2, 3 or 4 by the format; 0 for a format beyond the four.
    virtual int GetbytesPerPixel() const;
    /// The pixel bytes for reading, width × height × bytes per pixel of them; null when the image
    /// holds no pixel.
    virtual const unsigned char* GetPixelsToRead() const;
    /// True when the image's class is the named class or derives from it; false for null.
    virtual bool IsAKindOf(const char* className) const;
    /// Releases an image made with new: deletes it.
    /// @returns the holds left: 0.
    virtual int Destroy();

    /// "ZELPixelImage".
    static const char* ClassName();
    /// Bytes of one pixel of a format: 1 to 4, or 0 for a format beyond the four.
    static int BytesPerPixelOf(ZELPixelImageFormat format);

    /// Memory for an image: null when it cannot be had (never throws).
    static void* operator new(std::size_t size) noexcept;
    /// The same, for callers that spell the nothrow form.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    /// Releases memory that operator new gave; null is ignored.
    static void operator delete(void* memory) noexcept;
    /// Releases memory of a nothrow construction that threw.
    static void operator delete(void* memory, const std::nothrow_t&) noexcept;

private:
    /// Replaces the pixels with a copy; makes the image empty when it cannot.
    void Assign(int width, int height, ZELPixelImageFormat format,
                const unsigned char* pixels) noexcept;

    int width_;
    int height_;
    ZELPixelImageFormat format_;
    unsigned char* pixels_;
};

#endif
