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

TriangleMesh mesh_of(std::vector<float> vertices, std::vector<float> normals)
{
    TriangleMesh m;
    m.vertices = std::move(vertices);
    m.normals = std::move(normals);
    return m;
}

// Two triangles of the unit cube's corner region: x, y, z in [lo, hi].
TriangleMesh box_mesh(float lo, float hi)
{
    return mesh_of({lo, lo, lo, hi, lo, lo, hi, hi, lo,  //
                    lo, lo, hi, hi, hi, hi, lo, hi, hi},
                   {0, 0, -1, 0, 0, 1});
}

std::array<float, 3> row(const SceneArray& a, std::size_t i)
{
    return {a[3 * i], a[3 * i + 1], a[3 * i + 2]};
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
    // The placeholder: three triangles at the origin with zero normals; their edges are all the
    // same zero-length edge.
    ASSERT_EQ(s.triangle_count(), 3u);
    for (float v : s.STLmesh.vertices) EXPECT_EQ(v, 0.0f);
    std::vector<std::int16_t> normals(27, 1);
    s.fill_vertex_normals(0, 3, normals.data());
    for (std::int16_t n : normals) EXPECT_EQ(n, 0);
    const std::vector<std::uint32_t> edges = s.edge_index();
    EXPECT_FALSE(edges.empty());
    EXPECT_LE(edges.size(), 18u);
    EXPECT_TRUE(s.PATH_array.empty());
    EXPECT_EQ(s.path_vertex_count(), 0u);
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
    // Two segments: rows 0-1 and 1-2, each as a pair, minus the offset.
    ASSERT_EQ(s.path_vertex_count(), 4u);
    EXPECT_EQ(row(s.PATH_array, 0), (std::array<float, 3>{-2, -3, -2}));
    EXPECT_EQ(row(s.PATH_array, 1), (std::array<float, 3>{2, 3, -2}));
    EXPECT_EQ(row(s.PATH_array, 2), (std::array<float, 3>{2, 3, -2}));
    EXPECT_EQ(row(s.PATH_array, 3), (std::array<float, 3>{0, 0, 2}));
}

