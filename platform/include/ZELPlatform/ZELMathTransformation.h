#ifndef ZELMathTransformation_h
#define ZELMathTransformation_h

/// @file

#include <ZELPlatform/ZELMath3x3Matrix.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathVector.h>

/// An affine transformation: a 3x3 matrix followed by a translation. The default transformation
/// is the identity with a zero translation.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZELMathTransformation {
public:
    /// The identity.
    ZELMathTransformation() noexcept = default;
    /// The transformation p -> matrix * p + vector.
    ZELMathTransformation(const ZELMath3x3Matrix& matrix, const ZELMathVector& vector) noexcept
        : matrix_(matrix), vector_(vector) {}

    /// Copies the 3x3 matrix into matrix.
    void GetMatrix(ZELMath3x3Matrix& matrix) const noexcept { matrix = matrix_; }
    /// Copies the translation into vector.
    void GetVector(ZELMathVector& vector) const noexcept { vector = vector_; }
    /// Replaces the 3x3 matrix.
    void SetMatrix(const ZELMath3x3Matrix& matrix) noexcept { matrix_ = matrix; }
    /// Replaces the translation.
    void SetVector(const ZELMathVector& vector) noexcept { vector_ = vector; }

    /// The point transformed: matrix * point + translation.
    ZELMathPoint operator*(const ZELMathPoint& point) const noexcept {
        const ZELMathVector moved = matrix_ * ZELMathVector(point.x, point.y, point.z);
        return ZELMathPoint(moved.x + vector_.x, moved.y + vector_.y, moved.z + vector_.z);
    }
    /// The vector transformed by the matrix alone.
    ZELMathVector operator*(const ZELMathVector& vector) const noexcept { return matrix_ * vector; }

private:
    ZELMath3x3Matrix matrix_;
    ZELMathVector vector_;
};

#endif
