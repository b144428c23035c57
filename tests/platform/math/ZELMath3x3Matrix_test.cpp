#include <ZELPlatform/ZELMath3x3Matrix.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

ZELMath3x3Matrix FromRows(const double (&rows)[3][3]) {
    ZELMath3x3Matrix matrix;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            matrix.SetEntry(row, column, rows[row][column]);
        }
    }
    return matrix;
}

void ExpectNear(const ZELMath3x3Matrix& actual, const ZELMath3x3Matrix& expected) {
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_NEAR(actual.GetEntry(row, column), expected.GetEntry(row, column), 1e-12)
                << "entry " << row << "," << column;
        }
    }
}

// A rotation of 30 degrees about z, then 45 degrees about x.
ZELMath3x3Matrix Rotation() {
    const double pi = std::acos(-1.0);
    const double c = std::cos(pi / 6);
    const double s = std::sin(pi / 6);
    const double h = std::sqrt(0.5);
    return FromRows({{1, 0, 0}, {0, h, -h}, {0, h, h}}) *
           FromRows({{c, -s, 0}, {s, c, 0}, {0, 0, 1}});
}

TEST(ZELMath3x3Matrix, DefaultIsIdentityAndColumnsRoundTrip) {
    ZELMath3x3Matrix identity;
    ExpectNear(identity, FromRows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));

    ZELMath3x3Matrix matrix(ZELMathVector(1, 2, 3), ZELMathVector(4, 5, 6), ZELMathVector(7, 8, 9));
    EXPECT_EQ(matrix.GetEntry(1, 0), 2.0); // columns, not rows
    EXPECT_EQ(matrix.GetEntry(0, 2), 7.0);
    ZELMathVector column;
    matrix.GetSecondColumn(column);
    EXPECT_EQ(column, ZELMathVector(4, 5, 6));
    matrix.SetThirdColumn(ZELMathVector(-1, -2, -3));
    matrix.GetThirdColumn(column);
    EXPECT_EQ(column, ZELMathVector(-1, -2, -3));
    EXPECT_EQ(matrix.GetEntry(3, 0), 0.0); // outside the matrix
}

TEST(ZELMath3x3Matrix, IsIsometryAcceptsRotationsAndReflectionsOnly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        ZELMath3x3Matrix matrix;
        int expected;
    } cases[] = {
        {"identity", ZELMath3x3Matrix(), 1},
        {"rotation", Rotation(), 1},
        {"reflection", FromRows({{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1},
        {"within tolerance", FromRows({{1 + 1e-8, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1},
        {"scaled", FromRows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 0},
        {"sheared", FromRows({{1, 0.01, 0}, {0, 1, 0}, {0, 0, 1}}), 0},
        {"zero", FromRows({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), 0},
        {"NaN", FromRows({{nan, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.matrix.IsIsometry(), c.expected) << c.what;
    }
}

TEST(ZELMath3x3Matrix, MakeIsometryGivesThePolarFactor) {
    const ZELMath3x3Matrix rotation = Rotation();
    struct Case {
        const char* what;
        ZELMath3x3Matrix matrix;
        ZELMath3x3Matrix expected;
    } cases[] = {
        {"isometry unchanged", rotation, rotation},
        {"rotation times a stretch", rotation * FromRows({{2, 0, 0}, {0, 0.5, 0}, {0, 0, 1e-3}}),
         rotation},
        {"stretch times a rotation", FromRows({{3, 0, 0}, {0, 1, 0}, {0, 0, 7}}) * rotation,
         rotation},
        {"reflection keeps its sign", FromRows({{-2, 0, 0}, {0, 3, 0}, {0, 0, 4}}),
         FromRows({{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}})},
        {"badly scaled", FromRows({{1e-9, 0, 0}, {0, 1e9, 0}, {0, 0, 1}}), ZELMath3x3Matrix()},
    };
    for (const Case& c : cases) {
        ZELMath3x3Matrix result = FromRows({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
        EXPECT_EQ(c.matrix.MakeIsometry(result), 1) << c.what;
        EXPECT_TRUE(result.IsIsometry()) << c.what;
        ExpectNear(result, c.expected);
    }
}

TEST(ZELMath3x3Matrix, MakeIsometryOfAShearIsOrthogonalWithSymmetricPositiveRest) {
    const ZELMath3x3Matrix shear = FromRows({{1, 2, 0}, {0, 1, 3}, {0.5, 0, 1}});
    ZELMath3x3Matrix result;
    ASSERT_EQ(shear.MakeIsometry(result), 1);
    EXPECT_TRUE(result.IsIsometry());
    EXPECT_GT(result.Determinant(), 0.0); // the shear's determinant is positive
    // M = U H with H symmetric positive definite is what makes U the nearest isometry.
    const ZELMath3x3Matrix rest = result.Transposed() * shear;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_NEAR(rest.GetEntry(row, column), rest.GetEntry(column, row), 1e-12);
        }
    }
    EXPECT_GT(rest.GetEntry(0, 0), 0.0);
    EXPECT_GT(rest.Determinant(), 0.0);
}

TEST(ZELMath3x3Matrix, MakeIsometryOfASingularMatrixGivesIdentity) {
    const double inf = std::numeric_limits<double>::infinity();
    const ZELMath3x3Matrix singular[] = {
        FromRows({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}),
        FromRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), // rank 2
        FromRows({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}),
        FromRows({{inf, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
        FromRows({{std::nan(""), 0, 0}, {0, 1, 0}, {0, 0, 1}}),
    };
    for (const ZELMath3x3Matrix& matrix : singular) {
        ZELMath3x3Matrix result = FromRows({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
        EXPECT_EQ(matrix.MakeIsometry(result), 0);
        ExpectNear(result, ZELMath3x3Matrix());
    }
}

} // namespace
