/*
 * Keeps a 3x3 matrix of doubles row by row, while the vector constructor and the column accessors
 * exchange it as three column vectors. Entry access by index is range checked; the determinant,
 * transpose and products read the array directly. On these rest a test for orthonormal columns and
 * a conversion to the orthogonal polar factor. The conversion screens its input by determinant,
 * iterates with the inverse transpose, and puts the outcome through the same test before handing
 * it out.
 */
#include <ZELPlatform/ZELMath3x3Matrix.h>

#include <cmath>

namespace {

// Below this ratio of |det| to the product of the column lengths (1 for orthogonal columns,
// 0 for dependent ones) a matrix counts as singular: its polar factor is then meaningless.
constexpr double SingularRatio = 1e-12;
// The polar iteration stops when a step changes the matrix by less than this, relatively.
constexpr double ConvergedStep = 1e-15;
// Scaled Newton converges in well under 20 steps for any matrix that is not singular.
constexpr int MaximumSteps = 100;

// The identity gives sqrt(3), about 1.732. MakeIsometry needs this norm both for its scaling
// factor and to measure a step relative to the size of the matrix.
double FrobeniusNorm(const ZELMath3x3Matrix& matrix) {
    double sum = 0.0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const double entry = matrix.GetEntry(row, column);
            sum += entry * entry;
        }
    }
    return std::sqrt(sum);
}

// The transpose of the inverse, from the cofactors: X^-T = cofactor(X) / det(X).
ZELMath3x3Matrix InverseTransposed(const ZELMath3x3Matrix& m, double determinant) {
    ZELMath3x3Matrix result;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Taking the other two rows and columns in cyclic order builds the cofactor's sign in,
            // so no separate (-1)^(row + column) is needed. Row 0, column 1 gives r1=1, r2=2,
            // c1=2, c2=0 and thus m12*m20 - m10*m22, which is already the negated minor.
            const int r1 = (row + 1) % 3;
            const int r2 = (row + 2) % 3;
            const int c1 = (column + 1) % 3;
            const int c2 = (column + 2) % 3;
            const double cofactor =
                m.GetEntry(r1, c1) * m.GetEntry(r2, c2) - m.GetEntry(r1, c2) * m.GetEntry(r2, c1);
            // Stored without swapping row and column, which is what leaves the inverse transposed.
            // The determinant must be that of m and not zero, as nothing here tests it.
            result.SetEntry(row, column, cofactor / determinant);
        }
    }
    return result;
}

} // namespace

// Starts as the identity, which MakeIsometry also hands out when it fails.
ZELMath3x3Matrix::ZELMath3x3Matrix() noexcept
    : entries_{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}} {}

// The vectors become columns, so each row of the initializer gathers one coordinate of all three.
ZELMath3x3Matrix::ZELMath3x3Matrix(const ZELMathVector& first, const ZELMathVector& second,
                                   const ZELMathVector& third) noexcept
    : entries_{{first.x, second.x, third.x},
               {first.y, second.y, third.y},
               {first.z, second.z, third.z}} {}

void ZELMath3x3Matrix::GetFirstColumn(ZELMathVector& column) const noexcept {
    column = ZELMathVector(entries_[0][0], entries_[1][0], entries_[2][0]);
}

void ZELMath3x3Matrix::GetSecondColumn(ZELMathVector& column) const noexcept {
    column = ZELMathVector(entries_[0][1], entries_[1][1], entries_[2][1]);
}

void ZELMath3x3Matrix::GetThirdColumn(ZELMathVector& column) const noexcept {
    column = ZELMathVector(entries_[0][2], entries_[1][2], entries_[2][2]);
}

void ZELMath3x3Matrix::SetFirstColumn(const ZELMathVector& column) noexcept {
    entries_[0][0] = column.x;
    entries_[1][0] = column.y;
    entries_[2][0] = column.z;
}

void ZELMath3x3Matrix::SetSecondColumn(const ZELMathVector& column) noexcept {
    entries_[0][1] = column.x;
    entries_[1][1] = column.y;
    entries_[2][1] = column.z;
}

void ZELMath3x3Matrix::SetThirdColumn(const ZELMathVector& column) noexcept {
    entries_[0][2] = column.x;
    entries_[1][2] = column.y;
    entries_[2][2] = column.z;
}

// An index outside 0 to 2 reads as 0.0, which a caller cannot tell from a stored zero.
double ZELMath3x3Matrix::GetEntry(int row, int column) const noexcept {
    if (row < 0 || row > 2 || column < 0 || column > 2) {
        return 0.0;
    }
    return entries_[row][column];
}

// A write outside the matrix is dropped without notice.
void ZELMath3x3Matrix::SetEntry(int row, int column, double value) noexcept {
    if (row < 0 || row > 2 || column < 0 || column > 2) {
        return;
    }
    entries_[row][column] = value;
}

