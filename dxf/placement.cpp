// Placing an entity's points in the drawing: affine maps, object coordinate systems, and the
// placement by scale, rotation and offset.

#include "dxf/flatten_parts.h"

#include <cmath>

namespace tessik::dxf {

Affine Affine::then_after(const Affine& inner) const
{
    if (identity) return inner;
    if (inner.identity) return *this;
    Affine r;
    r.a = a * inner.a + b * inner.c;
    r.b = a * inner.b + b * inner.d;
    r.c = c * inner.a + d * inner.c;
    r.d = c * inner.b + d * inner.d;
    r.e = a * inner.e + b * inner.f + e;
    r.f = c * inner.e + d * inner.f + f;
    r.identity = false;
    return r;
}

// Points of an entity whose coordinates are in its object coordinate system (OCS) are mapped
// to the world by the arbitrary axis algorithm of the DXF format: with N the extrusion (210,
// 220, 230), the OCS x axis is Wy x N when N lies within 1/64 of the world z axis and Wz x N
// otherwise, and the y axis is N x Ax. A point (x, y, elevation) lands at x*Ax + y*Ay +
// elevation*N, of which x and y are kept. The default extrusion (0, 0, 1) is the identity.
Affine ocs_of(const Entity& e, double elevation)
{
    const double nx0 = opt(e, 210, 0.0);
    const double ny0 = opt(e, 220, 0.0);
    const double nz0 = opt(e, 230, 1.0);
    if (nx0 == 0.0 && ny0 == 0.0 && nz0 > 0.0) return {};
    const double len = std::sqrt(nx0 * nx0 + ny0 * ny0 + nz0 * nz0);
    if (!(len > 0.0) || !std::isfinite(len)) return {};  // no direction: keep the plane as is
    const double nx = nx0 / len, ny = ny0 / len, nz = nz0 / len;
    double ax, ay, az;
    if (std::abs(nx) < 1.0 / 64.0 && std::abs(ny) < 1.0 / 64.0) {
        ax = nz, ay = 0.0, az = -nx;  // Wy x N
    } else {
        ax = -ny, ay = nx, az = 0.0;  // Wz x N
    }
    const double alen = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= alen, ay /= alen, az /= alen;
    double bx = ny * az - nz * ay, by = nz * ax - nx * az, bz = nx * ay - ny * ax;
    const double blen = std::sqrt(bx * bx + by * by + bz * bz);
    bx /= blen, by /= blen;
    Affine m;
    m.a = ax, m.b = bx, m.c = ay, m.d = by;
    m.e = elevation * nx, m.f = elevation * ny;
    m.identity = false;
    return m;
}

Affine placement(std::array<double, 2> offset, std::array<double, 2> scale, double rotate)
{
    double c = 1.0, s = 0.0;
    // Rotation is applied only when it is more than Zero degrees.
    if (std::abs(rotate) > DXF_CLASS::Zero) {
        c = std::cos(rotate * kDeg);
        s = std::sin(rotate * kDeg);
    }
    Affine m;
    m.a = c * scale[0], m.b = -s * scale[1], m.c = s * scale[0], m.d = c * scale[1];
    m.e = offset[0], m.f = offset[1];
    m.identity = m.a == 1.0 && m.b == 0.0 && m.c == 0.0 && m.d == 1.0 && m.e == 0.0 && m.f == 0.0;
    return m;
}

}  // namespace tessik::dxf
