#ifndef KelvoPng_h
#define KelvoPng_h

// PNG files of pixel images, so that a person can look at a texture.

#include <string>

// Writes width x height pixels of channels bytes each (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA),
// rows top to bottom with no padding, as a PNG file at path (UTF-8). The file is made in memory
// and written through a temporary file beside path, renamed over it once complete. Returns false
// with a message in error when the pixels are not such an image, the PNG cannot be made, or the
// file cannot be written ("path: reason", the system's error number then in systemError when it
// is given; 0 otherwise).
bool KelvoWritePng(const std::string& path, int width, int height, int channels,
                   const unsigned char* pixels, std::string& error, int* systemError = nullptr);

#endif