// Expansion along the first row; diag(2, 3, 4) gives 24. The sign is negative when the matrix
// mirrors space.
double ZELMath3x3Matrix::Determinant() const noexcept {
    const double(&m)[3][3] = entries_;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

ZELMath3x3Matrix ZELMath3x3Matrix::Transposed() const noexcept {
    ZELMath3x3Matrix result;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            result.entries_[row][column] = entries_[column][row];
        }
    }
    return result;
}

// The product is built in a separate matrix, so both operands may be the same object, as in m * m.
ZELMath3x3Matrix ZELMath3x3Matrix::operator*(const ZELMath3x3Matrix& other) const noexcept {
    ZELMath3x3Matrix result;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            result.entries_[row][column] = entries_[row][0] * other.entries_[0][column] +
                                           entries_[row][1] * other.entries_[1][column] +
                                           entries_[row][2] * other.entries_[2][column];
        }
    }
    return result;
}

// The vector is taken as a column on the right: (1, 0, 0) yields the first column.
ZELMathVector ZELMath3x3Matrix::operator*(const ZELMathVector& vector) const noexcept {
    return ZELMathVector(
        entries_[0][0] * vector.x + entries_[0][1] * vector.y + entries_[0][2] * vector.z,
        entries_[1][0] * vector.x + entries_[1][1] * vector.y + entries_[1][2] * vector.z,
        entries_[2][0] * vector.x + entries_[2][1] * vector.y + entries_[2][2] * vector.z);
}

// The transpose times the matrix holds the dot products of the columns: squared lengths on the
// diagonal, zero elsewhere when they are perpendicular. Twice the identity fails because its
// diagonal becomes 4. Mirroring matrices such as diag(1, 1, -1) pass, since the determinant's sign
// plays no part.
int ZELMath3x3Matrix::IsIsometry() const noexcept {
    const ZELMath3x3Matrix gram = Transposed() * *this;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const double expected = row == column ? 1.0 : 0.0;
            // Written so that a NaN fails the test.
            if (!(std::fabs(gram.entries_[row][column] - expected) <= IsometryTolerance)) {
                return 0;
            }
        }
    }
    return 1;
}

// Returns 1 with the polar factor in result, or 0 with the identity there. A mirroring matrix
// stays mirroring. This matrix is read completely before result is written, so both may be the
// same object.
int ZELMath3x3Matrix::MakeIsometry(ZELMath3x3Matrix& result) const noexcept {
    ZELMathVector first;
    ZELMathVector second;
    ZELMathVector third;
    GetFirstColumn(first);
    GetSecondColumn(second);
    GetThirdColumn(third);
    // Comparing the determinant with this product judges the angles between the columns, not their
    // size: diag(0.001, 0.001, 0.001) has a determinant of only 1e-9, but the ratio is 1.
    const double lengths = first.Norm() * second.Norm() * third.Norm();
    const double determinant = Determinant();
    // Also false for a NaN or infinite entry, and for a zero column (lengths 0).
    if (!std::isfinite(lengths) || !std::isfinite(determinant) ||
        !(std::fabs(determinant) > SingularRatio * lengths)) {
        result = ZELMath3x3Matrix();
        return 0;
    }

    // Newton's iteration X <- (g X + X^-T / g) / 2 for the orthogonal polar factor, with the
    // Frobenius scaling g that makes it converge fast from badly scaled matrices; the scaling
    // is dropped once close, where the plain iteration converges quadratically.
    ZELMath3x3Matrix current = *this;
    // Must always belong to current, because InverseTransposed divides by it; both are therefore
    // renewed together at the end of a step.
    double currentDeterminant = determinant;
    bool scaling = true;
    for (int step = 0; step < MaximumSteps; ++step) {
        const ZELMath3x3Matrix inverseTransposed = InverseTransposed(current, currentDeterminant);
        // For diag(2, 2, 2) the inverse transpose is diag(0.5, 0.5, 0.5), so gamma is sqrt(0.5 /
        // 2) = 0.5 and each diagonal entry becomes 0.5 * (0.5 * 2 + 0.5 / 0.5) = 1, done in one
        // step.
        const double gamma =
            scaling ? std::sqrt(FrobeniusNorm(inverseTransposed) / FrobeniusNorm(current)) : 1.0;
        ZELMath3x3Matrix next;
        double change = 0.0;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const double entry = 0.5 * (gamma * current.entries_[row][column] +
                                            inverseTransposed.entries_[row][column] / gamma);
                const double difference = entry - current.entries_[row][column];
                change += difference * difference;
                next.entries_[row][column] = entry;
            }
        }
        // Replaced only after all nine entries are computed, since the loop above still reads the
        // old ones.
        current = next;
        currentDeterminant = current.Determinant();
        const double relativeChange = std::sqrt(change) / FrobeniusNorm(current);
        // Nothing turns scaling on again, so the remaining steps are plain Newton steps.
        if (relativeChange < 1e-2) {
            scaling = false;
        }
        if (relativeChange <= ConvergedStep) {
            break;
        }
    }
    // The loop may also end by running out of steps, so the outcome is judged here by its columns
    // and not by how the loop stopped.
    if (!current.IsIsometry()) {
        result = ZELMath3x3Matrix();
        return 0;
    }
    result = current;
    return 1;
}
