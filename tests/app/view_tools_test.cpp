// The View menu's tools through the window: the paths coloured by tool, motion, feed and a
// drawing's layer colours (with the legend, the Layers panel's swatches and the settings line),
// Fit (F), the wheel's zoom about the mouse, the model point under the mouse on the status bar,
// Measure (M) and a click on a rapid move selecting its line.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include "app/application.h"
#include "app/layers_panel.h"
#include "app/program_view.h"
#include "tests/app/app_test_support.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;
using tessik::EZ_OpenGL_Frame;
using tessik_test::show_and_activate;
using tessik_test::show_paths_only;
using tessik_test::write_file;

namespace {

// Seen from the top: tool 1 plunges at (0, 0), cuts to (1, 0) and on along a half circle over
// the top to (2, 0); tool 2 plunges at (0, 1) and cuts to (2, 1). Inches.
const QByteArray two_tools =
    "G20 G90 G17\n"       // 1
    "T1 M6\n"             // 2
    "G0 X0 Y0 Z0.5\n"     // 3
    "G1 Z-0.1 F10\n"      // 4  plunge
    "G1 X1 F20\n"         // 5  feed
    "G2 X2 Y0 I0.5 J0\n"  // 6  arc, over y = 0.5
    "T2 M6\n"             // 7
    "G0 Z0.5\n"           // 8
    "G0 X0 Y1\n"          // 9  rapid to the second cut
    "G1 Z-0.1 F10\n"      // 10 plunge
    "G1 X2 F30\n"         // 11 feed
    "G0 Z0.5\n"           // 12
    "M2\n";               // 13

using Test = std::function<bool(const QColor&)>;

// Whether some pixel within `radius` of where the view draws (x, y, z) passes `test`.
bool colour_near(EZ_OpenGL_Frame* view, const QImage& image, double x, double y, double z,
                 const Test& test, int radius = 2)
{
    const std::optional<std::array<double, 2>> at = view->pixel_of(x, y, z);
    if (!at) return false;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = int((*at)[0]) + dx, py = int((*at)[1]) + dy;
            if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) continue;
            if (test(image.pixelColor(px, py))) return true;
        }
    }
    return false;
}

bool reddish(const QColor& c)
{
    return c.red() > 150 && c.green() < 80 && c.blue() < 110;
}
bool greenish(const QColor& c)
{
    return c.green() > 120 && c.red() < 100 && c.blue() < 110;
}
bool bluish(const QColor& c)
{
    return c.blue() > 180 && c.red() < 100;
}
bool path_yellow(const QColor& c)
{
    return std::abs(c.red() - c.green()) <= 2 && c.blue() <= 2 && c.red() >= 150;
}

QAction* colour_entry(Application& window, const QString& text)
{
    for (QAction* entry : window.colour_actions) {
        if (entry->text() == text) return entry;
    }
    return nullptr;
}

// Sends a wheel notch (120 away from the user, -120 towards) at the view's pixel `at`.
void wheel(EZ_OpenGL_Frame* view, QPointF at, int delta)
{
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
}

QPoint pixel(EZ_OpenGL_Frame* view, double x, double y, double z)
{
    const std::optional<std::array<double, 2>> at = view->pixel_of(x, y, z);
    return at ? QPoint(int(std::lround((*at)[0])), int(std::lround((*at)[1]))) : QPoint(-1, -1);
}

}  // namespace

class ViewToolsTest : public QObject {
    Q_OBJECT

