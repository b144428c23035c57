/*
 * Holds a material's colors, coefficients and texture settings, and shares its texture image by
 * reference count. Colors, coefficients and wrapping modes sit in arrays indexed by enum values,
 * so the accessors check the index before they touch an array. SetTextureImage is the one place
 * where the texture's holds are taken and dropped, and the destructor goes through it too.
 */
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELMetaClass.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <cstring>

namespace {

constexpr int kColorCount = 3;
constexpr int kCoefficientCount = 6;

// An enum can carry a value outside its enumerators after a cast, hence the test of both ends.
bool IsColorType(ZELColorType type) {
    return type >= 0 && type < kColorCount;
}
bool IsCoefficientType(ZELCoefficientType type) {
    return type >= 0 && type < kCoefficientCount;
}
bool IsDirection(ZELComposanteName direction) {
    return direction == ZELComposanteS || direction == ZELComposanteT;
}

} // namespace

// Null colors leave all three black. The 0.5859 is the specular exponent; the ambient, diffuse and
// specular coefficients are 1, transparency and reflectivity 0.
ZELGraphicMaterial::ZELGraphicMaterial() noexcept
    : ZELGraphicMaterial(nullptr, nullptr, nullptr, 0.5859f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f) {}

ZELGraphicMaterial::ZELGraphicMaterial(const float* ambient, const float* diffuse,
                                       const float* specular, float specularExponent,
                                       float ambientCoefficient, float diffuseCoefficient,
                                       float specularCoefficient, float transparencyCoefficient,
                                       float reflectivityCoefficient) noexcept
    : colors_{}, coefficients_{}, texture_(nullptr),
      function_(ZELTextureModulate), wrapping_{ZELTextureRepeat, ZELTextureRepeat} {
    // The order here fixes the row of each color: 0 ambient, 1 diffuse, 2 specular. A null entry
    // keeps the zeros set by the initializer.
    const float* const colors[kColorCount] = {ambient, diffuse, specular};
    for (int type = 0; type < kColorCount; ++type) {
        if (colors[type] != nullptr) {
            std::memcpy(colors_[type], colors[type], sizeof colors_[type]);
        }
    }
    // Stored by enumerator because the parameters come in another order, with the specular
    // exponent first.
    coefficients_[ZELAmbientCoefficient] = ambientCoefficient;
    coefficients_[ZELDiffuseCoefficient] = diffuseCoefficient;
    coefficients_[ZELSpecularCoefficient] = specularCoefficient;
    coefficients_[ZELTransparencyCoefficient] = transparencyCoefficient;
    coefficients_[ZELSpecularExponent] = specularExponent;
    coefficients_[ZELReflectivityCoefficient] = reflectivityCoefficient;
}

// Drops the material's hold on its texture; the image lives on if others still hold it.
ZELGraphicMaterial::~ZELGraphicMaterial() {
    SetTextureImage(nullptr);
}

// On a bad type the three outputs are left untouched.
long ZELGraphicMaterial::GetColor(ZELColorType type, float& red, float& green, float& blue) const {
    if (!IsColorType(type)) {
        return E_INVALIDARG;
    }
    red = colors_[type][0];
    green = colors_[type][1];
    blue = colors_[type][2];
    return S_OK;
}

long ZELGraphicMaterial::SetColor(ZELColorType type, float red, float green, float blue) {
    if (!IsColorType(type)) {
        return E_INVALIDARG;
    }
    colors_[type][0] = red;
    colors_[type][1] = green;
    colors_[type][2] = blue;
    return S_OK;
}

// An unknown type reads as 0, which a caller cannot tell from a stored 0.
float ZELGraphicMaterial::GetCoefficient(ZELCoefficientType type) const {
    return IsCoefficientType(type) ? coefficients_[type] : 0.0f;
}

long ZELGraphicMaterial::SetCoefficient(ZELCoefficientType type, float value) {
    if (!IsCoefficientType(type)) {
        return E_INVALIDARG;
    }
    coefficients_[type] = value;
    return S_OK;
}

// The pointer is lent without a new hold; a caller that keeps it beyond the material's own hold
// must call AddReference.
ZELTexturePixelImage* ZELGraphicMaterial::GetTextureImage() const {
    return texture_;
}

void ZELGraphicMaterial::SetTextureImage(ZELTexturePixelImage* image) {
    // The new hold comes first, so that setting the current image again never deletes it.
    if (image != nullptr) {
        image->AddReference();
    }
    // The field is switched before the old hold is dropped, so texture_ never points at an image
    // that Destroy may have deleted.
    ZELTexturePixelImage* const previous = texture_;
    texture_ = image;
    if (previous != nullptr) {
        previous->Destroy();
    }
}

ZELTextureFunction ZELGraphicMaterial::GetTextureFunction() const {
    return function_;
}

void ZELGraphicMaterial::SetTextureFunction(ZELTextureFunction function) {
    function_ = function;
}

// A bad direction answers clamp, although both valid directions start as repeat.
ZELTextureWrapping ZELGraphicMaterial::GetTextureWrapping(ZELComposanteName direction) const {
    return IsDirection(direction) ? wrapping_[direction] : ZELTextureClamp;
}

long ZELGraphicMaterial::SetTextureWrapping(ZELComposanteName direction,
                                            ZELTextureWrapping wrapping) {
    if (!IsDirection(direction)) {
        return E_INVALIDARG;
    }
    wrapping_[direction] = wrapping;
    return S_OK;
}

const ZELMetaClass* ZELGraphicMaterial::GetMetaObject() const {
    return MetaObject();
}

const ZELMetaClass* ZELGraphicMaterial::MetaObject() {
    // Initialized once, on the first call, even when several threads arrive together. A null
    // result is kept as well, so the fallback below then serves every later call.
    static const ZELMetaClass* const meta =
        fct_RetrieveMetaObject(ClassName(), TypeOfClass_Component, ZELBaseUnknown::MetaObject(),
                               nullptr, "ZELVisualization", sizeof(ZELGraphicMaterial));
    // Without memory for the record the material still answers as a framework object.
    return meta != nullptr ? meta : ZELBaseUnknown::MetaObject();
}

const char* ZELGraphicMaterial::ClassName() {
    return "ZELGraphicMaterial";
}
