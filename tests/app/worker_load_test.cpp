// Reading on a worker thread: the window answers input while a read runs, shows its progress
// with a Cancel button, and Esc, the button or Clear Model give the read up, leaving an empty
// view and a status that says so.

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/application.h"
#include "tests/app/app_test_support.h"
#include "view/core/scene.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;
using tessik::LoadJob;
using tessik_test::cube_stl;
using tessik_test::DialogAnswer;

using tessik_test::show_and_activate;
using tessik_test::write_file;

namespace {

// Holds every read at its start, with a share done of 42 %, until released or cancelled. A read
// never held longer than a minute: a test whose release never comes then fails on its checks
// instead of hanging the suite.
struct HeldRead {
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

    std::function<void(LoadJob&)> hook() const
    {
        return [released = released](LoadJob& job) {
            job.percent.store(42);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!released->load() && !job.cancelled.load() &&
                   std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        };
    }
};

std::unique_ptr<Application> shown_window()
{
    auto window = std::make_unique<Application>();
    return show_and_activate(*window) ? std::move(window) : nullptr;
}

bool view_is_empty(const Application& window)
{
    return window.OpenGL_frame->STLmesh.positions == tessik::empty_placeholder_mesh().positions &&
           window.OpenGL_frame->ecoords.empty();
}

}  // namespace

class WorkerLoadTest : public QObject {
    Q_OBJECT

  private slots:
    // While the read is held the status shows its progress and the Cancel button, and a drag
    // on the view reaches it; once released the load ends as it always did.
    void window_answers_during_a_read()
    {
        const QString path = write_file("held.stl", cube_stl());
        auto window = shown_window();
        QVERIFY(window);
        HeldRead held;
        window->before_read = held.hook();

        QString progress;
        bool button_shown = false;
        float turned = 0.0f;
        QTimer act;
        act.setInterval(20);
        connect(&act, &QTimer::timeout, [&]() {
            if (!window->statusbar->text().contains('%')) {
                return;
            }
            act.stop();
            progress = window->statusbar->text();
            button_shown = window->cancel_button->isVisible();
            QWidget* view = window->OpenGL_frame;
            QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
            QTest::mouseMove(view, QPoint(80, 50));
            turned = window->OpenGL_frame->DH;
            QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(80, 50));
            held.released->store(true);
        });
        act.start();
        window->Open_Model_File(path);

