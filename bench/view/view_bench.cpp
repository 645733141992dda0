// The CPU side of the 3D view: building the scene arrays (update_VBO, with the mesh's outline
// normals and the stand-in) for a 1,000,000-triangle mesh and a 1,000,000-point path, the mesh's
// line data and stand-in alone, and one camera step of a frame.
//
//   view_bench --benchmark_counters_tabular=true
//
// "scenes/s" is the number of complete rebuilds (bounds, sphere, camera reset and the arrays)
// per second; "warm" reuses the arrays of the previous rebuild (a reload of a same-sized file),
// "fresh" starts from an empty scene each time (the first load, allocation and page faults
// included).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "view/core/camera.h"
#include "view/core/scene.h"

namespace {

using tessik::Camera;
using tessik::PathPointList;
using tessik::ViewScene;
using tessik::WeldedMesh;

constexpr std::size_t kTriangles = 1'000'000;
constexpr std::size_t kPoints = 1'000'000;

// A wavy surface of kTriangles triangles on a 500 x 1000 grid of squares, its points shared.
WeldedMesh make_mesh()
{
    WeldedMesh m;
    const int cols = 1000, rows = static_cast<int>(kTriangles / 2 / cols);
    m.positions.reserve(std::size_t(cols + 1) * (rows + 1) * 3);
    for (int y = 0; y <= rows; ++y) {
        for (int x = 0; x <= cols; ++x) {
            const float z = std::sin(x * 0.01f) * std::cos(y * 0.02f) * 10.0f;
            m.positions.insert(m.positions.end(), {float(x), float(y), z});
        }
    }
    m.indices.reserve(kTriangles * 3);
    const auto at = [cols](int x, int y) { return static_cast<std::uint32_t>(y * (cols + 1) + x); };
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    }
    return m;
}

// A G-code-like path: polylines of 100 points each, kPoints in all.
PathPointList make_path()
{
    PathPointList p;
    p.reserve(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
        const double a = static_cast<double>(i) * 0.01;
        p.push_back({std::cos(a) * (1 + i * 1e-5), std::sin(a) * (1 + i * 1e-5),
                     -0.001 * static_cast<double>(i % 100), static_cast<std::int32_t>(i / 100), 0,
                     10, 0});
    }
    return p;
}

void report(benchmark::State& state, double items)
{
    state.counters["scenes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items));
}

// update_VBO of a scene that keeps its content (`field`) from one rebuild to the next.
template <typename Content>
void update_warm(benchmark::State& state, Content ViewScene::*field, Content content, double items)
{
    ViewScene scene;
    Camera camera;
    scene.*field = std::move(content);
    scene.update_VBO(camera);
    for (auto _ : state) {
        scene.update_VBO(camera);
        benchmark::DoNotOptimize(scene.BSphere);
        benchmark::DoNotOptimize(scene.path_runs.first.data());
    }
    report(state, items);
}

// update_VBO of a new scene each time, given the content (`field`) and handing it back.
template <typename Content>
void update_fresh(benchmark::State& state, Content ViewScene::*field, Content content, double items)
{
    Camera camera;
    for (auto _ : state) {
        ViewScene scene;
        scene.*field = std::move(content);
        scene.update_VBO(camera);
        benchmark::DoNotOptimize(scene.BSphere);
        benchmark::DoNotOptimize(scene.path_runs.first.data());
        content = std::move(scene.*field);
    }
    report(state, items);
}

void BM_update_VBO_mesh_warm(benchmark::State& state)
{
    update_warm(state, &ViewScene::STLmesh, make_mesh(), kTriangles);
}

void BM_update_VBO_mesh_fresh(benchmark::State& state)
{
    update_fresh(state, &ViewScene::STLmesh, make_mesh(), kTriangles);
}

void BM_update_VBO_path_warm(benchmark::State& state)
{
    update_warm(state, &ViewScene::ecoords, make_path(), kPoints);
}

void BM_update_VBO_path_fresh(benchmark::State& state)
{
    update_fresh(state, &ViewScene::ecoords, make_path(), kPoints);
}

// The mesh's line data: the normals that light its outline and edges, and the index of its
// distinct edges (made only when edges are drawn); and its stand-in.
void BM_point_normals(benchmark::State& state)
{
    const WeldedMesh mesh = make_mesh();
    for (auto _ : state) {
        std::vector<std::int16_t> normals = tessik::mesh_point_normals(mesh);
        benchmark::DoNotOptimize(normals.data());
    }
    report(state, kTriangles);
}

void BM_edge_index(benchmark::State& state)
{
    const WeldedMesh mesh = make_mesh();
    for (auto _ : state) {
        std::vector<std::uint32_t> index = tessik::mesh_edge_index(mesh);
        benchmark::DoNotOptimize(index.data());
    }
    report(state, kTriangles);
}

void BM_cluster_mesh(benchmark::State& state)
{
    const WeldedMesh mesh = make_mesh();
    for (auto _ : state) {
        WeldedMesh reduced = tessik::cluster_mesh(mesh, tessik::kStandInTriangles);
        benchmark::DoNotOptimize(reduced.indices.data());
    }
    report(state, kTriangles);
}

void BM_reduce_paths(benchmark::State& state)
{
    const PathPointList path = make_path();
    for (auto _ : state) {
        tessik::PathStandIn reduced =
            tessik::reduce_paths(path, {0, 0, 0}, 4.0, tessik::kStandInSegments);
        benchmark::DoNotOptimize(reduced.pairs.data());
    }
    report(state, kPoints);
}

void BM_camera_step(benchmark::State& state)
{
    Camera camera;
    camera.reset(12.5);
    float drag = 0.0f;
    for (auto _ : state) {
        camera.DH = drag;
        camera.DV = -drag;
        camera.mPanX += 1.0f;
        camera.Vscale = 1.0f + drag;
        drag = drag > 50.0f ? 0.0f : drag + 0.5f;
        tessik::CameraFrame f = camera.step(12.5, 1184, 931);
        benchmark::DoNotOptimize(f);
    }
}

}  // namespace

BENCHMARK(BM_update_VBO_mesh_warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_update_VBO_mesh_fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_update_VBO_path_warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_update_VBO_path_fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_point_normals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_edge_index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cluster_mesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reduce_paths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_camera_step)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
