#pragma once
// The 4x4 matrix operations of the 3D view.
//
// Convention: a matrix is indexed [row][column]; points and directions are column vectors that
// stand to the right of the matrix, p' = M * p; in a product A * B, B acts first. The element
// formulas (rotation, look-at, ortho) are evaluated in double precision and stored as 32-bit
// floats; products of matrices and matrix-vector products are formed in 32-bit floats. OpenGL
// reads uniform matrices column-major, so the view uploads to_column_major(M) with the transpose
// flag false and the shader sees exactly M.

#include <array>
#include <optional>

namespace tessik {

using Mat4 = std::array<std::array<float, 4>, 4>;
using Vec4 = std::array<float, 4>;

// The identity matrix.
Mat4 identity_matrix();

// a * b in 32-bit floats (b acts first).
Mat4 multiply(const Mat4& a, const Mat4& b);

// m * v in 32-bit floats.
Vec4 transform(const Mat4& m, const Vec4& v);

// The column-major array OpenGL expects (the transpose of the row-major rows, flattened).
// Writes into `out` so that a frame needs no allocation.
void to_column_major(const Mat4& m, float out[16]);

// sqrt(x*x + y*y + z*z), in double precision.
double length(double x, double y, double z);

// matrix * T, where T is the identity with (x, y, z) in rows 0 to 2 of column 3.
Mat4 translate_matrix(const Mat4& matrix, double x, double y, double z);

// Right-handed rotation by `a` degrees about the axis (x, y, z); the axis is normalised unless its
// length is exactly 1. The exact unit axes take a shortcut with the same result. The axis must
// not be zero (callers never pass one).
Mat4 setRotateM(double a, double x, double y, double z);

// m * setRotateM(angle, x, y, z).
Mat4 rotate_matrix(const Mat4& m, double angle, double x, double y, double z);

// The view matrix looking from the eye at the centre with the given up direction; eye and centre
// must differ and up must not be parallel to the line of sight.
Mat4 setLookAtM(double eyeX, double eyeY, double eyeZ, double centerX, double centerY,
                double centerZ, double upX, double upY, double upZ);

// The orthographic projection of glOrtho; the caller guarantees right != left, top != bottom and
// far != near (the camera step guards them).
Mat4 orthoM(double left, double right, double bottom, double top, double near_, double far_);

// The point p with m * (p, 1) = (x, y, z, w) for some w, that is the point `m` takes to the
// normalised coordinates (x, y, z) / w = (ndc_x, ndc_y, ndc_z): solved in double precision.
// Empty when `m` cannot be inverted.
std::optional<std::array<double, 3>> unproject(const Mat4& m, double ndc_x, double ndc_y,
                                               double ndc_z);

}  // namespace tessik
