// Loading design files: STL files by any case of extension, the extension dispatch, the dialog
// (cancel keeps the picture), reload after delete, clear then reload, the camera after a load,
// drops, the public sample files and the rendered frame of a loaded cube.

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <string>

#include <unistd.h>

#include "app/application.h"
#include "tests/app/app_test_support.h"
#include "view/core/camera.h"
#include "view/core/scene.h"

using tessik::Application;
using tessik::DesignFileKind;
using tessik_test::cube_stl;
using tessik_test::DialogAnswer;
using tessik_test::ModalAnswers;

using tessik_test::show_with_view;
using tessik_test::write_file;

namespace {

// The peak resident memory of this process so far (VmHWM), in KiB; 0 when unknown.
long peak_resident_kib()
{
    // Reads the file word by word until the label, whose next word is the number. The kernel keeps
    // this value as a high-water mark, so memory freed again before the reading still counts.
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

// Without a model the view holds a placeholder mesh, not an empty one, so the positions are
// compared with that mesh. The ecoords check covers the path data, which a mesh comparison alone
// would miss.
bool view_is_empty(const Application& window)
{
    return window.OpenGL_frame->STLmesh.positions == tessik::empty_placeholder_mesh().positions &&
           window.OpenGL_frame->ecoords.empty();
}

// Sends the enter event and then the drop straight to the widget, as a real drag would. Both
// events only point to the mime data, so it has to outlive them. A QVERIFY that fails here returns
// from this helper, not from the test that called it.
void drop_files(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(30, 30);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

}  // namespace

class LoadingTest : public QObject {
    Q_OBJECT

  private slots:
    // The kinds pass through the table as ints, which QTest can store and print without further
    // declarations.
    void extension_dispatch_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        const int stl = static_cast<int>(DesignFileKind::stl);
        const int dxf = static_cast<int>(DesignFileKind::dxf);
        const int gcode = static_cast<int>(DesignFileKind::gcode);
        QTest::newRow("PART.STL") << "/a/PART.STL" << stl;
        QTest::newRow("part.stl") << "part.stl" << stl;
        QTest::newRow("part.Stl") << "part.Stl" << stl;
        QTest::newRow("part.dxf") << "/a/part.dxf" << dxf;
        QTest::newRow("part.nc") << "part.nc" << gcode;
        QTest::newRow("part.txt") << "part.txt" << gcode;
        QTest::newRow("no extension") << "/a/part" << gcode;
        // A point that starts the name begins no extension, so this name has none and falls to
        // G-code, the kind for everything that is neither STL nor DXF. "..stl" is the same case
        // with two leading points, while ".part.stl" has a real name before its last point and
        // stays STL.
        QTest::newRow(".stl alone") << "/a/.stl" << gcode;
        QTest::newRow("..stl") << "..stl" << gcode;
        QTest::newRow("point in folder only") << "/a/b.stl/part" << gcode;
        QTest::newRow("hidden with extension") << "/a/.part.stl" << stl;
        QTest::newRow("trailing point") << "part." << gcode;
        // Only the last extension counts.
        QTest::newRow("double extension") << "part.stl.nc" << gcode;
    }

    void extension_dispatch()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        // The kind comes from the path text alone; none of the files in the table is created.
        QCOMPARE(static_cast<int>(tessik::design_file_kind(path)), kind);
    }

