// The scene arrays: empty scene, paths only, mesh and paths, loop-number segments,
// box, axes, normals, and the emptiness rule of Bounding_Sphere.

#include "view/core/scene.h"

#include <algorithm>
#include <cmath>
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
    ASSERT_EQ(s.STL_vertices.size(), 27u);
    ASSERT_EQ(s.EDGE_vertices.size(), 54u);
    for (float v : s.STL_vertices) EXPECT_EQ(v, 0.0f);
    for (float v : s.STL_normals) EXPECT_EQ(v, 0.0f);
    for (float v : s.EDGE_vertices) EXPECT_EQ(v, 0.0f);
    for (float v : s.EDGE_normals) EXPECT_EQ(v, 0.0f);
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

TEST(Scene, FacesEdgesAndNormals)
{
    ViewScene s;
    Camera cam;
    // Triangle 0: normal of length 2 along z; triangle 1: a zero normal.
    s.STLmesh = mesh_of({0, 0, 0, 4, 0, 0, 0, 2, 0,  //
                         0, 0, 6, 4, 0, 6, 0, 2, 6},
                        {0, 0, 2, 0, 0, 0});
    s.update_VBO(cam);
    EXPECT_EQ(s.offset, (std::array<float, 3>{2, 1, 3}));
    ASSERT_EQ(s.STL_vertices.size(), 18u);
    EXPECT_EQ(row(s.STL_vertices, 1), (std::array<float, 3>{2, -1, -3}));
    EXPECT_EQ(row(s.STL_vertices, 5), (std::array<float, 3>{-2, 1, 3}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row(s.STL_normals, i), (std::array<float, 3>{0, 0, 1}));
    for (int i = 3; i < 6; ++i) EXPECT_EQ(row(s.STL_normals, i), (std::array<float, 3>{0, 0, 0}));
    // Edges A B, B C, C A with the face's normal.
    ASSERT_EQ(s.EDGE_vertices.size(), 36u);
    const int order[6] = {0, 1, 1, 2, 2, 0};
    for (int t = 0; t < 2; ++t) {
        for (int e = 0; e < 6; ++e) {
            EXPECT_EQ(row(s.EDGE_vertices, 6 * t + e), row(s.STL_vertices, 3 * t + order[e]));
            EXPECT_EQ(row(s.EDGE_normals, 6 * t + e), row(s.STL_normals, 3 * t));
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

// The arrays written straight from the rules, one push_back at a time, to compare a rebuild with.
struct ReferenceArrays {
    std::vector<float> stl_vertices, stl_normals, edge_vertices, edge_normals, path;
};

ReferenceArrays reference_arrays(const TriangleMesh& mesh, const PathPointList& points,
                                 const std::array<float, 3>& o)
{
    ReferenceArrays r;
    const std::size_t n = std::min(mesh.vertices.size() / 9, mesh.normals.size() / 3);
    for (std::size_t t = 0; t < n; ++t) {
        std::array<std::array<float, 3>, 3> v{};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) v[k][a] = mesh.vertices[9 * t + 3 * k + a] - o[a];
        const float nx = mesh.normals[3 * t], ny = mesh.normals[3 * t + 1],
                    nz = mesh.normals[3 * t + 2];
        float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len == 0.0f) len = 1.0f;
        const std::array<float, 3> u{nx / len, ny / len, nz / len};
        for (int k = 0; k < 3; ++k) {
            r.stl_vertices.insert(r.stl_vertices.end(), v[k].begin(), v[k].end());
            r.stl_normals.insert(r.stl_normals.end(), u.begin(), u.end());
        }
        for (int k : {0, 1, 1, 2, 2, 0}) {
            r.edge_vertices.insert(r.edge_vertices.end(), v[k].begin(), v[k].end());
            r.edge_normals.insert(r.edge_normals.end(), u.begin(), u.end());
        }
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].loop != points[i - 1].loop) continue;
        for (const PathPoint* p : {&points[i - 1], &points[i]}) {
            r.path.push_back(static_cast<float>(p->x) - o[0]);
            r.path.push_back(static_cast<float>(p->y) - o[1]);
            r.path.push_back(static_cast<float>(p->z) - o[2]);
        }
    }
    return r;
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
                     static_cast<long>(i / 3 + (i % 7 == 0 ? 100 : 0))});
    }
    return p;
}

void expect_matches_reference(const ViewScene& s)
{
    const ReferenceArrays r = reference_arrays(s.STLmesh, s.ecoords, s.offset);
    const auto same = [](const SceneArray& a, const std::vector<float>& b) {
        return std::vector<float>(a.begin(), a.end()) == b;
    };
    EXPECT_TRUE(same(s.STL_vertices, r.stl_vertices));
    EXPECT_TRUE(same(s.STL_normals, r.stl_normals));
    EXPECT_TRUE(same(s.EDGE_vertices, r.edge_vertices));
    EXPECT_TRUE(same(s.EDGE_normals, r.edge_normals));
    EXPECT_TRUE(same(s.PATH_array, r.path));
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
