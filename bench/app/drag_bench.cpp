// How the window answers with a big design: the load, the first frame after it, a scripted drag
// of the mouse across the view, and the whole picture once the mouse lets go. Shown under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" drag_bench FILE... [--seconds S] [--colour-by NAME]
//
// For each file (in a fresh window at the default size) it prints:
//   load             the time Open_Model_File takes (read on the worker, window answering)
//   pause            the longest time the window's thread did not answer, from the start of the
//                    load to the whole picture of the still model (a 2 ms timer ticking
//                    throughout; the same measure as app_load_stl_bench's pause_ms)
//   colour           with --colour-by: the paths coloured (feed, tool, z, motion, layer) once the
//                    load's picture is still, the longest pause that takes and the time to
//                    the coloured whole picture; the drag below is then of the coloured paths
//   first frame      from the end of the load to the first frame shown
//   still picture    from the end of the load to the whole picture shown
//   drag             frames shown per second while the mouse drags (a move of 4 pixels every
//                    16 ms), the longest gap between two frames, and the longest pause
//   after release    from letting go to the whole picture shown
//   point            the model point under the mouse (the status bar's field) for 200 moves
//                    across the still picture: the time a move takes, on the window's thread
//   peak memory      the process's peak resident memory after the file (VmHWM), and as it
//                    was after the load and after the first still picture
// The generated inputs come from bench/cli (make_big_stl.py, make_big_dxf.py,
// make_big_gcode.py).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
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

// Frames shown by the view and the longest time the window's thread did not answer.
class Watch {
  public:
    explicit Watch(tessik::EZ_OpenGL_Frame* view)
    {
        m_clock.start();
        m_tick.setInterval(2);
        QObject::connect(&m_tick, &QTimer::timeout, [this]() {
            const qint64 now = m_clock.elapsed();
            m_pause = std::max(m_pause, now - m_last_tick);
            m_last_tick = now;
        });
        QObject::connect(view, &QOpenGLWidget::frameSwapped, [this]() {
            const qint64 now = m_clock.elapsed();
            if (m_frames > 0) m_frame_gap = std::max(m_frame_gap, now - m_last_frame);
            m_last_frame = now;
            ++m_frames;
        });
        m_tick.start();
    }
    void restart()
    {
        m_last_tick = m_clock.elapsed();
        m_pause = 0;
        m_frames = 0;
        m_frame_gap = 0;
    }
    qint64 now() const { return m_clock.elapsed(); }
    qint64 pause() const { return std::max(m_pause, m_clock.elapsed() - m_last_tick); }
    long frames() const { return m_frames; }
    qint64 frame_gap() const { return m_frame_gap; }

  private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last_tick = 0, m_pause = 0, m_last_frame = 0, m_frame_gap = 0;
    long m_frames = 0;
};

// Runs the event loop until `done` holds (checked every 2 ms) or `limit_ms` has passed; returns
// the time it took.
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

bool still(tessik::Application& window)
{
    return !window.OpenGL_frame->showing_stand_in();
}

