#ifndef ZELMathPoint2DBase_h
#define ZELMathPoint2DBase_h

/// @file

#include <cmath>

/// The coordinates and arithmetic that the 2D point classes of both precisions share. Point and
/// Vector are the derived point class and its vector class of the same precision.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
template <typename Scalar, typename Point, typename Vector> class ZELMathPoint2DBase {
public:
    Scalar x; ///< first coordinate
    Scalar y; ///< second coordinate

    /// The origin (0, 0).
    constexpr ZELMathPoint2DBase() noexcept : x(0), y(0) {}
    /// The point (ax, ay).
    constexpr ZELMathPoint2DBase(Scalar ax, Scalar ay) noexcept : x(ax), y(ay) {}

    /// The point moved by vector.
    Point operator+(const Vector& vector) const noexcept {
        return Point(x + vector.x, y + vector.y);
    }
    /// The point moved by the opposite of vector.
    Point operator-(const Vector& vector) const noexcept {
        return Point(x - vector.x, y - vector.y);
    }
    /// The vector from other to this point.
    Vector operator-(const Point& other) const noexcept { return Vector(x - other.x, y - other.y); }
    /// The distance between both points.
    Scalar DistanceTo(const Point& other) const noexcept {
        const Scalar dx = x - other.x;
        const Scalar dy = y - other.y;
        return std::sqrt(dx * dx + dy * dy);
    }

    /// True when both coordinates are equal (a NaN is equal to nothing).
    bool operator==(const Point& other) const noexcept { return x == other.x && y == other.y; }
    /// True when any coordinate differs (a NaN differs from everything).
    bool operator!=(const Point& other) const noexcept { return !(*this == other); }
};

#endif
