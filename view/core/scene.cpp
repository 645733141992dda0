#include "view/core/scene.h"

#include <algorithm>
#include <cmath>

#include "gcode/huge_pages.h"

namespace tessik {

namespace {

constexpr double kNone = 99999.0;

// Triangles that have both their nine vertex values and their three normal values.
std::size_t usable_triangles(const TriangleMesh& mesh)
{
    return std::min(mesh.vertices.size() / 9, mesh.normals.size() / 3);
}

// Gives `array` exactly `count` elements whose values the caller is about to write. An array of
// the same size is reused as it is; otherwise the old storage is freed first (so two big
// generations never coexist) and fresh storage is taken without copying the old values, then
// advised to use huge pages before the caller's first write touches it.
void size_for_overwrite(SceneArray& array, std::size_t count)
{
    if (array.size() == count) return;
    SceneArray().swap(array);
    array.resize(count);
    advise_huge_pages(array.data(), count * sizeof(float));
}

}  // namespace

TriangleMesh empty_placeholder_mesh()
{
    TriangleMesh mesh;
    mesh.vertices.assign(27, 0.0f);
    mesh.normals.assign(9, 0.0f);
    return mesh;
}

std::array<double, 4> Bounding_Sphere(const TriangleMesh& mesh, const PathPointList& ecoords,
                                      std::array<double, 6>& BOUNDS)
{
    double xmin = kNone, ymin = kNone, zmin = kNone;
    double xmax = -kNone, ymax = -kNone, zmax = -kNone;

    // 1-2. The mesh's extent, unless it is empty: no triangles, or every coordinate 0 (the
    // placeholder). Testing only the three maxima would drop a real model lying in the
    // negative octant with a corner at the origin.
    const std::size_t n = usable_triangles(mesh);
    if (n > 0) {
        float lo[3] = {mesh.vertices[0], mesh.vertices[1], mesh.vertices[2]};
        float hi[3] = {lo[0], lo[1], lo[2]};
        const float* v = mesh.vertices.data();
        const std::size_t count = n * 9;
        bool all_zero = true;
        for (std::size_t i = 0; i < count; i += 3) {
            for (int a = 0; a < 3; ++a) {
                const float c = v[i + a];
                lo[a] = std::min(lo[a], c);
                hi[a] = std::max(hi[a], c);
                all_zero = all_zero && c == 0.0f;
            }
        }
        if (!all_zero) {
            xmin = lo[0];
            ymin = lo[1];
            zmin = lo[2];
            xmax = hi[0];
            ymax = hi[1];
            zmax = hi[2];
        }
    }

    // 3. The path points.
    for (const PathPoint& p : ecoords) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
        zmin = std::min(zmin, p.z);
        zmax = std::max(zmax, p.z);
    }

    // 4. An axis nothing covered gets 0, 0.
    if (xmin == kNone) xmin = xmax = 0.0;
    if (ymin == kNone) ymin = ymax = 0.0;
    if (zmin == kNone) zmin = zmax = 0.0;

    BOUNDS = {xmin, xmax, ymin, ymax, zmin, zmax};

    const double xcent = (xmin + xmax) / 2.0;
    const double ycent = (ymin + ymax) / 2.0;
    const double zcent = (zmin + zmax) / 2.0;
    const double dx = xmax - xcent;
    const double dy = ymax - ycent;
    const double dz = zmax - zcent;
    return {xcent, ycent, zcent, std::sqrt(dx * dx + dy * dy + dz * dz)};
}

void ViewScene::init_VBO(Camera& camera)
{
    ecoords.clear();
    STLmesh = empty_placeholder_mesh();
    update_VBO(camera);
}

