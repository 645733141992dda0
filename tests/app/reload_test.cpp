// Reloading a design file that changed on disk (once the writing has settled), keeping the
// camera and the Program panel's line; Reload File doing the same; the recent files; and the
// units a program is shown in.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <unistd.h>
#include <atomic>
#include <thread>

#include "app/application.h"
#include "app/program_view.h"
#include "tests/app/app_test_support.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;
using tessik_test::show_quiet;
using tessik_test::write_file;

namespace {

// A square of side `side` inches, cut at Z -0.1.
QByteArray square(double side)
{
    const QByteArray s = QByteArray::number(side);
    return "G20 G90\nG0 X0 Y0 Z0.5\nG1 Z-0.1 F10\nG1 X" + s + "\nG1 Y" + s + "\nG1 X0\nG1 Y0\n" +
           "G0 Z0.5\nM2\n";
}

// Replaces the file at `path` with `content` as an editor does: a new file renamed over it.
void replace_file(const QString& path, const QByteArray& content)
{
    const QString next = path + ".new";
    QFile file(next);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) ==
            0);
}

// Counts the reads a window starts (on its worker); `held`, while set, holds each read until it
// is cleared or the read is cancelled.
struct LoadCount {
    explicit LoadCount(Application& window) : m_window(window)
    {
        window.before_read = [this](tessik::LoadJob& job) {
            ++reads;
            while (held.load() && !job.cancelled.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
    }
    ~LoadCount() { m_window.before_read = nullptr; }
    // `count` reads made and none running.
    bool loaded(int count) const { return reads.load() == count && !m_window.loading(); }

    std::atomic<int> reads{0};
    std::atomic<bool> held{false};

  private:
    Application& m_window;
};

// The camera fields a drag and the wheel change.
struct CameraState {
    tessik::Mat4 rotation;
    float zoom;
    float pan_x;
    float pan_y;
    bool operator==(const CameraState&) const = default;
};
CameraState camera_of(const Application& window)
{
    const tessik::Camera& camera = window.OpenGL_frame->camera;
    return {camera.mAccumulatedRotation, camera.Vscale, camera.mPanX, camera.mPanY};
}

// Turns, zooms and pans the view as the mouse would, and draws a frame so that it takes them.
void move_camera(Application& window)
{
    window.View_Top();
    window.LeftMouseClick(100, 100);
    window.LeftMouseMove(130, 110);
    window.mouse_wheel(0, 120);
    window.RightMouseClick(50, 50);
    window.RightMouseMove(70, 40);
    window.OpenGL_frame->grabFramebuffer();
}

QString home_settings()
{
    return QDir::home().filePath("TessikView.txt");
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ReloadTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QFile::remove(home_settings()); }

    // A program rewritten on disk is read again once it rests; the camera stays while the new
    // bounds are close to the old, and the view is framed afresh when they are not.
    void changed_file_reloads_keeping_the_camera()
    {
        const QString path = write_file("part.ngc", square(10));
        Application window;
        QVERIFY(show_quiet(window));
        LoadCount count(window);
        window.Open_Model_File(path);
        QCOMPARE(count.reads.load(), 1);
        QVERIFY(window.reload_on_change.get());
        move_camera(window);
        const CameraState moved = camera_of(window);
        QVERIFY(moved.zoom != 1.0f);

        // 5 % larger: close enough to keep the view.
        replace_file(path, square(10.5));
        QTRY_VERIFY_WITH_TIMEOUT(count.loaded(2), 5000);
        QVERIFY(window.readout->text().startsWith(QString("10.500 × 10.500")));
        QVERIFY(camera_of(window) == moved);

        // Twice the size: framed afresh, as any new design is.
        replace_file(path, square(20));
        QTRY_VERIFY_WITH_TIMEOUT(count.loaded(3), 5000);
        QVERIFY(window.readout->text().startsWith(QString("20.000 × 20.000")));
        QCOMPARE(window.OpenGL_frame->camera.Vscale, 1.0f);
        QVERIFY(!(camera_of(window) == moved));
    }

    // A file written in pieces, and one deleted and created again as CAM programs write them,
    // is read once, after it has settled.
    void writing_settles_before_the_reload()
    {
        const QString path = write_file("cam.ngc", square(10));
        Application window;
        QVERIFY(show_quiet(window));
        LoadCount count(window);
        window.Open_Model_File(path);
        QCOMPARE(count.reads.load(), 1);

        QVERIFY(QFile::remove(path));
        QTest::qWait(50);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray text = square(10.2);
        for (int k = 0; k < text.size(); k += 16) {
            file.write(text.mid(k, 16));
            file.flush();
            QTest::qWait(30);  // within the settling time: still being written
        }
        file.close();
        QTRY_VERIFY_WITH_TIMEOUT(count.loaded(2), 5000);
        QVERIFY(window.readout->text().startsWith(QString("10.200 × 10.200")));
        QTest::qWait(3 * Application::settle_ms);
        QCOMPARE(count.reads.load(), 2);
    }

    // A file that is gone leaves the model shown, and the status says so; once it is back it
    // is read again.
    void file_gone_leaves_the_model()
    {
        const QString path = write_file("gone.ngc", square(10));
        Application window;
        QVERIFY(show_quiet(window));
        LoadCount count(window);
        window.Open_Model_File(path);
        const QString readout = window.readout->text();
        const std::size_t rows = window.OpenGL_frame->ecoords.size();
        QVERIFY(rows > 0);

        QVERIFY(QFile::remove(path));
        QTRY_VERIFY_WITH_TIMEOUT(
            window.statusbar->text().startsWith("The design file is gone: " + path), 5000);
        QCOMPARE(window.readout->text(), readout);
        QCOMPARE(window.OpenGL_frame->ecoords.size(), rows);
        QCOMPARE(count.reads.load(), 1);

        write_file("gone.ngc", square(11));
        QTRY_VERIFY_WITH_TIMEOUT(count.loaded(2), 5000);
        QVERIFY(window.readout->text().startsWith(QString("11.000 × 11.000")));
    }

    // Turned off (the settings line or the View menu entry), changes are not read; turned on
    // again, a change made meanwhile is.
    void turned_off_and_on()
    {
        write_file("TessikView.txt", "(TessikView_set reload_on_change  0 )\n");
        const QString path = write_file("off.ngc", square(10));
        Application window;
        QVERIFY(show_quiet(window));
        QVERIFY(!window.reload_on_change.get());
        QVERIFY(!window.action_reload_on_change->isChecked());
        LoadCount count(window);
        window.Open_Model_File(path);
        replace_file(path, square(10.4));
        QTest::qWait(3 * Application::settle_ms);
        QCOMPARE(count.reads.load(), 1);

        window.action_reload_on_change->trigger();
        QVERIFY(window.reload_on_change.get());
        QTRY_VERIFY_WITH_TIMEOUT(count.loaded(2), 5000);
        QVERIFY(window.readout->text().startsWith(QString("10.400 × 10.400")));
    }

    // Reload File (Ctrl+R) keeps the camera and the Program panel's line, and after Clear Model
    // nothing is read again on a change.
    void reload_keeps_the_camera_and_the_line()
    {
        const QString path = write_file("lines.ngc", square(10));
        Application window;
        QVERIFY(show_quiet(window));
        window.show_program.set(true);
        window.Open_Model_File(path);
        window.select_program_line(4);
        move_camera(window);
        const CameraState moved = camera_of(window);
        LoadCount count(window);
        window.action_reload->trigger();
        QCOMPARE(count.reads.load(), 1);
        QVERIFY(camera_of(window) == moved);
        QCOMPARE(window.program_view->selected_line(), std::size_t{4});

        window.Clear_Model_memory();
        replace_file(path, square(10.1));
        QTest::qWait(3 * Application::settle_ms);
        QCOMPARE(count.reads.load(), 1);
    }

    // A change that comes while the file is being read waits for that read to end, and is
    // read once then: loads never stack up.
    void change_during_a_load_waits()
    {
        const QString path = write_file("slow.ngc", square(10));
        Application window;
        QVERIFY(show_quiet(window));
        LoadCount count(window);
        window.Open_Model_File(path);
        count.held.store(true);
        // The held reload starts, and the file changes twice while it is read.
        QTimer::singleShot(0, &window, [&]() {
            replace_file(path, square(10.3));
            QTimer::singleShot(2 * Application::settle_ms, &window, [&]() {
                replace_file(path, square(10.6));
                QTimer::singleShot(2 * Application::settle_ms, &window,
                                   [&]() { count.held.store(false); });
            });
        });
        window.action_reload->trigger();
        QCOMPARE(count.reads.load(), 2);
        QVERIFY(!window.loading());
        QTRY_VERIFY_WITH_TIMEOUT(count.loaded(3), 5000);
        QVERIFY(window.readout->text().startsWith(QString("10.600 × 10.600")));
        QTest::qWait(3 * Application::settle_ms);
        QCOMPARE(count.reads.load(), 3);
    }

    // File > Recent Files lists the files opened, the latest first, and keeps them in the home
    // folder's settings file, changing that line alone; one that is gone leaves the list.
    void recent_files()
    {
        const QByteArray own = "( my own settings )\n(TessikView_set BACK_COLOR  1 2 3 255  )\n";
        write_file("TessikView.txt", own);
        const QString a = write_file("a.ngc", square(1));
        const QString b = write_file("b b.ngc", square(2));
        const QString c = write_file("c.stl", tessik_test::cube_stl());
        {
            Application window;
            QVERIFY(show_quiet(window));
            for (const QString& file : {a, b, c, a}) window.Open_Model_File(file);
            QStringList listed;
            for (QAction* entry : window.recent_menu->actions()) {
                listed << entry->data().toString();
            }
            QCOMPARE(listed, (QStringList{a, c, b}));
            QCOMPARE(window.recent_menu->actions().at(1)->text(), "&2 " + c);
            const QByteArray saved = read_all(home_settings());
            QVERIFY2(saved.startsWith(own), saved.constData());
            QVERIFY(saved.contains("(TessikView_set RECENT_FILES  \"" + QFile::encodeName(a) + "|" +
                                   QFile::encodeName(c) + "|" + QFile::encodeName(b) + "\" )\n"));
        }
        QVERIFY(QFile::remove(c));
        Application window;
        QVERIFY(show_quiet(window));
        QCOMPARE(window.BACK_COLOR, (tessik::SettingColour{1, 2, 3, 255}));
        QCOMPARE(window.recent_menu->actions().size(), 3);
        LoadCount count(window);
        window.recent_menu->actions().at(1)->trigger();
        QCOMPARE(window.statusbar->text(), "Recent file not found: " + c);
        QCOMPARE(count.reads.load(), 0);
        QCOMPARE(window.recent_menu->actions().size(), 2);
        QVERIFY(!read_all(home_settings()).contains(QFile::encodeName(c)));
        window.recent_menu->actions().at(1)->trigger();
        QCOMPARE(count.reads.load(), 1);
        QCOMPARE(window.MODEL_FILE, b);
    }

    // A program's figures in its own units, or in the units chosen in View > Units, which the
    // settings file keeps; a drawing's stay in its own.
    void units_shown()
    {
        const QString metric =
            write_file("metric.ngc", "G21 G0 X0 Y0 Z0\nG1 X100 Y50 F600\nG1 Z-2\nM2\n");
        Application window;
        QVERIFY(show_quiet(window));
        QVERIFY(window.action_units_program->isChecked());
        window.Open_Model_File(metric);
        QCOMPARE(window.readout->text(), QString("100.000 × 50.000 × 2.000 mm · 3 moves · 11.4 s"));
        window.action_units_in->trigger();
        QCOMPARE(window.GCODE_SHOWN_UNITS, QString("in"));
        QCOMPARE(window.readout->text(), QString("3.937 × 1.969 × 0.079 in · 3 moves · 11.4 s"));
        window.action_units_program->trigger();
        QVERIFY(window.readout->text().contains("mm"));
        // From a settings file: an inch program in millimetres.
        write_file("units.txt", "(TessikView_set GCODE_SHOWN_UNITS  \"mm\" )\n");
        window.Read_Settings(QDir::home().filePath("units.txt"));
        QVERIFY(window.action_units_mm->isChecked());
        window.Open_Model_File(write_file("inch.ngc", square(1)));
        QVERIFY2(window.readout->text().startsWith(QString("25.400 × 25.400 × 15.240 mm")),
                 qPrintable(window.readout->text()));
    }
};

TESSIK_APP_TEST_MAIN(ReloadTest)
#include "reload_test.moc"
