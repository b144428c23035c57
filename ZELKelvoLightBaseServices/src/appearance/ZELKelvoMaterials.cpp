// Basic and texture materials: three colour children and six coefficients, and for a texture
// material the texture's reference, dimension, function and wrapping. The texture reader
// attaches a texture made from the caller's image and keeps the holds on it balanced: the
// material ends with exactly one hold of its own, the reader with none.

#include "core/ZELKelvoNumberText.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The colour children, by ZELColorType.
const ZELUnicodeString* const ColorNames[] = {&AMBIENT_S, &DIFFUSE_S, &SPECULAR_S};
constexpr int ColorCount = static_cast<int>(sizeof ColorNames / sizeof ColorNames[0]);

// The coefficient attributes in the order written and read, with the value an absent one reads.
struct Coefficient {
    const ZELUnicodeString* name;
    ZELCoefficientType type;
    float absent;
};
const Coefficient Coefficients[] = {{&AMBIENT_COEF_S, ZELAmbientCoefficient, 1.0f},
                                    {&DIFFUSE_COEF_S, ZELDiffuseCoefficient, 1.0f},
                                    {&SPECULAR_COEF_S, ZELSpecularCoefficient, 1.0f},
                                    {&SPECULAR_EXPONENT_S, ZELSpecularExponent, 0.5859f},
                                    {&TRANSPARENCY_COEF_S, ZELTransparencyCoefficient, 0.0f},
                                    {&REFLECTIVITY_COEF_S, ZELReflectivityCoefficient, 0.0f}};

// The textureFunction texts, by ZELTextureFunction 0 to 3.
const ZELUnicodeString* const FunctionTexts[] = {&DECAL_S, &MODULATE_S, &BLEND_S, &REPLACE_S};
constexpr int FunctionCount = static_cast<int>(sizeof FunctionTexts / sizeof FunctionTexts[0]);

// The wrapping texts, by ZELTextureWrapping 0 to 3: both clamped forms are written "CLAMP",
// which reads back as ZELTextureClamp.
const ZELUnicodeString* const WrappingTexts[] = {&CLAMP_S, &REPEAT_S, &CLAMP_S, &CLAMP_S};
constexpr int WrappingCount = static_cast<int>(sizeof WrappingTexts / sizeof WrappingTexts[0]);
const ZELTextureWrapping ReadWrappings[] = {ZELTextureClamp, ZELTextureRepeat};

// The wrapping attribute of each texture direction, by ZELComposanteName.
const ZELUnicodeString* const WrappingNames[] = {&WRAPPING_MODE_S_S, &WRAPPING_MODE_W_S};

// True when the image's pixels can be read safely: sizes not negative, a format of the four
// with as many bytes per pixel, a size that leaves room for an added alpha byte per pixel, and
// pixels for a non-empty size.
bool IsReadable(const ZELPixelImage& image) {
    int width = 0;
    int height = 0;
    image.GetSize(width, height);
    const int bytesPerPixel = image.GetbytesPerPixel();
    if (width < 0 || height < 0 || bytesPerPixel == 0 ||
        bytesPerPixel != ZELPixelImage::BytesPerPixelOf(image.GetFormat()) ||
        image.GetBitsPerPixel() != 8 * bytesPerPixel) {
        return false;
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if (h != 0 && w > SIZE_MAX / 5 / h) {
        return false;
    }
    return w * h == 0 || image.GetPixelsToRead() != nullptr;
}

// True when texture was made whole: an object whose size is the source's (a texture that could
// not get memory for its pixels is made empty).
bool IsWhole(const ZELTexturePixelImage* texture, const ZELPixelImage& source) {
    if (texture == nullptr) {
        return false;
    }
    int width = 0;
    int height = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    texture->GetSize(width, height);
    source.GetSize(sourceWidth, sourceHeight);
    return width == sourceWidth && height == sourceHeight;
}

// The alpha byte of a reflectivity: its product with 255 in single precision, truncated toward
// zero, of which the low 8 bits count (1 gives 255, 0.5 gives 127, 1.004 gives 0). A product
// that no 64-bit integer holds (NaN, infinite, huge) gives 0.
unsigned char AlphaOfReflectivity(float reflectivity) {
    const float product = reflectivity * 255.0f;
    if (!(std::fabs(product) < 9.0e18f)) {
        return 0;
    }
    return static_cast<unsigned char>(static_cast<std::int64_t>(product) & 0xFF);
}

// A new texture with the image's pixels followed each by the alpha byte: an L image becomes
// LA, an RGB image RGBA. Null when memory cannot be had.
ZELTexturePixelImage* WithAlphaChannel(const ZELPixelImage& image, unsigned char alpha) {
    int width = 0;
    int height = 0;
    image.GetSize(width, height);
    const auto bytesPerPixel = static_cast<std::size_t>(image.GetBitsPerPixel() / 8);
    const std::size_t pixelCount =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    unsigned char* const buffer =
        new (std::nothrow) unsigned char[pixelCount * (bytesPerPixel + 1) + 1];
    if (buffer == nullptr) {
        return nullptr;
    }
    const unsigned char* in = image.GetPixelsToRead();
    unsigned char* out = buffer;
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
        std::memcpy(out, in, bytesPerPixel);
        out[bytesPerPixel] = alpha;
        in += bytesPerPixel;
        out += bytesPerPixel + 1;
    }
    const ZELPixelImageFormat format = bytesPerPixel == 1 ? ZELPixelFormatLA : ZELPixelFormatRGBA;
    ZELTexturePixelImage* texture = new ZELTexturePixelImage(width, height, format, buffer);
    delete[] buffer;
    if (texture != nullptr && !IsWhole(texture, image)) {
        texture->Destroy();
        texture = nullptr;
    }
    return texture;
}

