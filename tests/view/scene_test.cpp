// The scene arrays: empty scene, paths only, mesh and paths, loop-number segments,
// box, axes, normals, and the emptiness rule of Bounding_Sphere.

#include "view/core/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace tessik {
namespace {

constexpr double kR = 1.7320508075688772;

WeldedMesh mesh_of(std::vector<float> positions, std::vector<std::uint32_t> indices)
{
    WeldedMesh m;
    m.positions = std::move(positions);
    m.indices = std::move(indices);
    return m;
}

// Two triangles of the unit cube's corner region: x, y, z in [lo, hi].
WeldedMesh box_mesh(float lo, float hi)
{
    return mesh_of({lo, lo, lo, hi, lo, lo, hi, hi, lo,  //
                    lo, lo, hi, hi, hi, hi, lo, hi, hi},
                   {0, 1, 2, 3, 4, 5});
}

// The twelve triangles of the cube [0, 1]^3 over its eight corners, wound outwards.
WeldedMesh unit_cube()
{
    std::vector<float> p;
    for (int i = 0; i < 8; ++i)
        p.insert(p.end(), {float(i & 1), float((i >> 1) & 1), float(i >> 2)});
    return mesh_of(p, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
}

// A grid of n x n squares in the z = 0 plane over (n + 1)^2 points, each square two triangles.
WeldedMesh grid_mesh(int n, float height = 0.0f)
{
    WeldedMesh m;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            m.positions.insert(m.positions.end(), {float(i), float(j), height});
    const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(i * (n + 1) + j); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return m;
}

std::array<float, 3> row(const std::vector<float>& a, std::size_t i)
{
    return {a[3 * i], a[3 * i + 1], a[3 * i + 2]};
}

// The segments the scene draws from its rows, as the pairs of points a frame puts on the screen
// (each point shifted by the offset in float, as the shader does), run by run.
std::vector<float> drawn_pairs(const ViewScene& s, const PathRuns& runs)
{
    std::vector<float> pairs;
    for (std::size_t r = 0; r < runs.runs(); ++r) {
        for (std::int32_t k = 1; k < runs.count[r]; ++k) {
            for (const PathPoint* p :
                 {&s.ecoords[runs.first[r] + k - 1], &s.ecoords[runs.first[r] + k]}) {
                pairs.push_back(static_cast<float>(p->x) - s.offset[0]);
                pairs.push_back(static_cast<float>(p->y) - s.offset[1]);
                pairs.push_back(static_cast<float>(p->z) - s.offset[2]);
            }
        }
    }
    return pairs;
}
std::vector<float> drawn_pairs(const ViewScene& s)
{
    return drawn_pairs(s, s.path_runs);
}

TEST(Scene, EmptyScene)
{
    ViewScene s;
    Camera cam;
    s.ecoords = {{1, 2, 3, 1}};
    s.init_VBO(cam);
    EXPECT_TRUE(s.ecoords.empty());
    for (double b : s.BOUNDS) EXPECT_EQ(b, 0.0);
    EXPECT_EQ(s.BSphere[3], kR);
    EXPECT_EQ(s.offset, (std::array<float, 3>{0, 0, 0}));
    // The placeholder: three triangles on one point at the origin; they have no edge and their
    // point no normal.
    ASSERT_EQ(s.triangle_count(), 3u);
    for (float v : s.STLmesh.positions) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(mesh_edge_index(s.STLmesh).empty());
    EXPECT_EQ(mesh_point_normals(s.STLmesh), (std::vector<std::int16_t>{0, 0, 0}));
    EXPECT_FALSE(s.stand_in);
    EXPECT_EQ(s.path_segment_count(), 0u);
    EXPECT_EQ(s.path_runs.runs(), 0u);
    const float L = static_cast<float>(kR);
    EXPECT_EQ(s.AXIS_vertices[3], L);
    EXPECT_EQ(s.AXIS_vertices[10], L);
    EXPECT_EQ(s.AXIS_vertices[17], L);
    for (float v : s.BOX_vertices) EXPECT_EQ(v, 0.0f);
}

TEST(Scene, RebuildResetsTheCamera)
{
    ViewScene s;
    Camera cam;
    cam.Vscale = 77;
    cam.mPanX = 5;
    s.ecoords = {{0, 0, 0, 1}, {10, 0, 0, 1}};
    s.update_VBO(cam);
    EXPECT_EQ(cam.Vscale, 1.0f);
    EXPECT_EQ(cam.mPanX, 0.0f);
    EXPECT_FLOAT_EQ(cam.mViewMatrix[2][3], -25.0f);  // 5 R with R = 5
    Camera iso;
    iso.set_view("iso0");
    EXPECT_EQ(cam.mAccumulatedRotation, iso.mAccumulatedRotation);
}

TEST(Scene, PathsOnly)
{
    ViewScene s;
    Camera cam;
    s.ecoords = {{2, 4, 1, 7}, {6, 10, 1, 7}, {4, 7, 5, 7}};
    s.update_VBO(cam);
    EXPECT_EQ(s.BOUNDS, (std::array<double, 6>{2, 6, 4, 10, 1, 5}));
    EXPECT_EQ(s.offset, (std::array<float, 3>{4, 7, 3}));
    EXPECT_DOUBLE_EQ(s.BSphere[3], std::sqrt(4.0 + 9.0 + 4.0));
    // Two segments: rows 0-1 and 1-2, one strip of three rows, drawn minus the offset.
    ASSERT_EQ(s.path_segment_count(), 2u);
    EXPECT_EQ(s.path_runs.first, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(s.path_runs.count, (std::vector<std::int32_t>{3}));
    const std::vector<float> pairs = drawn_pairs(s);
    EXPECT_EQ(row(pairs, 0), (std::array<float, 3>{-2, -3, -2}));
    EXPECT_EQ(row(pairs, 1), (std::array<float, 3>{2, 3, -2}));
    EXPECT_EQ(row(pairs, 2), (std::array<float, 3>{2, 3, -2}));
    EXPECT_EQ(row(pairs, 3), (std::array<float, 3>{0, 0, 2}));
}

TEST(Scene, LoopNumbersSplitPolylines)
{
    ViewScene s;
    Camera cam;
    s.ecoords = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 2}, {0, 1, 0, 2}};
    s.update_VBO(cam);
    ASSERT_EQ(s.path_segment_count(), 2u);
    EXPECT_EQ(s.path_runs.first, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(s.path_runs.count, (std::vector<std::int32_t>{2, 2}));
    const float o = 0.5f;
    const std::vector<float> pairs = drawn_pairs(s);
    EXPECT_EQ(row(pairs, 1), (std::array<float, 3>{1 - o, 0 - o, 0}));
    EXPECT_EQ(row(pairs, 2), (std::array<float, 3>{1 - o, 1 - o, 0}));

    s.ecoords = {{0, 0, 0, 1}, {1, 0, 0, 2}, {1, 1, 0, 3}};
    s.update_VBO(cam);
    EXPECT_EQ(s.path_segment_count(), 0u);
    EXPECT_EQ(s.BOUNDS, (std::array<double, 6>{0, 1, 0, 1, 0, 0}));
}

TEST(Scene, ShownRowsSelectSegmentsByTheirSecondRow)
{
    // Loop 1: rows 0-3 (segments 0, 1, 2 end at rows 1, 2, 3); loop 2: rows 4-5 (segment 3).
    ViewScene s;
    Camera cam;
    s.ecoords = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1},
                 {3, 0, 0, 1}, {0, 5, 0, 2}, {1, 5, 0, 2}};
    s.update_VBO(cam);
    ASSERT_EQ(s.shown_path_segments(), 4u);
    using Ranges = std::vector<std::array<std::size_t, 2>>;
    struct Row {
        const char* name;
        Ranges rows;
        std::vector<std::int32_t> firsts, counts;  // strips of rows
    };
    const Row rows[] = {
        {"everything", {{0, 6}}, {0, 4}, {4, 2}},
        {"first segment only", {{0, 2}}, {0}, {2}},
        {"a loop's start row alone draws nothing", {{4, 5}}, {}, {}},
        {"middle and last", {{2, 3}, {5, 6}}, {1, 4}, {2, 2}},
        {"across loops", {{3, 6}}, {2, 4}, {2, 2}},
        {"nothing", {}, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        s.show_path_rows(row.rows);
        EXPECT_TRUE(s.path_filtered);
        EXPECT_EQ(s.shown_runs.first, row.firsts);
        EXPECT_EQ(s.shown_runs.count, row.counts);
        std::size_t segments = 0;
        for (const auto count : row.counts) segments += static_cast<std::size_t>(count) - 1;
        EXPECT_EQ(s.shown_path_segments(), segments);
    }
    // A rebuild (a new drawing) shows every segment again.
    s.update_VBO(cam);
    EXPECT_FALSE(s.path_filtered);
    EXPECT_EQ(s.shown_path_segments(), 4u);
}

// Segments picked by number come out as strips of rows, cut at the polylines' ends.
TEST(Scene, SegmentRangesAsStrips)
{
    // Runs: rows 0-3 (segments 0-2), rows 5-6 (segment 3), rows 7-10 (segments 4-6).
    PathRuns runs;
    runs.add(0, 4);
    runs.add(5, 2);
    runs.add(7, 4);
    ASSERT_EQ(runs.segments(), 7u);
    struct Row {
        const char* name;
        std::size_t first, count;
        std::vector<std::int32_t> firsts, counts;
    } rows[] = {
        {"all", 0, 7, {0, 5, 7}, {4, 2, 4}},
        {"within one run", 1, 1, {1}, {2}},
        {"across runs", 2, 3, {2, 5, 7}, {2, 2, 2}},
        {"past the end", 6, 10, {9}, {2}},
        {"none", 3, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::int32_t> firsts, counts;
        runs.strips(row.first, row.count, firsts, counts);
        EXPECT_EQ(firsts, row.firsts);
        EXPECT_EQ(counts, row.counts);
    }
    const std::size_t ends[] = {1, 2, 3, 6, 8, 9, 10};
    for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(runs.end_row(k), ends[k]) << k;
}

TEST(Scene, MeshAndPathsTogether)
{
    ViewScene s;
    Camera cam;
    s.STLmesh = box_mesh(0, 1);
    s.ecoords = {{-3, 0.5, 0.5, 1}, {0.5, 0.5, 9, 1}};
    s.update_VBO(cam);
    EXPECT_EQ(s.BOUNDS, (std::array<double, 6>{-3, 1, 0, 1, 0, 9}));
}

TEST(Scene, EmptinessRule)
{
    struct Row {
        const char* name;
        WeldedMesh mesh;
        std::array<double, 6> bounds;
    } rows[] = {
        {"placeholder", empty_placeholder_mesh(), {0, 0, 0, 0, 0, 0}},
        {"no triangles", WeldedMesh{}, {0, 0, 0, 0, 0, 0}},
        // A real model in the negative octant with a corner at the origin keeps its bounds.
        {"negative octant", box_mesh(-2, 0), {-2, 0, -2, 0, -2, 0}},
        {"positive octant", box_mesh(0, 3), {0, 3, 0, 3, 0, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::array<double, 6> bounds{};
        const auto sphere = Bounding_Sphere(r.mesh, {}, bounds);
        EXPECT_EQ(bounds, r.bounds);
        EXPECT_DOUBLE_EQ(sphere[0], (r.bounds[0] + r.bounds[1]) / 2);
    }
    // An empty mesh leaves the bounds to the paths alone.
    std::array<double, 6> bounds{};
    Bounding_Sphere(empty_placeholder_mesh(), {{5, 6, 7, 1}}, bounds);
    EXPECT_EQ(bounds, (std::array<double, 6>{5, 5, 6, 6, 7, 7}));
}

// Pairs of point numbers as a set of edges, each (lower, higher).
std::vector<std::array<std::uint32_t, 2>> pairs_of(const std::vector<std::uint32_t>& index)
{
    std::vector<std::array<std::uint32_t, 2>> pairs;
    for (std::size_t k = 0; k + 1 < index.size(); k += 2) pairs.push_back({index[k], index[k + 1]});
    return pairs;
}

TEST(MeshLines, EdgeIndexListsEachEdgeOnce)
{
    using Pairs = std::vector<std::array<std::uint32_t, 2>>;
    struct Row {
        const char* name;
        WeldedMesh mesh;
        Pairs edges;
    } rows[] = {
        {"one triangle", mesh_of({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}), {{0, 1}, {0, 2}, {1, 2}}},
        // The diagonal is listed by both triangles, in opposite directions: once here.
        {"square of two triangles",
         mesh_of({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}),
         {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}}},
        {"the same triangle twice",
         mesh_of({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 2, 1, 0}),
         {{0, 1}, {0, 2}, {1, 2}}},
        // Two corners on one point: the side between them has no length and is not an edge.
        {"a collapsed triangle", mesh_of({0, 0, 0, 1, 0, 0}, {0, 0, 1}), {{0, 1}}},
        {"no triangles", WeldedMesh{}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pairs_of(mesh_edge_index(row.mesh)), row.edges);
    }
    // A cube: 12 sides and 6 diagonals.
    EXPECT_EQ(mesh_edge_index(unit_cube()).size(), 2u * 18);
}

// A grid of n x n squares, each split into two triangles, has 3 n^2 + 2 n distinct edges; every
// pair joins two points one grid step (or one diagonal) apart, and pairs come in order.
TEST(MeshLines, EdgeIndexOfALargeGrid)
{
    const int n = 300;
    WeldedMesh m = grid_mesh(n);
    // The triangles in a scrambled order find the same edges.
    WeldedMesh scrambled = m;
    const std::size_t triangles = m.triangle_count();
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t from = (t * 7919) % triangles;  // 7919 is prime, not a factor of n
        std::copy_n(m.indices.begin() + 3 * from, 3, scrambled.indices.begin() + 3 * t);
    }
    const std::vector<std::uint32_t> index = mesh_edge_index(m);
    ASSERT_EQ(index.size(), 2u * (3 * n * n + 2 * n));
    EXPECT_EQ(mesh_edge_index(scrambled), index);
    for (std::size_t k = 0; k < index.size(); k += 2) {
        const float dx = std::fabs(m.positions[3 * index[k]] - m.positions[3 * index[k + 1]]);
        const float dy =
            std::fabs(m.positions[3 * index[k] + 1] - m.positions[3 * index[k + 1] + 1]);
        ASSERT_TRUE(dx + dy == 1 || (dx == 1 && dy == 1)) << k;
        ASSERT_LT(index[k], index[k + 1]);
        if (k > 0) {
            ASSERT_TRUE(index[k - 2] < index[k] || index[k - 1] < index[k + 1]) << k;
        }
    }
}

TEST(MeshLines, PointNormalsLightLinesAsTheirFaces)
{
    // A flat sheet: every point has the sheet's own normal, as its faces do.
    for (const std::int16_t v : [] {
             auto n = mesh_point_normals(grid_mesh(4, 2.0f));
             std::vector<std::int16_t> xy;
             for (std::size_t p = 0; p < n.size(); p += 3) {
                 EXPECT_EQ(n[p + 2], 32767);
                 xy.insert(xy.end(), {n[p], n[p + 1]});
             }
             return xy;
         }())
        EXPECT_EQ(v, 0);
    // A cube's corner: the three faces around it, each weighted by the area of its triangles
    // there, give a unit normal pointing out of the corner.
    const std::vector<std::int16_t> cube = mesh_point_normals(unit_cube());
    for (std::size_t p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        const double n[3] = {cube[3 * p] / 32767.0, cube[3 * p + 1] / 32767.0,
                             cube[3 * p + 2] / 32767.0};
        EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1.0, 1e-4);
        for (int a = 0; a < 3; ++a) {
            const bool far_side = (p >> a) & 1;
            EXPECT_GT(far_side ? n[a] : -n[a], 0.3);
        }
    }
    // A point only on a triangle without area gets no normal.
    EXPECT_EQ(mesh_point_normals(mesh_of({0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2})),
              (std::vector<std::int16_t>(9, 0)));
}

// A soup: triangles that share no corner. Each point takes its one triangle's normal (also
// past the shared ones at the front, where the sums stop), and no edge index is made: its edges
// are its triangles' sides.
TEST(MeshLines, SoupsTakeTheirFacesNormalsAndNoEdgeIndex)
{
    WeldedMesh soup = grid_mesh(2);  // 8 triangles over 9 shared points, normal +z
    for (int t = 0; t < 40; ++t) {
        // Then 40 triangles of their own, tilted about x by t degrees.
        const float a = static_cast<float>(t) * 3.14159265f / 180.0f;
        const auto first = static_cast<std::uint32_t>(soup.vertex_count());
        soup.positions.insert(soup.positions.end(), {10.0f + t, 0, 0, 11.0f + t, 0, 0, 10.0f + t,
                                                     std::cos(a), std::sin(a)});
        soup.indices.insert(soup.indices.end(), {first, first + 1, first + 2});
    }
    const std::vector<std::int16_t> n = mesh_point_normals(soup);
    for (std::size_t p = 0; p < 9; ++p) EXPECT_EQ(n[3 * p + 2], 32767) << p;
    for (int t = 0; t < 40; ++t) {
        const double a = t * 3.14159265 / 180.0;
        for (int k = 0; k < 3; ++k) {
            const std::size_t p = 9 + 3 * std::size_t(t) + std::size_t(k);
            EXPECT_NEAR(n[3 * p + 1] / 32767.0, -std::sin(a), 1e-4) << p;
            EXPECT_NEAR(n[3 * p + 2] / 32767.0, std::cos(a), 1e-4) << p;
        }
    }
    EXPECT_FALSE(mesh_mostly_unshared(grid_mesh(2)));
    EXPECT_TRUE(mesh_mostly_unshared(soup));
    ViewScene s;
    Camera cam;
    s.STLmesh = soup;
    s.update_VBO(cam, SceneLines{true, true});
    EXPECT_TRUE(s.has_point_normals);
    EXPECT_FALSE(s.has_edges);
    EXPECT_EQ(s.point_normals, n);
}

TEST(StandIn, ClusteredMeshKeepsWithinItsBudgetAndItsBox)
{
    const WeldedMesh m = grid_mesh(300, 1.0f);  // 180,000 triangles
    struct Row {
        const char* name;
        std::size_t budget;
    } rows[] = {{"a fifth", 36'000}, {"a hundredth", 1'800}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WeldedMesh c = cluster_mesh(m, row.budget);
        EXPECT_LE(c.triangle_count(), row.budget);
        EXPECT_GE(c.triangle_count(), row.budget / 4);
        for (std::size_t i = 0; i < c.positions.size(); i += 3) {
            ASSERT_GE(c.positions[i], 0.0f);
            ASSERT_LE(c.positions[i], 300.0f);
            ASSERT_EQ(c.positions[i + 2], 1.0f);
        }
        for (const std::uint32_t i : c.indices) ASSERT_LT(i, c.vertex_count());
        // Most of the sheet stays covered: its outline is kept within a few cells.
        EXPECT_LT(c.min[0], 20.0f);
        EXPECT_GT(c.max[0], 280.0f);
    }
    // Within the budget already: the mesh as it is.
    const WeldedMesh cube = unit_cube();
    const WeldedMesh same = cluster_mesh(cube, 12);
    EXPECT_EQ(same.positions, cube.positions);
    EXPECT_EQ(same.indices, cube.indices);
    // All on one point: nothing to see.
    EXPECT_TRUE(cluster_mesh(empty_placeholder_mesh(), 1).empty());
}

TEST(StandIn, ReducedPathsKeepEndsAndCountWhatTheyCover)
{
    PathPointList rows;
    // A circle of 20,000 rows (loop 1), a polyline too small to see (loop 2), then 50 separate
    // long straight moves (loops 3...).
    for (int i = 0; i <= 20'000; ++i) {
        const double a = i * 2 * 3.141592653589793 / 20'000;
        rows.push_back({10 * std::cos(a), 10 * std::sin(a), 0, 1});
    }
    for (int i = 0; i < 10; ++i) rows.push_back({1e-4 * i, 0, 0, 2});
    for (int i = 0; i < 50; ++i) {
        rows.push_back({-10, -10 + 0.4 * i, 1, 3 + i});
        rows.push_back({10, -10 + 0.4 * i, 1, 3 + i});
    }
    const std::size_t full = segment_count(rows);
    const std::array<float, 3> offset{0, 0, 0};
    const PathStandIn s = reduce_paths(rows, offset, 28.3, 5'000);
    ASSERT_GT(s.segments(), 50u);
    EXPECT_LE(s.segments(), 5'000u);
    ASSERT_EQ(s.covered.size(), s.segments());
    EXPECT_TRUE(std::is_sorted(s.covered.begin(), s.covered.end()));
    EXPECT_EQ(s.covered.back(), full);
    // The circle starts and ends where it does; the last straight move is kept whole.
    EXPECT_EQ(s.pairs[0], 10.0f);
    const std::size_t last = 6 * (s.segments() - 1);
    EXPECT_EQ(s.pairs[last], -10.0f);
    EXPECT_EQ(s.pairs[last + 3], 10.0f);
    // Nothing of the tiny polyline: no point near the origin.
    for (std::size_t i = 0; i < s.pairs.size(); i += 3)
        ASSERT_GT(std::hypot(s.pairs[i], s.pairs[i + 1]), 1.0f);
    // A budget below the polylines' count: polylines are skipped evenly.
    const PathStandIn few = reduce_paths(rows, offset, 28.3, 20);
    EXPECT_LE(few.segments(), 20u);
    EXPECT_GT(few.segments(), 0u);
}

TEST(StandIn, OnlyBigScenesHaveOne)
{
    ViewScene s;
    Camera cam;
    s.STLmesh = grid_mesh(50);  // 5,000 triangles
    s.update_VBO(cam);
    EXPECT_FALSE(s.stand_in);
    s.STLmesh = grid_mesh(300);  // 180,000 triangles, with their outline over 700,000 lines
    s.update_VBO(cam);
    ASSERT_TRUE(s.stand_in);
    EXPECT_TRUE(s.stand_in->has_mesh);
    EXPECT_FALSE(s.stand_in->has_paths);
    EXPECT_LE(s.stand_in->mesh.triangle_count(), kStandInTriangles);
    EXPECT_EQ(s.stand_in->point_normals.size(), 3 * s.stand_in->mesh.vertex_count());
    // The stand-in is framed with the whole scene: same offset, same camera.
    EXPECT_EQ(s.offset, (std::array<float, 3>{150, 150, 0}));

    // Many path segments: a stand-in of the paths, which follows the shown layers.
    s.STLmesh = empty_placeholder_mesh();
    s.ecoords.clear();
    for (int i = 0; i < 500'000; ++i)
        s.ecoords.push_back({std::cos(i * 0.01) * 100, i * 1e-3, 0, i < 250'000 ? 1 : 2});
    s.update_VBO(cam);
    ASSERT_TRUE(s.stand_in);
    EXPECT_FALSE(s.stand_in->has_mesh);
    ASSERT_TRUE(s.stand_in->has_paths);
    const std::size_t kept = s.stand_in->paths.segments();
    EXPECT_LE(kept, kStandInSegments);
    // The second loop alone: only stand-in segments of the second loop are drawn.
    s.show_path_rows({{250'000, 500'000}});
    std::size_t shown = 0;
    for (std::size_t r = 0; r < s.stand_in->path_firsts.size(); ++r) {
        const auto first = static_cast<std::size_t>(s.stand_in->path_firsts[r]) / 2;
        shown += static_cast<std::size_t>(s.stand_in->path_counts[r]) / 2;
        EXPECT_GT(s.stand_in->paths.covered[first], 249'999u);
    }
    EXPECT_GT(shown, kept / 3);
    EXPECT_LT(shown, kept);
    s.show_all_paths();
    EXPECT_TRUE(s.stand_in->path_firsts.empty());
}

TEST(Scene, AxesStartAtTheSceneOrigin)
{
    ViewScene s;
    Camera cam;
    s.ecoords = {{10, 10, 10, 1}, {12, 12, 12, 1}};
    s.update_VBO(cam);
    const float R = static_cast<float>(s.BSphere[3]);
    EXPECT_EQ(R, static_cast<float>(kR));  // radius sqrt(3) exactly: raised or not, the same
    const std::array<float, 18> axes = {-11, -11, -11, R - 11, -11,    -11,  //
                                        -11, -11, -11, -11,    R - 11, -11,  //
                                        -11, -11, -11, -11,    -11,    R - 11};
    EXPECT_EQ(s.AXIS_vertices, axes);
    const std::array<float, 24> colors = {1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1,
                                          0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    EXPECT_EQ(s.AXIS_colors, colors);
}

TEST(Scene, BoxAroundTheOrigin)
{
    ViewScene s;
    Camera cam;
    s.ecoords = {{0, 0, 0, 1}, {4, 2, 6, 1}};
    s.update_VBO(cam);
    const float x = 2, y = 1, z = 3;
    const std::array<float, 72> box = {
        -x, -y, -z, x,  -y, -z, x, -y, -z, x, y,  -z, x, y, -z, -x, y, -z, -x, y, -z, -x, -y, -z,
        -x, -y, z,  x,  -y, z,  x, -y, z,  x, y,  z,  x, y, z,  -x, y, z,  -x, y, z,  -x, -y, z,
        -x, -y, -z, -x, -y, z,  x, -y, -z, x, -y, z,  x, y, -z, x,  y, z,  -x, y, -z, -x, y,  z};
    EXPECT_EQ(s.BOX_vertices, box);

    // A flat drawing: the verticals have zero length, top and bottom coincide.
    s.ecoords = {{0, 0, 5, 1}, {4, 2, 5, 1}};
    s.update_VBO(cam);
    for (int e = 8; e < 12; ++e)
        EXPECT_EQ(row({s.BOX_vertices.begin(), s.BOX_vertices.end()}, 2 * e),
                  row({s.BOX_vertices.begin(), s.BOX_vertices.end()}, 2 * e + 1));
}

TEST(Scene, SmallModelFramedAtMinimumRadius)
{
    ViewScene s;
    Camera cam;
    s.STLmesh = box_mesh(0, 1);
    s.update_VBO(cam);
    std::array<double, 6> bounds{};
    EXPECT_DOUBLE_EQ(Bounding_Sphere(s.STLmesh, {}, bounds)[3], std::sqrt(0.75));
    EXPECT_EQ(s.BSphere[3], kR);
    EXPECT_EQ(s.offset, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
}

// The build tells its progress stage by stage, and stops where its progress hook says so (a
// cancelled load): nothing after that stage is made.
TEST(Scene, BuildTellsItsStagesAndStops)
{
    ViewScene s;
    s.STLmesh = grid_mesh(300);
    std::vector<std::uint64_t> told;
    s.build_arrays(SceneLines{true, true}, [&told](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, std::uint64_t{ViewScene::kBuildStages});
        told.push_back(done);
        return true;
    });
    EXPECT_EQ(told, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(s.has_edges && s.stand_in);
    const unsigned long built = s.generation;
    ViewScene stopped;
    stopped.STLmesh = grid_mesh(300);
    stopped.build_arrays(SceneLines{true, true},
                         [](std::uint64_t done, std::uint64_t) { return done < 1; });
    EXPECT_FALSE(stopped.has_edges);
    EXPECT_FALSE(stopped.stand_in);
    EXPECT_EQ(stopped.generation, 0u);
    EXPECT_EQ(built, 1u);
}

TEST(Scene, GenerationAdvances)
{
    ViewScene s;
    Camera cam;
    const auto g = s.generation;
    s.update_VBO(cam);
    EXPECT_EQ(s.generation, g + 1);
}

// The path array written straight from the rules, one push_back at a time, to compare a rebuild
// with.
std::vector<float> reference_path(const PathPointList& points, const std::array<float, 3>& o)
{
    std::vector<float> path;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].loop != points[i - 1].loop) continue;
        for (const PathPoint* p : {&points[i - 1], &points[i]}) {
            path.push_back(static_cast<float>(p->x) - o[0]);
            path.push_back(static_cast<float>(p->y) - o[1]);
            path.push_back(static_cast<float>(p->z) - o[2]);
        }
    }
    return path;
}

// A mesh of `count` triangles over varied points, some shared.
WeldedMesh varied_mesh(std::size_t count, float shift)
{
    WeldedMesh m;
    const std::size_t points = count + 2;
    for (std::size_t i = 0; i < points; ++i) {
        const float f = static_cast<float>(i);
        m.positions.insert(m.positions.end(),
                           {shift + f * 0.37f, std::sin(f) * 3.0f, f * f * 0.01f});
    }
    for (std::size_t t = 0; t < count; ++t) {
        const auto i = static_cast<std::uint32_t>(t);
        m.indices.insert(m.indices.end(), {i, i + 1, i + 2});
    }
    return m;
}

PathPointList varied_path(std::size_t count, double shift)
{
    PathPointList p;
    for (std::size_t i = 0; i < count; ++i) {
        const double a = static_cast<double>(i);
        p.push_back({shift + std::cos(a) * 4.0, std::sin(a) * 2.5, a * 0.1,
                     static_cast<std::int32_t>(i / 3 + (i % 7 == 0 ? 100 : 0))});
    }
    return p;
}

void expect_matches_reference(const ViewScene& s)
{
    EXPECT_TRUE(drawn_pairs(s) == reference_path(s.ecoords, s.offset));
    // The line data is the mesh's own, made afresh.
    EXPECT_EQ(s.point_normals, mesh_point_normals(s.STLmesh));
    EXPECT_EQ(s.triangle_blocks, index_block_ranges(s.STLmesh.indices, kIndexBlockTriangles));
}

// Rebuilds replace every table of the scene, whether it grows, shrinks, keeps its size or loses
// its paths: what is drawn is always what the rows and the mesh say.
TEST(Scene, RebuildsMatchStraightforwardConstruction)
{
    ViewScene s;
    Camera cam;
    const struct {
        std::size_t triangles, points;
        float shift;
    } steps[] = {{5, 10, 0.0f}, {40, 60, 2.0f}, {40, 60, -7.5f}, {3, 4, 1.0f},
                 {3, 4, 9.0f},  {0, 12, 0.5f},  {17, 1, 3.0f},   {17, 0, -1.0f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.triangles);
        s.STLmesh = varied_mesh(step.triangles, step.shift);
        s.ecoords = varied_path(step.points, step.shift);
        s.update_VBO(cam);
        expect_matches_reference(s);
    }
    s.init_VBO(cam);
    expect_matches_reference(s);
}

}  // namespace
}  // namespace tessik
