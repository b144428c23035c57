#ifndef ZELMathPointBase_h
#define ZELMathPointBase_h

/// @file

#include <cmath>

/// The coordinates and arithmetic that the 3D point classes of both precisions share. Point and
/// Vector are the derived point class and its vector class of the same precision.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
template <typename Scalar, typename Point, typename Vector> class ZELMathPointBase {
public:
    Scalar x; ///< first coordinate
    Scalar y; ///< second coordinate
    Scalar z; ///< third coordinate

    /// The origin (0, 0, 0).
    constexpr ZELMathPointBase() noexcept : x(0), y(0), z(0) {}
    /// The point (ax, ay, az).
    constexpr ZELMathPointBase(Scalar ax, Scalar ay, Scalar az) noexcept : x(ax), y(ay), z(az) {}

    /// The point moved by vector.
    Point operator+(const Vector& vector) const noexcept {
        return Point(x + vector.x, y + vector.y, z + vector.z);
    }
    /// The point moved by the opposite of vector.
    Point operator-(const Vector& vector) const noexcept {
        return Point(x - vector.x, y - vector.y, z - vector.z);
    }
    /// The vector from other to this point.
    Vector operator-(const Point& other) const noexcept {
        return Vector(x - other.x, y - other.y, z - other.z);
    }
    /// The squared distance between both points.
    Scalar SquareDistanceTo(const Point& other) const noexcept {
        const Scalar dx = x - other.x;
        const Scalar dy = y - other.y;
        const Scalar dz = z - other.z;
        return dx * dx + dy * dy + dz * dz;
    }
    /// The distance between both points.
    Scalar DistanceTo(const Point& other) const noexcept {
        return std::sqrt(SquareDistanceTo(other));
    }

    /// True when all coordinates are equal (a NaN is equal to nothing).
    bool operator==(const Point& other) const noexcept {
        return x == other.x && y == other.y && z == other.z;
    }
    /// True when any coordinate differs (a NaN differs from everything).
    bool operator!=(const Point& other) const noexcept { return !(*this == other); }
};

#endif
