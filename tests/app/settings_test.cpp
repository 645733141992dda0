// The settings: the file written by Save (its seventeen lines), read back, the reader's tolerance
// of odd lines, Reset, the "Replace" question, a failing save, the colour chooser and the dialog.

#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include "app/application.h"
#include "tests/app/app_test_support.h"

using tessik::Application;
using tessik::SettingColour;
using tessik_test::DialogAnswer;

namespace {

// Asks QDir for the home folder on each call. The tests expect Write_Config_File to save to this
// same path, and cleanup removes it.
QString home_settings()
{
    return QDir::home().filePath("TessikView.txt");
}

// A file that cannot be opened reads as empty, so a comparison with expected text fails instead of
// stopping the test run.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so text left by an earlier data row does not survive. The
// QFile destructor closes the file, which puts the text on disk before the caller goes on. A
// failed QVERIFY here leaves only this helper; the calling test continues, though it is marked as
// failed.
void write_text(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Finds a button of the settings dialog by its object name. The result is null while no dialog is
// open or when no child has that name, and callers use it unchecked, so GEN_Settings_Window has to
// run first.
QPushButton* dialog_button(Application& window, const char* name)
{
    return window.settings_window ? window.settings_window->findChild<QPushButton*>(name) : nullptr;
}

// Clicks the colour button of the setting `name` and chooses `colour` in the chooser it opens;
// false when no chooser came.
bool choose_colour(Application& window, const char* name, const QColor& colour)
{
    // The answer must be in place before the click, because the chooser opens as a result of it.
    DialogAnswer<QColorDialog> choose(
        [colour](QColorDialog* chooser) {
            // The colour has to be set before accept(), which takes whatever is current at that
            // moment.
            chooser->setCurrentColor(colour);
            chooser->accept();
        },
        window.settings_window);
    dialog_button(window, name)->click();
    return choose.answered();
}

// Save and Reset act on the release of the left button pressed on them.
void press_and_release(QPushButton* button)
{
    // With no position given, QTest presses and releases at the centre of the button, so the
    // release lands inside it and counts.
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

}  // namespace

// Each test builds its own Application, which reads the home folder's settings file as it starts.
// A test that needs such a file at the start writes it first; the others rely on there being none,
// so that the window begins with its defaults.
class SettingsTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this after each test function and each data row, also after a failure. A
    // settings file left behind would otherwise be read by the next test's window and change its
    // defaults. Tests that write no file make the removal fail harmlessly, so its result is
    // ignored.
    void cleanup() { QFile::remove(home_settings()); }

    void saved_file_has_seventeen_lines()
    {
        Application window;
        // Called directly, the save asks no question; the Save button of the dialog does when the
        // file exists.
        window.Write_Config_File();
        QCOMPARE(window.statusbar->text(), "Configuration File Saved: " + home_settings());
        const QList<QByteArray> lines = read_all(home_settings()).split('\n');
        QCOMPARE(lines.size(), 29);  // twenty-eight lines, each ended by a line feed
        // split() gives one piece more than there are line feeds, so an empty last piece shows
        // that the final line is ended too.
        QVERIFY(lines.last().isEmpty());
        QCOMPARE(lines[0], QByteArray("( TessikView Settings: 0.02 )"));
        QVERIFY(!lines[1].contains("TessikView_set"));
        QCOMPARE(lines[2], "(" + QByteArray(57, '=') + ")");
        // From here the values are the defaults of a fresh window, so a changed default has to be
        // changed here as well. The two spaces after the name and the one or two before the
        // bracket are part of the format compared.
        QCOMPARE(lines[3], QByteArray("(TessikView_set MODEL_COLOR  255 255 0 255  )"));
        QCOMPARE(lines[4], QByteArray("(TessikView_set EDGE_COLOR  200 200 0 255  )"));
        QCOMPARE(lines[5], QByteArray("(TessikView_set BACK_COLOR  0 0 0 255  )"));
        QCOMPARE(lines[6], QByteArray("(TessikView_set show_faces  1 )"));
        QCOMPARE(lines[10], QByteArray("(TessikView_set show_col  1 )"));
        QCOMPARE(lines[11], QByteArray("(TessikView_set current_input_file  \"None\" )"));
        // The default model path is the home folder plus "/None". It is compared in the file
        // system's encoding, since a home path may hold characters outside ASCII.
        QCOMPARE(lines[12], "(TessikView_set MODEL_FILE  \"" + QFile::encodeName(QDir::homePath()) +
                                "/None\" )");
        QCOMPARE(lines[13], QByteArray("(TessikView_set show_rapids  0 )"));
        QCOMPARE(lines[14], QByteArray("(TessikView_set show_program  0 )"));
        QCOMPARE(lines[15], QByteArray("(TessikView_set HIGHLIGHT_COLOR  255 0 255 255  )"));
        QCOMPARE(lines[16], QByteArray("(TessikView_set GCODE_DEFAULT_UNITS  \"in\" )"));
        QCOMPARE(lines[17], QByteArray("(TessikView_set GCODE_SHOWN_UNITS  \"program\" )"));
        QCOMPARE(lines[18], QByteArray("(TessikView_set reload_on_change  1 )"));
        QCOMPARE(lines[19], QByteArray("(TessikView_set GCODE_RAPID_RATE  \"200 in/min\" )"));
        QCOMPARE(lines[20], QByteArray("(TessikView_set GCODE_ACCELERATION  \"0 0 0 in/s^2\" )"));
        QCOMPARE(lines[21], QByteArray("(TessikView_set RECENT_FILES  \"\" )"));
        QCOMPARE(lines[22], QByteArray("(TessikView_set COLOUR_PATHS_BY  \"one\" )"));
        QCOMPARE(lines[23], QByteArray("(TessikView_set zoom_at_cursor  0 )"));
        QCOMPARE(lines[24], QByteArray("(TessikView_set show_stock  0 )"));
        QCOMPARE(lines[25], QByteArray("(TessikView_set STOCK_COLOUR_BY  \"depth\" )"));
        QCOMPARE(lines[26], QByteArray("(TessikView_set STOCK_GRID  \"4000000\" )"));
        // The same ruled line closes the list that opened it at index 2.
        QCOMPARE(lines[27], lines[2]);
    }

    // Sets values that differ from the defaults, saves, returns to the defaults and reads the
    // file. A setting lost in either direction then shows up as its default.
    void round_trip()
    {
        Application window;
        window.MODEL_COLOR = {1, 2, 3, 4};
        // A colour may hold more than four numbers; the fifth has to survive saving and reading as
        // well.
        window.BACK_COLOR = {10, 20, 30, 40, 50};
        window.show_edges.set(false);
        window.show_col.set(false);
        // Inner quotes, spaces and a letter outside ASCII test that the reader does not end the
        // value at the first inner quote and that the encoding is undone correctly.
        window.MODEL_FILE = QString::fromUtf8("/tmp/a \"quoted\" Bürger/part.stl");
        window.current_input_file.set("b.stl");
        window.show_rapids.set(true);
        window.show_program.set(true);
        window.HIGHLIGHT_COLOR = {0, 128, 255, 255};
        window.Write_Config_File();

        // Without this step the checks below would pass on values still in memory, even if the
        // reader did nothing.
        window.Apply_Default_Settings();
        QCOMPARE(window.MODEL_COLOR, (SettingColour{255, 255, 0, 255}));
        window.Read_Settings(home_settings());
        QCOMPARE(window.MODEL_COLOR, (SettingColour{1, 2, 3, 4}));
        QCOMPARE(window.EDGE_COLOR, (SettingColour{200, 200, 0, 255}));
        QCOMPARE(window.BACK_COLOR, (SettingColour{10, 20, 30, 40, 50}));
        QVERIFY(!window.show_edges.get());
        QVERIFY(!window.show_col.get());
        // Left at its default before the save, so it shows that the flags turned off around it did
        // not affect it.
        QVERIFY(window.show_faces.get());
        QCOMPARE(window.MODEL_FILE, QString::fromUtf8("/tmp/a \"quoted\" Bürger/part.stl"));
        QCOMPARE(window.current_input_file.get(), QString("b.stl"));
        QVERIFY(window.show_rapids.get());
        QVERIFY(window.show_program.get());
        QCOMPARE(window.HIGHLIGHT_COLOR, (SettingColour{0, 128, 255, 255}));
        // Reading refreshes: the title shows the file, the view the colours.
        QCOMPARE(window.windowTitle(), "Tessik View V0.02   " + window.MODEL_FILE);
        // The view holds colours as fractions of 255, so the red value 1 becomes 1/255, about
        // 0.0039.
        QCOMPARE(window.OpenGL_frame->tri_col[0], 1.0f / 255.0f);
    }

    // Each row is a settings text and the four values expected after reading it. An untouched
    // setting is expected at its default: yellow, true, true and "None".
    void odd_lines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<SettingColour>("model_color");
        QTest::addColumn<bool>("show_box");
        QTest::addColumn<bool>("show_axes");
        QTest::addColumn<QString>("current_input_file");
        const SettingColour yellow{255, 255, 0, 255};
        QTest::newRow("lone show_box 0")
            << QByteArray("(TessikView_set show_box  0 )\n") << yellow << false << true << "None";
        QTest::newRow("five integers")
            << QByteArray("(TessikView_set MODEL_COLOR  10 20 30 40 50 )\n")
            << SettingColour{10, 20, 30, 40, 50} << true << true << "None";
        // Too short a colour is dropped whole: the result is the default yellow, not 10 20 mixed
        // with old values.
        QTest::newRow("two integers not applied")
            << QByteArray("(TessikView_set MODEL_COLOR  10 20 )\n") << yellow << true << true
            << "None";
        // The valid line after the bad one must still take effect, so show_box ends up false while
        // the colour stays yellow.
        QTest::newRow("bad colour skipped alone")
            << QByteArray(
                   "(TessikView_set MODEL_COLOR  10 x 30 40 )\n"
                   "(TessikView_set show_box  0 )\n")
            << yellow << false << true << "None";
        QTest::newRow("bad flag skipped alone")
            << QByteArray("(TessikView_set show_box  yes )\n(TessikView_set show_axes  0 )\n")
            << yellow << true << false << "None";
        // Flags are read as signed integers: +0 is zero and turns show_box off, while show_axes is
        // on after -1.
        QTest::newRow("signed flags") << QByteArray(
                                             "(TessikView_set show_box  +0 )\n"
                                             "(TessikView_set show_axes  -1 )\n")
                                      << yellow << false << true << "None";
        QTest::newRow("unknown name and bare tag")
            << QByteArray("(TessikView_set show_nothing  0 )\nTessikView_set\n( hello )\n")
            << yellow << true << true << "None";
        QTest::newRow("string without quotes skipped")
            << QByteArray("(TessikView_set current_input_file  a.stl )\n") << yellow << true << true
            << "None";
        // The carriage return before each line feed must not upset the flags or become part of the
        // file name. show_box goes to 0 and then back to 1, so it ends up true.
        QTest::newRow("later line wins, CRLF")
            << QByteArray(
                   "(TessikView_set show_box  0 )\r\n(TessikView_set show_box  1 )\r\n"
                   "(TessikView_set current_input_file  \"x y.stl\" )\r\n")
            << yellow << true << true << "x y.stl";
        // The value runs from the first quote to the last one on the line, which keeps the quotes
        // around hi.
        QTest::newRow("quote inside the value")
            << QByteArray("(TessikView_set current_input_file  \"say \"hi\".stl\" )\n") << yellow
            << true << true << "say \"hi\".stl";
        // If the long line were applied, show_box would be false. It stays true, and show_axes
        // turning false shows that reading resumes at the next line.
        QTest::newRow("overlong line skipped")
            << QByteArray("(TessikView_set show_box  0 ") + QByteArray(200000, ' ') +
                   QByteArray(")\n(TessikView_set show_axes  0 )\n")
            << yellow << true << false << "None";
        // The length is passed because the data begins with a zero byte, which would otherwise end
        // the array at once.
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfeTessikView_set \x01\x02\n", 12)
                                     << yellow << true << true << "None";
    }

