#ifndef ZELMathDirectionBase_h
#define ZELMathDirectionBase_h

/// @file

#include <cmath>

/// The coordinates and arithmetic that the direction classes of both precisions share. Direction
/// and Vector are the derived direction class and its vector class of the same precision.
///
/// A direction built from components or from a vector is that vector made unit; a vector that
/// has no direction (zero, or with a NaN or infinite coordinate) gives (1, 0, 0), which is also
/// the default direction. The coordinates are public: what is stored in them directly is kept as
/// given, without normalising.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
template <typename Scalar, typename Direction, typename Vector> class ZELMathDirectionBase {
public:
    Scalar x; ///< first coordinate
    Scalar y; ///< second coordinate
    Scalar z; ///< third coordinate

    /// The direction (1, 0, 0).
    constexpr ZELMathDirectionBase() noexcept : x(1), y(0), z(0) {}
    /// The direction of (ax, ay, az), made unit; (1, 0, 0) when that vector has no direction.
    ZELMathDirectionBase(Scalar ax, Scalar ay, Scalar az) noexcept : x(1), y(0), z(0) {
        /// Dividing by the largest coordinate first keeps the squares from overflowing or
        /// vanishing for very large or very small vectors.
        if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(az)) {
            return;
        }
        const Scalar largest = std::fmax(std::fabs(ax), std::fmax(std::fabs(ay), std::fabs(az)));
        if (!(largest > 0)) {
            return;
        }
        const Scalar sx = ax / largest;
        const Scalar sy = ay / largest;
        const Scalar sz = az / largest;
        const Scalar length = std::sqrt(sx * sx + sy * sy + sz * sz);
        x = sx / length;
        y = sy / length;
        z = sz / length;
    }
    /// The direction of vector, made unit; (1, 0, 0) when the vector has no direction.
    explicit ZELMathDirectionBase(const Vector& vector) noexcept
        : ZELMathDirectionBase(vector.x, vector.y, vector.z) {}

    /// The coordinates as a vector.
    Vector GetVector() const noexcept { return Vector(x, y, z); }
    /// The cross product this x other (not made unit).
    Vector operator^(const Direction& other) const noexcept {
        return Vector(y * other.z - z * other.y, z * other.x - x * other.z,
                      x * other.y - y * other.x);
    }
    /// The scalar product of both directions.
    Scalar Dot(const Direction& other) const noexcept {
        return x * other.x + y * other.y + z * other.z;
    }
    /// The opposite direction.
    Direction operator-() const noexcept {
        Direction opposite;
        opposite.x = -x;
        opposite.y = -y;
        opposite.z = -z;
        return opposite;
    }
    /// The direction scaled by factor, as a vector.
    friend Vector operator*(const Direction& direction, Scalar factor) noexcept {
        return Vector(direction.x * factor, direction.y * factor, direction.z * factor);
    }
    /// The direction scaled by factor, as a vector.
    friend Vector operator*(Scalar factor, const Direction& direction) noexcept {
        return direction * factor;
    }

    /// True when all coordinates are equal (a NaN is equal to nothing).
    bool operator==(const Direction& other) const noexcept {
        return x == other.x && y == other.y && z == other.z;
    }
    /// True when any coordinate differs (a NaN differs from everything).
    bool operator!=(const Direction& other) const noexcept { return !(*this == other); }
};

#endif