void run_file(const QString& file, int drag_ms, const QString& colour_by)
{
    tessik::Application window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::printf("%s: the window was not shown\n", qPrintable(file));
        return;
    }
    QTest::qWait(300);
    tessik::EZ_OpenGL_Frame* view = window.OpenGL_frame;
    Watch watch(view);
    long frames_before = 0;

    // The load, then the first frame and the whole picture.
    const qint64 load_start = watch.now();
    window.Open_Model_File(file);
    const qint64 load_end = watch.now();
    const long peak_after_load = peak_rss_kib();
    frames_before = watch.frames();
    wait_until([&] { return watch.frames() > frames_before; }, 60'000);
    const qint64 first_frame = watch.now() - load_end;
    wait_until([&] { return still(window); }, 600'000);
    const qint64 still_picture = watch.now() - load_end;
    const long peak_after_picture = peak_rss_kib();
    QTest::qWait(50);
    const qint64 load_pause = watch.pause();
    const long load_peak = peak_rss_kib();

    // The paths coloured, as View > Colour Paths By does.
    qint64 colour_pause = 0, colour_still = 0;
    if (!colour_by.isEmpty()) {
        watch.restart();
        const qint64 chosen = watch.now();
        window.set_colour_paths_by(colour_by);
        wait_until([&] { return !still(window); }, 300);
        wait_until([&] { return still(window); }, 600'000);
        colour_still = watch.now() - chosen;
        QTest::qWait(50);
        colour_pause = watch.pause();
    }

    // The drag: a move of 4 pixels every 16 ms, left button held.
    const QPoint centre(view->width() / 2, view->height() / 2);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centre);
    watch.restart();
    QElapsedTimer drag;
    drag.start();
    int step = 0;
    QTimer mover;
    mover.setInterval(16);
    QObject::connect(&mover, &QTimer::timeout, [&]() {
        ++step;
        const int dx = (step / 40) % 2 == 0 ? 4 : -4;  // back and forth across the view
        QTest::mouseMove(view, centre + QPoint(dx * (step % 40), step % 20));
    });
    mover.start();
    wait_until([&] { return drag.elapsed() >= drag_ms; }, drag_ms + 1000);
    mover.stop();
    const double seconds = static_cast<double>(drag.elapsed()) / 1000.0;
    const double fps = static_cast<double>(watch.frames()) / seconds;
    const qint64 gap = watch.frame_gap();
    const qint64 drag_pause = watch.pause();
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, centre);
    const qint64 released = watch.now();
    wait_until([&] { return !still(window); }, 300);
    wait_until([&] { return still(window); }, 600'000);
    const qint64 after_release = watch.now() - released;

    // The point under the mouse, as each move without a button asks for it.
    QElapsedTimer points;
    points.start();
    int found = 0;
    for (int k = 0; k < 200; ++k) {
        found += view->point_at(centre.x() + (k % 40) - 20, centre.y() + (k / 40) - 2) ? 1 : 0;
    }
    const double point_ms = static_cast<double>(points.nsecsElapsed()) / 1e6 / 200.0;

    std::printf(
        "%s\n  load %.2f s, pause %lld ms, first frame %lld ms, still picture %lld ms\n"
        "  drag %.1f frames/s, longest frame gap %lld ms, pause %lld ms; after release %lld ms\n"
        "  point under the mouse %.3f ms a move (%d of 200 over the model)\n"
        "  peak memory %ld MiB (%ld after the load, %ld after its still picture)\n",
        qPrintable(QFileInfo(file).fileName()), static_cast<double>(load_end - load_start) / 1e3,
        static_cast<long long>(load_pause), static_cast<long long>(first_frame),
        static_cast<long long>(still_picture), fps, static_cast<long long>(gap),
        static_cast<long long>(drag_pause), static_cast<long long>(after_release), point_ms, found,
        peak_rss_kib() / 1024, peak_after_load / 1024, peak_after_picture / 1024);
    if (!colour_by.isEmpty()) {
        std::printf(
            "  colour %s: pause %lld ms, still picture %lld ms, peak memory before it %ld "
            "MiB\n",
            qPrintable(colour_by), static_cast<long long>(colour_pause),
            static_cast<long long>(colour_still), load_peak / 1024);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    // No settings file of the user's: home and working folder are a fresh folder.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    std::vector<QString> files;
    int drag_ms = 3000;
    QString colour_by;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            drag_ms = static_cast<int>(std::atof(argv[++i]) * 1000);
        } else if (std::strcmp(argv[i], "--colour-by") == 0 && i + 1 < argc) {
            colour_by = QString::fromLocal8Bit(argv[++i]);
        } else {
            files.push_back(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath());
        }
    }
    QDir::setCurrent(home.path());
    tessik::set_default_gl_format();
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "usage: drag_bench FILE... [--seconds S] [--colour-by NAME]\n");
        return 2;
    }
    for (const QString& file : files) run_file(file, drag_ms, colour_by);
    return 0;
}