    void odd_lines()
    {
        QFETCH(QByteArray, text);
        QFETCH(SettingColour, model_color);
        QFETCH(bool, show_box);
        QFETCH(bool, show_axes);
        QFETCH(QString, current_input_file);
        const QString path = QDir::home().filePath("odd.txt");
        write_text(path, text);
        Application window;
        // The window is built before this read, so it starts from its defaults and the row's text
        // is the only thing that can change them.
        window.Read_Settings(path);
        QCOMPARE(window.MODEL_COLOR, model_color);
        QCOMPARE(window.show_box.get(), show_box);
        QCOMPARE(window.show_axes.get(), show_axes);
        QCOMPARE(window.current_input_file.get(), current_input_file);
        // No row names show_faces or EDGE_COLOR, so a change in either would mean that a line was
        // applied to the wrong setting.
        QVERIFY(window.show_faces.get());
        QCOMPARE(window.EDGE_COLOR, (SettingColour{200, 200, 0, 255}));
        // Files without the later settings leave them at their defaults.
        QVERIFY(!window.show_rapids.get());
        QVERIFY(!window.show_program.get());
        QCOMPARE(window.HIGHLIGHT_COLOR, (SettingColour{255, 0, 255, 255}));
    }

    void missing_file_changes_nothing()
    {
        Application window;
        // Moved off its default first, so a reader that reset the settings before finding the file
        // missing would be caught.
        window.show_box.set(false);
        window.Read_Settings(QDir::home().filePath("no such file.txt"));
        QVERIFY(!window.show_box.get());
    }

