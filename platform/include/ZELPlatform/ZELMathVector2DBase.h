#ifndef ZELMathVector2DBase_h
#define ZELMathVector2DBase_h

/// @file

#include <cmath>

/// The coordinates and arithmetic that the 2D vector classes of both precisions share. Vector is
/// the derived class (ZELMathVector2D or ZELMathVector2Df), so every operation returns that class.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
template <typename Scalar, typename Vector> class ZELMathVector2DBase {
public:
    Scalar x; ///< first coordinate
    Scalar y; ///< second coordinate

    /// The zero vector.
    constexpr ZELMathVector2DBase() noexcept : x(0), y(0) {}
    /// The vector (ax, ay).
    constexpr ZELMathVector2DBase(Scalar ax, Scalar ay) noexcept : x(ax), y(ay) {}

    /// The sum of both vectors.
    Vector operator+(const Vector& other) const noexcept {
        return Vector(x + other.x, y + other.y);
    }
    /// The difference of both vectors.
    Vector operator-(const Vector& other) const noexcept {
        return Vector(x - other.x, y - other.y);
    }
    /// The opposite vector.
    Vector operator-() const noexcept { return Vector(-x, -y); }
    /// The vector scaled by factor.
    Vector operator*(Scalar factor) const noexcept { return Vector(x * factor, y * factor); }
    /// The vector scaled by factor.
    friend Vector operator*(Scalar factor, const Vector& vector) noexcept {
        return vector * factor;
    }

    /// The scalar product of both vectors.
    Scalar Dot(const Vector& other) const noexcept { return x * other.x + y * other.y; }
    /// The squared length.
    Scalar SquareNorm() const noexcept { return x * x + y * y; }
    /// The length.
    Scalar Norm() const noexcept { return std::sqrt(SquareNorm()); }

    /// True when both coordinates are equal (a NaN is equal to nothing).
    bool operator==(const Vector& other) const noexcept { return x == other.x && y == other.y; }
    /// True when any coordinate differs (a NaN differs from everything).
    bool operator!=(const Vector& other) const noexcept { return !(*this == other); }
};

#endif
