#ifndef ZELMath3x3Matrix_h
#define ZELMath3x3Matrix_h

/// @file

#include <ZELPlatform/ZELMathVector.h>
#include <ZELPlatform/ZELPlatformExport.h>

/// A 3x3 matrix in double precision, handled by its columns. The default matrix is the identity.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZEL_PLATFORM_EXPORT ZELMath3x3Matrix {
public:
    /// The largest difference, entry by entry, between the transpose times the matrix and the
    /// identity that IsIsometry accepts.
    static constexpr double IsometryTolerance = 1e-6;

    /// The identity.
    ZELMath3x3Matrix() noexcept;
    /// The matrix whose first, second and third columns are the three vectors.
    ZELMath3x3Matrix(const ZELMathVector& first, const ZELMathVector& second,
                     const ZELMathVector& third) noexcept;

    /// Copies the first column into column.
    void GetFirstColumn(ZELMathVector& column) const noexcept;
    /// Copies the second column into column.
    void GetSecondColumn(ZELMathVector& column) const noexcept;
    /// Copies the third column into column.
    void GetThirdColumn(ZELMathVector& column) const noexcept;
    /// Replaces the first column.
    void SetFirstColumn(const ZELMathVector& column) noexcept;
    /// Replaces the second column.
    void SetSecondColumn(const ZELMathVector& column) noexcept;
    /// Replaces the third column.
    void SetThirdColumn(const ZELMathVector& column) noexcept;

    /// The entry at row and column (each 0 to 2; other indices give 0).
    double GetEntry(int row, int column) const noexcept;
    /// Replaces the entry at row and column (each 0 to 2; other indices change nothing).
    void SetEntry(int row, int column, double value) noexcept;

    /// The determinant.
    double Determinant() const noexcept;
    /// The transpose.
    ZELMath3x3Matrix Transposed() const noexcept;
    /// The product of this matrix and other.
    ZELMath3x3Matrix operator*(const ZELMath3x3Matrix& other) const noexcept;
    /// The matrix applied to vector.
    ZELMathVector operator*(const ZELMathVector& vector) const noexcept;

    /// Nonzero when the columns are orthonormal: every entry of the transpose times the matrix
    /// is within IsometryTolerance of the identity's (a rotation, or a rotation with a
    /// reflection). 0 for anything else, a NaN entry included.
    int IsIsometry() const noexcept;
    /// Fills result with the isometry nearest to this matrix (the orthogonal factor of its polar
    /// decomposition, which keeps the sign of the determinant) and returns 1. A singular matrix
    /// (also one with a NaN or infinite entry) has no nearest isometry: result becomes the
    /// identity and the return is 0.
    int MakeIsometry(ZELMath3x3Matrix& result) const noexcept;

private:
    double entries_[3][3]; ///< [row][column]
};

#endif