    void replace_declined_keeps_the_file()
    {
        // An existing file is what makes Save ask its question.
        write_text(home_settings(), "keep me\n");
        Application window;
        window.GEN_Settings_Window();
        QVERIFY(window.settings_window);
        DialogAnswer<QMessageBox> decline(
            [](QMessageBox* box) { box->button(QMessageBox::Cancel)->click(); },
            window.settings_window);
        press_and_release(dialog_button(window, "Save"));
        QVERIFY(decline.answered());
        QCOMPARE(read_all(home_settings()), QByteArray("keep me\n"));
        QVERIFY(window.settings_window);
        // Declining must also leave the dialog open, so that the user can go on; the second Save
        // below uses the same dialog.
        QVERIFY(window.settings_window->isVisible());

        QString question;
        DialogAnswer<QMessageBox> accept(
            [&question](QMessageBox* box) {
                // The texts are copied while the box is open, as it may no longer exist once the
                // click has been handled.
                question = box->windowTitle() + "|" + box->text();
                box->button(QMessageBox::Ok)->click();
            },
            window.settings_window);
        press_and_release(dialog_button(window, "Save"));
        QVERIFY(accept.answered());
        QCOMPARE(question, "Replace|Replace Exiting Configuration File?\n" + home_settings());
        QVERIFY(read_all(home_settings()).startsWith("( TessikView Settings: 0.02 )"));
        window.Close_Current_Window_Click();
        // The pointer may clear only after pending events have run, so this waits for it instead
        // of checking once.
        QTRY_VERIFY(!window.settings_window);
    }

