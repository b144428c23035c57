#ifndef ZELMathVectorBase_h
#define ZELMathVectorBase_h

/// @file

#include <cmath>

/// The coordinates and arithmetic that the 3D vector classes of both precisions share. Vector is
/// the derived class (ZELMathVector or ZELMathVectorf), so every operation returns that class.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
template <typename Scalar, typename Vector> class ZELMathVectorBase {
public:
    Scalar x; ///< first coordinate
    Scalar y; ///< second coordinate
    Scalar z; ///< third coordinate

    /// The zero vector.
    constexpr ZELMathVectorBase() noexcept : x(0), y(0), z(0) {}
    /// The vector (ax, ay, az).
    constexpr ZELMathVectorBase(Scalar ax, Scalar ay, Scalar az) noexcept : x(ax), y(ay), z(az) {}

    /// The sum of both vectors.
    Vector operator+(const Vector& other) const noexcept {
        return Vector(x + other.x, y + other.y, z + other.z);
    }
    /// The difference of both vectors.
    Vector operator-(const Vector& other) const noexcept {
        return Vector(x - other.x, y - other.y, z - other.z);
    }
    /// The opposite vector.
    Vector operator-() const noexcept { return Vector(-x, -y, -z); }
    /// The vector scaled by factor.
    Vector operator*(Scalar factor) const noexcept {
        return Vector(x * factor, y * factor, z * factor);
    }
    /// The vector divided by divisor (infinite or NaN coordinates for a zero divisor).
    Vector operator/(Scalar divisor) const noexcept {
        return Vector(x / divisor, y / divisor, z / divisor);
    }
    /// The vector scaled by factor.
    friend Vector operator*(Scalar factor, const Vector& vector) noexcept {
        return vector * factor;
    }
    /// Adds other in place; returns this vector.
    Vector& operator+=(const Vector& other) noexcept {
        x += other.x;
        y += other.y;
        z += other.z;
        return Self();
    }
    /// Subtracts other in place; returns this vector.
    Vector& operator-=(const Vector& other) noexcept {
        x -= other.x;
        y -= other.y;
        z -= other.z;
        return Self();
    }
    /// Scales in place; returns this vector.
    Vector& operator*=(Scalar factor) noexcept {
        x *= factor;
        y *= factor;
        z *= factor;
        return Self();
    }

    /// The scalar product of both vectors.
    Scalar Dot(const Vector& other) const noexcept {
        return x * other.x + y * other.y + z * other.z;
    }
    /// The cross product this x other.
    Vector operator^(const Vector& other) const noexcept {
        return Vector(y * other.z - z * other.y, z * other.x - x * other.z,
                      x * other.y - y * other.x);
    }
    /// The squared length.
    Scalar SquareNorm() const noexcept { return Dot(Self()); }
    /// The length.
    Scalar Norm() const noexcept { return std::sqrt(SquareNorm()); }

    /// True when all coordinates are equal (a NaN is equal to nothing).
    bool operator==(const Vector& other) const noexcept {
        return x == other.x && y == other.y && z == other.z;
    }
    /// True when any coordinate differs (a NaN differs from everything).
    bool operator!=(const Vector& other) const noexcept { return !(*this == other); }

private:
    Vector& Self() noexcept { return static_cast<Vector&>(*this); }
    const Vector& Self() const noexcept { return static_cast<const Vector&>(*this); }
};

#endif