TEST(Scene, LoopNumbersSplitPolylines)
{
    ViewScene s;
    Camera cam;
    s.ecoords = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 2}, {0, 1, 0, 2}};
    s.update_VBO(cam);
    ASSERT_EQ(s.path_vertex_count(), 4u);
    const float o = 0.5f;
    EXPECT_EQ(row(s.PATH_array, 1), (std::array<float, 3>{1 - o, 0 - o, 0}));
    EXPECT_EQ(row(s.PATH_array, 2), (std::array<float, 3>{1 - o, 1 - o, 0}));

    s.ecoords = {{0, 0, 0, 1}, {1, 0, 0, 2}, {1, 1, 0, 3}};
    s.update_VBO(cam);
    EXPECT_TRUE(s.PATH_array.empty());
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
        std::vector<std::int32_t> firsts, counts;
    };
    const Row rows[] = {
        {"everything", {{0, 6}}, {0}, {8}},
        {"first segment only", {{0, 2}}, {0}, {2}},
        {"a loop's start row alone draws nothing", {{4, 5}}, {}, {}},
        {"middle and last", {{2, 3}, {5, 6}}, {2, 6}, {2, 2}},
        {"touching segments merge across loops", {{3, 6}}, {4}, {4}},
        {"nothing", {}, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        s.show_path_rows(row.rows);
        EXPECT_TRUE(s.path_filtered);
        EXPECT_EQ(s.path_firsts, row.firsts);
        EXPECT_EQ(s.path_counts, row.counts);
        std::size_t vertices = 0;
        for (const auto count : row.counts) vertices += static_cast<std::size_t>(count);
        EXPECT_EQ(s.shown_path_segments(), vertices / 2);
    }
    // A rebuild (a new drawing) shows every segment again.
    s.update_VBO(cam);
    EXPECT_FALSE(s.path_filtered);
    EXPECT_EQ(s.shown_path_segments(), 4u);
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
        TriangleMesh mesh;
        std::array<double, 6> bounds;
    } rows[] = {
        {"placeholder", empty_placeholder_mesh(), {0, 0, 0, 0, 0, 0}},
        {"no triangles", TriangleMesh{}, {0, 0, 0, 0, 0, 0}},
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

TEST(Scene, VertexNormalsAreUnitAndRepeatedPerVertex)
{
    ViewScene s;
    Camera cam;
    // Triangle 0: normal of length 2 along z; 1: a zero normal; 2: a tilted one of length 5.
    s.STLmesh = mesh_of({0, 0, 0, 4, 0, 0, 0, 2, 0,  //
                         0, 0, 6, 4, 0, 6, 0, 2, 6,  //
                         1, 1, 1, 2, 1, 1, 1, 2, 1},
                        {0, 0, 2, 0, 0, 0, 3, 0, -4});
    s.update_VBO(cam);
    EXPECT_EQ(s.offset, (std::array<float, 3>{2, 1, 3}));
    ASSERT_EQ(s.triangle_count(), 3u);
    std::vector<std::int16_t> n(27);
    s.fill_vertex_normals(0, 3, n.data());
    const std::vector<std::int16_t> expected = {
        0,     0, 32767,  0,     0, 32767,  0,     0, 32767,   // unit z, once per vertex
        0,     0, 0,      0,     0, 0,      0,     0, 0,       // zero stays zero
        19660, 0, -26214, 19660, 0, -26214, 19660, 0, -26214,  // (0.6, 0, -0.8)
    };
    EXPECT_EQ(n, expected);
    // A block further on fills the same values.
    std::vector<std::int16_t> last(9);
    s.fill_vertex_normals(2, 1, last.data());
    EXPECT_TRUE(std::equal(last.begin(), last.end(), expected.begin() + 18));
}

// The index as the scene lists it, checked against the one the view writes into its GL store.
std::vector<std::uint32_t> edges_of(std::vector<float> vertices)
{
    ViewScene s;
    s.STLmesh = mesh_of(vertices, std::vector<float>(vertices.size() / 3, 0.0f));
    std::vector<std::uint32_t> index = s.edge_index();
    const MeshEdges edges(s.STLmesh);
    std::vector<std::uint32_t> written(edges.index_size() + 1, 0xDEADBEEF);
    edges.write(written.data());
    EXPECT_EQ(written.back(), 0xDEADBEEF) << "written past the end";
    written.pop_back();
    EXPECT_EQ(written, index);
    return index;
}

TEST(Scene, EdgeIndexListsEachEdgeOnceFromTheLastTriangle)
{
    struct Row {
        const char* name;
        std::vector<float> vertices;
        std::vector<std::uint32_t> index;
    } rows[] = {
        {"one triangle: A-B, B-C, C-A", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 1, 2, 2, 0}},
        // The diagonal is C-A of the first triangle and A-B of the second, in opposite
        // directions: the second's copy (vertices 3 and 4) replaces the first's.
        {"square of two triangles",
         {0, 0, 0, 1, 0, 0, 1, 1, 0, /**/ 0, 0, 0, 1, 1, 0, 0, 1, 0},
         {0, 1, 1, 2, 3, 4, 4, 5, 5, 3}},
        {"the same triangle twice",
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0},
         {3, 4, 4, 5, 5, 3}},
        // Three triangles on the edge (0,0,0)-(1,0,0): the second takes it from the first, and
        // the third starts it again, so it is drawn twice (every triangle drew it before).
        {"edge of three triangles",
         {0, 0, 0,  1, 0,      0, 0, 1, 0, /**/ 1, 0, 0, 0, 0,
          0, 0, -1, 0, /**/ 0, 0, 0, 1, 0, 0,      0, 0, 1},
         {1, 2, 2, 0, 3, 4, 4, 5, 5, 3, 6, 7, 7, 8, 8, 6}},
        // Points are compared bit for bit: -0 and 0 make different edges (both drawn, as before).
        {"negative zero",
         {0, 0, 0, 1, 0, 0, 0, 1, 0, -0.0f, 0, 0, 0, 1, 0, 1, 0, 0},
         {0, 1, 2, 0, 3, 4, 4, 5, 5, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(edges_of(row.vertices), row.index);
    }
}

// A grid of n x n squares, each split into two triangles, has 3 n^2 + 2 n distinct edges; every
// pair must join two points one grid step (or one diagonal) apart.
TEST(Scene, EdgeIndexOfALargeGrid)
{
    const int n = 300;
    std::vector<float> v;
    const auto put = [&v](int i, int j) {
        v.insert(v.end(), {static_cast<float>(i), static_cast<float>(j), 0.25f * ((i * j) % 7)});
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            put(i, j), put(i + 1, j), put(i + 1, j + 1);
            put(i, j), put(i + 1, j + 1), put(i, j + 1);
        }
    }
    // Rows as written, then the triangles in a scrambled order: the waiting edges then fill the
    // working table, which must grow and keep finding them.
    std::vector<float> scrambled(v.size());
    const std::size_t triangles = v.size() / 9;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t from = (t * 7919) % triangles;  // 7919 is prime, not a factor of n
        std::copy_n(v.begin() + 9 * from, 9, scrambled.begin() + 9 * t);
    }
    ASSERT_EQ(edges_of(scrambled).size(), 2u * (3 * n * n + 2 * n));
    const std::vector<std::uint32_t> index = edges_of(v);
    ASSERT_EQ(index.size(), 2u * (3 * n * n + 2 * n));
    for (std::size_t k = 0; k < index.size(); k += 2) {
        const float dx = std::fabs(v[3 * index[k]] - v[3 * index[k + 1]]);
        const float dy = std::fabs(v[3 * index[k] + 1] - v[3 * index[k + 1] + 1]);
        ASSERT_TRUE(dx + dy == 1 || (dx == 1 && dy == 1)) << k;
        if (k > 0) {
            ASSERT_LT(index[k - 2], index[k]) << "drawing order";
        }
    }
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

