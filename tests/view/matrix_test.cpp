// The matrix operations: row-major convention, right-handed rotations, the
// unit-axis shortcuts against the general formula, look-at, ortho, double-then-float evaluation.

#include "view/core/matrix.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace tessik {
namespace {

Vec4 apply(const Mat4& m, float x, float y, float z, float w = 1.0f)
{
    return transform(m, {x, y, z, w});
}

void expect_near(const Mat4& a, const Mat4& b, float tol)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[r][c], b[r][c], tol) << "at " << r << "," << c;
}

TEST(Matrix, RotateAboutZMapsXToY)
{
    const Vec4 p = apply(setRotateM(90, 0, 0, 1), 1, 0, 0);
    EXPECT_NEAR(p[0], 0.0f, 1e-7f);
    EXPECT_NEAR(p[1], 1.0f, 1e-7f);
    EXPECT_NEAR(p[2], 0.0f, 1e-7f);
}

TEST(Matrix, NonUnitAxisIsNormalised)
{
    expect_near(setRotateM(90, 0, 0, 2), setRotateM(90, 0, 0, 1), 1e-7f);
}

TEST(Matrix, NegativeAxisTurnsTheOtherWay)
{
    const Vec4 p = apply(setRotateM(90, 0, 0, -1), 1, 0, 0);
    EXPECT_NEAR(p[0], 0.0f, 1e-7f);
    EXPECT_NEAR(p[1], -1.0f, 1e-7f);
    expect_near(setRotateM(33, 0, 0, -1), setRotateM(-33, 0, 0, 1), 1e-7f);
}

// The exact unit axes take a shortcut; a scaled axis takes the general formula. Both must agree.
TEST(Matrix, ShortcutsMatchTheGeneralFormula)
{
    struct Row {
        const char* name;
        double x, y, z;
    } rows[] = {{"x", 1, 0, 0}, {"y", 0, 1, 0}, {"z", 0, 0, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (double angle : {-135.0, -45.0, 17.0, 90.0, 180.0}) {
            expect_near(setRotateM(angle, row.x, row.y, row.z),
                        setRotateM(angle, 3 * row.x, 3 * row.y, 3 * row.z), 1e-6f);
        }
    }
}

TEST(Matrix, RightHandedAboutEachAxis)
{
    // A positive quarter turn about x takes y to z, about y takes z to x.
    Vec4 p = apply(setRotateM(90, 1, 0, 0), 0, 1, 0);
    EXPECT_NEAR(p[2], 1.0f, 1e-7f);
    p = apply(setRotateM(90, 0, 1, 0), 0, 0, 1);
    EXPECT_NEAR(p[0], 1.0f, 1e-7f);
}

TEST(Matrix, ElementsEvaluatedInDoubleThenStored)
{
    const double a = 30.0 * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double k = 1.0 / std::sqrt(3.0);
    const double nc = 1.0 - c;
    const Mat4 m = setRotateM(30, 1, 1, 1);
    EXPECT_EQ(m[0][0], static_cast<float>(k * k * nc + c));
    EXPECT_EQ(m[0][1], static_cast<float>(k * k * nc - k * s));
    EXPECT_EQ(m[2][1], static_cast<float>(k * k * nc + k * s));
    EXPECT_EQ(setRotateM(30, 0, 0, 1)[1][0], static_cast<float>(s));
}

TEST(Matrix, TranslateAndRotateMultiplyOnTheRight)
{
    // translate_matrix(R, 1, 0, 0) = R * T: the translation acts first, then the rotation.
    const Mat4 m = translate_matrix(setRotateM(90, 0, 0, 1), 1, 0, 0);
    const Vec4 p = apply(m, 0, 0, 0);
    EXPECT_NEAR(p[0], 0.0f, 1e-7f);
    EXPECT_NEAR(p[1], 1.0f, 1e-7f);
    // rotate_matrix(T, ...) = T * R: rotate first, then translate.
    const Mat4 n = rotate_matrix(translate_matrix(identity_matrix(), 1, 0, 0), 90, 0, 0, 1);
    const Vec4 q = apply(n, 1, 0, 0);
    EXPECT_NEAR(q[0], 1.0f, 1e-7f);
    EXPECT_NEAR(q[1], 1.0f, 1e-7f);
}

TEST(Matrix, LookAtAlongMinusZ)
{
    Mat4 expected = identity_matrix();
    expected[2][3] = -10.0f;
    EXPECT_EQ(setLookAtM(0, 0, 10, 0, 0, 0, 0, 1, 0), expected);
}

TEST(Matrix, LookAtFromTheSide)
{
    // Eye on +x looking at the origin with z up: the eye's right is f x up =
    // (-1, 0, 0) x (0, 0, 1) = (0, 1, 0), its up is +z, and the origin lies 4 units ahead.
    const Mat4 m = setLookAtM(4, 0, 0, 0, 0, 0, 0, 0, 1);
    const Vec4 right = apply(m, 0, 1, 0, 0);
    const Vec4 up = apply(m, 0, 0, 1, 0);
    const Vec4 origin = apply(m, 0, 0, 0);
    EXPECT_NEAR(right[0], 1.0f, 1e-7f);
    EXPECT_NEAR(up[1], 1.0f, 1e-7f);
    EXPECT_NEAR(origin[2], -4.0f, 1e-6f);
}

TEST(Matrix, OrthoDiagonal)
{
    Mat4 expected{};
    expected[0][0] = 1.0f;
    expected[1][1] = 1.0f;
    expected[2][2] = static_cast<float>(-0.1);
    expected[3][3] = 1.0f;
    EXPECT_EQ(orthoM(-1, 1, -1, 1, -10, 10), expected);
}

TEST(Matrix, OrthoMapsTheWindowToTheUnitCube)
{
    const Mat4 m = orthoM(2, 6, -1, 3, -5, 15);
    const Vec4 lo = apply(m, 2, -1, 5);  // eye-space z = -near maps to -1
    const Vec4 hi = apply(m, 6, 3, -15);
    EXPECT_NEAR(lo[0], -1.0f, 1e-6f);
    EXPECT_NEAR(lo[1], -1.0f, 1e-6f);
    EXPECT_NEAR(lo[2], -1.0f, 1e-6f);
    EXPECT_NEAR(hi[0], 1.0f, 1e-6f);
    EXPECT_NEAR(hi[1], 1.0f, 1e-6f);
    EXPECT_NEAR(hi[2], 1.0f, 1e-6f);
}

TEST(Matrix, ColumnMajorUploadIsTheTranspose)
{
    const Mat4 m = translate_matrix(identity_matrix(), 7, 8, 9);
    float out[16];
    to_column_major(m, out);
    EXPECT_EQ(out[12], 7.0f);
    EXPECT_EQ(out[13], 8.0f);
    EXPECT_EQ(out[14], 9.0f);
    EXPECT_EQ(out[3], 0.0f);
}

// unproject undoes a projection: a point of the scene comes back from where the matrix puts it.
TEST(Matrix, UnprojectUndoesTheProjection)
{
    const Mat4 m = multiply(orthoM(-3, 2, -1, 4, -10, 10), setRotateM(35, 0.3, 1, 0.2));
    const Vec4 p{0.7f, -1.2f, 2.5f, 1.0f};
    const Vec4 q = transform(m, p);
    const std::optional<std::array<double, 3>> back =
        unproject(m, q[0] / q[3], q[1] / q[3], q[2] / q[3]);
    ASSERT_TRUE(back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR((*back)[i], p[i], 1e-5);
    EXPECT_FALSE(unproject(Mat4{}, 0, 0, 0));
}

}  // namespace
}  // namespace tessik
