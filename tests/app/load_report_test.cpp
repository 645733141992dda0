// What a load reports beyond the status bar: the non-modal Messages window listing the last
// load's warnings, ignored entities and failure reasons, and the size readout at the right of
// the status bar.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

#include "app/application.h"
#include "tests/app/app_test_support.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;
using tessik_test::cube_stl;
using tessik_test::ModalAnswers;

using tessik_test::show_quiet;
using tessik_test::write_file;

namespace {

// Collects the row texts in list order, so one comparison with a QStringList checks number, order
// and wording at once. An empty list gives an empty QStringList, which is what the clean files
// expect.
QStringList list_rows(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) {
        rows << list->item(i)->text();
    }
    return rows;
}

// Shared by both data tables. The single LINE from (0, 0) to (1, 1) gives the extents and the one
// segment, and $INSUNITS 1 makes the unit inches. The two TEXT entities stand on either side of
// the MTEXT, so their count of 2 cannot come from neighbours alone.
const QByteArray dxf_ignored_entities =
    "999\ntwo TEXT entities and one MTEXT the reader passes over, and one line\n"
    "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\nhello\n"
    "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n"
    "0\nMTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\nhi\n"
    "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\nhello\n"
    "0\nENDSEC\n0\nEOF\n";

}  // namespace

class LoadReportTest : public QObject {
    Q_OBJECT