// A mesh of `count` triangles with varied coordinates and normals, some of them zero.
TriangleMesh varied_mesh(std::size_t count, float shift)
{
    TriangleMesh m;
    for (std::size_t t = 0; t < count; ++t) {
        const float f = static_cast<float>(t);
        for (int i = 0; i < 9; ++i)
            m.vertices.push_back(shift + f * 0.37f + std::sin(f + i) * 3.0f);
        if (t % 4 == 3) {
            m.normals.insert(m.normals.end(), {0.0f, 0.0f, 0.0f});
        } else {
            m.normals.insert(m.normals.end(), {std::cos(f), -2.0f + f * 0.1f, 0.5f});
        }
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
    EXPECT_TRUE(std::vector<float>(s.PATH_array.begin(), s.PATH_array.end()) ==
                reference_path(s.ecoords, s.offset));
    // Each vertex normal is the stored facet normal scaled to length 1 (zero stays zero).
    const std::size_t n = s.triangle_count();
    std::vector<std::int16_t> packed(9 * n);
    s.fill_vertex_normals(0, n, packed.data());
    for (std::size_t t = 0; t < n; ++t) {
        const float* stored = s.STLmesh.normals.data() + 3 * t;
        const double length = std::hypot(stored[0], stored[1], stored[2]);
        for (int k = 0; k < 9; ++k) {
            const double want = length == 0 ? 0.0 : stored[k % 3] / length;
            ASSERT_NEAR(packed[9 * t + k] / 32767.0, want, 1.0 / 32767) << t;
        }
    }
}

// Rebuilds reuse or replace the arrays' storage without initialising it: every element must
// still be written, whether the scene grows, shrinks, keeps its size or loses its paths.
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
