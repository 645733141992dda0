#include "view/core/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gcode/huge_pages.h"
#include "stl/stl_reader.h"

namespace tessik {

namespace {

constexpr double kNone = 99999.0;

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

WeldedMesh empty_placeholder_mesh()
{
    WeldedMesh mesh;
    mesh.positions.assign(3, 0.0f);
    mesh.indices.assign(9, 0);
    return mesh;
}

std::array<double, 4> Bounding_Sphere(const WeldedMesh& mesh, const PathPointList& ecoords,
                                      std::array<double, 6>& BOUNDS)
{
    double xmin = kNone, ymin = kNone, zmin = kNone;
    double xmax = -kNone, ymax = -kNone, zmax = -kNone;

    // The mesh's extent, unless it is empty: no triangles, or every coordinate 0 (the
    // placeholder). Testing only the three maxima would drop a real model lying in the
    // negative octant with a corner at the origin. Every point belongs to some triangle, so the
    // points' extent is the triangles'.
    if (!mesh.empty() && !mesh.positions.empty()) {
        const float* v = mesh.positions.data();
        std::array<float, 3> lo{v[0], v[1], v[2]};
        std::array<float, 3> hi = lo;
        if (grow_extent(v, mesh.positions.size(), lo, hi)) {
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

std::vector<std::array<std::uint32_t, 2>> index_block_ranges(
    const std::vector<std::uint32_t>& indices, std::size_t per_block)
{
    std::vector<std::array<std::uint32_t, 2>> ranges;
    const std::size_t triangles = indices.size() / 3;
    ranges.reserve((triangles + per_block - 1) / per_block);
    for (std::size_t first = 0; first < triangles; first += per_block) {
        const std::size_t end = std::min(triangles, first + per_block);
        const auto [lo, hi] =
            std::minmax_element(indices.begin() + static_cast<std::ptrdiff_t>(3 * first),
                                indices.begin() + static_cast<std::ptrdiff_t>(3 * end));
        ranges.push_back({*lo, *hi});
    }
    return ranges;
}

void ViewScene::init_VBO(Camera& camera, SceneLines lines)
{
    ecoords.clear();
    STLmesh = empty_placeholder_mesh();
    update_VBO(camera, lines);
}

void ViewScene::update_VBO(Camera& camera, SceneLines lines)
{
    build_arrays(lines);
    // A new scene is framed in the "iso0" view at zoom 1, whatever the camera showed before.
    camera.reset(radius());
}

void ViewScene::build_arrays(SceneLines lines, const ReadProgress& progress)
{
    const auto stage_done = [&progress](int stage) {
        return !progress || progress(static_cast<std::uint64_t>(stage), kBuildStages);
    };
    // The bounding sphere, its radius raised to the smallest framed one, and its centre as the
    // offset every drawn coordinate is moved by.
    BSphere = Bounding_Sphere(STLmesh, ecoords, BOUNDS);
    BSphere[3] = std::max(BSphere[3], kMinSceneRadius);
    const double radius = BSphere[3];
    offset = {static_cast<float>(BSphere[0]), static_cast<float>(BSphere[1]),
              static_cast<float>(BSphere[2])};
    const float ox = offset[0], oy = offset[1], oz = offset[2];

    // Faces: drawn from the mesh as it is, a block of triangles at a time.
    triangle_blocks = index_block_ranges(STLmesh.indices, kIndexBlockTriangles);
    // Lines: what the last mesh had is not this one's.
    std::vector<std::int16_t>().swap(point_normals);
    std::vector<std::uint32_t>().swap(edges);
    has_point_normals = has_edges = false;
    if (!stage_done(1)) return;
    make_lines(lines);
    if (!stage_done(2)) return;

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

    if (!stage_done(3)) return;
    build_stand_in(lines);
    ++generation;
    stage_done(4);
}

void ViewScene::make_lines(SceneLines lines)
{
    // The outline of the faces is their edges drawn in the face colour: both need the same.
    if (!lines.outline && !lines.edges) return;
    if (!has_point_normals) {
        point_normals = mesh_point_normals(STLmesh);
        has_point_normals = true;
    }
    if (!has_edges) {
        edges = mesh_edge_index(STLmesh);
        has_edges = true;
    }
    if (stand_in && stand_in->has_mesh && lines.edges && stand_in->edges.empty()) {
        stand_in->edges = mesh_edge_index(stand_in->mesh);
    }
}

std::size_t ViewScene::frame_cost(bool faces, bool edges_drawn, bool paths) const
{
    std::size_t cost = 0;
    const std::size_t triangles = triangle_count();
    if (faces) cost += triangles;
    // Edges: about one and a half per triangle of a closed mesh; the outline of the faces
    // without them draws each triangle's three.
    if (edges_drawn) {
        cost += has_edges ? edges.size() / 2 : 3 * triangles;
    } else if (faces) {
        cost += 3 * triangles;
    }
    if (paths) cost += path_vertex_count() / 2;
    return cost;
}

void ViewScene::build_stand_in(SceneLines lines)
{
    stand_in.reset();
    const std::size_t triangles = triangle_count();
    const std::size_t segments = path_vertex_count() / 2;
    // The dearest frame of this scene: faces with their outline, and the paths.
    if (4 * triangles + segments <= kStandInThreshold) return;
    SceneStandIn s;
    if (4 * triangles > kStandInThreshold / 2) {
        s.mesh = cluster_mesh(STLmesh, kStandInTriangles);
        s.point_normals = mesh_point_normals(s.mesh);
        if (lines.edges) s.edges = mesh_edge_index(s.mesh);
        s.blocks = index_block_ranges(s.mesh.indices, kIndexBlockTriangles);
        s.has_mesh = true;
    }
    if (segments > kStandInSegments / 2) {
        const double diagonal = 2.0 * BSphere[3];
        s.paths = reduce_paths(ecoords, offset, diagonal, kStandInSegments);
        s.has_paths = true;
    }
    stand_in = std::move(s);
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
    if (!stand_in || !stand_in->has_paths) return;
    // The stand-in draws a segment when the last full segment it stands for is drawn.
    const std::vector<std::uint32_t>& covered = stand_in->paths.covered;
    std::size_t shown = 0;  // the range of path_firsts that may hold the next full segment
    for (std::size_t k = 0; k < covered.size(); ++k) {
        const std::int64_t vertex = 2 * (std::int64_t{covered[k]} - 1);
        while (shown < path_firsts.size() &&
               std::int64_t{path_firsts[shown]} + path_counts[shown] <= vertex)
            ++shown;
        if (shown == path_firsts.size() || path_firsts[shown] > vertex) continue;
        const auto first = static_cast<std::int32_t>(2 * k);
        std::vector<std::int32_t>& firsts = stand_in->path_firsts;
        std::vector<std::int32_t>& counts = stand_in->path_counts;
        if (!firsts.empty() && firsts.back() + counts.back() == first) {
            counts.back() += 2;
        } else {
            firsts.push_back(first);
            counts.push_back(2);
        }
    }
}

void ViewScene::show_all_paths()
{
    ++shown_version;
    path_filtered = false;
    std::vector<std::int32_t>().swap(path_firsts);
    std::vector<std::int32_t>().swap(path_counts);
    if (stand_in) {
        std::vector<std::int32_t>().swap(stand_in->path_firsts);
        std::vector<std::int32_t>().swap(stand_in->path_counts);
    }
}

std::size_t ViewScene::shown_path_segments() const
{
    if (!path_filtered) return path_vertex_count() / 2;
    std::size_t vertices = 0;
    for (const std::int32_t count : path_counts) vertices += static_cast<std::size_t>(count);
    return vertices / 2;
}

}  // namespace tessik