// The texture for image, with one hold that belongs to the caller: the image itself when it is
// a texture image and needs no alpha channel, else a new texture (a copy, or one with an alpha
// channel for an L or RGB image and a non-zero alpha byte). Null when memory cannot be had.
ZELTexturePixelImage* TextureFor(ZELPixelImage& image, unsigned char alpha) {
    const ZELPixelImageFormat format = image.GetFormat();
    if (alpha != 0 && format != ZELPixelFormatLA && format != ZELPixelFormatRGBA) {
        return WithAlphaChannel(image, alpha);
    }
    auto* const shared = image.IsAKindOf(ZELTexturePixelImage::ClassName())
                             ? dynamic_cast<ZELTexturePixelImage*>(&image)
                             : nullptr;
    if (shared != nullptr) {
        shared->AddReference();
        return shared;
    }
    ZELTexturePixelImage* copy = new ZELTexturePixelImage(image);
    if (copy != nullptr && !IsWhole(copy, image)) {
        copy->Destroy();
        copy = nullptr;
    }
    return copy;
}

// Sets the texture function from its text; another text sets nothing.
void ReadTextureFunction(const ZELUnicodeString& text, ZELGraphicMaterial& material) {
    for (int function = 0; function < FunctionCount; ++function) {
        if (text == *FunctionTexts[function]) {
            material.SetTextureFunction(static_cast<ZELTextureFunction>(function));
            return;
        }
    }
}

// Sets the wrapping of a direction from its text; another text sets nothing.
void ReadTextureWrapping(const ZELUnicodeString& text, ZELComposanteName direction,
                         ZELGraphicMaterial& material) {
    for (ZELTextureWrapping wrapping : ReadWrappings) {
        if (text == *WrappingTexts[wrapping]) {
            material.SetTextureWrapping(direction, wrapping);
            return;
        }
    }
}

// Adds the wrapping attribute of a direction when its value has a text. Returns false when the
// attribute is refused.
bool WriteTextureWrapping(const ZELGraphicMaterial& material, ZELComposanteName direction,
                          ZELLightXmlElement& element) {
    const ZELTextureWrapping wrapping = material.GetTextureWrapping(direction);
    return wrapping < 0 || wrapping >= WrappingCount ||
           element.AddAttribute(*WrappingNames[direction], *WrappingTexts[wrapping]) != 0;
}

} // namespace

long ZELKelvoLightGeneratorServices::CreateKelvoBasicMaterialType(
    const ZELGraphicMaterial* material, const ZELUnicodeString& name, ZELLightXmlElement& element) {
    if (material == nullptr) {
        return E_INVALIDARG;
    }
    element.SetName(name);
    if (element.AddAttribute(XSI_TYPE_S, BASIC_MATERIAL_TYPE_S) == 0) {
        return E_FAIL;
    }
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    for (int type = 0; type < ColorCount; ++type) {
        material->GetColor(static_cast<ZELColorType>(type), red, green, blue);
        ZELLightXmlElement color;
        if (CreateKelvoRGBColor(red, green, blue, *ColorNames[type], color) < 0 ||
            element.AddChild(color) == 0) {
            return E_FAIL;
        }
    }
    for (const Coefficient& coefficient : Coefficients) {
        if (AddXmlNodeAttribute(element, *coefficient.name,
                                material->GetCoefficient(coefficient.type)) != S_OK) {
            return E_FAIL;
        }
    }
    return S_OK;
}

