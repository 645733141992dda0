// DXF drawings and G-code programs through the window: the unit table's tolerance, the unit
// question (OK and Cancel), the "DXF Import:" summary, inch and millimetre programs, failures
// that keep what was read and leave a truthful red status, rendered paths, and every sample file.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/messages.h"
#include "app/units_dialog.h"
#include "model/design_import.h"
#include "tests/app/app_test_support.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;
using tessik::PathPointList;
using tessik_test::ModalAnswers;

using tessik_test::show_with_view;
using tessik_test::write_file;

namespace {

// A DXF text from group pairs "code\nvalue\n...", with a header naming $INSUNITS when given.
QByteArray dxf_text(const QByteArray& why, const QByteArray& entities,
                    std::optional<int> insunits = std::nullopt)
{
    // Group code 999 marks a DXF comment, so `why` travels inside the file without becoming part
    // of the drawing. It must stay on one line, because the reader takes codes and values line by
    // line.
    QByteArray text = "999\n" + why + "\n";
    // Without a unit the whole HEADER section is left out, so the drawing names no unit at all,
    // which differs from naming code 0.
    if (insunits) {
        text += "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n" + QByteArray::number(*insunits) +
                "\n0\nENDSEC\n";
    }
    // `entities` is pasted in unchanged and has to end with a newline; otherwise its last value
    // would run into the "0" that opens ENDSEC.
    return text + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

// A circle on layer 0 centred on the origin, which is the centre `circle_fit` measures from.
QByteArray dxf_circle(double radius)
{
    return "0\nCIRCLE\n8\n0\n10\n0.0\n20\n0.0\n40\n" + QByteArray::number(radius) + "\n";
}

// A LINE entity on layer 0 from (x1, y1) to (x2, y2). `QByteArray::number` writes six significant
// digits by default, so longer coordinates would be rounded in the file.
QByteArray dxf_line(double x1, double y1, double x2, double y2)
{
    return "0\nLINE\n8\n0\n10\n" + QByteArray::number(x1) + "\n20\n" + QByteArray::number(y1) +
           "\n11\n" + QByteArray::number(x2) + "\n21\n" + QByteArray::number(y2) + "\n";
}

QColor status_colour(const Application& window)
{
    return window.statusbar->palette().color(QPalette::Window);
}

// A failed load as the window shows it: the boxes titled `boxes`, the status starting with
// `status` while each box is open (red with the reason then, too) and after them, in red.
void check_failure_shown(const Application& window, const ModalAnswers& answers,
                         const QStringList& boxes, const QString& status)
{
    // Compares the titles in order as well as in number. A failed QCOMPARE or QVERIFY2 returns
    // from this helper alone, so a caller that goes on checking has to ask
    // `QTest::currentTestFailed()` first.
    QCOMPARE(answers.titles(), boxes);
    // With an empty `boxes` list this loop has nothing to check, and the final status text and
    // colour below carry the whole test.
    for (const ModalAnswers::Box& box : answers.boxes) {
        QVERIFY2(box.status.startsWith(status), qPrintable(box.status));
    }
    QVERIFY2(window.statusbar->text().startsWith(status), qPrintable(window.statusbar->text()));
    QCOMPARE(status_colour(window), QColor("red"));
}

// The largest distance of a chord's middle inside a circle of `radius` about the origin, and
// the largest distance of any point from the circle: how finely it was flattened, and that its
// coordinates are unscaled.
struct CircleFit {
    double sagitta = 0.0;
    double off_circle = 0.0;
};

// The chord rule of the reader keeps within about 1 % of the tolerance, which is what this
// allows: enough to tell the units' tolerances (each differs by ten times or more) apart.
bool flattened_at(const CircleFit& fit, double tolerance)
{
    // The upper bound rejects chords that are too coarse, the lower bound chords that are too
    // fine. For 0.0127 it accepts sagittas above 0.003175 up to 0.012954; for 0.0005 the range is
    // 0.000125 to 0.00051, so the two cannot be confused. A fit over no rows has sagitta 0 and is
    // rejected.
    return fit.sagitta <= tolerance * 1.02 && fit.sagitta > tolerance / 4;
}

// Walks the rows once, measuring each point against the circle and each pair of neighbours as a
// chord. An empty list gives zeros for both distances, so callers should not read a zero
// `off_circle` alone as proof that a circle was drawn.
CircleFit circle_fit(const PathPointList& rows, double radius)
{
    CircleFit fit;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        fit.off_circle =
            std::max(fit.off_circle, std::abs(std::hypot(rows[i].x, rows[i].y) - radius));
        // Neighbouring rows form a chord when they share a loop number. Joining the end of one
        // loop to the start of the next would measure a line that does not exist.
        if (i > 0 && rows[i].loop == rows[i - 1].loop) {
            const double mx = (rows[i].x + rows[i - 1].x) / 2;
            const double my = (rows[i].y + rows[i - 1].y) / 2;
            // The gap between the arc and the chord is largest at the chord's middle. For radius
            // 10 and the points (10, 0) and (0, 10) the middle is (5, 5), about 7.071 from the
            // origin, so the sagitta is about 2.929.
            fit.sagitta = std::max(fit.sagitta, radius - std::hypot(mx, my));
        }
    }
    return fit;
}

// A small program of feed moves, in inches or in millimetres: a line, a quarter arc, a line.
QByteArray gcode_twin(bool millimetres)
{
    // Coordinates, arc offsets and the feed rate are all multiplied by 25.4 millimetres per inch,
    // so both programs describe the same motion.
    const double k = millimetres ? 25.4 : 1.0;
    // Four fixed decimals hold every value used here exactly: 1 becomes 25.4000 and 5 becomes
    // 127.0000. Rounding in the text therefore adds no difference between the twins.
    const auto n = [k](double v) { return QByteArray::number(v * k, 'f', 4); };
    // The G3 move starts at (1, 0) with offset I0 J1, so its centre is (1, 1) and it turns
    // counterclockwise through a quarter circle of radius 1 to (2, 1). The closing G0 to X5 is a
    // rapid move, which lets a test see that the shown path still ends at X2.
    return QByteArray(millimetres ? "G21\n" : "G20\n") + "G90 G17\nG0 X" + n(0) + " Y" + n(0) +
           "\nG1 X" + n(1) + " Y" + n(0) + " F" + n(10) + "\nG3 X" + n(2) + " Y" + n(1) + " I" +
           n(0) + " J" + n(1) + "\nG1 X" + n(2) + " Y" + n(2) + "\nG0 X" + n(5) + "\nM2\n";
}

// Accepts pixels close to full magenta, the edge colour the rendering test sets. The margins allow
// slight shading, while a pixel blended halfway into the black background, about (128, 0, 128), is
// not counted.
bool is_edge_colour(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() > 200;
}

int edge_pixels(const QImage& frame)
{
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            count += is_edge_colour(frame.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in `_data` fills the table for
// the slot of the same name without that ending, which then runs once per row and reads its
// columns with QFETCH by name and type.
class ImportTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this after every test function and data row, also after a failed one, so the
    // global debug switch cannot leak into the next test.
    void cleanup() { tessik::DEBUG = false; }

    void unit_sets_only_the_tolerance_data()
    {
        QTest::addColumn<int>("insunits");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("tolerance");
        // The three tolerances are one length in different units: 0.0005 inch times 25.4 is 0.0127
        // mm, and 0.0005 times 0.0254 is 1.27e-05 m. The integers are the $INSUNITS codes written
        // into the drawing.
        QTest::newRow("millimetres") << 4 << "Millimeters" << 0.0127;
        QTest::newRow("metres") << 6 << "Meters" << 1.27e-05;
        QTest::newRow("inches") << 1 << "Inches" << 0.0005;
    }

    // The same circle of radius 10 is shown at radius 10 whatever its unit; only the fineness of
    // its chords follows the unit's tolerance.
    void unit_sets_only_the_tolerance()
    {
        QFETCH(int, insunits);
        QFETCH(QString, unit);
        QFETCH(double, tolerance);
        // Checks the unit table by itself first, so a wrong entry shows up here and not as an
        // unexplained chord size further down.
        QCOMPARE(tessik::dxf_tolerance(unit.toStdString()).value(), tolerance);
        const QString path = write_file(
            "circle.dxf", dxf_text("a circle of radius 10 whose unit sets the flattening tolerance",
                                   dxf_circle(10.0), insunits));
        Application window;
        ModalAnswers answers(window.statusbar);
        window.Open_Model_File(path);
        // The header names the unit, so the load must not open the unit question.
        QCOMPARE(answers.other_dialogs, 0);
        QCOMPARE(window.statusbar->text(), QString("DXF Load Complete"));
        const PathPointList& rows = window.OpenGL_frame->ecoords;
        // Makes sure there is a real polygon to measure, because `circle_fit` would report a
        // perfect `off_circle` of 0 for an empty list.
        QVERIFY(rows.size() > 8);
        const CircleFit fit = circle_fit(rows, 10.0);
        // Catches any conversion of the coordinates: a circle scaled by 25.4 would have radius 254
        // and be off by 244.
        QVERIFY2(fit.off_circle < 1e-9, qPrintable(QString::number(fit.off_circle)));
        QVERIFY2(flattened_at(fit, tolerance), qPrintable(QString::number(fit.sagitta)));
    }

    void drawing_without_unit_asks_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("measurement");  // $MEASUREMENT; empty: none
        QTest::addColumn<QString>("expected_preset");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("OK keeps Millimeters") << true << QByteArray() << "Millimeters" << 0.0127;
        // The preset is read before the dialog is rejected, so it is checked in this row too; the
        // tolerance is not used after a cancel.
        QTest::newRow("Cancel") << false << QByteArray() << "Millimeters" << 0.0127;
        // A drawing that measures in imperial units offers inches first.
        QTest::newRow("imperial: OK keeps Inches") << true << QByteArray("0") << "Inches" << 0.0005;
        QTest::newRow("metric: OK keeps Millimeters")
            << true << QByteArray("1") << "Millimeters" << 0.0127;
    }

    void drawing_without_unit_asks()
    {
        QFETCH(bool, ok);
        QFETCH(QByteArray, measurement);
        QFETCH(QString, expected_preset);
        QFETCH(double, tolerance);
        QByteArray text = dxf_text("a circle in a drawing that names no unit", dxf_circle(10.0));
        if (!measurement.isEmpty()) {
            // Puts a HEADER section with $MEASUREMENT but no $INSUNITS in front of the entities.
            // The search text must match what `dxf_text` writes exactly; if it did not, `replace`
            // would change nothing and the drawing would carry no header.
            text.replace("0\nSECTION\n2\nENTITIES\n",
                         "0\nSECTION\n2\nHEADER\n9\n$MEASUREMENT\n70\n" + measurement +
                             "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
        }
        const QString path = write_file("no_unit.dxf", text);
        Application window;
        // A known text and colour before the load, so the status seen afterwards must come from
        // the load itself.
        window.set_status("before", "white");
        const QString title_before = window.windowTitle();
        QString dialog_title;
        QString preset;
        ModalAnswers answers(window.statusbar, [&](QDialog* dialog) {
            // Any dialog other than the unit question is rejected, which ends its event loop and
            // keeps the test from hanging. `dialog_title` then stays empty and the comparison
            // below fails.
            auto* units = qobject_cast<tessik::UnitsDialog*>(dialog);
            if (units == nullptr) {
                dialog->reject();
                return;
            }
            dialog_title = units->windowTitle();
            // The selection is read before the dialog closes and before anything is clicked, so it
            // is the preset and not an answer.
            preset = units->selected_unit();
            if (ok) {
                units->accept();
            } else {
                units->reject();
            }
        });
        window.Open_Model_File(path);
        QCOMPARE(answers.other_dialogs, 1);
        QCOMPARE(dialog_title, QString("Units"));
        QCOMPARE(preset, expected_preset);
        QVERIFY(answers.boxes.empty());
        if (ok) {
            QCOMPARE(window.statusbar->text(), QString("DXF Load Complete"));
            // The accepted unit shows itself through the chord size: the Inches row must give
            // chords about 25 times closer to the circle than the Millimeters rows.
            const CircleFit fit = circle_fit(window.OpenGL_frame->ecoords, 10.0);
            QVERIFY2(flattened_at(fit, tolerance), qPrintable(QString::number(fit.sagitta)));
        } else {
            // Cancelled: no message box; the view is empty and the status and the title agree
            // with it, as after Esc: the drawing's load was cancelled, and Reload asks again.
            QCOMPARE(window.statusbar->text(), "Loading Cancelled: " + path);
            QCOMPARE(status_colour(window), QColor("white"));
            QVERIFY(window.windowTitle() != title_before);
            QVERIFY(window.windowTitle().endsWith(path));
            QVERIFY(window.OpenGL_frame->ecoords.empty());
            QVERIFY(window.readout->text().isEmpty());
            // The cancelled drawing is still recorded as the current file.
            QCOMPARE(window.MODEL_FILE, path);
        }
    }

    // The unit question runs its own event loop: a file that arrives meanwhile (a drop) must not
    // start a second load inside the first; it opens once the drawing is shown.
    void file_arriving_during_the_question_waits()
    {
        const QString drawing = write_file(
            "waiting.dxf",
            dxf_text("a drawing without unit whose question is open when a program arrives",
                     dxf_line(0, 0, 3, 0)));
        const QString program = write_file("arrives.ngc", gcode_twin(false));
        Application window;
        // A starting value that no check expects: if the question never opened, the lambda would
        // not run and the comparison with 0 would fail.
        std::size_t rows_while_asked = 99;
        // Runs while the unit question is open, so this second `Open_Model_File` call is nested
        // inside the first. The row count taken right after it shows that the program was not
        // loaded on the spot.
        ModalAnswers answers(window.statusbar, [&](QDialog* dialog) {
            window.Open_Model_File(program);
            rows_while_asked = window.OpenGL_frame->ecoords.size();
            dialog->accept();
        });
        window.Open_Model_File(drawing);
        QCOMPARE(rows_while_asked, std::size_t{0});
        // The two end points of the single line: the drawing is shown first and the waiting
        // program has not replaced it yet.
        QCOMPARE(window.OpenGL_frame->ecoords.size(), std::size_t{2});
        QCOMPARE(window.statusbar->text(), QString("DXF Load Complete"));
        // The waiting program opens once control is back in the event loop. QTRY_COMPARE keeps
        // processing events until the value matches or its timeout runs out; a plain QCOMPARE
        // would look too early.
        QTRY_COMPARE(window.MODEL_FILE, program);
        QTRY_COMPARE(window.statusbar->text(), QString("G-Code Load Complete"));
        QVERIFY(window.OpenGL_frame->ecoords.size() > 40);
    }

    // `result` is empty until the dialog is accepted. Rejecting leaves it empty even with a button
    // checked, which is how a caller can tell Cancel from a choice.
    void units_dialog_result()
    {
        tessik::UnitsDialog dialog;
        QVERIFY(!dialog.result);
        dialog.inches_button->setChecked(true);
        dialog.accept();
        QCOMPARE(dialog.result.value(), QString("Inches"));
        tessik::UnitsDialog other;
        other.centimeters_button->setChecked(true);
        other.reject();
        QVERIFY(!other.result);
    }

    // Two TEXT entities and one MTEXT: a sorted summary with the count of each.
    void summary_of_reader_messages()
    {
        const QByteArray text_entity = "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\nhello\n";
        const QByteArray mtext_entity = "0\nMTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\nhi\n";
        // The entities are written as TEXT, LINE, MTEXT, TEXT, so a summary that starts with MTEXT
        // proves sorting and not file order. Unit code 1 keeps the unit question from opening.
        const QString path = write_file(
            "messages.dxf",
            dxf_text("three entities the reader passes over, two of them of one kind",
                     text_entity + dxf_line(0, 0, 1, 1) + mtext_entity + text_entity, 1));
        Application window;
        ModalAnswers answers(window.statusbar);
        window.Open_Model_File(path);
        QCOMPARE(answers.titles(), QStringList{"DXF Import:"});
        QCOMPARE(answers.boxes[0].text, QString("DXF Import Ignored: MTEXT Entity (1 places)\n"
                                                "DXF Import Ignored: TEXT Entity (2 places)\n"));
        QCOMPARE(window.statusbar->text(), QString("DXF Load Complete"));
        // The line between the ignored entities is still read, and its two end points are the
        // whole path.
        QCOMPARE(window.OpenGL_frame->ecoords.size(), std::size_t{2});
    }

    void dxf_failures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("rows");
        // Empty content tells the test to open a path that was never written.
        QTest::newRow("missing file") << QByteArray() << QStringList{"DXF Load Failed:"}
                                      << "DXF Load Failed:Unable to open DXF file: " << 0;
        // The circle has a centre but no group code 40, its radius. The line before it is
        // complete, hence the two rows that must survive.
        QTest::newRow("error part-way keeps the line before it")
            << dxf_text("a line, then a circle without its radius",
                        dxf_line(0, 0, 1, 0) + "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n", 1)
            << QStringList{"DXF Load Failed:"}
            << "DXF Load Failed:DXF Import: CIRCLE entity without required group code 40" << 2;
        // The length is given because the data holds zero bytes, at which a plain C string would
        // end: 18 characters of text, 2 for the line end, one 0x1A byte and 5 zeros make 26.
        QTest::newRow("binary drawing")
            << QByteArray("AutoCAD Binary DXF\r\n\x1a\0\0\0\0\0", 26) << QStringList{}
            << "DXF Load Failed:Unable to read input DXF data!" << 0;
        QTest::newRow("no EOF") << QByteArray(
                                       "999\na drawing that breaks off\n0\nSECTION\n2\nENTITIES\n")
                                << QStringList{"DXF Load Failed:"}
                                << "DXF Load Failed:DXF file ended early" << 0;
    }

    // Every failure leaves a red status with the reason once its boxes are closed, over
    // whatever was read.
    void dxf_failures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, boxes);
        QFETCH(QString, status);
        QFETCH(int, rows);
        // The missing-file row relies on no file of this name being in the home directory.
        const QString path = content.isEmpty() ? QDir::home().filePath("missing.dxf")
                                               : write_file("failing.dxf", content);
        Application window;
        ModalAnswers answers(window.statusbar);
        window.Open_Model_File(path);
        check_failure_shown(window, answers, boxes, status);
        // The checks in the helper cannot end this function, so it stops here after a failure
        // there instead of piling up further messages.
        if (QTest::currentTestFailed()) return;
        QVERIFY(!window.statusbar->text().contains('\n'));
        QCOMPARE(window.OpenGL_frame->ecoords.size(), std::size_t(rows));
        QCOMPARE(window.MODEL_FILE, path);
    }

    // The same program in millimetres and in inches gives the same picture, in inches.
    void g21_and_g20_twins()
    {
        const QString inches = write_file("inch.ngc", gcode_twin(false));
        const QString millimetres = write_file("mm.ngc", gcode_twin(true));
        Application window;
        ModalAnswers answers(window.statusbar);
        window.Open_Model_File(inches);
        QCOMPARE(window.statusbar->text(), QString("G-Code Load Complete"));
        // A copy, because the next load replaces the rows in the frame; a reference would end up
        // comparing the second program with itself.
        const PathPointList in_rows = window.OpenGL_frame->ecoords;
        window.Open_Model_File(millimetres);
        QCOMPARE(window.statusbar->text(), QString("G-Code Load Complete"));
        const PathPointList& mm_rows = window.OpenGL_frame->ecoords;
        QVERIFY(answers.boxes.empty());
        QVERIFY(in_rows.size() > 40);  // two lines and 45 pieces of the quarter arc
        // Equal lengths are checked before the loop, which indexes both lists with the same
        // counter.
        QCOMPARE(mm_rows.size(), in_rows.size());
        for (std::size_t i = 0; i < in_rows.size(); ++i) {
            // The millimetre values are converted to inches in floating point, so they can differ
            // in their last digits and are compared with a small margin.
            QVERIFY(std::abs(mm_rows[i].x - in_rows[i].x) < 1e-9);
            QVERIFY(std::abs(mm_rows[i].y - in_rows[i].y) < 1e-9);
            QCOMPARE(mm_rows[i].loop, in_rows[i].loop);
        }
        // The path ends at (2, 2), the end of the last feed move, although the program goes on
        // with a rapid move to X5.
        QCOMPARE(in_rows.back().x, 2.0);
        QCOMPARE(in_rows.back().y, 2.0);
    }

    void gcode_failures_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("last_x");
        QByteArray nine_lines = "G20 G90\nG0 X0 Y0\n";
        for (int i = 1; i <= 7; ++i) {
            nine_lines += "G1 X" + QByteArray::number(i) + " F10\n";
        }
        // The G1 X99 after the bad line is bait: a reader that carried on past the error would
        // leave 99 as the last x instead of 7. The two spaces that end the title are part of the
        // compared text.
        QTest::newRow("error on line ten") << nine_lines + "G1 X1..5\nG1 X99\n"
                                           << QStringList{"G-Code Load Failed:  "}
                                           << "G-Code Load Failed:  ERROR: G-Code Line 10" << 7.0;
        QTest::newRow("arc turns that are not a whole number")
            << nine_lines + "G2 X8 Y0 I0.5 J0 P1.5\nG1 X99\n"
            << QStringList{"G-Code Load Failed:  "}
            << "G-Code Load Failed:  ERROR: G-Code Line 10: the P word" << 7.0;
        QTest::newRow("variable that does not evaluate")
            << nine_lines + "#1=[1+]\nG1 X99\n"
            << QStringList{} << "G-Code Load Failed:  " << 7.0;
        // A `last_x` of 0 is the marker for "no rows at all", which the test checks separately.
        QTest::newRow("file that cannot be opened")
            << QByteArray() << QStringList{} << "G-Code Load Failed:  Unable to open file: " << 0.0;
    }

    void gcode_failures()
    {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, boxes);
        QFETCH(QString, status);
        QFETCH(double, last_x);
        const QString path = program.isEmpty() ? QDir::home().filePath("missing.ngc")
                                               : write_file("failing.ngc", program);
        Application window;
        ModalAnswers answers(window.statusbar);
        window.Open_Model_File(path);
        check_failure_shown(window, answers, boxes, status);
        if (QTest::currentTestFailed()) return;
        for (const ModalAnswers::Box& box : answers.boxes) {
            QVERIFY(box.text.startsWith("Filename: " + path + "\n"));
        }
        // The reason follows the title.
        QVERIFY(window.statusbar->text().size() > QString("G-Code Load Failed:  ").size());
        const PathPointList& rows = window.OpenGL_frame->ecoords;
        if (last_x == 0.0) {
            QVERIFY(rows.empty());
        } else {
            // The moves of the lines before the failure, nothing after it.
            QCOMPARE(rows.size(), std::size_t(8));
            QCOMPARE(rows.back().x, last_x);
        }
    }

    void debug_report_follows_the_failure_box()
    {
        const QString path = write_file("bad.ngc", "G1 X1 F10\nG1 Y[2*]\n");
        // Set before the load, since the report is expected as part of handling the failure;
        // `cleanup` switches it off again.
        tessik::DEBUG = true;
        Application window;
        ModalAnswers answers(window.statusbar);
        window.Open_Model_File(path);
        // The parentheses around the list are needed because the preprocessor would otherwise
        // split the macro's arguments at the comma inside the braces. Comparing both titles first
        // also makes the index 1 below valid.
        QCOMPARE(answers.titles(), (QStringList{"G-Code Load Failed:  ", "Debug Message"}));
        QVERIFY(answers.boxes[1].text.contains(path));
        QCOMPARE(status_colour(window), QColor("red"));
    }

    void rendered_paths_use_the_edge_colour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("program") << "square.ngc"
                                 << QByteArray("G20\nG0 X0 Y0\nG1 X1 F10\nG1 Y1\nG1 X0\nG1 Y0\n")
                                 << true;
        QTest::newRow("drawing") << "square.dxf"
                                 << dxf_text("a square drawn in the edge colour",
                                             dxf_line(0, 0, 1, 0) + dxf_line(1, 0, 1, 1) +
                                                 dxf_line(1, 1, 0, 1) + dxf_line(0, 1, 0, 0),
                                             1)
                                 << true;
        // Rapid moves alone leave the path empty, so the load succeeds and yet no pixel may have
        // the edge colour.
        QTest::newRow("rapids only")
            << "rapids.ngc" << QByteArray("G20\nG0 X0 Y0\nG0 X1 Y1\nG0 X2 Y0\n") << false;
    }

    void rendered_paths_use_the_edge_colour()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, drawn);
        const QString path = write_file(name, content);
        Application window;
        ModalAnswers answers(window.statusbar);
        // Magenta on black with the box and the axes hidden: whatever `edge_pixels` counts must
        // then come from the path.
        window.EDGE_COLOR = {255, 0, 255, 255};
        window.BACK_COLOR = {0, 0, 0, 255};
        window.show_box.set(false);
        window.show_axes.set(false);
        QVERIFY(show_with_view(window));
        window.Open_Model_File(path);
        QVERIFY(answers.boxes.empty());
        QVERIFY(window.statusbar->text().endsWith("Load Complete"));
        QCOMPARE(window.OpenGL_frame->ecoords.empty(), !drawn);
        // Looks straight down on the XY plane, so the square is seen face on and its sides are not
        // shortened by the view angle.
        window.View_Top();
        // Lets pending events, repaints among them, run before the picture is taken.
        QTest::qWait(100);
        const QImage frame = window.OpenGL_frame->grabFramebuffer();
        QVERIFY(!frame.isNull());
        const int pixels = edge_pixels(frame);
        if (drawn) {
            // Four sides of a square, each many pixels long.
            QVERIFY2(pixels > 200, qPrintable(QString::number(pixels)));
        } else {
            QCOMPARE(pixels, 0);
        }
    }

    // Clear, then "Reload File" brings the program back from disk.
    void reload_shows_the_program_again()
    {
        const QString path = write_file("again.ngc", gcode_twin(false));
        Application window;
        ModalAnswers answers(window.statusbar);
        window.Open_Model_File(path);
        // The count is stored by value, so it outlives the clearing and can be compared with the
        // reloaded path.
        const std::size_t rows = window.OpenGL_frame->ecoords.size();
        QVERIFY(rows > 0);
        window.Clear_Model_memory();
        QVERIFY(window.OpenGL_frame->ecoords.empty());
        window.reload_design_file();
        QCOMPARE(window.OpenGL_frame->ecoords.size(), rows);
        QCOMPARE(window.statusbar->text(), QString("G-Code Load Complete"));
    }

    void sample_files_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* folder : {"dxf", "gcode"}) {
            const QString dir = QStringLiteral(TESSIK_CORPUS_DIR "/") + folder;
            // Lists the files directly in the folder; without the Subdirectories flag the iterator
            // does not descend further.
            QDirIterator files(dir, QDir::Files);
            if (!files.hasNext()) {
                // A row that fails with the folder's name rather than no rows at all.
                QTest::newRow(folder) << dir + QStringLiteral("/(no sample files)");
            }
            while (files.hasNext()) {
                const QString path = files.next();
                QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
            }
        }
    }

    // Each sample opens once with no crash; the status says "... Load Complete" on white
    // exactly when the reader read the whole file, else red with the reason.
    void sample_files()
    {
        QFETCH(QString, path);
        // The placeholder row for an empty folder ends here as well, since its path names no
        // existing file.
        if (!QFileInfo::exists(path)) {
            QFAIL(qPrintable("sample file missing: " + path));
        }
        const bool dxf = path.endsWith(".dxf", Qt::CaseInsensitive);
        const std::string file = QFile::encodeName(path).toStdString();
        bool failed = false;
        std::size_t rows = 0;
        if (dxf) {
            // Reads the file once without the window, as the reference for the outcome and the row
            // count. The lambda answers the unit question; the unit sets the flattening tolerance
            // and with it the number of rows compared at the end.
            const tessik::DxfImport direct = tessik::import_dxf(
                file, [](std::string_view) { return std::string("Millimeters"); });
            failed = direct.end != tessik::ReadEnd::complete;
            rows = direct.ecoords.size();
        } else {
            const tessik::GCodeImport direct = tessik::import_gcode(file);
            failed = direct.end != tessik::ReadEnd::complete;
            rows = direct.ecoords.size();
        }
        Application window;
        // Accepts each dialog as it stands, so a drawing without a unit loads with the preset
        // choice.
        ModalAnswers answers(window.statusbar, [](QDialog* dialog) { dialog->accept(); });
        window.Open_Model_File(path);
        const QString kind = dxf ? "DXF" : "G-Code";
        qInfo("%s: %s, %zu rows", qPrintable(QFileInfo(path).fileName()),
              qPrintable(window.statusbar->text()), window.OpenGL_frame->ecoords.size());
        if (failed) {
            QVERIFY2(window.statusbar->text().startsWith(kind + " Load Failed:"),
                     qPrintable(window.statusbar->text()));
            QCOMPARE(status_colour(window), QColor("red"));
        } else {
            QCOMPARE(window.statusbar->text(), kind + " Load Complete");
            QCOMPARE(status_colour(window), QColor("white"));
            // The G-Code title ends in two spaces and the DXF title in none, and `contains`
            // compares whole strings, so both spellings are tested. Other boxes, such as the
            // import summary, are allowed on a successful load.
            QVERIFY(!answers.titles().contains(kind + " Load Failed:") &&
                    !answers.titles().contains(kind + " Load Failed:  "));
        }
        // Checked for failed files as well: the window has to keep exactly the rows that the
        // direct read had produced before it stopped.
        QCOMPARE(window.OpenGL_frame->ecoords.size(), rows);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the generated .moc file has to be
// included after it for its meta-object code to be compiled.
TESSIK_APP_TEST_MAIN(ImportTest)
#include "import_test.moc"
