// The whole STL load of the window, from the file to the view's ready arrays (status, read,
// scene rebuild, refresh), against a plain read of the same file in the same run.
//
// The window is built but never shown, so no GL context is needed; without a display the
// benchmark uses Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/application.h"
#include "bench/app/longest_pause.h"
#include "stl/stl_reader.h"
#include "view/ez_opengl_frame.h"

namespace {

QTemporaryDir* scratch = nullptr;

// A binary STL of `count` triangles: a strip of small slanted triangles.
QString binary_stl(long count)
{
    const QString path = scratch->filePath(QStringLiteral("bench_%1.stl").arg(count));
    if (QFile::exists(path)) {
        return path;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    char header[80] = "binary bench mesh";
    file.write(header, sizeof header);
    const auto n = static_cast<std::uint32_t>(count);
    file.write(reinterpret_cast<const char*>(&n), 4);
    std::vector<char> chunk;
    chunk.reserve(50 * 4096);
    for (long i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % 1000);
        const float y = static_cast<float>(i / 1000);
        const float facet[12] = {0, 0, 1, x, y, 0, x + 1, y, 0.5f, x, y + 1, 0.25f};
        const char* bytes = reinterpret_cast<const char*>(facet);
        chunk.insert(chunk.end(), bytes, bytes + sizeof facet);
        chunk.push_back(0);
        chunk.push_back(0);
        if (chunk.size() >= 50 * 4096) {
            file.write(chunk.data(), static_cast<qint64>(chunk.size()));
            chunk.clear();
        }
    }
    file.write(chunk.data(), static_cast<qint64>(chunk.size()));
    return path;
}

void PlainRead(benchmark::State& state)
{
    const QString path = binary_stl(state.range(0));
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (file == nullptr) {
            state.SkipWithError("cannot open the bench file");
            return;
        }
        std::size_t total = 0;
        std::size_t got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
            total += got;
        }
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * (84 + 50 * state.range(0)));
}

void LoadSTL(benchmark::State& state)
{
    const QString path = binary_stl(state.range(0));
    tessik::Application window;
    for (auto _ : state) {
        window.load_STL(path);
        if (window.statusbar == nullptr || window.OpenGL_frame->STLmesh.triangle_count() !=
                                               static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("the load failed");
            return;
        }
        state.PauseTiming();
        window.Clear_Model_memory();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * (84 + 50 * state.range(0)));
}

// The longest time the shown window stops answering during the load: a 2 ms timer on the
// window's thread ticks while the read runs; the gap up to the load's return is the part done on
// that thread (scene, uploads with the view's context). The first frame is drawn afterwards and
// is left out. Needs a display (xvfb-run); reported as the counter pause_ms.
void LoadSTLWindowPause(benchmark::State& state)
{
    const QString path = binary_stl(state.range(0));
    tessik::Application window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    double longest = 0.0;
    for (auto _ : state) {
        longest = std::max(longest, longest_pause_ms([&]() { window.load_STL(path); }));
        state.PauseTiming();
        QTest::qWait(200);
        window.Clear_Model_memory();
        QTest::qWait(200);
        state.ResumeTiming();
    }
    state.counters["pause_ms"] = longest;
}

// The reader's share of the load, for comparison.
void ReadSTLOnly(benchmark::State& state)
{
    const std::string path = QFile::encodeName(binary_stl(state.range(0))).toStdString();
    for (auto _ : state) {
        tessik::TriangleMesh mesh = tessik::read_stl(path);
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(PlainRead)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSTLOnly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSTL)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadSTLWindowPause)
    ->Arg(1000000)
    ->Arg(5000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    tessik::set_default_gl_format();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    scratch = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scratch = nullptr;
    return 0;
}
