#ifndef KelvoPng_h
#define KelvoPng_h

// PNG files of pixel images, so that a person can look at a texture, and the pixel images of a
// document found by their id.

#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <string>

// Makes the PNG form of width x height pixels of channels bytes each (1 grey, 2 grey and alpha,
// 3 RGB, 4 RGBA), rows top to bottom with no padding, in png. Returns false with a message in
// error when the pixels are not such an image or the PNG cannot be made.
bool KelvoEncodePng(int width, int height, int channels, const unsigned char* pixels,
                    std::string& png, std::string& error);

// The PNG form of a pixel image as the library's reader gives it, its format giving the
// channels. Returns false with a message in error when it holds no pixels that PNG can hold.
bool KelvoPixelImagePng(const ZELPixelImage& image, std::string& png, std::string& error);

// Writes the PNG form of those pixels (as KelvoEncodePng takes them) as a file at path (UTF-8),
// through a temporary file beside path, renamed over it once complete. Returns false with a
// message in error when the PNG cannot be made or the file cannot be written ("path: reason",
// the system's error number then in systemError when it is given; 0 otherwise).
bool KelvoWritePng(const std::string& path, int width, int height, int channels,
                   const unsigned char* pixels, std::string& error, int* systemError = nullptr);

// The first element below root, depth first, of xsi:type PixelImageType whose id is id, or
// null when there is none.
ZELLightXmlElementItf* KelvoFindPixelImage(ZELLightXmlElementItf* root, const ZELUnicodeString& id);

#endif
