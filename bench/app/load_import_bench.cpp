// The whole DXF and G-code load of the window, from Open_Model_File to the view's ready arrays
// (clear, read, chain or extract the paths, scene rebuild and upload, refresh), against the
// window-free import of the same file, for sample files of the corpus. Also one frame of the
// loaded scene, which the view redraws continuously afterwards.
//
// With a display (run under xvfb-run) the window is shown, so update_VBO uploads the buffers as it
// does for a user and frames are drawn; without one the window stays hidden on Qt's offscreen
// platform and the frame benchmark is skipped. The drawings without a unit (floorplan.dxf) are
// answered with Millimeters. A sample that is absent is skipped.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>

#include "app/application.h"
#include "bench/app/fresh_home_main.h"
#include "bench/app/longest_pause.h"
#include "model/design_import.h"
#include "view/ez_opengl_frame.h"

namespace {

bool shown_windows = false;

// A drawing without a unit asks for one: the question is answered at once with its preset
// (Millimeters), as are any boxes, so the figure holds the load and not a user's reply.
class AnswerAtOnce {
  public:
    AnswerAtOnce()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, []() {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->accept();
            }
        });
        m_timer.start();
    }

  private:
    QTimer m_timer;
};

QString sample(const char* relative)
{
    return QStringLiteral(TESSIK_CORPUS_DIR "/") + QString::fromLatin1(relative);
}

// False, and the benchmark skipped, when the sample is absent.
bool present(benchmark::State& state, const QString& path)
{
    if (QFileInfo::exists(path)) return true;
    state.SkipWithError("sample not present");
    return false;
}

// A fresh window, shown when there is a display; null, and the benchmark skipped, when it does
// not show.
std::unique_ptr<tessik::Application> make_window(benchmark::State& state)
{
    auto window = std::make_unique<tessik::Application>();
    if (shown_windows) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) ||
            !QTest::qWaitFor([&]() { return window->OpenGL_frame->initialized; })) {
            state.SkipWithError("the window did not show");
            return nullptr;
        }
        // Frames only when asked, so the timing holds the load alone.
        window->OpenGL_frame->animate = 0;
    }
    return window;
}

void LoadInWindow(benchmark::State& state, const char* relative)
{
    const QString path = sample(relative);
    if (!present(state, path)) return;
    const std::unique_ptr<tessik::Application> window = make_window(state);
    if (!window) return;
    AnswerAtOnce answers;
    for (auto _ : state) {
        window->Open_Model_File(path);
        if (!window->statusbar->text().endsWith(QLatin1String("Load Complete"))) {
            state.SkipWithError("the load failed");
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(window->OpenGL_frame->ecoords.size());
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// The reader's share: the window-free import alone.
void ImportOnly(benchmark::State& state, const char* relative)
{
    const QString path = sample(relative);
    if (!present(state, path)) return;
    const std::string file = QFile::encodeName(path).toStdString();
    const bool dxf = path.endsWith(QLatin1String(".dxf"));
    for (auto _ : state) {
        std::size_t rows = 0;
        if (dxf) {
            rows = tessik::import_dxf(file, [](std::string_view) {
                       return std::string("Millimeters");
                   }).ecoords.size();
        } else {
            rows = tessik::import_gcode(file).ecoords.size();
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// One frame of the loaded scene (drawn into an image, as the tests grab it).
void DrawFrame(benchmark::State& state, const char* relative)
{
    const QString path = sample(relative);
    if (!present(state, path)) return;
    if (!shown_windows) {
        state.SkipWithError("no display");
        return;
    }
    const std::unique_ptr<tessik::Application> window = make_window(state);
    if (!window) return;
    {
        AnswerAtOnce answers;
        window->Open_Model_File(path);
    }
    for (auto _ : state) {
        const QImage frame = window->OpenGL_frame->grabFramebuffer();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// The longest time the shown window stops answering during the load of a big file named by an
// environment variable (TESSIK_BIG_PROGRAM, TESSIK_BIG_DRAWING; skipped when unset), from
// Open_Model_File to its return: a 2 ms timer on the window's thread ticks throughout, and the
// longest gap between ticks is the counter pause_ms. The first frame is drawn afterwards and is
// left out.
void LoadWindowPause(benchmark::State& state, const char* variable)
{
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty() || !shown_windows) {
        state.SkipWithError("no display, or the file's variable is not set");
        return;
    }
    const std::unique_ptr<tessik::Application> window = make_window(state);
    if (!window) return;
    AnswerAtOnce answers;
    double longest = 0.0;
    for (auto _ : state) {
        longest = std::max(longest, longest_pause_ms([&]() { window->Open_Model_File(path); }));
        if (!window->statusbar->text().endsWith(QLatin1String("Load Complete"))) {
            state.SkipWithError("the load failed");
            return;
        }
        state.PauseTiming();
        window->Clear_Model_memory();
        QTest::qWait(200);
        state.ResumeTiming();
    }
    state.counters["pause_ms"] = longest;
}

BENCHMARK_CAPTURE(LoadWindowPause, big_program, "TESSIK_BIG_PROGRAM")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadWindowPause, big_drawing, "TESSIK_BIG_DRAWING")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadInWindow, floorplan_dxf, "dxf/floorplan.dxf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportOnly, floorplan_dxf, "dxf/floorplan.dxf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DrawFrame, floorplan_dxf, "dxf/floorplan.dxf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadInWindow, 3_us_main_dxf, "dxf/3_us_main.dxf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportOnly, 3_us_main_dxf, "dxf/3_us_main.dxf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadInWindow, stellabee1_ngc, "gcode/stellabee1.ngc")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImportOnly, stellabee1_ngc, "gcode/stellabee1.ngc")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DrawFrame, stellabee1_ngc, "gcode/stellabee1.ngc")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    shown_windows = !qEnvironmentVariableIsEmpty("DISPLAY") &&
                    qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return run_benchmarks_in_fresh_home(argc, argv);
}
