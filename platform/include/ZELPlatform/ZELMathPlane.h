#ifndef ZELMathPlane_h
#define ZELMathPlane_h

/// @file

#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathVector.h>

/// A plane: a point of it and its normal, both kept as given (the normal is not made unit). The
/// default plane is the plane z = 0: origin (0, 0, 0), normal (0, 0, 1).
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathPlane {
public:
    /// The plane z = 0.
    ZELMathPlane() noexcept : normal_(0.0, 0.0, 1.0) {}
    /// The plane through origin with that normal.
    ZELMathPlane(const ZELMathPoint& origin, const ZELMathVector& normal) noexcept
        : origin_(origin), normal_(normal) {}

    /// Copies the normal into normal.
    void GetNormal(ZELMathVector& normal) const noexcept { normal = normal_; }
    /// Copies the plane's origin (a point of the plane) into origin.
    void GetOrigin(ZELMathPoint& origin) const noexcept { origin = origin_; }

    /// (point - origin) . normal: 0 on the plane, else the signed distance times the normal's
    /// length.
    double Evaluate(const ZELMathPoint& point) const noexcept {
        return (point - origin_).Dot(normal_);
    }

private:
    ZELMathPoint origin_;
    ZELMathVector normal_;
};

#endif
