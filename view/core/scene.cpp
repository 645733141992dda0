#include "view/core/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "stl/stl_reader.h"

namespace tessik {

namespace {

constexpr double kNone = 99999.0;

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

void PathRuns::clear()
{
    std::vector<std::int32_t>().swap(first);
    std::vector<std::int32_t>().swap(count);
    segments_before.assign(1, 0);
}

void PathRuns::add(std::size_t first_row, std::size_t rows)
{
    first.push_back(static_cast<std::int32_t>(first_row));
    count.push_back(static_cast<std::int32_t>(rows));
    segments_before.push_back(segments_before.back() + static_cast<std::uint32_t>(rows - 1));
}

void PathRuns::strips(std::size_t from, std::size_t how_many, std::vector<std::int32_t>& firsts,
                      std::vector<std::int32_t>& counts) const
{
    const std::size_t to = std::min<std::size_t>(from + how_many, segments());
    if (from >= to) return;
    // The run holding segment `from`: the last one with no more segments before it.
    std::size_t run = static_cast<std::size_t>(std::upper_bound(segments_before.begin(),
                                                                segments_before.end() - 1,
                                                                static_cast<std::uint32_t>(from)) -
                                               segments_before.begin() - 1);
    for (std::size_t s = from; s < to; ++run) {
        const std::size_t before = segments_before[run];
        const std::size_t end = std::min<std::size_t>(segments_before[run + 1], to);
        // Segments s .. end - 1 of this run: rows s - before .. end - before of it.
        firsts.push_back(first[run] + static_cast<std::int32_t>(s - before));
        counts.push_back(static_cast<std::int32_t>(end - s + 1));
        s = end;
    }
}

std::size_t PathRuns::end_row(std::size_t segment) const
{
    const std::size_t run = static_cast<std::size_t>(
        std::upper_bound(segments_before.begin(), segments_before.end() - 1,
                         static_cast<std::uint32_t>(segment)) -
        segments_before.begin() - 1);
    return static_cast<std::size_t>(first[run]) + (segment - segments_before[run]) + 1;
}

PathRuns path_runs_of(const PathPointList& rows)
{
    PathRuns runs;
    std::size_t i = 0;
    while (i < rows.size()) {
        std::size_t end = i + 1;
        while (end < rows.size() && makes_segment(rows[end - 1], rows[end])) ++end;
        if (end - i >= 2) runs.add(i, end - i);
        i = end;
    }
    return runs;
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

    // Paths: one strip of rows per polyline (consecutive rows of equal loop number).
    path_runs = path_runs_of(ecoords);

    show_all_paths();

    // Axes of length R from the scene's own origin, shifted like everything else.
    const float len = static_cast<float>(radius);
    // clang-format off
    AXIS_vertices = {-ox,       -oy,       -oz,        len - ox, -oy,       -oz,
                     -ox,       -oy,       -oz,        -ox,      len - oy,  -oz,
                     -ox,       -oy,       -oz,        -ox,      -oy,       len - oz};
    // clang-format on
    AXIS_colors = {1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1};

    shown_bounds = BOUNDS;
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
    if (!has_edges && !mesh_mostly_unshared(STLmesh)) {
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
    if (paths) cost += path_segment_count();
    return cost;
}

void ViewScene::build_stand_in(SceneLines lines)
{
    stand_in.reset();
    if (!lines.stand_in) return;
    const std::size_t triangles = triangle_count();
    const std::size_t segments = path_segment_count();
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

namespace {

// The twelve edges of the box `b` (as BOUNDS) shifted by `offset`.
std::array<float, 72> box_edges(const std::array<double, 6>& b, const std::array<float, 3>& offset)
{
    const float x0 = static_cast<float>(b[0] - offset[0]),
                x1 = static_cast<float>(b[1] - offset[0]);
    const float y0 = static_cast<float>(b[2] - offset[1]),
                y1 = static_cast<float>(b[3] - offset[1]);
    const float z0 = static_cast<float>(b[4] - offset[2]),
                z1 = static_cast<float>(b[5] - offset[2]);
    // clang-format off
    return {
        x0, y0, z0, x1, y0, z0,   x1, y0, z0, x1, y1, z0,
        x1, y1, z0, x0, y1, z0,   x0, y1, z0, x0, y0, z0,
        x0, y0, z1, x1, y0, z1,   x1, y0, z1, x1, y1, z1,
        x1, y1, z1, x0, y1, z1,   x0, y1, z1, x0, y0, z1,
        x0, y0, z0, x0, y0, z1,   x1, y0, z0, x1, y0, z1,
        x1, y1, z0, x1, y1, z1,   x0, y1, z0, x0, y1, z1,
    };
    // clang-format on
}

}  // namespace

void ViewScene::show_path_rows(const std::vector<std::array<std::size_t, 2>>& rows)
{
    show_all_paths();
    path_filtered = true;
    m_full_box = BOX_vertices;
    // Within each polyline, the segments whose second row lies in a range: one strip per run
    // of them (a strip from the row before the first to the last).
    std::size_t range = 0;
    for (std::size_t run = 0; run < path_runs.runs(); ++run) {
        const std::size_t lo = static_cast<std::size_t>(path_runs.first[run]) + 1;
        const std::size_t hi = lo - 1 + static_cast<std::size_t>(path_runs.count[run]);
        while (range < rows.size() && rows[range][1] <= lo) ++range;
        for (std::size_t r = range; r < rows.size() && rows[r][0] < hi; ++r) {
            const std::size_t s = std::max(lo, rows[r][0]);
            const std::size_t e = std::min(hi, rows[r][1]);
            if (s < e) shown_runs.add(s - 1, e - s + 1);
        }
    }
    // The box of what is drawn: the rows of the shown strips, and the mesh unless it is the
    // placeholder.
    std::array<double, 6> box{1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    bool any = false;
    for (std::size_t run = 0; run < shown_runs.runs(); ++run) {
        const auto first = static_cast<std::size_t>(shown_runs.first[run]);
        const auto count = static_cast<std::size_t>(shown_runs.count[run]);
        for (std::size_t r = first; r < first + count && r < ecoords.size(); ++r) {
            const PathPoint& p = ecoords[r];
            box = {std::min(box[0], p.x), std::max(box[1], p.x), std::min(box[2], p.y),
                   std::max(box[3], p.y), std::min(box[4], p.z), std::max(box[5], p.z)};
            any = true;
        }
    }
    if (!STLmesh.empty() && !STLmesh.positions.empty() &&
        std::any_of(STLmesh.positions.begin(), STLmesh.positions.end(),
                    [](float v) { return v != 0.0f; })) {
        std::array<float, 3> lo{STLmesh.positions[0], STLmesh.positions[1], STLmesh.positions[2]};
        std::array<float, 3> hi = lo;
        grow_extent(STLmesh.positions.data(), STLmesh.positions.size(), lo, hi);
        for (std::size_t a = 0; a < 3; ++a) {
            box[2 * a] = std::min(box[2 * a], double(lo[a]));
            box[2 * a + 1] = std::max(box[2 * a + 1], double(hi[a]));
        }
        any = true;
    }
    if (any) {
        shown_bounds = box;
        BOX_vertices = box_edges(box, offset);
    } else {
        shown_bounds.reset();
    }
    if (!stand_in || !stand_in->has_paths) return;
    // The stand-in draws a segment when the last full segment it stands for is drawn: when the
    // row it ends at lies in a shown range.
    const std::vector<std::uint32_t>& covered = stand_in->paths.covered;
    range = 0;
    for (std::size_t k = 0; k < covered.size(); ++k) {
        if (covered[k] == 0) continue;
        const std::size_t row = path_runs.end_row(covered[k] - 1);
        while (range < rows.size() && rows[range][1] <= row) ++range;
        if (range == rows.size() || rows[range][0] > row) continue;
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
    if (path_filtered) BOX_vertices = m_full_box;
    shown_bounds = BOUNDS;
    path_filtered = false;
    shown_runs.clear();
    if (stand_in) {
        std::vector<std::int32_t>().swap(stand_in->path_firsts);
        std::vector<std::int32_t>().swap(stand_in->path_counts);
    }
}

std::size_t ViewScene::shown_path_segments() const
{
    return path_filtered ? shown_runs.segments() : path_segment_count();
}

}  // namespace tessik