  private slots:
    // View > Colour Paths By: one colour by default; by tool each tool's moves in its colour,
    // by motion feeds, arcs and plunges apart; a legend says which is which; the choice is a
    // settings line.
    void colour_paths_by_tool_and_motion()
    {
        Application window;
        QVERIFY(show_and_activate(window));
        show_paths_only(window);
        window.Open_Model_File(write_file("two_tools.ngc", two_tools));
        window.View_Top();
        EZ_OpenGL_Frame* view = window.OpenGL_frame;
        QCOMPARE(window.COLOUR_PATHS_BY, QString("one"));
        QVERIFY(colour_entry(window, "One Colour")->isChecked());
        QImage image = view->grabFramebuffer();
        QVERIFY(colour_near(view, image, 0.5, 0, -0.1, path_yellow));
        QVERIFY(view->path_legend().empty());

        colour_entry(window, "Tool")->trigger();
        QCOMPARE(window.COLOUR_PATHS_BY, QString("tool"));
        image = view->grabFramebuffer();
        QVERIFY(colour_near(view, image, 0.5, 0, -0.1, reddish));   // T1
        QVERIFY(colour_near(view, image, 1.0, 1, -0.1, greenish));  // T2
        QVERIFY(!colour_near(view, image, 1.0, 1, -0.1, reddish));
        QCOMPARE(view->path_legend().items.size(), std::size_t{2});
        QCOMPARE(view->path_legend().items[1].text, std::string("T2"));

        colour_entry(window, "Motion")->trigger();
        image = view->grabFramebuffer();
        QVERIFY(colour_near(view, image, 0.5, 0, -0.1, bluish));      // feed
        QVERIFY(colour_near(view, image, 1.5, 0.5, -0.1, greenish));  // the arc's top
        QVERIFY(!colour_near(view, image, 1.5, 0.5, -0.1, bluish));
        // The plunges are seen end-on from the top; the legend names all three.
        QCOMPARE(view->path_legend().items.size(), std::size_t{3});
        QCOMPARE(view->path_legend().items[2].text, std::string("Plunge"));
        // Seen from the front, the plunge at x = 0 is red.
        window.View_Front();
        image = view->grabFramebuffer();
        QVERIFY(colour_near(view, image, 0, 0, 0.2, reddish));

        // Feed rates: three values, the legend highest first.
        colour_entry(window, "Feed Rate")->trigger();
        view->grabFramebuffer();
        QCOMPARE(view->path_legend().title, std::string("Feed (in/min)"));
        QCOMPARE(view->path_legend().items.size(), std::size_t{3});
        QCOMPARE(view->path_legend().items[0].text, std::string("30"));

        // Kept in the settings file, and read back. Opening the program put it in the recent
        // files, which saved the settings file already: saving asks to replace it.
        {
            tessik_test::DialogAnswer<QMessageBox> replace(
                [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
            window.Write_Config_File();
        }
        QFile saved(window.settings_path());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("(TessikView_set COLOUR_PATHS_BY  \"feed\" )"));
        window.set_colour_paths_by("one");
        window.Read_Settings(window.settings_path());
        QCOMPARE(window.COLOUR_PATHS_BY, QString("feed"));
        QVERIFY(colour_entry(window, "Feed Rate")->isChecked());
        QCOMPARE(view->path_colouring(), tessik::PathColouring::feed);
        // A value the window does not know reads as one colour.
        window.set_colour_paths_by("plaid");
        QCOMPARE(window.COLOUR_PATHS_BY, QString("one"));
        QFile::remove(window.settings_path());  // the next windows start as designed
    }

    // A drawing coloured by its layers as CAD programs show them: a layer's index colour, a
    // layer's true colour, an entity's own colour over its layer's; the Layers panel shows
    // each layer's swatch.
    void drawing_in_its_layer_colours()
    {
        const QByteArray drawing =
            "999\nThree lines: a red layer, a true-colour layer, a yellow entity on the red "
            "layer\n"
            "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"
            "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
            "0\nLAYER\n2\nRed\n70\n0\n62\n1\n"
            "0\nLAYER\n2\nTeal\n70\n0\n62\n3\n420\n32896\n"  // 0x008080
            "0\nENDTAB\n0\nENDSEC\n"
            "0\nSECTION\n2\nENTITIES\n"
            "0\nLINE\n8\nRed\n10\n0\n20\n0\n11\n10\n21\n0\n"
            "0\nLINE\n8\nTeal\n10\n0\n20\n5\n11\n10\n21\n5\n"
            "0\nLINE\n8\nRed\n62\n2\n10\n0\n20\n10\n11\n10\n21\n10\n"
            "0\nENDSEC\n0\nEOF\n";
        Application window;
        QVERIFY(show_and_activate(window));
        show_paths_only(window);
        window.Open_Model_File(write_file("layers.dxf", drawing));
        QCOMPARE(window.statusbar->text(), QString("DXF Load Complete"));
        QTreeWidget* list = window.layers_panel->list();
        QCOMPARE(list->topLevelItemCount(), 2);
        const auto swatch = [list](int row) {
            return list->topLevelItem(row)->icon(0).pixmap(12, 12).toImage().pixelColor(6, 6);
        };
        QCOMPARE(swatch(0), QColor(255, 0, 0));
        QCOMPARE(swatch(1), QColor(0, 128, 128));

        colour_entry(window, "Layer")->trigger();
        window.View_Top();
        EZ_OpenGL_Frame* view = window.OpenGL_frame;
        const QImage image = view->grabFramebuffer();
        QVERIFY(colour_near(view, image, 5, 0, 0, reddish));
        QVERIFY(colour_near(view, image, 5, 5, 0, [](const QColor& c) {
            return c.red() < 30 && c.green() > 90 && std::abs(c.green() - c.blue()) <= 3;
        }));
        QVERIFY(colour_near(view, image, 5, 10, 0, [](const QColor& c) {
            return c.red() > 180 && c.green() > 180 && c.blue() < 40;
        }));
        QCOMPARE(view->path_legend().items.size(), std::size_t{2});
        QCOMPARE(view->path_legend().items[1].text, std::string("Teal"));
    }

    // F fits what is drawn to the view; the wheel zooms about the view's middle, or about the
    // mouse with Zoom at Cursor.
    void fit_and_zoom_at_the_cursor()
    {
        Application window;
        QVERIFY(show_and_activate(window));
        show_paths_only(window);
        window.Open_Model_File(write_file("two_tools.ngc", two_tools));
        window.View_Top();
        EZ_OpenGL_Frame* view = window.OpenGL_frame;
        view->Vscale = 250;
        view->mPanX = 120;
        view->grabFramebuffer();
        QTest::keyClick(&window, Qt::Key_F);
        view->grabFramebuffer();
        // The drawn box (x 0 to 2, y -0.1 to 1... with the arc 0 to 1) fills the view's width or
        // height, in the middle.
        const QPoint left = pixel(view, 0, 0.5, -0.1), right = pixel(view, 2, 0.5, -0.1);
        QVERIFY2(right.x() - left.x() > 0.85 * view->width() ||
                     pixel(view, 1, 0, 0).y() - pixel(view, 1, 1, 0).y() > 0.85 * view->height(),
                 qPrintable(QString("%1 %2").arg(left.x()).arg(right.x())));
        QVERIFY(std::abs((left.x() + right.x()) / 2 - view->width() / 2) <= 3);

        // The design's zoom: about the middle, so a corner point moves.
        const QPoint corner = pixel(view, 2, 1, -0.1);
        wheel(view, corner, 120);
        view->grabFramebuffer();
        QVERIFY((pixel(view, 2, 1, -0.1) - corner).manhattanLength() > 10);
        QTest::keyClick(&window, Qt::Key_F);
        view->grabFramebuffer();
        const QPoint fitted = pixel(view, 2, 1, -0.1);
        QVERIFY(!window.action_zoom_at_cursor->isChecked());
        window.action_zoom_at_cursor->trigger();
        QVERIFY(window.zoom_at_cursor.get());
        wheel(view, fitted, 120);
        view->grabFramebuffer();
        QVERIFY((pixel(view, 2, 1, -0.1) - fitted).manhattanLength() <= 1);
        QVERIFY(view->Vscale < 1.0f);  // zoomed in
    }

    // The status bar shows the model point under the mouse while it is over the model; M
    // measures between two clicked points, snapped to the path's points, Esc ends it.
    void point_under_the_mouse_and_measure()
    {
        Application window;
        QVERIFY(show_and_activate(window));
        show_paths_only(window);
        window.Open_Model_File(write_file("two_tools.ngc", two_tools));
        window.View_Top();
        EZ_OpenGL_Frame* view = window.OpenGL_frame;
        // A pixel of the line one pixel wide near (0.5, 0, -0.1).
        const QImage drawn = view->grabFramebuffer();
        QPoint on_line = pixel(view, 0.5, 0, -0.1);
        for (int dy : {0, 1, -1, 2, -2}) {
            if (drawn.pixelColor(on_line + QPoint(0, dy)) != QColor(0, 0, 0)) {
                on_line += QPoint(0, dy);
                break;
            }
        }
        // (A move to where the pointer already is makes no event: from beside the line.)
        QTest::mouseMove(view, on_line + QPoint(7, 9));
        QTest::mouseMove(view, on_line);
        QTRY_VERIFY(!window.cursor_readout->text().isEmpty());
        const QStringList words = window.cursor_readout->text().split(' ', Qt::SkipEmptyParts);
        QCOMPARE(words.size(), 7);  // X 0.500  Y 0.000  Z -0.100 in
        QCOMPARE(words[0], QString("X"));
        QVERIFY(std::abs(words[1].toDouble() - 0.5) < 0.02);
        QVERIFY(std::abs(words[3].toDouble()) < 0.02);
        QVERIFY(std::abs(words[5].toDouble() + 0.1) < 0.002);
        QCOMPARE(words[6], QString("in"));
        QVERIFY(window.cursor_readout->isVisible());
        QTest::mouseMove(view, QPoint(5, view->height() - 5));  // the background
        QTRY_VERIFY(window.cursor_readout->text().isEmpty());

        QTest::keyClick(&window, Qt::Key_M);
        QVERIFY(window.measuring());
        QVERIFY(window.action_measure->isChecked());
        QCOMPARE(window.statusbar->text(), QString("Measure: click the first point"));
        // Near the end of the first feed and the end of the second cut: snapped to them.
        QTest::mouseClick(view, Qt::LeftButton, {}, pixel(view, 1, 0, -0.1) + QPoint(2, 3));
        QVERIFY(window.statusbar->text().startsWith("Measure: from X 1.000  Y 0.000  Z -0.100"));
        QTest::mouseClick(view, Qt::LeftButton, {}, pixel(view, 2, 1, -0.1) + QPoint(-3, 2));
        QCOMPARE(window.statusbar->text(),
                 QString("Distance 1.414 in  ·  ΔX 1.000  ΔY 1.000  ΔZ 0.000"));
        QCOMPARE(view->measure().size(), std::size_t{2});
        const QImage image = view->grabFramebuffer();
        QVERIFY(colour_near(view, image, 1.5, 0.5, -0.1, [](const QColor& c) {
            return c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.measuring());
        QVERIFY(!window.action_measure->isChecked());
        QVERIFY(view->measure().empty());
    }

    // With the Program panel open and the rapids shown, a click on a rapid move selects its
    // line, whose rapid moves are highlighted.
    void rapid_clicked_selects_its_line()
    {
        Application window;
        QVERIFY(show_and_activate(window));
        show_paths_only(window);
        window.show_program.set(true);
        window.show_rapids.set(true);
        window.Open_Model_File(write_file("two_tools.ngc", two_tools));
        window.View_Top();
        EZ_OpenGL_Frame* view = window.OpenGL_frame;
        view->grabFramebuffer();
        // The rapid of line 9 runs from (2, 0) to (0, 1): its middle.
        QTest::mouseClick(view, Qt::LeftButton, {}, pixel(view, 1, 0.5, 0.5));
        QCOMPARE(window.program_view->selected_line(), std::size_t{9});
        QCOMPARE(view->rapid_highlight().size(), std::size_t{1});
        QVERIFY(view->highlight().empty());
        // A cut still selects its own line.
        QTest::mouseClick(view, Qt::LeftButton, {}, pixel(view, 1.5, 1, -0.1));
        QCOMPARE(window.program_view->selected_line(), std::size_t{11});
        QVERIFY(view->rapid_highlight().empty());
    }
};

TESSIK_APP_TEST_MAIN(ViewToolsTest)
#include "view_tools_test.moc"
