// The main window: start-up state, the settings file found at start, the layout numbers and the
// 10-pixel rule, the title, mouse gestures and presets reaching the view, the flags shared by
// check boxes and View menu, Exit, About and the help page.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "app/application.h"
#include "tests/app/app_test_support.h"
#include "view/core/camera.h"

using tessik::Application;
using tessik_test::DialogAnswer;
using tessik_test::show_quiet;
using tessik_test::show_with_view;

namespace {

// Each test builds its own Application, drives it through Qt events, widget actions or direct
// calls, and then reads the window's public widgets and fields. A window that must be on screen at
// a known size comes from shown_window; the others are built on the stack and often never shown.
// The constructor reads the settings file, so a test that needs one writes it before building the
// window. Slots ending in _data supply rows that the slot of the same name fetches, and cleanup
// runs after each row so that no settings file changes the defaults of the next.
void write_text(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A failing QVERIFY returns from this helper only: the test is recorded as failed, but the
    // caller runs on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text is flushed when `file` is destroyed on return, so a window built after the call
    // finds it complete.
    file.write(text);
}

// Shows the window with its area at the given size, without continuous redraws, so that the
// view's pending camera fields stay readable between events.
std::unique_ptr<Application> shown_window(int width = 780, int height = 540)
{
    auto window = std::make_unique<Application>();
    // Null tells the caller that the window never came up; callers check it with QVERIFY before
    // the first use.
    if (!show_quiet(*window)) {
        return nullptr;
    }
    // What the window needs around its area, such as the menu bar. It is measured once the window
    // is shown and added to the wanted area size, because resize() sets the size of the whole
    // window.
    const QSize extra = window->size() - window->area()->size();
    window->resize(width + extra.width(), height + extra.height());
    // The new size arrives through events, so the event loop has to run until the area reports it.
    const bool sized =
        QTest::qWaitFor([&]() { return window->area()->size() == QSize(width, height); });
    // The conditional expression prevents the implicit move of a returned local, and a unique_ptr
    // can't be copied, so std::move is required.
    return sized ? std::move(window) : nullptr;
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs even when a check ended the test early. The working directory is looked up at that
    // moment, so a file left where a failed test had moved to is removed as well.
    void cleanup()
    {
        QFile::remove(QDir::home().filePath("TessikView.txt"));
        QFile::remove(QDir::current().filePath("TessikView.txt"));
    }

    void starts_with_defaults()
    {
        Application window;
        // Shown directly, not through shown_window, which would set the size that is checked here.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.area()->size(), QSize(780, 540));
        QCOMPARE(window.area()->minimumSize(), QSize(780, 540));
        QCOMPARE(window.windowTitle(), QString("Tessik View V0.02"));
        QCOMPARE(window.statusbar->text(), QString("Welcome to Tessik View"));
        QCOMPARE(window.MODEL_FILE, QDir::homePath() + "/None");
        QCOMPARE(window.MODEL_COLOR, (tessik::SettingColour{255, 255, 0, 255}));
        QVERIFY(window.show_faces.get() && window.show_edges.get() && window.show_box.get() &&
                window.show_axes.get() && window.show_col.get());
        QCOMPARE(window.initComplete, 1);
    }

    // Only the working directory's file is read when both exist.
    void settings_file_at_start()
    {
        write_text(QDir::home().filePath("TessikView.txt"), "(TessikView_set show_box  0 )\n");
        {
            Application window;
            // The window is never shown: settings are already in force when the constructor
            // returns. A flag the file doesn't name, here show_axes, keeps its default.
            QVERIFY(!window.show_box.get());
            QVERIFY(window.show_axes.get());
        }
        const QString local = QDir::current().absoluteFilePath("sub");
        QVERIFY(QDir().mkpath(local));
        const QString old = QDir::currentPath();
        QDir::setCurrent(local);
        write_text("TessikView.txt", "(TessikView_set show_axes  0 )\n");
        {
            Application window;
            // The home file still says show_box 0, so a true value here proves that the two files
            // are not merged.
            QVERIFY(window.show_box.get());
            QVERIFY(!window.show_axes.get());
        }
        // The name is relative, so the file has to go before the working directory is switched
        // back.
        QFile::remove("TessikView.txt");
        QDir::setCurrent(old);
    }

    void layout_at_780_by_540()
    {
        auto window = shown_window();
        QVERIFY(window);
        // The frame leaves 20 pixels at the right (780 - 185 - 575) and 35 below (540 - 10 - 495).
        // With the column hidden it starts at x = 20 and is 740 wide, so its right edge stays at
        // 760.
        QCOMPARE(window->OpenGL_frame->geometry(), QRect(185, 10, 575, 495));
        QCOMPARE(window->Label_show_edges->geometry(), QRect(10, 30, 110, 21));
        QCOMPARE(window->Checkbutton_show_axes->geometry(), QRect(130, 78, 45, 23));
        QCOMPARE(window->Clear_Image_Button->geometry(), QRect(12, 198, 160, 30));
        // The view buttons sit on a 40-pixel grid that starts at (12, 234), so a button in the
        // fourth column of the third row is at (132, 314).
        QCOMPARE(window->Iso1_Button->geometry(), QRect(12, 234, 40, 40));
        QCOMPARE(window->Front_Button->geometry(), QRect(52, 274, 40, 40));
        QCOMPARE(window->Iso5_Button->geometry(), QRect(132, 314, 40, 40));
        // QRect::bottom() is top + height - 1, so 539 is the last pixel row of an area 540 high.
        QCOMPARE(window->statusbar->geometry().bottom(), 539);
        QCOMPARE(window->statusbar->width(), 780);

        // The layout must change within the trigger itself, since no events are processed before
        // the checks that follow.
        window->action_show_col->trigger();
        QVERIFY(!window->show_col.get());
        QCOMPARE(window->OpenGL_frame->geometry(), QRect(20, 10, 740, 495));
        QVERIFY(window->Compare_Button->isHidden());
        QVERIFY(window->Iso3_Button->isHidden());
        QVERIFY(window->Checkbutton_show_faces->isHidden());

        window->show_faces.set(false);  // state kept while hidden
        window->action_show_col->trigger();
        QCOMPARE(window->OpenGL_frame->geometry(), QRect(185, 10, 575, 495));
        // isVisible() also needs the window itself to be on screen, which is why this test starts
        // from shown_window.
        QVERIFY(window->Compare_Button->isVisible());
        QVERIFY(!window->Checkbutton_show_faces->isChecked());
    }

    void ten_pixel_rule()
    {
        auto window = shown_window();
        QVERIFY(window);
        const QSize extra = window->size() - window->area()->size();
        window->resize(788 + extra.width(), 540 + extra.height());
        QTRY_COMPARE(window->area()->width(), 788);
        // 788 is 8 pixels from the 780 last laid out, so the frame keeps its old width.
        QCOMPARE(window->OpenGL_frame->width(), 575);
        window->resize(791 + extra.width(), 540 + extra.height());
        QTRY_COMPARE(window->area()->width(), 791);
        // The change is measured from the last layout, not from the last resize: 791 is only 3
        // more than 788 but 11 more than 780. The new width is 791 - 205 = 586.
        QCOMPARE(window->OpenGL_frame->width(), 586);
        // A forced refresh lays out whatever the change.
        window->resize(795 + extra.width(), 549 + extra.height());
        QTRY_COMPARE(window->area()->size(), QSize(795, 549));
        // 795 by 549 differs from the last layout, 791 by 540, by 4 and 9, so neither direction
        // triggers a new one.
        QCOMPARE(window->OpenGL_frame->size(), QSize(586, 495));
        window->View_Refresh();
        // The forced layout gives 795 - 205 = 590 and 549 - 45 = 504.
        QCOMPARE(window->OpenGL_frame->size(), QSize(590, 504));
    }

    void title_data()
    {
        QTest::addColumn<QString>("model_file");
        QTest::addColumn<QString>("title");
        QTest::newRow("file") << "/tmp/part.stl"
                              << "Tessik View V0.02   /tmp/part.stl";
        QTest::newRow("default None") << QDir::homePath() + "/None"
                                      << "Tessik View V0.02";
        // "None" within a folder name keeps the path out of the title, just as the default file
        // does.
        QTest::newRow("None in a folder") << "/tmp/NoneSuch/part.stl"
                                          << "Tessik View V0.02";
    }

    void title()
    {
        QFETCH(QString, model_file);
        QFETCH(QString, title);
        Application window;
        // Nothing is loaded: the title is made from MODEL_FILE alone when the view is refreshed.
        window.MODEL_FILE = model_file;
        window.View_Refresh();
        QCOMPARE(window.windowTitle(), title);
        // Once shown, a file's path stays in the title until another file replaces it.
        window.MODEL_FILE = QDir::homePath() + "/None";
        window.View_Refresh();
        QCOMPARE(window.windowTitle(), title);
    }

    void mouse_drags_reach_the_view()
    {
        auto window = shown_window();
        QVERIFY(window);
        auto* view = window->OpenGL_frame;
        QTest::qWait(50);  // let the first frame consume the start-up state
        // Later checks compare differences from these values, so they don't depend on what the
        // first frame left behind.
        const float dh = view->DH, dv = view->DV, px = view->mPanX, py = view->mPanY;
        const float zoom = view->Vscale;

        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(view, QPoint(105, 97));
        QTest::mouseMove(view, QPoint(107, 99));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(107, 99));
        // Both moves add up: (5, -3) and (2, 2) give 7 across and -1 down.
        QCOMPARE(view->DH - dh, 7.0f);
        QCOMPARE(view->DV - dv, -1.0f);

        QTest::mousePress(view, Qt::RightButton, {}, QPoint(50, 50));
        QTest::mouseMove(view, QPoint(54, 53));
        QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(54, 53));
        // Panning subtracts the horizontal move and adds the vertical one, so (4, 3) gives -4 and
        // 3.
        QCOMPARE(view->mPanX - px, -4.0f);
        QCOMPARE(view->mPanY - py, 3.0f);