    void stl_loads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("PART.STL") << "PART.STL";
        QTest::newRow("part.stl") << "part.stl";
        QTest::newRow("name with blanks") << "my part.stl";
    }

    void stl_loads()
    {
        QFETCH(QString, name);
        const QString path = write_file(name, cube_stl());
        Application window;
        // Moves zoom and view away from what a load sets. Without this, the camera checks at the
        // end could pass on a new window's own values.
        window.OpenGL_frame->Vscale = 40.0f;
        window.View_Top();
        window.Open_Model_File(path);
        QCOMPARE(window.statusbar->text(), QString("STL Load Complete"));
        QCOMPARE(window.statusbar->palette().color(QPalette::Window), QColor("white"));
        QCOMPARE(window.MODEL_FILE, path);
        QCOMPARE(window.OpenGL_frame->STLmesh.triangle_count(), std::size_t{12});
        QCOMPARE(window.windowTitle(), "Tessik View V0.02   " + path);
        // Every load shows the "iso0" corner at zoom 1.
        tessik::Camera iso0;
        // The expected rotation comes from a fresh camera put in the same named view, so the test
        // needs no matrix written out by hand.
        iso0.set_view("iso0");
        QCOMPARE(window.OpenGL_frame->camera.mAccumulatedRotation, iso0.mAccumulatedRotation);
        QCOMPARE(window.OpenGL_frame->Vscale, 1.0f);
    }

    // Only the start of the status is given, because it names the import that ran; whether that
    // import succeeds is not the point here.
    void other_kinds_go_to_their_imports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status_start");
        QTest::newRow("part.nc") << "part.nc"
                                 << "G-Code";
        QTest::newRow("part.txt") << "part.txt"
                                  << "G-Code";
        QTest::newRow("no extension") << "part"
                                      << "G-Code";
        QTest::newRow(".stl alone") << ".stl"
                                    << "G-Code";
        QTest::newRow("part.DXF") << "part.DXF"
                                  << "DXF";
    }

    void other_kinds_go_to_their_imports()
    {
        QFETCH(QString, name);
        QFETCH(QString, status_start);
        // Every row holds the same STL text, so only the name can decide which import gets it. Had
        // the content been looked at, the cube would have loaded and the view would not be empty.
        const QString path = write_file(name, cube_stl());
        Application window;
        // STL text is neither a drawing nor a program: the imports may show failure boxes.
        ModalAnswers answers(window.statusbar);
        window.Open_Model_File(path);
        QVERIFY2(window.statusbar->text().startsWith(status_start),
                 qPrintable(window.statusbar->text()));
        QCOMPARE(window.MODEL_FILE, path);
        QVERIFY(view_is_empty(window));
    }

    void bad_stl_is_red()
    {
        const QString path = write_file("broken.stl", QByteArray("solid x\nfacet normal 0 0 1\n"));
        const QString empty = write_file("empty.stl", QByteArray());
        Application window;
        // Both files go through one window: a count of 1 on the second pass shows that a load
        // replaces the earlier reason and does not add to it.
        for (const QString& file : {path, empty}) {
            window.Open_Model_File(file);
            // The path, then the reason, which the Messages list holds too.
            QCOMPARE(window.load_messages.size(), 1);
            const QString reason = window.load_messages.first();
            // The status puts the path before the reason, so a reason that held the path as well
            // would show it twice.
            QVERIFY(!reason.isEmpty() && !reason.contains(file));
            QCOMPARE(window.statusbar->text(), "STL Load Failed: " + file + ": " + reason);
            QCOMPARE(window.statusbar->palette().color(QPalette::Window), QColor("red"));
            QVERIFY(view_is_empty(window));
        }
    }

    void dialog_cancel_keeps_the_picture()
    {
        const QString path = write_file("keep.stl", cube_stl());
        Application window;
        window.Open_Model_File(path);
        QString start_folder;
        QStringList filters;
        // Has to exist before the click, since the dialog is opened and answered within it. The
        // lambda notes the folder and the filters while the dialog is still there to ask.
        DialogAnswer<QFileDialog> cancel([&](QFileDialog* dialog) {
            start_folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            dialog->reject();
        });
        window.Open_New_Button->click();
        QVERIFY(cancel.answered());
        QCOMPARE(start_folder, QDir::homePath());
        // The order matters as well: the filter joining all design files comes first. "*.txt" is
        // in none of the named filters, though such a file is read as G-code once chosen.
        QCOMPARE(filters,
                 (QStringList{"Design Files (*.stl *.dxf *.ngc *.tap *.nc *.gcode)",
                              "STL Files (*.stl)", "DXF Files (*.dxf)",
                              "G-Code Files (*.ngc *.tap *.nc *.gcode)", "All Files (*)"}));
        QCOMPARE(window.statusbar->text(), QString("STL Load Complete"));
        QCOMPARE(window.MODEL_FILE, path);
        QCOMPARE(window.OpenGL_frame->STLmesh.triangle_count(), std::size_t{12});
    }

    void dialog_opens_the_chosen_file()
    {
        const QString path = write_file("chosen.stl", cube_stl());
        Application window;
        window.MODEL_FILE = "/no/such/folder/part.stl";  // the dialog starts at home instead
        QString start_folder;
        DialogAnswer<QFileDialog> choose([&](QFileDialog* dialog) {
            start_folder = dialog->directory().absolutePath();
            tessik_test::choose_file(dialog, path);
        });
        // Called without a path, it asks for one with the dialog.
        window.Open_Model_File();
        QVERIFY(choose.answered());
        QCOMPARE(start_folder, QDir::homePath());
        QCOMPARE(window.MODEL_FILE, path);
        QCOMPARE(window.statusbar->text(), QString("STL Load Complete"));
    }

    void reload_after_delete_fails_red()
    {
        const QString path = write_file("gone.stl", cube_stl());
        Application window;
        window.Open_Model_File(path);
        QVERIFY(QFile::remove(path));
        // This button reloads the current file. With the file gone the load fails, and the old
        // cube must leave the view so that the picture does not contradict the red status.
        window.Compare_Button->click();
        QVERIFY(window.statusbar->text().startsWith("STL Load Failed: " + path + ": "));
        QVERIFY(view_is_empty(window));
        // The path outlives the failure, so a later reload tries the same file again.
        QCOMPARE(window.MODEL_FILE, path);
    }

    void clear_then_reload()
    {
        const QString path = write_file("again.stl", cube_stl());
        Application window;
        window.Open_Model_File(path);
        window.Clear_Image_Button->click();
        QCOMPARE(window.statusbar->text(), QString("Design Data Cleared"));
        QVERIFY(view_is_empty(window));
        // Clearing drops the picture but keeps the path, which is what the reload below works
        // from.
        QCOMPARE(window.MODEL_FILE, path);
        window.reload_design_file();
        QCOMPARE(window.statusbar->text(), QString("STL Load Complete"));
        QCOMPARE(window.OpenGL_frame->STLmesh.triangle_count(), std::size_t{12});
    }

    // A file named on the command line only becomes the current file; Reload loads it.
    void command_line_file_loads_on_reload()
    {
        const QString path = write_file("named.stl", cube_stl());
        // Filled by hand instead of parsed from words, so the test depends only on what the window
        // does with a positional argument.
        tessik::CommandLine command_line;
        command_line.positional.push_back(path.toStdString());
        Application window(command_line);
        QVERIFY(view_is_empty(window));
        QCOMPARE(window.MODEL_FILE, path);
        window.reload_design_file();
        QCOMPARE(window.OpenGL_frame->STLmesh.triangle_count(), std::size_t{12});
    }

    void drop_opens_the_first_file()
    {
        // The blank in the name makes the path go through URL encoding and back.
        const QString first = write_file("first one.stl", cube_stl());
        const QString second = write_file("second.stl", cube_stl());
        const QString third = write_file("third.nc", "G1 X1\n");
        Application window;
        drop_files(window.OpenGL_frame, {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second),
                                         QUrl::fromLocalFile(third)});
        // Opened after the drop event has returned.
        QCOMPARE(window.MODEL_FILE, QDir::homePath() + "/None");
        QTRY_COMPARE(window.MODEL_FILE, first);
        QCOMPARE(window.statusbar->text(), QString("STL Load Complete"));
        // Gives the event loop time to open the second or third file, had the drop queued them
        // too; a check made at once could not tell.
        QTest::qWait(50);
        QCOMPARE(window.MODEL_FILE, first);
    }

    // A drop queued while a load runs waits for it: the second file is not read inside the
    // first load's pass over pending events, so the picture and the current file agree.
    void drop_during_a_load_waits()
    {
        const QString cube = write_file("cube.stl", cube_stl());
        const QString single = write_file("single.stl",
                                          "solid t\nfacet normal 0 0 1\nouter loop\n"
                                          "vertex 0 0 0\nvertex 1 0 0\n"
                                          "vertex 0 1 0\nendloop\nendfacet\n"
                                          "endsolid t\n");
        Application window;
        // Leaves the drop pending: it was accepted, but its file is opened only when events are
        // next processed, which may be during the load below.
        drop_files(window.OpenGL_frame, {QUrl::fromLocalFile(single)});
        window.Open_Model_File(cube);
        QTRY_COMPARE(window.MODEL_FILE, single);
        // The counts tell the cases apart: 1 for the dropped triangle, 12 for the cube and 3 for
        // the placeholder. A mixed-up order would leave the cube's 12 under the other file's name.
        QTRY_COMPARE(window.OpenGL_frame->STLmesh.triangle_count(), std::size_t{1});
        QCOMPARE(window.statusbar->text(), QString("STL Load Complete"));
        QVERIFY(!window.loading());
    }

    void drop_without_files_opens_nothing()
    {
        Application window;
        QMimeData data;
        data.setText("just text");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.OpenGL_frame, &enter);
        // The enter event itself is refused, so no drop is sent after it.
        QVERIFY(!enter.isAccepted());
        QTest::qWait(20);
        QCOMPARE(window.statusbar->text(), QString("Welcome to Tessik View"));
    }

    void big_stl_refused_before_it_is_read_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("reason");
        // The cast comes before the shift because 3 << 30 is 3221225472, more than a 32-bit int
        // holds. The second size, 536870912 bytes, is expected to fail for its content and not for
        // its size.
        QTest::newRow("3 GiB, over the size limit") << (qint64(3) << 30) << "too large";
        QTest::newRow("512 MiB of zeros") << (qint64(512) << 20) << "not an STL file";
    }

    // A big file that is no mesh is refused from its size and first bytes: the window never
    // holds the file in memory to find that out.
    void big_stl_refused_before_it_is_read()
    {
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        const QString path = write_file("big.stl", QByteArray());
        // Grows the empty file to its full length without writing data. The added range reads as
        // zeros and takes up next to no disk space.
        QVERIFY(::truncate(QFile::encodeName(path).constData(), size) == 0);  // sparse
        Application window;
        // Read after the window is built, so that its own memory is not counted as growth.
        const long peak_before = peak_resident_kib();
        window.Open_Model_File(path);
        // Both readings are in KiB, hence the division for MiB. Holding the 512 MiB file in memory
        // would add about 512, far above the limit of 64, which leaves room for ordinary
        // allocations.
        const long grown_mib = (peak_resident_kib() - peak_before) / 1024;
        // Removed before the checks, since a failing check returns at once and would leave the big
        // file behind.
        QFile::remove(path);
        QVERIFY2(window.statusbar->text().startsWith("STL Load Failed"),
                 qPrintable(window.statusbar->text()));
        QVERIFY2(window.statusbar->text().contains(reason), qPrintable(window.statusbar->text()));
        QVERIFY(view_is_empty(window));
        QVERIFY2(grown_mib < 64, qPrintable(QString::number(grown_mib) + " MiB"));
    }

    void corpus_samples_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loads");
        QTest::newRow("Spider_ascii") << "Spider_ascii.stl" << true;
        QTest::newRow("Spider_binary") << "Spider_binary.stl" << true;
        QTest::newRow("3DSMaxExport") << "3DSMaxExport.STL" << true;
        // ASCII files begin with the word "solid", so a binary file whose header does too cannot
        // be told apart by that word alone.
        QTest::newRow("binary with solid header") << "import_bin_solid.stl" << true;
        QTest::newRow("empty") << "empty.stl" << false;
    }

    void corpus_samples()
    {
        QFETCH(QString, name);
        QFETCH(bool, loads);
        // The folder macro must expand to a string literal, as it is joined to "/stl/" at compile
        // time.
        const QString path = QStringLiteral(TESSIK_CORPUS_DIR "/stl/") + name;
        // Without this, a missing "empty.stl" would pass, because it would fail to load just as
        // the row expects.
        if (!QFile::exists(path)) {
            QFAIL(qPrintable("sample file missing: " + path));
        }
        Application window;
        window.Open_Model_File(path);
        if (loads) {
            QCOMPARE(window.statusbar->text(), QString("STL Load Complete"));
        } else {
            QVERIFY(window.statusbar->text().startsWith("STL Load Failed: " + path + ": "));
        }
        // The placeholder has 3 triangles, so more than 3 means a real mesh. Comparing with the
        // flag checks both outcomes: loaded samples exceed it, failed ones do not.
        QCOMPARE(window.OpenGL_frame->STLmesh.triangle_count() > 3, loads);
    }

    // The whole road: a loaded cube seen from the top fills the middle of the view with the
    // face colour; the corners keep the background.
    void rendered_cube_shows_the_face_colour()
    {
        const QString path = write_file("shown.stl", cube_stl());
        Application window;
        // Pure red on pure blue share no channel, so a pixel's red and blue values alone tell face
        // from background.
        window.MODEL_COLOR = {255, 0, 0, 255};
        window.BACK_COLOR = {0, 0, 255, 255};
        // The box, axes and edges are off so that none of their lines can cross the sampled
        // pixels.
        window.show_box.set(false);
        window.show_axes.set(false);
        window.show_edges.set(false);
        QVERIFY(show_with_view(window));
        window.Open_Model_File(path);
        window.View_Top();
        // Lets pending paint events run before the frame is taken.
        QTest::qWait(100);
        const QImage frame = window.OpenGL_frame->grabFramebuffer();
        QVERIFY(!frame.isNull());
        const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        const QColor corner = frame.pixelColor(2, 2);
        // The limits are loose because lighting changes how bright the face appears; the unlit
        // background is held to a stricter one.
        QVERIFY2(middle.red() > 100 && middle.green() < 40 && middle.blue() < 40,
                 qPrintable(middle.name()));
        QVERIFY2(corner.blue() > 200 && corner.red() < 40, qPrintable(corner.name()));
    }
};

TESSIK_APP_TEST_MAIN(LoadingTest)
#include "loading_test.moc"
