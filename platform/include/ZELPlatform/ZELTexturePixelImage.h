#ifndef ZELTexturePixelImage_h
#define ZELTexturePixelImage_h

/// @file

#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELPlatformExport.h>

#include <atomic>

/// A pixel image used as a texture, shared by holds: a new image has one hold, belonging to its
/// creator; AddReference takes one more (a material takes its own, for instance) and Destroy
/// gives one up, deleting the image with the last. Images are made with new, whose operator
/// (from ZELPixelImage) gives null instead of throwing, and are never deleted directly.
///
/// Threads: AddReference and Destroy may be called on any thread (the holds are counted
/// atomically); the other operations of one image are used by one thread at a time.
class ZEL_PLATFORM_EXPORT ZELTexturePixelImage : public ZELPixelImage {
public:
    /// A texture copied from any image (see the ZELPixelImage copy); one hold.
    explicit ZELTexturePixelImage(const ZELPixelImage& image) noexcept;
    /// A copy of another texture's pixels with a hold of its own; holds are never copied.
    ZELTexturePixelImage(const ZELTexturePixelImage& other) noexcept;
    /// A texture of width × height pixels in format, copied from pixels; one hold. Empty when it
    /// cannot be made (see ZELPixelImage).
    ZELTexturePixelImage(int width, int height, ZELPixelImageFormat format,
                         const unsigned char* pixels) noexcept;
    ZELTexturePixelImage& operator=(const ZELTexturePixelImage&) = delete;

    /// Takes one more hold.
    /// @returns the holds after it.
    int AddReference();
    /// Gives up one hold and deletes the image when it was the last.
    /// @returns the holds left.
    int Destroy() override;
    /// True for "ZELTexturePixelImage" and the names of its bases; false for null.
    bool IsAKindOf(const char* className) const override;

    /// "ZELTexturePixelImage".
    static const char* ClassName();

protected:
    /// Only Destroy deletes a texture.
    ~ZELTexturePixelImage() override;

private:
    std::atomic<int> holds_;
};

#endif