        QTest::mousePress(view, Qt::MiddleButton, {}, QPoint(50, 50));
        QTest::mouseMove(view, QPoint(90, 70));
        QTest::mouseRelease(view, Qt::MiddleButton, {}, QPoint(90, 70));
        // The change equals the 20 pixels moved down; the 40 moved across don't count.
        QCOMPARE(view->Vscale - zoom, 20.0f);
    }

    void wheel_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<float>("change");
        QTest::newRow("towards the user") << -120 << 10.0f;
        QTest::newRow("away from the user") << 120 << -10.0f;
        // Qt reports 120 for one notch of a common wheel. A 240 is ignored, not taken as two
        // steps, and so is a fraction of a notch.
        QTest::newRow("two notches at once") << 240 << 0.0f;
        QTest::newRow("fine step") << -30 << 0.0f;
    }

    void wheel()
    {
        QFETCH(int, delta);
        QFETCH(float, change);
        Application window;
        auto* view = window.OpenGL_frame;
        const float zoom = view->Vscale;
        const QPointF at(20, 20);
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers straight to the view and returns when it is handled, so the window
        // needn't be shown.
        QApplication::sendEvent(view, &event);
        QCOMPARE(view->Vscale - zoom, change);
        // Systems that report the wheel as buttons 4 and 5.
        window.mouse_wheel(5, 0);
        window.mouse_wheel(4, 0);
        // The two button calls must cancel out, which leaves the change made by the wheel event.
        QCOMPARE(view->Vscale - zoom, change);
    }

    void presets_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("view_name");
        const char* rows[][2] = {{"Front", "front"}, {"Left", "left"},   {"Right", "right"},
                                 {"Top", "top"},     {"Bott", "bottom"}, {"Back", "back"},
                                 {"TFR", "iso0"},    {"TLF", "iso1"},    {"BLF", "iso2"},
                                 {"BFR", "iso3"},    {"TRB", "iso4"},    {"BRB", "iso5"}};
        for (const auto& row : rows) {
            QTest::newRow(row[0]) << QString(row[0]) << QString(row[1]);
        }
    }

    void presets()
    {
        QFETCH(QString, button);
        QFETCH(QString, view_name);
        Application window;
        QPushButton* preset = nullptr;
        // The button is found by its text, so the test also ties each label to the view it
        // selects.
        for (auto* candidate : window.area()->findChildren<QPushButton*>()) {
            if (candidate->text() == button) {
                preset = candidate;
            }
        }
        QVERIFY(preset != nullptr);
        // Values a preset would not leave behind; otherwise the last two checks could pass without
        // the preset resetting zoom and pan.
        window.OpenGL_frame->Vscale = 57.0f;
        window.OpenGL_frame->mPanX = 12.0f;
        preset->click();
        tessik::Camera expected;
        // The expected state comes from a separate Camera, so what is tested is the link from
        // button to view name, not the rotation itself.
        expected.set_view(view_name.toStdString());
        QCOMPARE(window.OpenGL_frame->camera.mAccumulatedRotation, expected.mAccumulatedRotation);
        QCOMPARE(window.OpenGL_frame->Vscale, expected.Vscale);
        QCOMPARE(window.OpenGL_frame->mPanX, expected.mPanX);
    }

    void shared_flags_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::newRow("faces") << "faces";
        QTest::newRow("edges") << "edges";
        QTest::newRow("box") << "box";
        QTest::newRow("axes") << "axes";
    }

    // A check box, its View menu entry, the flag and the view always agree, whichever writes.
    void shared_flags()
    {
        QFETCH(QString, flag);
        Application window;
        // The return type is spelled out because a braced list gives the lambda nothing to deduce
        // from.
        const auto pick = [&]() -> std::tuple<tessik::BoolVar*, QCheckBox*, QAction*, bool*> {
            auto* v = window.OpenGL_frame;
            if (flag == "faces")
                return {&window.show_faces, window.Checkbutton_show_faces, window.action_show_faces,
                        &v->draw_faces};
            if (flag == "edges")
                return {&window.show_edges, window.Checkbutton_show_edges, window.action_show_edges,
                        &v->draw_edges};
            if (flag == "box")
                return {&window.show_box, window.Checkbutton_show_box, window.action_show_box,
                        &v->draw_box};
            return {&window.show_axes, window.Checkbutton_show_axes, window.action_show_axes,
                    &v->draw_axes};
        };
        auto [var, box, entry, drawn] = pick();
        QSignalSpy writes(var, &tessik::BoolVar::written);
        // Structured bindings can't be captured by a plain [&] before C++20, so each one is
        // captured by name with an initialiser.
        const auto agree = [&, var = var, box = box, entry = entry, drawn = drawn](bool value) {
            return var->get() == value && box->isChecked() == value &&
                   entry->isChecked() == value && *drawn == value;
        };
        QVERIFY(agree(true));
        box->click();
        QVERIFY(agree(false));
        entry->trigger();
        QVERIFY(agree(true));
        var->set(false);
        QVERIFY(agree(false));
        // The click, the menu entry and set() make one write each. A widget that wrote back while
        // being brought into line would raise the count.
        QCOMPARE(writes.count(), 3);  // one notification per write, no echoes
        if (flag == "edges") {
            // Paths must be off as well once the edges flag is off.
            QVERIFY(!window.OpenGL_frame->draw_paths);
        }
    }

    // The view takes its own defaults when its context arrives; the shell's flags and colours
    // come back at once.
    void context_ready_refreshes()
    {
        Application window;
        // Both values are set before the window is shown, so they are in place before the view's
        // context exists.
        window.show_box.set(false);
        window.MODEL_COLOR = {0, 0, 255, 255};
        QVERIFY(show_with_view(window));
        QVERIFY(!window.OpenGL_frame->draw_box);
        // Blue 255 becomes 1.0. The default yellow would give the opposite in both channels, so
        // these two checks tell them apart.
        QCOMPARE(window.OpenGL_frame->tri_col[2], 1.0f);
        QCOMPARE(window.OpenGL_frame->tri_col[0], 0.0f);
    }

    void exit_asks_first()
    {
        Application window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        {
            QString question;
            // The answer must be in place before the call, which doesn't return until the dialog
            // closes. The block ends this one before the next is set up.
            DialogAnswer<QMessageBox> cancel([&question](QMessageBox* box) {
                question = box->windowTitle() + "|" + box->text();
                box->button(QMessageBox::Cancel)->click();
            });
            window.menu_File_Quit();
            QVERIFY(cancel.answered());
            QCOMPARE(question, QString("Exit|Exiting...."));
        }
        QVERIFY(window.isVisible());
        QCOMPARE(window.statusbar->text(), QString("Welcome to Tessik View"));
        DialogAnswer<QMessageBox> ok(
            [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        window.menu_File_Quit();
        QVERIFY(ok.answered());
        QVERIFY(!window.isVisible());
        // Closing only hides the window; the object lives until the test ends, so its status can
        // still be read.
        QCOMPARE(window.statusbar->text(), QString("Exiting!"));
    }

    void about_and_help()
    {
        Application window;
        QString title, text;
        // Starts at a value other than the expected one, so the check fails unless the dialog
        // really was read.
        Qt::TextFormat format = Qt::RichText;
        DialogAnswer<QMessageBox> about([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            box->accept();
        });
        window.KEY_F1();
        QVERIFY(about.answered());
        QCOMPARE(title, QString("About Tessik View"));
        QVERIFY(text.contains("0.02"));
        QVERIFY(text.contains(QString("Qt ") + qVersion()));
        QCOMPARE(format, Qt::PlainText);

        QUrl opened;
        // Replacing the opener keeps the test from starting a browser. A default QUrl is invalid,
        // so isValid() also proves that the call was made.
        window.open_url = [&opened](const QUrl& url) { opened = url; };
        window.menu_Help_Web();
        QVERIFY(opened.isValid());
        QCOMPARE(opened.scheme(), QString("https"));
    }

    // Status text from a path is never taken for markup.
    void status_is_plain_text()
    {
        Application window;
        // A label left to detect the format itself could take the <b> in this path for markup.
        window.set_status("Loading File: /tmp/<b>bold</b>.stl", "yellow");
        QCOMPARE(window.statusbar->textFormat(), Qt::PlainText);
        QCOMPARE(window.statusbar->palette().color(QPalette::Window), QColor("yellow"));
    }
};

// The .moc include after this line is needed because a Q_OBJECT class is defined in a source file;
// without it the class's meta-object code would be missing at link time.
TESSIK_APP_TEST_MAIN(WindowTest)
#include "window_test.moc"