        QCOMPARE(progress, QString("Loading File 42 %"));
        QVERIFY(button_shown);
        QCOMPARE(turned, 30.0f);
        QCOMPARE(window->statusbar->text(), QString("STL Load Complete"));
        QCOMPARE(window->OpenGL_frame->STLmesh.triangle_count(), std::size_t{12});
        QVERIFY(window->cancel_button->isHidden());
        QVERIFY(!window->loading());
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("file");
        QTest::newRow("Esc, STL") << "esc"
                                  << "cancel.stl";
        QTest::newRow("Cancel button, G-code") << "button"
                                               << "cancel.ngc";
        QTest::newRow("Esc, DXF") << "esc"
                                  << "cancel.dxf";
        QTest::newRow("Clear Model, STL") << "clear"
                                          << "cancel.stl";
    }

    // A cancelled read leaves an empty view, no readout, and the status naming the file; the
    // earlier picture is gone too, as with any load.
    void cancel()
    {
        QFETCH(QString, how);
        QFETCH(QString, file);
        const QString before = write_file("before.stl", cube_stl());
        const QByteArray content = file.endsWith(".stl") ? cube_stl()
                                   : file.endsWith(".ngc")
                                       ? QByteArray("G1 X1 Y1 F10\n")
                                       : QByteArray("0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
        const QString path = write_file(file, content);
        auto window = shown_window();
        QVERIFY(window);
        window->Open_Model_File(before);
        QVERIFY(!window->readout->text().isEmpty());

        HeldRead held;
        window->before_read = held.hook();
        QTimer act;
        act.setInterval(20);
        connect(&act, &QTimer::timeout, [&]() {
            if (!window->cancel_button->isVisible()) {
                return;
            }
            if (how == "esc") {
                // Esc is a window shortcut: it only acts while the window is active, and other
                // test windows on a shared display can take that away. Ask again until it acts.
                window->activateWindow();
                QTest::keyClick(window.get(), Qt::Key_Escape);
                return;
            }
            act.stop();
            if (how == "button") {
                window->cancel_button->click();
            } else {
                window->Clear_Image_Button->click();
            }
        });
        act.start();
        window->Open_Model_File(path);
        act.stop();

        QCOMPARE(window->statusbar->text(), "Loading Cancelled: " + path);
        QVERIFY(view_is_empty(*window));
        QVERIFY(window->readout->text().isEmpty());
        QVERIFY(window->cancel_button->isHidden());
        QVERIFY(!window->loading());
        QCOMPARE(window->MODEL_FILE, path);

        // The next load runs normally.
        window->before_read = nullptr;
        window->Open_Model_File(before);
        QCOMPARE(window->statusbar->text(), QString("STL Load Complete"));
    }

    void progress_of_a_path_read_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("complete");
        QTest::newRow("G-code") << "progress.ngc"
                                << "G-Code Load Complete";
        QTest::newRow("DXF") << "progress.dxf"
                             << "DXF Load Complete";
    }

    // A program or drawing of some MiB, held until the status shows the hold's figure, then let
    // go: the status goes on to show the shares its reader reports.
    void progress_of_a_path_read()
    {
        QFETCH(QString, file);
        QFETCH(QString, complete);
        QByteArray content;
        if (file.endsWith(".ngc")) {
            content = "G20 G90\nG1 F10\n";
            for (int i = 0; i < 600'000; ++i) {
                content += "G1 X" + QByteArray::number(i % 997) + ".5 Y" +
                           QByteArray::number(i / 997) + "\n";
            }
        } else {
            content =
                "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n"
                "0\nSECTION\n2\nENTITIES\n";
            for (int i = 0; i < 100'000; ++i) {
                const QByteArray y = QByteArray::number(i);
                content += "0\nLINE\n8\n0\n10\n0\n20\n" + y + "\n11\n5\n21\n" + y + "\n";
            }
            content += "0\nENDSEC\n0\nEOF\n";
        }
        const QString path = write_file(file, content);
        auto window = shown_window();
        QVERIFY(window);
        HeldRead held;
        window->before_read = [hook = held.hook()](LoadJob& job) {
            hook(job);
            job.percent.store(-1);  // what follows is the reader's own
        };
        QStringList statuses;
        connect(&window->statusMessage, &tessik::StringVar::written,
                [&](const QString& text) { statuses << text; });
        QTimer act;
        act.setInterval(10);
        connect(&act, &QTimer::timeout, [&]() {
            if (window->statusbar->text().contains(QStringLiteral("Loading File 42 %"))) {
                act.stop();
                held.released->store(true);
            }
        });
        act.start();
        window->Open_Model_File(path);
        act.stop();

        const QRegularExpression figure(QStringLiteral("^Loading File (\\d+) %$"));
        QStringList figures;
        for (const QString& status : statuses) {
            const QRegularExpressionMatch match = figure.match(status);
            if (match.hasMatch() && match.captured(1) != QStringLiteral("42")) {
                figures << status;
            }
        }
        QVERIFY2(!figures.isEmpty(), qPrintable(statuses.join(" | ")));
        QCOMPARE(window->statusbar->text(), complete);
    }

    void open_or_reload_during_a_load_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Reload starts the load again") << "reload";
        QTest::newRow("Open replaces the load") << "open";
    }

    // Open or Reload while a read runs gives that read up at once and starts the new one; the
    // status passes through "Loading Cancelled" for the first.
    void open_or_reload_during_a_load()
    {
        QFETCH(QString, how);
        const QString first = write_file("first.stl", cube_stl());
        const QString second = write_file("second.ngc", QByteArray("G1 X1 Y1 F10\n"));
        auto window = shown_window();
        QVERIFY(window);
        HeldRead held;
        window->before_read = held.hook();
        QStringList statuses;
        connect(&window->statusMessage, &tessik::StringVar::written,
                [&](const QString& text) { statuses << text; });
        std::unique_ptr<DialogAnswer<QFileDialog>> choose;
        QTimer act;
        act.setInterval(20);
        connect(&act, &QTimer::timeout, [&]() {
            if (!window->cancel_button->isVisible()) {
                return;
            }
            act.stop();
            window->before_read = nullptr;  // the replacing read runs freely
            if (how == "reload") {
                window->reload_design_file();
            } else {
                choose = std::make_unique<DialogAnswer<QFileDialog>>(
                    [&](QFileDialog* dialog) { tessik_test::choose_file(dialog, second); });
                window->Open_Model_File();
            }
        });
        act.start();
        window->Open_Model_File(first);
        act.stop();

        const QString expected_file = how == "reload" ? first : second;
        const QString complete =
            how == "reload" ? QString("STL Load Complete") : QString("G-Code Load Complete");
        QTRY_COMPARE(window->statusbar->text(), complete);
        QCOMPARE(window->MODEL_FILE, expected_file);
        QVERIFY2(statuses.contains("Loading Cancelled: " + first),
                 qPrintable(statuses.join(" | ")));
        QCOMPARE(statuses.filter(complete).size(), 1);
        QVERIFY(!window->loading());
    }

    // A worker still running after its read was given up is waited for when the window goes: it
    // never outlives the window it reads for.
    void window_going_joins_a_worker()
    {
        const QString path = write_file("slow.stl", cube_stl());
        auto window = shown_window();
        QVERIFY(window);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        window->before_read = [ended](LoadJob& job) {
            job.percent.store(7);
            // Deaf to the cancel for a while, as a reader between two of its checks is.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ended->store(true);
        };
        QTimer act;
        act.setInterval(20);
        connect(&act, &QTimer::timeout, [&]() {
            if (window->cancel_button->isVisible()) {
                act.stop();
                window->cancel_button->click();
            }
        });
        act.start();
        window->Open_Model_File(path);
        act.stop();
        QCOMPARE(window->statusbar->text(), "Loading Cancelled: " + path);
        QVERIFY(!ended->load());  // the window went on without waiting
        window.reset();
        QVERIFY(ended->load());
    }

    // The edge index built and the buffers filled on the reading thread draw the same picture as
    // those the view makes itself (a rebuild of the same scene makes its own).
    void edges_built_while_reading()
    {
        const QString path = write_file("edges.stl", cube_stl());
        auto window = shown_window();
        QVERIFY(window);
        QVERIFY(window->OpenGL_frame->draw_edges);
        window->Open_Model_File(path);
        QCOMPARE(window->statusbar->text(), QString("STL Load Complete"));
        const QImage adopted = window->OpenGL_frame->grabFramebuffer();
        window->OpenGL_frame->update_VBO();
        const QImage built = window->OpenGL_frame->grabFramebuffer();
        QVERIFY(!adopted.isNull());
        QCOMPARE(adopted, built);
    }

    // Esc with no read running changes nothing.
    void esc_without_a_read()
    {
        const QString path = write_file("kept.stl", cube_stl());
        auto window = shown_window();
        QVERIFY(window);
        window->Open_Model_File(path);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(window->statusbar->text(), QString("STL Load Complete"));
        QCOMPARE(window->OpenGL_frame->STLmesh.triangle_count(), std::size_t{12});
    }
};

TESSIK_APP_TEST_MAIN(WorkerLoadTest)
#include "worker_load_test.moc"
