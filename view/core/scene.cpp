#include "view/core/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

    // The mesh's extent, unless it is empty: no triangles, or every coordinate 0 (the
    // placeholder). Testing only the three maxima would drop a real model lying in the
    // negative octant with a corner at the origin.
    const std::size_t n = usable_triangles(mesh);
    if (n > 0) {
        const float* v = mesh.vertices.data();
        std::array<float, 3> lo{v[0], v[1], v[2]};
        std::array<float, 3> hi = lo;
        if (grow_extent(v, n * 9, lo, hi)) {
            xmin = lo[0];
            xmax = hi[0];
            ymin = lo[1];
            ymax = hi[1];
            zmin = lo[2];
            zmax = hi[2];
        }
    }

    // The path points widen the mesh's box.
    for (const PathPoint& p : ecoords) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
        zmin = std::min(zmin, p.z);
        zmax = std::max(zmax, p.z);
    }

    // An axis nothing covered gets 0, 0.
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
    build_arrays();
    // A new scene is framed in the "iso0" view at zoom 1, whatever the camera showed before.
    camera.reset(radius());
}

void ViewScene::build_arrays()
{
    // The bounding sphere, its radius raised to the smallest framed one, and its centre as the
    // offset every drawn coordinate is moved by.
    BSphere = Bounding_Sphere(STLmesh, ecoords, BOUNDS);
    BSphere[3] = std::max(BSphere[3], kMinSceneRadius);
    const double radius = BSphere[3];
    offset = {static_cast<float>(BSphere[0]), static_cast<float>(BSphere[1]),
              static_cast<float>(BSphere[2])};
    const float ox = offset[0], oy = offset[1], oz = offset[2];

    // Faces and edges: nothing to build here. The widget uploads the mesh's own vertices,
    // its normals (fill_vertex_normals) and, when drawn, its edges (edge_index).

    // Paths: one separate pair of points per segment between rows of equal loop number.
    const std::size_t segments = segment_count(ecoords);
    size_for_overwrite(PATH_array, segments * 6);
    if (segments > 0) {
        float* pa = PATH_array.data();
        for_each_segment(ecoords, [&](const PathPoint& a, const PathPoint& b) {
            pa[0] = static_cast<float>(a.x) - ox;
            pa[1] = static_cast<float>(a.y) - oy;
            pa[2] = static_cast<float>(a.z) - oz;
            pa[3] = static_cast<float>(b.x) - ox;
            pa[4] = static_cast<float>(b.y) - oy;
            pa[5] = static_cast<float>(b.z) - oz;
            pa += 6;
        });
    }

    show_all_paths();

    // Axes of length R from the scene's own origin, shifted like everything else.
    const float len = static_cast<float>(radius);
    // clang-format off
    AXIS_vertices = {-ox,       -oy,       -oz,        len - ox, -oy,       -oz,
                     -ox,       -oy,       -oz,        -ox,      len - oy,  -oz,
                     -ox,       -oy,       -oz,        -ox,      -oy,       len - oz};
    // clang-format on
    AXIS_colors = {1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1};

    // Box around the origin, from the half-extents of BOUNDS.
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

void ViewScene::show_path_rows(const std::vector<std::array<std::size_t, 2>>& rows)
{
    show_all_paths();
    path_filtered = true;
    std::size_t segment = 0;  // segments ending before row i
    std::size_t range = 0;
    for (std::size_t i = 1; i < ecoords.size(); ++i) {
        if (!makes_segment(ecoords[i - 1], ecoords[i])) continue;
        while (range < rows.size() && rows[range][1] <= i) ++range;
        if (range < rows.size() && rows[range][0] <= i) {
            const auto first = static_cast<std::int32_t>(2 * segment);
            if (!path_firsts.empty() && path_firsts.back() + path_counts.back() == first) {
                path_counts.back() += 2;
            } else {
                path_firsts.push_back(first);
                path_counts.push_back(2);
            }
        }
        ++segment;
    }
}

void ViewScene::show_all_paths()
{
    path_filtered = false;
    std::vector<std::int32_t>().swap(path_firsts);
    std::vector<std::int32_t>().swap(path_counts);
}

std::size_t ViewScene::shown_path_segments() const
{
    if (!path_filtered) return path_vertex_count() / 2;
    std::size_t vertices = 0;
    for (const std::int32_t count : path_counts) vertices += static_cast<std::size_t>(count);
    return vertices / 2;
}

std::size_t ViewScene::triangle_count() const
{
    return usable_triangles(STLmesh);
}

void ViewScene::fill_vertex_normals(std::size_t first, std::size_t count, std::int16_t* out) const
{
    mesh_vertex_normals(STLmesh, first, count, out);
}

std::size_t mesh_drawn_triangles(const TriangleMesh& mesh)
{
    return usable_triangles(mesh);
}

void mesh_vertex_normals(const TriangleMesh& mesh, std::size_t first, std::size_t count,
                         std::int16_t* out)
{
    const float* normals = mesh.normals.data() + 3 * first;
    for (std::size_t t = 0; t < count; ++t, normals += 3, out += 9) {
        const float nx = normals[0], ny = normals[1], nz = normals[2];
        float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length == 0.0f) length = 1.0f;
        const float unit[3] = {nx / length, ny / length, nz / length};
        std::int16_t packed[3];
        for (int a = 0; a < 3; ++a) {
            // Rounded half away from zero: in double the added half is exact for any float of
            // this size, and the conversion cuts towards zero.
            double scaled = double{std::clamp(unit[a], -1.0f, 1.0f) * 32767.0f};
            if (std::isnan(scaled)) scaled = 0.0;
            packed[a] = static_cast<std::int16_t>(scaled + std::copysign(0.5, scaled));
        }
        for (int k = 0; k < 3; ++k) std::memcpy(out + 3 * k, packed, sizeof packed);
    }
}

std::vector<std::uint32_t> ViewScene::edge_index() const
{
    return mesh_edge_index(STLmesh);
}

}  // namespace tessik
