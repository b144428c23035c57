#include <ZELPlatform/ZELMathAxis.h>

#include <cmath>

namespace {

// Directions whose |det| is below this fraction of the product of their lengths (1 when they
// are orthogonal) lie in one plane for every practical purpose.
constexpr double DependentRatio = 1e-12;

} // namespace

ZELMathAxis::ZELMathAxis() noexcept
    : first_(1.0, 0.0, 0.0), second_(0.0, 1.0, 0.0), third_(0.0, 0.0, 1.0) {}

void ZELMathAxis::SetOrigin(const ZELMathPoint& origin) noexcept {
    origin_ = origin;
}

unsigned char ZELMathAxis::SetDirections(const ZELMathVector& first, const ZELMathVector& second,
                                         const ZELMathVector& third) noexcept {
    const double lengths = first.Norm() * second.Norm() * third.Norm();
    const double determinant = first.Dot(second ^ third);
    // Also false for NaN or infinite coordinates and for a zero direction.
    if (!std::isfinite(lengths) || !std::isfinite(determinant) ||
        !(std::fabs(determinant) > DependentRatio * lengths)) {
        return 0;
    }
    first_ = first;
    second_ = second;
    third_ = third;
    return 1;
}
