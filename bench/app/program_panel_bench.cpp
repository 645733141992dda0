// The Program panel and playback:
//   ProgramTextIndex      indexing a program's lines (what opening the panel reads)
//   OpenProgramPanel      View > "Show Program" on a window that shows the program: the index,
//                         the program line of every drawn move, the dock and its first paint
//                         (panel_ms), then the window laid out anew around the narrower view,
//                         which draws its frame again (relayout_ms)
//   FindInProgram         Ctrl+F's search from the first line, for text found only on the last
//                         line (/0) and for text no line holds (/1): the whole file is read
//                         (rss_MiB: resident memory it added; times_MiB: the elapsed time of
//                         each line, kept with the load)
//   PlaybackStep          one step of the playback slider with the frame it draws, against
//   Frame                 a frame of the same scene with nothing changed
//
// The big program comes from TESSIK_BIG_PROGRAM (skipped when unset), e.g. 5,000,000 lines made
// by `python3 bench/cli/make_big_gcode.py build/dev/big5m.ngc 5000000`; the playback figures use
// tests/corpus/gcode/stellabee1.ngc. Run under xvfb-run: the window is shown and frames are drawn.
// Counters: lines, index_MiB (bytes the index holds) and rss_MiB (resident memory the opening
// added, read from /proc/self/status).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/program_text.h"
#include "app/program_view.h"
#include "bench/app/fresh_home_main.h"
#include "view/ez_opengl_frame.h"

namespace {

QString big_program()
{
    return qEnvironmentVariable("TESSIK_BIG_PROGRAM");
}

QString stellabee()
{
    return QStringLiteral(TESSIK_CORPUS_DIR "/gcode/stellabee1.ngc");
}

// Resident memory in MiB (VmRSS), 0 when unknown.
double resident_mib()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
    }
    return 0.0;
}

std::unique_ptr<tessik::Application> window_showing(const QString& path)
{
    auto window = std::make_unique<tessik::Application>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()) ||
        !QTest::qWaitFor([&]() { return window->OpenGL_frame->initialized; })) {
        return nullptr;
    }
    window->OpenGL_frame->animate = 0;
    window->Open_Model_File(path);
    window->OpenGL_frame->grabFramebuffer();
    return window;
}

void ProgramTextIndex(benchmark::State& state)
{
    const QString path = big_program();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        state.SkipWithError("TESSIK_BIG_PROGRAM not set");
        return;
    }
    const std::string name = QFile::encodeName(path).toStdString();
    std::size_t lines = 0, index = 0;
    for (auto _ : state) {
        tessik::ProgramText text(name);
        lines = text.line_count();
        index = text.index_bytes();
        benchmark::DoNotOptimize(text.line(lines / 2));
    }
    state.counters["lines"] = double(lines);
    state.counters["index_MiB"] = double(index) / (1 << 20);
}

void OpenProgramPanel(benchmark::State& state)
{
    const QString path = big_program();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        state.SkipWithError("TESSIK_BIG_PROGRAM not set");
        return;
    }
    auto window = window_showing(path);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    double added = 0.0, panel_ms = 0.0, paint_ms = 0.0, relayout_ms = 0.0;
    std::size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window->show_program.set(false);
        QApplication::processEvents();
        const double before = resident_mib();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        window->show_program.set(true);
        panel_ms += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        window->program_view->repaint();
        paint_ms += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        QApplication::processEvents();
        relayout_ms += double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        added = resident_mib() - before;
        lines = window->program_text ? window->program_text->line_count() : 0;
        state.ResumeTiming();
    }
    state.counters["lines"] = double(lines);
    state.counters["moves"] = double(window->segment_line_of.size());
    state.counters["rss_MiB"] = added;
    // The panel indexed and painted; then the window's new layout with the view drawn anew.
    state.counters["panel_ms"] = panel_ms / double(state.iterations());
    state.counters["paint_ms"] = paint_ms / double(state.iterations());
    state.counters["relayout_ms"] = relayout_ms / double(state.iterations());
    state.counters["index_MiB"] =
        window->program_text ? double(window->program_text->index_bytes()) / (1 << 20) : 0.0;
}

void FindInProgram(benchmark::State& state)
{
    const QString path = big_program();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        state.SkipWithError("TESSIK_BIG_PROGRAM not set");
        return;
    }
    auto window = window_showing(path);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    window->show_program.set(true);
    QApplication::processEvents();
    window->show_find_bar();
    // The big program's last line is its only M2.
    window->find_edit->setText(state.range(0) == 0 ? QStringLiteral("m2")
                                                   : QStringLiteral("no line holds this"));
    const double before = resident_mib();
    bool found = false;
    for (auto _ : state) {
        state.PauseTiming();
        window->select_program_line(1);
        state.ResumeTiming();
        found = window->find_in_program(true);
    }
    state.counters["found_line"] = found ? double(window->program_view->selected_line()) : 0.0;
    state.counters["lines"] =
        window->program_text ? double(window->program_text->line_count()) : 0.0;
    state.counters["rss_MiB"] = resident_mib() - before;
    state.counters["times_MiB"] =
        window->line_times ? double(window->line_times->bytes()) / (1 << 20) : 0.0;
}

void PlaybackStep(benchmark::State& state)
{
    auto window = window_showing(stellabee());
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    window->show_program.set(true);
    QApplication::processEvents();
    QSlider* slider = window->playback_slider;
    slider->setValue(slider->maximum() / 2);
    int direction = 1;
    for (auto _ : state) {
        slider->setValue(slider->value() + direction);
        direction = -direction;
        window->OpenGL_frame->grabFramebuffer();
    }
    state.counters["moves"] = double(slider->maximum());
}

void Frame(benchmark::State& state)
{
    auto window = window_showing(stellabee());
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        window->OpenGL_frame->update();
        window->OpenGL_frame->grabFramebuffer();
    }
}

BENCHMARK(ProgramTextIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenProgramPanel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FindInProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlaybackStep)->Unit(benchmark::kMillisecond);
BENCHMARK(Frame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_in_fresh_home(argc, argv);
}