  private slots:
    // The extension in each name picks the import, and the messages are compared whole, including
    // the G-code line, which counts from 1: G38.2 stands in the second line and E5 in the third.
    void messages_of_each_kind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("G-code warnings with their lines")
            << "warn.ngc" << QByteArray("G20 G1 X1 Y0 F10\nG38.2 Z-1 F5\nG1 X2 E5\nG1 Y3\n")
            << QStringList{"Warning: G38.2 Codes are not supported ( G-Code File Line: 2 )",
                           "Warning: E Codes are not supported ( G-Code File Line: 3 )"};
        QTest::newRow("clean G-code")
            << "clean.ngc" << QByteArray("G20 G1 X1 Y1 F10\n") << QStringList{};
        QTest::newRow("G-code without units says which it assumed")
            << "nounits.ngc" << QByteArray("G1 X1 Y1 F10\n")
            << QStringList{
                   "Note: the program sets neither G20 nor G21 before its first length; "
                   "it was read in inches ( G-Code File Line: 1 )"};
        // One message per entity type with its count. MTEXT is expected before TEXT although a
        // TEXT comes first in the drawing, so the order is not that of the file.
        QTest::newRow("DXF ignored entities")
            << "ignored.dxf" << dxf_ignored_entities
            << QStringList{"DXF Import Ignored: MTEXT Entity (1 places)",
                           "DXF Import Ignored: TEXT Entity (2 places)"};
        QTest::newRow("good STL") << "good.stl" << cube_stl() << QStringList{};
    }

    // The list holds what the last load reported, and stays open (non-modal) across loads.
    void messages_of_each_kind()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, messages);
        const QString path = write_file(name, content);
        Application window;
        QVERIFY(show_quiet(window));
        // Opened before the load, so the comparison below also shows that an open list follows a
        // new load.
        window.action_messages->trigger();
        QVERIFY(window.messages_window != nullptr && window.messages_window->isVisible());
        QCOMPARE(window.messages_window->windowTitle(), QString("Messages"));
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // Whatever an earlier load left is replaced.
        window.set_load_messages({"left over"});
        {
            // Lives in its own block so that it covers the load and is gone before the results are
            // compared.
            ModalAnswers answers(window.statusbar);
            window.Open_Model_File(path);
        }
        // The stored messages and the rows on screen are checked separately, because a load has to
        // update both.
        QCOMPARE(window.load_messages, messages);
        QCOMPARE(list_rows(window.messages_list), messages);
    }

    void readout_of_each_kind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("readout");
        // The blanks around both signs are part of the expected text.
        const QString x = QStringLiteral(" \u00d7 ");
        const QString dot = QStringLiteral(" \u00b7 ");
        // X runs 0 to 2, Y 0 to 1 and Z -0.5 to 0. The feed moves are 2.291 and 2 inches long, and
        // 4.291 inches at 10 inches a minute take 25.7 s; the rapid stays at the origin and adds a
        // move but no time. In the metric row below, 56.80 + 25.40 mm at 100 mm a minute give 49.3
        // s.
        QTest::newRow("G-code in inches, rapid counted as a move")
            << "inch.ngc" << QByteArray("G20\nG0 X0 Y0 Z0\nG1 X2 Y1 Z-0.5 F10\nG1 X0\n")
            << "2.000" + x + "1.000" + x + "0.500 in" + dot + "3 moves" + dot + "25.7 s";
        // A program is shown in its own units, its run time last.
        QTest::newRow("G-code in millimetres, with a warning")
            << "metric.ngc" << QByteArray("G21\nG0 X0 Y0 Z0\nG1 X25.4 Y50.8 F100\nG1 X0 E1\n")
            << "25.400" + x + "50.800" + x + "0.000 mm" + dot + "3 moves" + dot + "1 warning" +
                   dot + "49.3 s";
        QTest::newRow("DXF in its own unit")
            << "mm.dxf"
            << QByteArray(
                   "999\none line in millimetres\n"
                   "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"
                   "0\nSECTION\n2\nENTITIES\n"
                   "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n5\n"
                   "0\nENDSEC\n0\nEOF\n")
            << "10.000" + x + "5.000" + x + "0.000 mm" + dot + "1 segment";
        // Counts places, not rows of the Messages list: two TEXT and one MTEXT make 3 warnings,
        // though the list shows two lines for the same file.
        QTest::newRow("DXF warnings count every message")
            << "ignored.dxf" << dxf_ignored_entities
            << "1.000" + x + "1.000" + x + "0.000 in" + dot + "1 segment" + dot + "3 warnings";
        QTest::newRow("STL") << "cube.stl" << cube_stl()
                             << "1.000" + x + "1.000" + x + "1.000 mm" + dot + "12 triangles";
    }

    // The readout names extents, unit and count of what was loaded, sits at the right end of the
    // status bar beside the unchanged status text, and is empty after Clear Model.
    void readout_of_each_kind()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, readout);
        const QString path = write_file(name, content);
        Application window;
        QVERIFY(show_quiet(window));
        QVERIFY(window.readout->text().isEmpty());
        {
            ModalAnswers answers(window.statusbar);
            window.Open_Model_File(path);
        }
        QCOMPARE(window.readout->text(), readout);
        QVERIFY(window.readout->isVisible());
        // Only the end is compared, since the text starts with the kind of file.
        QVERIFY(window.statusbar->text().endsWith("Load Complete"));
        // QRect::right() is left + width - 1, so a field flush with the edge ends at width - 1 and
        // the check allows a gap of up to 3 pixels.
        const QRect field = window.readout->geometry();
        QVERIFY(field.right() >= window.statusbar->width() - 4);
        // A narrower field would cut the text off even though text() still returned it whole.
        QVERIFY(field.width() >= window.readout->fontMetrics().horizontalAdvance(readout));

        window.Clear_Image_Button->click();
        QVERIFY(window.readout->text().isEmpty());
        QVERIFY(!window.readout->isVisible());
    }

    // A failed STL names its reason in the list; Clear Model empties it.
    void stl_reason_then_clear()
    {
        // The text ends inside its first facet, so there is no complete triangle to load.
        const QString path =
            write_file("cut short.stl", QByteArray("solid x\nfacet normal 0 0 1\n"));
        Application window;
        window.Open_Model_File(path);
        QCOMPARE(window.load_messages.size(), 1);
        // Opened only after the failed load, the reverse of the order in messages_of_each_kind:
        // the list must also show what was reported before it was opened.
        window.menu_Messages();
        QCOMPARE(list_rows(window.messages_list), window.load_messages);
        window.Clear_Image_Button->click();
        QCOMPARE(window.messages_list->count(), 0);
        QVERIFY(window.load_messages.isEmpty());
    }
};

TESSIK_APP_TEST_MAIN(LoadReportTest)
#include "load_report_test.moc"
