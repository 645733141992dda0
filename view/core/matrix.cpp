/*
 * Builds and combines 4 x 4 float matrices, stored row first and applied to column vectors, so
 * translation sits in the last column and the right-hand factor of a product acts first. The
 * builders calculate in double and narrow to float as they store each element, while products are
 * summed in float. translate_matrix and rotate_matrix append their transform on the right of the
 * given matrix through multiply. unproject runs the other way, from normalised device coordinates
 * back to a point. No state is kept between calls.
 */
#include "view/core/matrix.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tessik {

Mat4 identity_matrix()
{
    Mat4 m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
    return m;
}

Mat4 multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
            r[i][j] = sum;
        }
    }
    return r;
}

// Does not divide by the resulting w; an input w of 0 leaves the translation column out.
Vec4 transform(const Mat4& m, const Vec4& v)
{
    Vec4 r{};
    for (int i = 0; i < 4; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += m[i][k] * v[k];
        r[i] = sum;
    }
    return r;
}

// `out` needs room for 16 floats; the translation m[0][3], m[1][3], m[2][3] lands in out[12] to
// out[14].
void to_column_major(const Mat4& m, float out[16])
{
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) out[col * 4 + row] = m[row][col];
}

double length(double x, double y, double z)
{
    return std::sqrt(x * x + y * y + z * z);
}

// The shift runs along the axes already turned by `matrix`: after 90 degrees about z, a shift of
// (1, 0, 0) moves along +y.
Mat4 translate_matrix(const Mat4& matrix, double x, double y, double z)
{
    Mat4 t = identity_matrix();
    t[0][3] = static_cast<float>(x);
    t[1][3] = static_cast<float>(y);
    t[2][3] = static_cast<float>(z);
    return multiply(matrix, t);
}

// The angle is in degrees, and +90 about z takes +x to +y. The axis may have any length except
// zero, which would fill the rotation part with NaN.
Mat4 setRotateM(double a, double x, double y, double z)
{
    const double rad = a * std::numbers::pi / 180.0;
    const double s = std::sin(rad);
    const double c = std::cos(rad);
    Mat4 m{};
    m[3][3] = 1.0f;
    // The exact unit axes fill only their non-zero elements (same values as the general form).
    if (x == 1.0 && y == 0.0 && z == 0.0) {
        m[0][0] = 1.0f;
        m[1][1] = static_cast<float>(c);
        m[2][2] = static_cast<float>(c);
        m[2][1] = static_cast<float>(s);
        m[1][2] = static_cast<float>(-s);
        return m;
    }
    if (x == 0.0 && y == 1.0 && z == 0.0) {
        m[1][1] = 1.0f;
        m[0][0] = static_cast<float>(c);
        m[2][2] = static_cast<float>(c);
        m[0][2] = static_cast<float>(s);
        m[2][0] = static_cast<float>(-s);
        return m;
    }
    if (x == 0.0 && y == 0.0 && z == 1.0) {
        m[2][2] = 1.0f;
        m[0][0] = static_cast<float>(c);
        m[1][1] = static_cast<float>(c);
        m[1][0] = static_cast<float>(s);
        m[0][1] = static_cast<float>(-s);
        return m;
    }
    // Negative unit axes come here too: for (0, 0, -1), zs is -s, which gives a turn by -a about
    // +z.
    const double len = length(x, y, z);
    if (len != 1.0) {
        const double recip = 1.0 / len;
        x *= recip;
        y *= recip;
        z *= recip;
    }
    const double nc = 1.0 - c;
    const double xy = x * y, yz = y * z, zx = z * x;
    const double xs = x * s, ys = y * s, zs = z * s;
    m[0][0] = static_cast<float>(x * x * nc + c);
    m[0][1] = static_cast<float>(xy * nc - zs);
    m[0][2] = static_cast<float>(zx * nc + ys);
    m[1][0] = static_cast<float>(xy * nc + zs);
    m[1][1] = static_cast<float>(y * y * nc + c);
    m[1][2] = static_cast<float>(yz * nc - xs);
    m[2][0] = static_cast<float>(zx * nc - ys);
    m[2][1] = static_cast<float>(yz * nc + xs);
    m[2][2] = static_cast<float>(z * z * nc + c);
    return m;
}