void ViewScene::update_VBO(Camera& camera)
{
    // 1-2. Sphere, raised radius, offset.
    BSphere = Bounding_Sphere(STLmesh, ecoords, BOUNDS);
    BSphere[3] = std::max(BSphere[3], kMinSceneRadius);
    const double radius = BSphere[3];
    offset = {static_cast<float>(BSphere[0]), static_cast<float>(BSphere[1]),
              static_cast<float>(BSphere[2])};
    const float ox = offset[0], oy = offset[1], oz = offset[2];

    // 3. Camera reset.
    camera.reset(radius);

    // 4-5. Faces and edges, in one pass over the triangles.
    const std::size_t n = usable_triangles(STLmesh);
    size_for_overwrite(STL_vertices, n * 9);
    size_for_overwrite(STL_normals, n * 9);
    size_for_overwrite(EDGE_vertices, n * 18);
    size_for_overwrite(EDGE_normals, n * 18);
    const float* src = STLmesh.vertices.data();
    const float* nrm = STLmesh.normals.data();
    float* sv = STL_vertices.data();
    float* sn = STL_normals.data();
    float* ev = EDGE_vertices.data();
    float* en = EDGE_normals.data();
    for (std::size_t r = 0; r < n; ++r) {
        const float* t = src + r * 9;
        float* fv = sv + r * 9;
        for (int k = 0; k < 3; ++k) {
            fv[3 * k + 0] = t[3 * k + 0] - ox;
            fv[3 * k + 1] = t[3 * k + 1] - oy;
            fv[3 * k + 2] = t[3 * k + 2] - oz;
        }
        const float nx = nrm[r * 3 + 0], ny = nrm[r * 3 + 1], nz = nrm[r * 3 + 2];
        float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len == 0.0f) len = 1.0f;
        const float ux = nx / len, uy = ny / len, uz = nz / len;
        float* fn = sn + r * 9;
        for (int k = 0; k < 3; ++k) {
            fn[3 * k + 0] = ux;
            fn[3 * k + 1] = uy;
            fn[3 * k + 2] = uz;
        }
        // Edges A-B, B-C, C-A: vertex indices 0 1 1 2 2 0.
        static constexpr int kEdgeOrder[6] = {0, 1, 1, 2, 2, 0};
        float* gv = ev + r * 18;
        float* gn = en + r * 18;
        for (int e = 0; e < 6; ++e) {
            const int k = kEdgeOrder[e];
            gv[3 * e + 0] = fv[3 * k + 0];
            gv[3 * e + 1] = fv[3 * k + 1];
            gv[3 * e + 2] = fv[3 * k + 2];
            gn[3 * e + 0] = ux;
            gn[3 * e + 1] = uy;
            gn[3 * e + 2] = uz;
        }
    }

    // 6. Paths: one separate pair of points per segment between rows of equal loop number.
    std::size_t segments = 0;
    for (std::size_t i = 1; i < ecoords.size(); ++i)
        if (ecoords[i].loop == ecoords[i - 1].loop) ++segments;
    size_for_overwrite(PATH_array, segments * 6);
    if (segments > 0) {
        float* pa = PATH_array.data();
        for (std::size_t i = 1; i < ecoords.size(); ++i) {
            const PathPoint& a = ecoords[i - 1];
            const PathPoint& b = ecoords[i];
            if (a.loop != b.loop) continue;
            pa[0] = static_cast<float>(a.x) - ox;
            pa[1] = static_cast<float>(a.y) - oy;
            pa[2] = static_cast<float>(a.z) - oz;
            pa[3] = static_cast<float>(b.x) - ox;
            pa[4] = static_cast<float>(b.y) - oy;
            pa[5] = static_cast<float>(b.z) - oz;
            pa += 6;
        }
    }

    // 7. Axes of length R from the scene's own origin, shifted like everything else.
    const float len = static_cast<float>(radius);
    // clang-format off
    AXIS_vertices = {-ox,       -oy,       -oz,        len - ox, -oy,       -oz,
                     -ox,       -oy,       -oz,        -ox,      len - oy,  -oz,
                     -ox,       -oy,       -oz,        -ox,      -oy,       len - oz};
    // clang-format on
    AXIS_colors = {1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1};

    // 8. Box around the origin, from the half-extents of BOUNDS.
    const double xc = (BOUNDS[0] + BOUNDS[1]) / 2.0;
    const double yc = (BOUNDS[2] + BOUNDS[3]) / 2.0;
    const double zc = (BOUNDS[4] + BOUNDS[5]) / 2.0;
    const float x = static_cast<float>(BOUNDS[1] - xc);
    const float y = static_cast<float>(BOUNDS[3] - yc);
    const float z = static_cast<float>(BOUNDS[5] - zc);
    BOX_vertices = {
        -x, -y, -z, x,  -y, -z,  // 0
        x,  -y, -z, x,  y,  -z,  // 1
        x,  y,  -z, -x, y,  -z,  // 2
        -x, y,  -z, -x, -y, -z,  // 3
        -x, -y, z,  x,  -y, z,   // 4
        x,  -y, z,  x,  y,  z,   // 5
        x,  y,  z,  -x, y,  z,   // 6
        -x, y,  z,  -x, -y, z,   // 7
        -x, -y, -z, -x, -y, z,   // 8
        x,  -y, -z, x,  -y, z,   // 9
        x,  y,  -z, x,  y,  z,   // 10
        -x, y,  -z, -x, y,  z,   // 11
    };

    ++generation;
}

}  // namespace tessik
