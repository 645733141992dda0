// How the window answers while it simulates a program's stock. Shown under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" stock_bench FILE [--tool TOOL] [--cells N]
//                                                            [--play SECONDS]
//                                                            [--entry "T TOOL"]...
//                                                            [--screenshot OUT.png [--at SHARE]
//                                                             [--zoom STEPS] [--pan PIXELS]]
//
// In a fresh window at the default size, with TOOL as the default tool (default "ball 1/16in")
// (and each --entry in the tool table) and at most N cells (default 4,000,000), it prints:
//   load           the time Open_Model_File takes (the program read on the worker)
//   stock shown    from View > Show Stock to the stock in the view (read, carve and its picture
//                  on the window's worker), then to its whole picture drawn
//   pause          the longest time the window's thread did not answer, from the start of the
//                  load to the whole picture of the stock (a 2 ms timer ticking throughout)
//   playback       with the Program panel open: a step back to a third of the program carved
//                  and shown, then Play for SECONDS (default 5), the stock following: the
//                  pictures shown and the longest pause
//   peak memory    the process's peak resident memory (VmHWM) after the load, after the stock
//                  and at the end
// With --screenshot it writes the window as PNG instead of playing: the Program panel open,
// playback at SHARE of the program (default 0.6), the stock carved to there, the view zoomed by
// STEPS (the view's Vscale; below 0 zooms in) and panned by PIXELS to the right.
// The generated programs come from bench/cli/make_big_gcode.py.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/application.h"
#include "view/ez_opengl_frame.h"

namespace {

long peak_rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

// The longest time the window's thread did not answer since the last restart.
class Pauses {
  public:
    Pauses()
    {
        m_clock.start();
        m_tick.setInterval(2);
        QObject::connect(&m_tick, &QTimer::timeout, [this]() {
            const qint64 now = m_clock.elapsed();
            m_pause = std::max(m_pause, now - m_last);
            m_last = now;
        });
        m_tick.start();
    }
    void restart()
    {
        m_last = m_clock.elapsed();
        m_pause = 0;
    }
    qint64 now() const { return m_clock.elapsed(); }
    qint64 pause() const { return std::max(m_pause, m_clock.elapsed() - m_last); }

  private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0, m_pause = 0;
};

template <typename Done>
qint64 wait_until(Done done, int limit_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return clock.elapsed();
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QString file;
    QString tool = QStringLiteral("ball 1/16in");
    QString cells = QStringLiteral("4000000");
    double play_seconds = 5.0;
    QString screenshot;
    QStringList entries;
    double at = 0.6;
    float zoom = 1.0f;
    float pan = 0.0f;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tool") == 0 && i + 1 < argc) {
            tool = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--cells") == 0 && i + 1 < argc) {
            cells = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--play") == 0 && i + 1 < argc) {
            play_seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = QFileInfo(QString::fromLocal8Bit(argv[++i])).absoluteFilePath();
        } else if (std::strcmp(argv[i], "--entry") == 0 && i + 1 < argc) {
            entries << QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--pan") == 0 && i + 1 < argc) {
            pan = static_cast<float>(std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--zoom") == 0 && i + 1 < argc) {
            zoom = static_cast<float>(std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
            at = std::atof(argv[++i]);
        } else {
            file = QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
        }
    }
    QDir::setCurrent(home.path());
    tessik::set_default_gl_format();
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: stock_bench FILE [--tool TOOL] [--cells N] [--play S]\n");
        return 2;
    }

    tessik::Application window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    QTest::qWait(300);
    tessik::EZ_OpenGL_Frame* view = window.OpenGL_frame;
    entries << QStringLiteral("default ") + tool;
    window.TOOL = entries.join(QLatin1Char('\n'));
    window.STOCK_GRID = cells;
    Pauses pauses;

    const qint64 load_start = pauses.now();
    window.Open_Model_File(file);
    const qint64 load_end = pauses.now();
    const long peak_after_load = peak_rss_kib();

    window.show_stock.set(true);
    wait_until([&] { return !window.stock_busy() && view->has_ramped_mesh(); }, 600'000);
    const qint64 stock_shown = pauses.now() - load_end;
    wait_until([&] { return !view->showing_stand_in(); }, 600'000);
    const qint64 stock_picture = pauses.now() - load_end;
    const qint64 pause = pauses.pause();
    const long peak_after_stock = peak_rss_kib();
    std::printf(
        "%s, tool %s, %s cells\n  load %.2f s\n  stock shown %.2f s, whole picture %.2f s"
        " (%zu triangles; %zu crashes); status \"%s\"\n  pause %lld ms\n",
        qPrintable(QFileInfo(file).fileName()), qPrintable(tool), qPrintable(cells),
        static_cast<double>(load_end - load_start) / 1e3, static_cast<double>(stock_shown) / 1e3,
        static_cast<double>(stock_picture) / 1e3, view->scene.triangle_count(),
        window.stock_crash_lines().size(), qPrintable(window.statusbar->text()),
        static_cast<long long>(pause));
    std::fflush(stdout);

    if (!screenshot.isEmpty()) {
        window.show_program.set(true);
        QTest::qWait(300);
        window.playback_slider->setValue(int(window.playback_slider->maximum() * at));
        view->Vscale = zoom;
        view->mPanX = pan;
        view->update();
        wait_until([&] { return !window.stock_busy(); }, 600'000);
        QTest::qWait(100);
        wait_until([&] { return !view->showing_stand_in(); }, 600'000);
        QTest::qWait(300);
        const bool written = window.grab().save(screenshot);
        std::printf("  screenshot %s%s\n", qPrintable(screenshot), written ? "" : ": not written");
        return written ? 0 : 1;
    }
    if (play_seconds > 0.0) {
        window.show_program.set(true);
        QTest::qWait(200);
        pauses.restart();
        const qint64 back_start = pauses.now();
        window.playback_slider->setValue(window.playback_slider->maximum() / 3);
        wait_until([&] { return !window.stock_busy(); }, 600'000);
        const qint64 back = pauses.now() - back_start;
        long pictures = 0;
        std::size_t triangles = view->scene.triangle_count();
        QTimer count;
        count.setInterval(5);
        QObject::connect(&count, &QTimer::timeout, [&]() {
            if (view->scene.triangle_count() != triangles) {
                triangles = view->scene.triangle_count();
                ++pictures;
            }
        });
        count.start();
        window.toggle_playback();
        const qint64 play_start = pauses.now();
        wait_until([&] { return pauses.now() - play_start >= qint64(play_seconds * 1000); },
                   int(play_seconds * 1000) + 1000);
        window.toggle_playback();
        count.stop();
        std::printf(
            "  playback: back to a third in %.2f s; Play %.1f s: %ld pictures, pause %lld"
            " ms\n",
            static_cast<double>(back) / 1e3, play_seconds, pictures,
            static_cast<long long>(pauses.pause()));
    }
    std::printf("  peak memory %ld MiB (%ld after the load, %ld after the stock)\n",
                peak_rss_kib() / 1024, peak_after_load / 1024, peak_after_stock / 1024);
    return 0;
}