long ZELKelvoLightGeneratorServices::CreateKelvoTextureMaterialType(
    const ZELGraphicMaterial* material, const ZELUnicodeString& name,
    const ZELUnicodeString& texture, ZELLightXmlElement& element) {
    if (material == nullptr) {
        return E_INVALIDARG;
    }
    const long basic = CreateKelvoBasicMaterialType(material, name, element);
    if (basic != S_OK) {
        return basic;
    }
    if (element.AddAttribute(XSI_TYPE_S, TEXTURE_MATERIAL_TYPE_S) == 0 ||
        element.AddAttribute(TEXTURE_S, texture) == 0) {
        return E_FAIL;
    }
    const ZELTexturePixelImage* const image = material->GetTextureImage();
    if (image == nullptr) {
        return E_FAIL;
    }
    int width = 0;
    int height = 0;
    image->GetSize(width, height);
    const bool twoDimensions = width != 1 && height != 1;
    if (element.AddAttribute(TEXTURE_DIMENSION_S, twoDimensions ? TEXTURE_2D_S : TEXTURE_1D_S) ==
        0) {
        return E_FAIL;
    }
    const ZELTextureFunction function = material->GetTextureFunction();
    if (function >= 0 && function < FunctionCount &&
        element.AddAttribute(TEXTURE_FUNCTION_S, *FunctionTexts[function]) == 0) {
        return E_FAIL;
    }
    // A 1D texture has no second direction to wrap.
    if (!WriteTextureWrapping(*material, ZELComposanteS, element) ||
        (twoDimensions && !WriteTextureWrapping(*material, ZELComposanteT, element))) {
        return E_FAIL;
    }
    return S_OK;
}

long ZELKelvoLightTranslatorServices::TranslateKelvoBasicMaterial(ZELLightXmlElementItf* element,
                                                                  ZELGraphicMaterial** material) {
    if (element == nullptr || material == nullptr) {
        return E_INVALIDARG;
    }
    float colors[ColorCount][3] = {};
    ZELXmlPosition position = element->GetFirstChildPosition();
    while (position != 0) {
        ZELLightXmlElementItf* const child = element->GetNextChild(position);
        if (child == nullptr) {
            return E_FAIL;
        }
        const ZELUnicodeString& childName = child->GetName();
        for (int type = 0; type < ColorCount; ++type) {
            if (childName == *ColorNames[type]) {
                TranslateKelvoRGBColor(child, colors[type][0], colors[type][1], colors[type][2]);
                break;
            }
        }
    }
    float values[ZELReflectivityCoefficient + 1] = {};
    for (const Coefficient& coefficient : Coefficients) {
        const ZELUnicodeString& text = element->GetAttribute(*coefficient.name);
        if (text.IsEmpty()) {
            values[coefficient.type] = coefficient.absent;
        } else {
            double value = 0.0;
            text.ConvertToNum(&value, "%le");
            values[coefficient.type] = ZELKelvoNearestFloat(value);
        }
    }
    ZELGraphicMaterial* const made = new ZELGraphicMaterial(
        colors[ZELAmbientColor], colors[ZELDiffuseColor], colors[ZELSpecularColor],
        values[ZELSpecularExponent], values[ZELAmbientCoefficient], values[ZELDiffuseCoefficient],
        values[ZELSpecularCoefficient], values[ZELTransparencyCoefficient],
        values[ZELReflectivityCoefficient]);
    *material = made;
    return made != nullptr ? S_OK : E_OUTOFMEMORY;
}

long ZELKelvoLightTranslatorServices::TranslateKelvoTextureMaterial(ZELLightXmlElementItf* element,
                                                                    ZELPixelImage* image,
                                                                    ZELGraphicMaterial** material) {
    if (element == nullptr || image == nullptr || material == nullptr || !IsReadable(*image)) {
        return E_INVALIDARG;
    }
    const long read = TranslateKelvoBasicMaterial(element, material);
    if (read < 0 || *material == nullptr) {
        return read == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
    }
    ZELGraphicMaterial& made = **material;
    ZELTexturePixelImage* const texture =
        TextureFor(*image, AlphaOfReflectivity(made.GetCoefficient(ZELReflectivityCoefficient)));
    made.SetTextureImage(texture);
    if (texture != nullptr) {
        texture->Destroy(); // the material keeps its own hold
    }
    ReadTextureFunction(element->GetAttribute(TEXTURE_FUNCTION_S), made);
    ReadTextureWrapping(element->GetAttribute(WRAPPING_MODE_S_S), ZELComposanteS, made);
    ReadTextureWrapping(element->GetAttribute(WRAPPING_MODE_W_S), ZELComposanteT, made);
    return texture != nullptr ? S_OK : E_OUTOFMEMORY;
}