Mat4 rotate_matrix(const Mat4& m, double angle, double x, double y, double z)
{
    return multiply(m, setRotateM(angle, x, y, z));
}

// The eye must differ from the centre, and up must not be parallel to the line of sight, or a
// length below is zero.
Mat4 setLookAtM(double eyeX, double eyeY, double eyeZ, double centerX, double centerY,
                double centerZ, double upX, double upY, double upZ)
{
    double fx = centerX - eyeX;
    double fy = centerY - eyeY;
    double fz = centerZ - eyeZ;
    const double rlf = 1.0 / length(fx, fy, fz);
    fx *= rlf;
    fy *= rlf;
    fz *= rlf;

    double sx = fy * upZ - fz * upY;
    double sy = fz * upX - fx * upZ;
    double sz = fx * upY - fy * upX;
    const double rls = 1.0 / length(sx, sy, sz);
    sx *= rls;
    sy *= rls;
    sz *= rls;

    // Already unit length, since s and f are perpendicular unit vectors; the given up vector need
    // not be perpendicular to the view.
    const double ux = sy * fz - sz * fy;
    const double uy = sz * fx - sx * fz;
    const double uz = sx * fy - sy * fx;

    Mat4 m{};
    m[0] = {static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz), 0.0f};
    m[1] = {static_cast<float>(ux), static_cast<float>(uy), static_cast<float>(uz), 0.0f};
    m[2] = {static_cast<float>(-fx), static_cast<float>(-fy), static_cast<float>(-fz), 0.0f};
    m[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    // On the right, so the eye moves to the origin before the axes turn. An eye at (0, 0, 5 R)
    // with up +y gives a plain shift by -5 R.
    return translate_matrix(m, -eyeX, -eyeY, -eyeZ);
}

// Each pair of bounds must differ. Depth is measured along -z: z = -near_ maps to -1 and z = -far_
// to +1.
Mat4 orthoM(double left, double right, double bottom, double top, double near_, double far_)
{
    const double r_width = 1.0 / (right - left);
    const double r_height = 1.0 / (top - bottom);
    const double r_depth = 1.0 / (far_ - near_);
    Mat4 m{};
    m[0][0] = static_cast<float>(2.0 * r_width);
    m[1][1] = static_cast<float>(2.0 * r_height);
    m[2][2] = static_cast<float>(-2.0 * r_depth);
    m[0][3] = static_cast<float>(-(right + left) * r_width);
    m[1][3] = static_cast<float>(-(top + bottom) * r_height);
    m[2][3] = static_cast<float>(-(far_ + near_) * r_depth);
    m[3][3] = 1.0f;
    return m;
}

std::optional<std::array<double, 3>> unproject(const Mat4& m, double ndc_x, double ndc_y,
                                               double ndc_z)
{
    // m * (x, y, z, 1) = w * (ndc, 1): four equations in x, y, z and w, solved by elimination
    // with partial pivoting.
    double a[4][5];
    const double target[3] = {ndc_x, ndc_y, ndc_z};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) a[r][c] = m[r][c];
        // The unknown w moves to the left side, which keeps the system linear.
        a[r][3] = r < 3 ? -target[r] : -1.0;
        a[r][4] = -static_cast<double>(m[r][3]);
    }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        }
        // Written as a negated test so that a NaN pivot also yields no result.
        if (!(std::fabs(a[pivot][c]) > 1e-300)) return std::nullopt;
        for (int k = 0; k < 5; ++k) std::swap(a[c][k], a[pivot][k]);
        // Clearing the rows above as well as below leaves a diagonal system, so no back
        // substitution is needed.
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 5; ++k) a[r][k] -= f * a[c][k];
        }
    }
    return std::array<double, 3>{a[0][4] / a[0][0], a[1][4] / a[1][1], a[2][4] / a[2][2]};
}

}  // namespace tessik
