// The CPU side of the 3D view: building the scene arrays (update_VBO) for a 1,000,000-triangle
// mesh and a 1,000,000-point path, and one camera step of a frame.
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
using tessik::TriangleMesh;
using tessik::ViewScene;

constexpr std::size_t kTriangles = 1'000'000;
constexpr std::size_t kPoints = 1'000'000;

// A wavy surface of kTriangles triangles on a 500 x 1000 grid, with unnormalised normals.
TriangleMesh make_mesh()
{
    TriangleMesh m;
    m.vertices.reserve(kTriangles * 9);
    m.normals.reserve(kTriangles * 3);
    const int cols = 1000;
    for (std::size_t t = 0; t < kTriangles; ++t) {
        const float x = static_cast<float>((t / 2) % cols);
        const float y = static_cast<float>((t / 2) / cols);
        // Heights per grid point, so neighbouring triangles share their edges exactly.
        const auto z = [](float px, float py) {
            return std::sin(px * 0.01f) * std::cos(py * 0.02f) * 10.0f;
        };
        const float a = z(x, y), b = z(x + 1, y), c = z(x + 1, y + 1), d = z(x, y + 1);
        if (t % 2 == 0) {
            m.vertices.insert(m.vertices.end(), {x, y, a, x + 1, y, b, x + 1, y + 1, c});
        } else {
            m.vertices.insert(m.vertices.end(), {x, y, a, x + 1, y + 1, c, x, y + 1, d});
        }
        m.normals.insert(m.normals.end(), {0.1f, -0.2f, 2.0f});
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
        benchmark::DoNotOptimize(scene.PATH_array.data());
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
        benchmark::DoNotOptimize(scene.PATH_array.data());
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

// The mesh data a frame needs beyond the mesh itself: the per-vertex normals (written block by
// block into the GL store) and the index of distinct edges (built when edges or outlines are
// drawn).
void BM_vertex_normals(benchmark::State& state)
{
    ViewScene scene;
    scene.STLmesh = make_mesh();
    constexpr std::size_t kBlock = 16384;
    std::vector<std::int16_t> block(kBlock * 9);
    for (auto _ : state) {
        for (std::size_t first = 0; first < kTriangles; first += kBlock) {
            scene.fill_vertex_normals(first, std::min(kBlock, kTriangles - first), block.data());
        }
        benchmark::DoNotOptimize(block.data());
    }
    report(state, kTriangles);
}

void BM_edge_index(benchmark::State& state)
{
    ViewScene scene;
    scene.STLmesh = make_mesh();
    for (auto _ : state) {
        std::vector<std::uint32_t> index = scene.edge_index();
        benchmark::DoNotOptimize(index.data());
    }
    report(state, kTriangles);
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
BENCHMARK(BM_vertex_normals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_edge_index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_camera_step)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
