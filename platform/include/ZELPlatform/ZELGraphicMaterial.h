#ifndef ZELGraphicMaterial_h
#define ZELGraphicMaterial_h

/// @file

#include <ZELPlatform/ZELBaseUnknown.h>
#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELResult.h>

class ZELTexturePixelImage;

/// The colours of a material.
enum ZELColorType : int {
    ZELAmbientColor = 0, ///< colour under ambient light
    ZELDiffuseColor = 1, ///< colour of diffuse reflection
    ZELSpecularColor = 2 ///< colour of highlights
};

/// The coefficients of a material.
enum ZELCoefficientType : int {
    ZELAmbientCoefficient = 0,      ///< weight of the ambient colour
    ZELDiffuseCoefficient = 1,      ///< weight of the diffuse colour
    ZELSpecularCoefficient = 2,     ///< weight of the specular colour
    ZELTransparencyCoefficient = 3, ///< 0 opaque to 1 fully transparent
    ZELSpecularExponent = 4,        ///< shininess, on the scale 0 to 1
    ZELReflectivityCoefficient = 5  ///< 0 to 1; also the alpha of an RGB texture read with it
};

/// How a texture combines with the material's colour; other values are kept as given.
enum ZELTextureFunction : int {
    ZELTextureDecal = 0,    ///< texture over the colour by its alpha
    ZELTextureModulate = 1, ///< texture times colour
    ZELTextureBlend = 2,    ///< colour blended towards the texture
    ZELTextureReplace = 3   ///< texture alone
};

/// How texture coordinates outside 0 to 1 are treated; other values are kept as given.
enum ZELTextureWrapping : int {
    ZELTextureClamp = 0,        ///< clamped
    ZELTextureRepeat = 1,       ///< repeated
    ZELTextureClampToEdge = 2,  ///< clamped to the edge texels
    ZELTextureClampToBorder = 3 ///< clamped to the border colour
};

/// A texture direction.
enum ZELComposanteName : int {
    ZELComposanteS = 0, ///< first texture coordinate
    ZELComposanteT = 1  ///< second texture coordinate
};

/// A graphic material: three colours (red, green, blue on the scale 0 to 1), six coefficients
/// and an optional texture image with its function and wrapping. Reference counted: made with
/// new (null when memory cannot be had, nothing thrown), released with Release. The material
/// takes a hold of its own on its texture image and gives it up when the image is replaced or
/// the material goes.
///
/// Threads: AddRef and Release may be called on any thread (the count is atomic); the other
/// operations of one object are used by one thread at a time.
class ZEL_PLATFORM_EXPORT ZELGraphicMaterial : public ZELBaseUnknown {
public:
    /// Black colours, coefficients 1, 1, 1, transparency 0, specular exponent 0.5859,
    /// reflectivity 0; no texture, function modulate, wrapping repeat in both directions.
    ZELGraphicMaterial() noexcept;
    /// The colours (each three floats; null keeps black) and the six coefficients, in this
    /// order; texture settings as the default material.
    ZELGraphicMaterial(const float* ambient, const float* diffuse, const float* specular,
                       float specularExponent, float ambientCoefficient, float diffuseCoefficient,
                       float specularCoefficient, float transparencyCoefficient,
                       float reflectivityCoefficient) noexcept;
    ZELGraphicMaterial(const ZELGraphicMaterial&) = delete;
    ZELGraphicMaterial& operator=(const ZELGraphicMaterial&) = delete;

    /// Fills a colour.
    /// @returns S_OK; E_INVALIDARG for another type (outputs untouched).
    virtual long GetColor(ZELColorType type, float& red, float& green, float& blue) const;
    /// Sets a colour.
    /// @returns S_OK; E_INVALIDARG for another type (material unchanged).
    virtual long SetColor(ZELColorType type, float red, float green, float blue);
    /// A coefficient; 0 for another type.
    virtual float GetCoefficient(ZELCoefficientType type) const;
    /// Sets a coefficient.
    /// @returns S_OK; E_INVALIDARG for another type (material unchanged).
    virtual long SetCoefficient(ZELCoefficientType type, float value);

    /// The texture image, or null; the material keeps its hold (take one to keep the image).
    virtual ZELTexturePixelImage* GetTextureImage() const;
    /// Makes image (null for none) the texture: takes a hold on it, then gives up the hold on
    /// the previous one.
    virtual void SetTextureImage(ZELTexturePixelImage* image);
    /// The texture function.
    virtual ZELTextureFunction GetTextureFunction() const;
    /// Sets the texture function.
    virtual void SetTextureFunction(ZELTextureFunction function);
    /// The wrapping of a direction; ZELTextureClamp for another direction.
    virtual ZELTextureWrapping GetTextureWrapping(ZELComposanteName direction) const;
    /// Sets the wrapping of a direction.
    /// @returns S_OK; E_INVALIDARG for another direction.
    virtual long SetTextureWrapping(ZELComposanteName direction, ZELTextureWrapping wrapping);

    /// The meta-class of ZELGraphicMaterial (so IsA and IsAKindOf know the class).
    const ZELMetaClass* GetMetaObject() const override;

    /// The meta-class of ZELGraphicMaterial ("ZELGraphicMaterial", based on ZELBaseUnknown).
    static const ZELMetaClass* MetaObject();
    /// "ZELGraphicMaterial".
    static const char* ClassName();

protected:
    /// Only Release deletes a material; gives up the hold on the texture.
    ~ZELGraphicMaterial() override;

private:
    float colors_[3][3];
    float coefficients_[6];
    ZELTexturePixelImage* texture_;
    ZELTextureFunction function_;
    ZELTextureWrapping wrapping_[2];
};

#endif