    void failing_save_is_red()
    {
        Application window;
        // A folder that does not exist makes the open fail for any user, whereas a permission bar
        // would not stop root.
        window.HOME_DIR = QDir::home().filePath("missing/folder");
        window.Write_Config_File();
        QCOMPARE(window.statusbar->text(),
                 "Unable to open file for writing: " + window.HOME_DIR + "/TessikView.txt");
        QCOMPARE(window.statusbar->palette().color(QPalette::Window), QColor("red"));
    }

    // A FIFO as the settings file: refused at once (an open would wait for a reader for good),
    // and the status says why; the FIFO stays.
    void save_to_a_fifo_is_refused_at_once()
    {
        // The window is built before the FIFO exists, because its start reads the settings file.
        Application window;
        const QString path = window.HOME_DIR + "/TessikView.txt";
        // mkfifo fails when the path already exists, so anything there goes first.
        QFile::remove(path);
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        window.Write_Config_File();
        QCOMPARE(window.statusbar->text(),
                 "Unable to open file for writing: " + path + ": not a regular file");
        QCOMPARE(window.statusbar->palette().color(QPalette::Window), QColor("red"));
        // Still present and still not a regular file: the save neither removed the FIFO nor put a
        // new file in its place.
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
        QFile::remove(path);
    }

    // A settings file the window cannot read at its start says so where a user of the window
    // looks: the status bar, in red, and the Messages window.
    void unreadable_settings_at_start_are_shown()
    {
        const QString path = home_settings();
        {
            // Over the size a settings file may have (a sparse file: nothing is written).
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // One byte over the limit. The cast comes before the addition so that the sum is made
            // in 64 bits. The enclosing block closes the file before the window is built.
            QVERIFY(big.resize(qint64(tessik::max_settings_file_bytes) + 1));
        }
        Application window;
        // The constructor has already read the file, so it can go before the checks, which might
        // leave the test early.
        QFile::remove(path);
        const QString status = window.statusbar->text();
        QVERIFY2(status.contains(path),
                 qPrintable(status + " / " + window.load_messages.join(" / ")));
        QCOMPARE(window.statusbar->palette().color(QPalette::Window), QColor("red"));
        // Exactly one message, with the same text as the status bar: the failure is neither
        // repeated nor worded differently in the two places.
        QCOMPARE(window.load_messages, QStringList{status});
    }

    void reset_restores_every_default()
    {
        write_text(home_settings(), "keep me\n");
        Application window;
        window.MODEL_COLOR = {1, 2, 3, 255};
        window.show_col.set(false);
        window.show_faces.set(false);
        window.MODEL_FILE = "/tmp/part.stl";
        window.current_input_file.set("part.stl");
        window.GEN_Settings_Window();
        // The button shows its colour as hexadecimal in its style sheet: 1, 2, 3 gives #010203.
        // This confirms the changed value is on display before Reset.
        QVERIFY(dialog_button(window, "MODEL_COLOR")->styleSheet().contains("#010203"));
        press_and_release(dialog_button(window, "Reset"));
        QCOMPARE(window.MODEL_COLOR, (SettingColour{255, 255, 0, 255}));
        QVERIFY(window.show_col.get() && window.show_faces.get());
        QVERIFY(window.Checkbutton_show_faces->isChecked());
        QCOMPARE(window.MODEL_FILE, QDir::homePath() + "/None");
        QCOMPARE(window.current_input_file.get(), QString("None"));
        QVERIFY(dialog_button(window, "MODEL_COLOR")->styleSheet().contains("#ffff00"));
        QCOMPARE(window.OpenGL_frame->tri_col[2], 0.0f);
        // Reset changes the settings in memory and what shows them; the saved file stays as it was
        // until Save.
        QCOMPARE(read_all(home_settings()), QByteArray("keep me\n"));
        window.Close_Current_Window_Click();
    }

