// File actions added to the window: --load opening its file once the window shows, the menu
// shortcuts, and "Save Picture..." writing the view's frame as PNG.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/application.h"
#include "app/command_line.h"
#include "tests/app/app_test_support.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;
using tessik_test::cube_stl;
using tessik_test::DialogAnswer;
using tessik_test::parse_words;
using tessik_test::show_and_activate;
using tessik_test::write_file;

class FileActionsTest : public QObject {
    Q_OBJECT

  private slots:
    // The file of --load is in the view once the window is up, with no click; the positional
    // argument still only names the current file.
    void load_option_opens_the_file()
    {
        const QString path = write_file("loaded at start.stl", cube_stl());
        {
            Application window(parse_words({"--load", path}));
            QCOMPARE(window.OpenGL_frame->STLmesh.triangle_count(), std::size_t{3});  // placeholder
            window.show();
            QTRY_COMPARE(window.statusbar->text(), QString("STL Load Complete"));
            QCOMPARE(window.OpenGL_frame->STLmesh.triangle_count(), std::size_t{12});
            QCOMPARE(window.MODEL_FILE, path);
            QVERIFY(window.windowTitle().endsWith(path));
        }
        Application positional(parse_words({path}));
        positional.show();
        QVERIFY(QTest::qWaitForWindowExposed(&positional));
        QTest::qWait(50);
        QCOMPARE(positional.statusbar->text(), QString("Welcome to Tessik View"));
        QCOMPARE(positional.OpenGL_frame->STLmesh.triangle_count(), std::size_t{3});
    }

    void shortcuts_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("entry");
        QTest::newRow("open") << "Ctrl+O"
                              << "Open Design File";
        QTest::newRow("reload") << "Ctrl+R"
                                << "Reload File";
        QTest::newRow("exit") << "Ctrl+Q"
                              << "Exit";
    }

    // Each shortcut is shown on its File menu entry and, pressed in the window, does what the
    // entry does.
    void shortcuts()
    {
        QFETCH(QString, keys);
        QFETCH(QString, entry);
        const QString path = write_file("shortcut.stl", cube_stl());
        Application window;
        window.MODEL_FILE = path;
        QVERIFY(show_and_activate(window));

        QAction* action = nullptr;
        for (QAction* candidate : window.menuBar()->actions().first()->menu()->actions()) {
            if (candidate->text() == entry) {
                action = candidate;
            }
        }
        QVERIFY(action != nullptr);
        QCOMPARE(action->shortcut(), QKeySequence(keys));

        const QKeySequence sequence(keys);
        // Window shortcuts act only in the active window; another test window on a shared display
        // may have taken that since the window was shown.
        const auto press = [&]() {
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keySequence(&window, sequence);
        };
        if (keys == "Ctrl+O") {
            DialogAnswer<QFileDialog> cancel([](QFileDialog* dialog) { dialog->reject(); });
            press();
            QVERIFY(cancel.answered());
        } else if (keys == "Ctrl+R") {
            press();
            QTRY_COMPARE(window.statusbar->text(), QString("STL Load Complete"));
            QCOMPARE(window.OpenGL_frame->STLmesh.triangle_count(), std::size_t{12});
        } else {
            // The designed confirmation comes first; Cancel keeps the window.
            QString question;
            DialogAnswer<QMessageBox> cancel([&question](QMessageBox* box) {
                question = box->windowTitle() + "|" + box->text();
                box->button(QMessageBox::Cancel)->click();
            });
            press();
            QVERIFY(cancel.answered());
            QCOMPARE(question, QString("Exit|Exiting...."));
            QVERIFY(window.isVisible());
        }
    }

    // The saved picture is the frame the view shows, pixel for pixel.
    void save_picture_writes_the_frame()
    {
        const QString model = write_file("saved.stl", cube_stl());
        Application window;
        QVERIFY(show_and_activate(window));
        window.Open_Model_File(model);
        const QString png = QDir::home().filePath("picture.png");
        QVERIFY(window.save_picture(png));
        QCOMPARE(window.statusbar->text(), "Picture Saved: " + png);

        QImage saved(png);
        QVERIFY(!saved.isNull());
        const QImage shown =
            window.OpenGL_frame->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
        QCOMPARE(saved.size(), window.OpenGL_frame->size() * window.devicePixelRatio());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB888), shown);
        // The cube is there in the face colour's hue: some pixel is yellow (red and green, no
        // blue).
        bool yellow = false;
        for (int y = 0; y < shown.height() && !yellow; y += 4) {
            for (int x = 0; x < shown.width() && !yellow; x += 4) {
                const QColor c = shown.pixelColor(x, y);
                yellow = c.red() > 60 && c.green() > 60 && c.blue() < 20;
            }
        }
        QVERIFY(yellow);

        const QString nowhere = QDir::home().filePath("no/such/folder/picture.png");
        QVERIFY(!window.save_picture(nowhere));
        QCOMPARE(window.statusbar->text(), "Unable to save picture: " + nowhere);
        QCOMPARE(window.statusbar->palette().color(QPalette::Window), QColor("red"));
    }

    // The menu entry asks for a name and adds ".png" when the name has no extension.
    void save_picture_menu_adds_extension()
    {
        Application window;
        QVERIFY(show_and_activate(window));
        const QString chosen = QDir::home().filePath("from menu");
        DialogAnswer<QFileDialog> choose(
            [&](QFileDialog* dialog) { tessik_test::choose_file(dialog, chosen); });
        window.action_save_picture->trigger();
        QVERIFY(choose.answered());
        QVERIFY(QFile::exists(chosen + ".png"));
        QCOMPARE(window.statusbar->text(), "Picture Saved: " + chosen + ".png");
    }
};

TESSIK_APP_TEST_MAIN(FileActionsTest)
#include "file_actions_test.moc"
