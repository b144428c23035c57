/*
 * Holds the parameters of one light source in groups: colors, location, spot cone and attenuation.
 * Each group has a getter that copies the fields out and a setter that copies the caller's values
 * in, so no pointer to a caller's array is kept. Values are stored as given, with no range check
 * or normalization, and setting one group leaves the others and the light's type as they were.
 */
#include <ZELPlatform/ZEL3DLightSourceRep.h>

namespace {

void CopyTriple(const float from[3], float to[3]) noexcept {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

} // namespace

// A new light is on, directional and shines along negative z, with white diffuse and specular
// colors and no ambient part. Attenuation of 1, 0, 0 means no falloff with distance: 1 + 0·d +
// 0·d² stays 1 at any d.
ZEL3DLightSourceRep::ZEL3DLightSourceRep() noexcept
    : isOn(1), type_(ZELDirectionalLight), ambient_{0.0f, 0.0f, 0.0f}, diffuse_{1.0f, 1.0f, 1.0f},
      specular_{1.0f, 1.0f, 1.0f}, position_(0.0f, 0.0f, 0.0f), direction_(0.0f, 0.0f, -1.0f),
      outerAngle_(PointLightAngle), exponent_(0.0f), constantAttenuation_(1.0f),
      linearAttenuation_(0.0f), quadraticAttenuation_(0.0f) {}

ZEL3DLightSourceRep::~ZEL3DLightSourceRep() = default;

void ZEL3DLightSourceRep::GetColorParameters(float ambient[3], float diffuse[3],
                                             float specular[3]) const noexcept {
    CopyTriple(ambient_, ambient);
    CopyTriple(diffuse_, diffuse);
    CopyTriple(specular_, specular);
}

// Every array must be non-null and hold three floats, since CopyTriple reads all three without a
// check.
void ZEL3DLightSourceRep::SetColorParameters(const float ambient[3], const float diffuse[3],
                                             const float specular[3]) noexcept {
    CopyTriple(ambient, ambient_);
    CopyTriple(diffuse, diffuse_);
    CopyTriple(specular, specular_);
}

void ZEL3DLightSourceRep::GetLocationParameters(ZELMathPointf& position,
                                                ZELMathDirectionf& direction) const noexcept {
    position = position_;
    direction = direction_;
}

void ZEL3DLightSourceRep::SetLocationParameters(const ZELMathPointf& position,
                                                const ZELMathDirectionf& direction) noexcept {
    position_ = position;
    direction_ = direction;
}

void ZEL3DLightSourceRep::GetSpotLightParameters(float& outerAngle,
                                                 float& exponent) const noexcept {
    outerAngle = outerAngle_;
    exponent = exponent_;
}

void ZEL3DLightSourceRep::SetSpotLightParameters(float outerAngle, float exponent) noexcept {
    outerAngle_ = outerAngle;
    exponent_ = exponent;
}

void ZEL3DLightSourceRep::GetAttenuationParameters(float& constant, float& linear,
                                                   float& quadratic) const noexcept {
    constant = constantAttenuation_;
    linear = linearAttenuation_;
    quadratic = quadraticAttenuation_;
}

void ZEL3DLightSourceRep::SetAttenuationParameters(float constant, float linear,
                                                   float quadratic) noexcept {
    constantAttenuation_ = constant;
    linearAttenuation_ = linear;
    quadraticAttenuation_ = quadratic;
}
