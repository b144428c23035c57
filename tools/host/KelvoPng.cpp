#include "KelvoPng.h"
#include "KelvoFiles.h"

#include <png.h>

#include <cstring>

bool KelvoWritePng(const std::string& path, int width, int height, int channels,
                   const unsigned char* pixels, std::string& error, int* systemError) {
    if (systemError != nullptr) {
        *systemError = 0;
    }
    static const png_uint_32 formats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB,
                                          PNG_FORMAT_RGBA};
    if (channels < 1 || channels > 4 || width <= 0 || height <= 0 || pixels == nullptr) {
        error = "the image has no pixels to write";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = formats[channels - 1];
    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    std::string bytes;
    if (png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, nullptr) != 0) {
        bytes.resize(size);
        if (png_image_write_to_memory(&png, &bytes[0], &size, 0, pixels, 0, nullptr) != 0) {
            bytes.resize(size);
        } else {
            bytes.clear();
        }
    }
    if (bytes.empty()) {
        error = path + ": " + (PNG_IMAGE_FAILED(png) ? png.message : "cannot make the PNG");
        png_image_free(&png);
        return false;
    }
    png_image_free(&png);
    return KelvoWriteFile(path, bytes, error, systemError);
}