    void dialog_geometry()
    {
        Application window;
        window.GEN_Settings_Window();
        QDialog* dialog = window.settings_window;
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Settings"));
        QCOMPARE(dialog->size(), QSize(560, 360));
        // Equal minimum and maximum sizes mean the dialog cannot be resized, which the fixed
        // button positions below depend on.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        // Centred in the width of 560: 215 + 130 / 2 = 280. Its lower edge is at 345, 15 above the
        // bottom.
        QCOMPARE(dialog_button(window, "Close")->geometry(), QRect(215, 315, 130, 30));
        QCOMPARE(dialog_button(window, "BACK_COLOR")->geometry(), QRect(132, 108, 50, 21));
        QCOMPARE(dialog_button(window, "Save")->focusPolicy(), Qt::NoFocus);
        window.Close_Current_Window_Click();
        QTRY_VERIFY(!window.settings_window);
    }

    void colour_choice()
    {
        Application window;
        window.EDGE_COLOR = {300, -5, 7, 9};  // odd values only clamp for the display
        window.GEN_Settings_Window();
        QColor start;
        {
            // The block ends this answer's life before the next chooser opens, so the two answers
            // cannot compete for it.
            DialogAnswer<QColorDialog> cancel(
                [&start](QColorDialog* chooser) {
                    start = chooser->currentColor();
                    chooser->reject();
                },
                window.settings_window);
            dialog_button(window, "EDGE_COLOR")->click();
            QVERIFY(cancel.answered());
        }
        // 300 is clamped to 255, -5 to 0, and 7 stays. The comparison includes alpha, so the
        // chooser starts opaque and the fourth value, 9, is not passed on.
        QCOMPARE(start, QColor(255, 0, 7));
        // Cancelling keeps the stored numbers exactly, even those outside 0 to 255; the clamped
        // ones are not written back.
        QCOMPARE(window.EDGE_COLOR, (SettingColour{300, -5, 7, 9}));

        QVERIFY(choose_colour(window, "EDGE_COLOR", QColor(10, 20, 30)));
        // An accepted colour replaces all four numbers, so the old 9 gives way to 255.
        QCOMPARE(window.EDGE_COLOR, (SettingColour{10, 20, 30, 255}));
        // 10, 20 and 30 are 0a, 14 and 1e in hexadecimal.
        QVERIFY(dialog_button(window, "EDGE_COLOR")->styleSheet().contains("#0a141e"));
        QCOMPARE(window.OpenGL_frame->edge_col[1], 20.0f / 255.0f);

        // The highlight of the Program panel has its row below the others.
        QVERIFY(choose_colour(window, "HIGHLIGHT_COLOR", QColor(0, 200, 100)));
        QCOMPARE(window.HIGHLIGHT_COLOR, (SettingColour{0, 200, 100, 255}));
        QCOMPARE(window.OpenGL_frame->highlight_col[1], 200.0f / 255.0f);
        window.Close_Current_Window_Click();
    }

    void open_settings_from_the_menu()
    {
        const QString path = QDir::home().filePath("other.txt");
        write_text(path, "(TessikView_set MODEL_FILE  \"/tmp/elsewhere/part.stl\" )\n");
        Application window;
        // Set up before the menu call, which opens the file dialog that this answers with the
        // path.
        DialogAnswer<QFileDialog> pick(
            [&path](QFileDialog* dialog) { tessik_test::choose_file(dialog, path); });
        window.menu_Read_Settings();
        QVERIFY(pick.answered());
        // Nothing here creates the named model file: the setting and the title take the path as
        // written.
        QCOMPARE(window.MODEL_FILE, QString("/tmp/elsewhere/part.stl"));
        QCOMPARE(window.windowTitle(), QString("Tessik View V0.02   /tmp/elsewhere/part.stl"));
    }
};

TESSIK_APP_TEST_MAIN(SettingsTest)
#include "settings_test.moc"
