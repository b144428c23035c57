// Pixel images: format, width and height as attributes and the raw pixel bytes, base64
// encoded, as the text of a "Pixels" child. The byte count is computed without overflow on
// both sides: the writer refuses an image whose bytes do not fit the encoder, the reader an
// element whose decoded bytes do not cover width × height pixels.

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELCodePage.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// The format texts, by ZELPixelImageFormat 0 to 3, which is also bytes per pixel minus one.
const ZELUnicodeString* const FormatTexts[] = {&L_S, &LA_S, &RGB_S, &RGBA_S};
constexpr int FormatCount = static_cast<int>(sizeof FormatTexts / sizeof FormatTexts[0]);

// width × height × bytesPerPixel into count, or false when a factor is negative or the product
// exceeds 32 bits (the largest count the encoder and decoder handle).
bool PixelByteCount(int width, int height, int bytesPerPixel, unsigned int& count) {
    if (width < 0 || height < 0 || bytesPerPixel < 0) {
        return false;
    }
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (bytesPerPixel != 0 && pixels > UINT_MAX / static_cast<std::uint64_t>(bytesPerPixel)) {
        return false;
    }
    count = static_cast<unsigned int>(pixels * static_cast<std::uint64_t>(bytesPerPixel));
    return true;
}

ZELUnicodeString NumberText(int value) {
    ZELUnicodeString text;
    text.BuildFromNum(value, "%d");
    return text;
}

int ReadInt(const ZELUnicodeString& text) {
    int value = 0;
    text.ConvertToNum(&value, "%d");
    return value;
}

} // namespace

long ZELKelvoLightGeneratorServices::CreateKelvoPixelImage(ZELPixelImage* image,
                                                           const ZELUnicodeString& name,
                                                           unsigned int id,
                                                           ZELLightXmlElement& element) {
    if (image == nullptr) {
        return E_FAIL;
    }
    element.SetName(name);
    ZELUnicodeString idText;
    if (idText.BuildFromNum(id, "%u") == 0 || element.AddAttribute(ID_S, idText) == 0 ||
        element.AddAttribute(XSI_TYPE_S, PIXEL_IMAGE_TYPE_S) == 0) {
        return E_FAIL;
    }

    const unsigned char* const pixels = image->GetPixelsToRead();
    const int bytesPerPixel = image->GetbytesPerPixel();
    int width = 0;
    int height = 0;
    image->GetSize(width, height);
    unsigned int byteCount = 0;
    if (!PixelByteCount(width, height, bytesPerPixel, byteCount) ||
        (byteCount != 0 && pixels == nullptr)) {
        return E_FAIL;
    }
    char* base64 = nullptr;
    ZELCodePage::ConvertToBase64(pixels, byteCount, base64);
    if (base64 == nullptr) {
        return E_FAIL;
    }
    ZELLightXmlElement pixelsElement;
    ZELUnicodeString pixelsText;
    pixelsText.Borrow(base64, std::strlen(base64));
    const bool pixelsWritten = pixelsElement.SetName(PIXELS_S) != 0 &&
                               pixelsElement.SetValue(pixelsText) != 0 &&
                               element.AddChild(pixelsElement) != 0;
    delete[] base64;
    if (!pixelsWritten) {
        return E_FAIL;
    }

    if (bytesPerPixel >= 1 && bytesPerPixel <= FormatCount &&
        element.AddAttribute(FORMAT_S, *FormatTexts[bytesPerPixel - 1]) == 0) {
        return E_FAIL;
    }
    const ZELUnicodeString widthText = NumberText(width), heightText = NumberText(height);
    if (widthText.IsEmpty() || heightText.IsEmpty() ||
        element.AddAttribute(WIDTH_S, widthText) == 0 ||
        element.AddAttribute(HEIGHT_S, heightText) == 0) {
        return E_FAIL;
    }
    return S_OK;
}

long ZELKelvoLightGeneratorServices::CreateKelvoImage(ZELPixelImage*, const ZELUnicodeString&,
                                                      unsigned int, ZELLightXmlElement&) {
    return E_NOTIMPL;
}

long ZELKelvoLightTranslatorServices::TranslateKelvoPixelImage(ZELLightXmlElementItf* element,
                                                               ZELPixelImage** image) {
    if (element == nullptr || image == nullptr) {
        return E_INVALIDARG;
    }
    const ZELUnicodeString& formatText = element->GetAttribute(FORMAT_S);
    int format = 0;
    while (format < FormatCount && formatText != *FormatTexts[format]) {
        ++format;
    }
    if (format == FormatCount) {
        return E_FAIL;
    }
    const auto pixelFormat = static_cast<ZELPixelImageFormat>(format);
    const int width = ReadInt(element->GetAttribute(WIDTH_S));
    const int height = ReadInt(element->GetAttribute(HEIGHT_S));
    unsigned int needed = 0;
    if (!PixelByteCount(width, height, ZELPixelImage::BytesPerPixelOf(pixelFormat), needed)) {
        return E_FAIL;
    }

    // The last "Pixels" child that decodes is the one used. A child that cannot be delivered
    // ends the scan, as its position cannot be passed.
    unsigned char* decoded = nullptr;
    unsigned int decodedCount = 0;
    long decodeFailure = E_FAIL;
    ZELXmlPosition position = element->GetFirstChildPosition();
    while (position != 0) {
        const ZELLightXmlElementItf* const child = element->GetNextChild(position);
        if (child == nullptr) {
            break;
        }
        if (child->GetName() != PIXELS_S || child->GetValue().IsEmpty()) {
            continue;
        }
        unsigned char* bytes = nullptr;
        unsigned int count = 0;
        const long result =
            ZELCodePage::ConvertFromBase64(child->GetValue().ConvertToChar(), bytes, count);
        if (bytes == nullptr) {
            decodeFailure = result == E_OUTOFMEMORY ? E_OUTOFMEMORY : decodeFailure;
            continue;
        }
        delete[] decoded;
        decoded = bytes;
        decodedCount = count;
    }
    if (decoded == nullptr) {
        return decodeFailure;
    }
    if (decodedCount < needed) {
        delete[] decoded;
        return E_FAIL;
    }
    ZELTexturePixelImage* texture = new ZELTexturePixelImage(width, height, pixelFormat, decoded);
    delete[] decoded;
    if (texture != nullptr) {
        int madeWidth = 0;
        int madeHeight = 0;
        texture->GetSize(madeWidth, madeHeight);
        if (madeWidth != width || madeHeight != height) { // no memory for its pixels
            texture->Destroy();
            texture = nullptr;
        }
    }
    *image = texture;
    return texture != nullptr ? S_OK : E_OUTOFMEMORY;
}
