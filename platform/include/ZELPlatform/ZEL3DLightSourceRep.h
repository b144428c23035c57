#ifndef ZEL3DLightSourceRep_h
#define ZEL3DLightSourceRep_h

/// @file

#include <ZELPlatform/ZELMathDirectionf.h>
#include <ZELPlatform/ZELMathPointf.h>
#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELRep.h>

/// The kind of a light source. The underlying type is int so that any number a host stores is a
/// value of the type; only 0 and 1 are kinds of light.
enum ZELLightSourceType : int {
    ZELDirectionalLight = 0, ///< light from infinitely far along a direction
    ZELPositionalLight = 1   ///< light from a position: a point light, or a spot light
};

/// A light of a scene, as the visualization represents it: reference counted (see ZELRep), made
/// with new (nullptr, nullptr, 0) ZEL3DLightSourceRep and given up with Release.
///
/// A new light is directional and on, with the ambient colour (0, 0, 0), the diffuse and specular
/// colours (1, 1, 1), the position (0, 0, 0), the direction (0, 0, -1), the spot parameters
/// (180, 0) and the attenuations (1, 0, 0). A positional light whose outer angle is exactly 180
/// shines in every direction: it is a point light; below 180 it is a spot light. The values are
/// stored as given: nothing is normalised, converted or clamped.
///
/// Threads: AddRef and Release may be called on any thread (the count is atomic); the other
/// operations of one object are used by one thread at a time.
class ZEL_PLATFORM_EXPORT ZEL3DLightSourceRep : public ZELRep {
public:
    /// The outer angle that makes a positional light a point light.
    static constexpr float PointLightAngle = 180.0f;

    /// A new light with the defaults above and one reference.
    ZEL3DLightSourceRep() noexcept;

    /// Nonzero when the light is on (a new light is on). Read and set directly.
    int isOn;

    /// The kind of light.
    ZELLightSourceType GetType() const noexcept { return type_; }
    /// Sets the kind of light; any value is kept as given.
    void SetType(ZELLightSourceType type) noexcept { type_ = type; }

    /// Copies the ambient, diffuse and specular colours (red, green, blue each) into the arrays.
    void GetColorParameters(float ambient[3], float diffuse[3], float specular[3]) const noexcept;
    /// Sets the ambient, diffuse and specular colours from the arrays (red, green, blue each).
    void SetColorParameters(const float ambient[3], const float diffuse[3],
                            const float specular[3]) noexcept;

    /// The position (used by point and spot lights) and the direction (directional and spot).
    void GetLocationParameters(ZELMathPointf& position,
                               ZELMathDirectionf& direction) const noexcept;
    /// Sets the position and the direction, kept as given.
    void SetLocationParameters(const ZELMathPointf& position,
                               const ZELMathDirectionf& direction) noexcept;

    /// The spot's outer angle (180 for a point light) and its falloff exponent.
    void GetSpotLightParameters(float& outerAngle, float& exponent) const noexcept;
    /// Sets the spot's outer angle and falloff exponent.
    void SetSpotLightParameters(float outerAngle, float exponent) noexcept;

    /// The constant, linear and quadratic attenuations.
    void GetAttenuationParameters(float& constant, float& linear, float& quadratic) const noexcept;
    /// Sets the constant, linear and quadratic attenuations.
    void SetAttenuationParameters(float constant, float linear, float quadratic) noexcept;

protected:
    /// Deleted only by the last Release.
    ~ZEL3DLightSourceRep() override;

private:
    ZELLightSourceType type_;
    float ambient_[3];
    float diffuse_[3];
    float specular_[3];
    ZELMathPointf position_;
    ZELMathDirectionf direction_;
    float outerAngle_;
    float exponent_;
    float constantAttenuation_;
    float linearAttenuation_;
    float quadraticAttenuation_;
};

#endif
