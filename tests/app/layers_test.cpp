// The Layers panel: each layer of a DXF drawing with its segment count and a check box; an
// unchecked layer's segments are not drawn and the readout counts only what is drawn.

#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTreeWidget>

#include "app/application.h"
#include "app/layers_panel.h"
#include "tests/app/app_test_support.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;

using tessik_test::show_paths_only;
using tessik_test::show_quiet;
using tessik_test::write_file;

namespace {

// A square on layer "Left" and a square on layer "Right", 20 mm apart, in millimetres.
QByteArray two_layer_drawing()
{
    QByteArray text =
        "999\nTwo squares on two layers, side by side\n"
        "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n";
    const auto square = [&text](const char* layer, int x0) {
        const int xs[] = {x0, x0 + 10, x0 + 10, x0, x0};
        const int ys[] = {0, 0, 10, 10, 0};
        for (int k = 0; k < 4; ++k) {
            text += QStringLiteral("0\nLINE\n8\n%1\n10\n%2\n20\n%3\n11\n%4\n21\n%5\n")
                        .arg(layer)
                        .arg(xs[k])
                        .arg(ys[k])
                        .arg(xs[k + 1])
                        .arg(ys[k + 1])
                        .toLatin1();
        }
    };
    square("Left", 0);
    square("Right", 30);
    text += "0\nENDSEC\n0\nEOF\n";
    return text;
}

// Pixels of the path colour (the edge colour's hue: red = green, no blue, as lit by the
// shader) left and right of the picture's middle.
std::pair<int, int> path_pixels(const QImage& image)
{
    int left = 0, right = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - c.green()) <= 2 && c.blue() <= 2 && c.red() >= 150) {
                (x < image.width() / 2 ? left : right) += 1;
            }
        }
    }
    return {left, right};
}

}  // namespace

class LayersTest : public QObject {
    Q_OBJECT

  private slots:
    // A hidden layer's pixels vanish and come back; the readout follows the check boxes.
    void hidden_layer_is_not_drawn()
    {
        const QString path = write_file("two_layers.dxf", two_layer_drawing());
        Application window;
        QVERIFY(show_quiet(window));
        show_paths_only(window);
        // Closed by default: no dock takes room from the view.
        QCOMPARE(window.action_show_layers->isChecked(), false);
        QCOMPARE(window.action_show_layers->text(), QString("Show Layers"));
        QVERIFY(!window.layers_panel->isVisible());
        QVERIFY(!window.layers_panel->list()->isEnabled());

        window.Open_Model_File(path);
        QCOMPARE(window.statusbar->text(), QString("DXF Load Complete"));
        QTreeWidget* list = window.layers_panel->list();
        QVERIFY(list->isEnabled());
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Left"));
        QCOMPARE(list->topLevelItem(0)->text(1), QString("4"));
        QCOMPARE(list->topLevelItem(1)->text(0), QString("Right"));
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);
        QVERIFY(window.readout->text().endsWith(QString("mm · 8 segments")));

        window.View_Top();
        const auto [left, right] = path_pixels(window.OpenGL_frame->grabFramebuffer());
        QVERIFY2(left > 50 && right > 50, qPrintable(QString("%1 %2").arg(left).arg(right)));

        // Unchecking "Right" as a click on its check box does.
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        const auto [left_hidden, right_hidden] =
            path_pixels(window.OpenGL_frame->grabFramebuffer());
        QCOMPARE(right_hidden, 0);
        QCOMPARE(left_hidden, left);
        // The size is what is drawn: the left square alone.
        QCOMPARE(window.readout->text(), QString("10.000 × 10.000 × 0.000 mm · 4 segments"));
        QCOMPARE(window.OpenGL_frame->scene.shown_path_segments(), std::size_t{4});

        // Both hidden: nothing drawn, nothing counted, no size.
        window.layers_panel->set_shown(0, false);
        const auto [left_none, right_none] = path_pixels(window.OpenGL_frame->grabFramebuffer());
        QCOMPARE(left_none + right_none, 0);
        QCOMPARE(window.readout->text(), QString("0 segments"));

        window.layers_panel->set_shown(0, true);
        window.layers_panel->set_shown(1, true);
        const auto [left_back, right_back] = path_pixels(window.OpenGL_frame->grabFramebuffer());
        QCOMPARE(left_back, left);
        QCOMPARE(right_back, right);
        QCOMPARE(window.readout->text(), QString("40.000 × 10.000 × 0.000 mm · 8 segments"));
        QVERIFY(!window.OpenGL_frame->scene.path_filtered);

        // The menu entry opens the dock and its close button closes it again.
        window.action_show_layers->trigger();
        QVERIFY(window.layers_panel->isVisible());
        window.layers_panel->close();
        QCOMPARE(window.action_show_layers->isChecked(), false);

        // A reload lists the layers afresh, all checked, and draws everything.
        window.layers_panel->set_shown(1, false);
        window.reload_design_file();
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);
        window.View_Top();  // the picture the pixels were counted in
        QCOMPARE(path_pixels(window.OpenGL_frame->grabFramebuffer()).second, right);
    }

    // At the window's first size the panel shows a layer's name of twenty-odd characters whole
    // beside its count; a name too long for it shows whole in its tooltip. Closed, the panel
    // gives the window its width back.
    void names_can_be_read()
    {
        QByteArray drawing = two_layer_drawing();
        const QByteArray long_name = "Outer_Profile_Pass_2_Finish";
        const QByteArray longer = long_name + "_with_a_name_longer_than_any_panel_shows";
        drawing.replace("\nLeft\n", "\n" + long_name + "\n");
        drawing.replace("\nRight\n", "\n" + longer + "\n");
        const QString path = write_file("long_names.dxf", drawing);
        Application window;
        QVERIFY(show_quiet(window));
        const int width = window.width();
        window.Open_Model_File(path);
        window.action_show_layers->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(window.layers_panel));
        QTreeWidget* list = window.layers_panel->list();
        QTreeWidgetItem* item = list->topLevelItem(0);
        QCOMPARE(item->text(0), QString::fromLatin1(long_name));
        QCOMPARE(list->topLevelItem(1)->toolTip(0), QString::fromLatin1(longer));
        // The name column holds the first name, its check box beside it.
        const int needed = list->fontMetrics().horizontalAdvance(item->text(0));
        QVERIFY2(list->header()->sectionSize(0) >= needed + 24,
                 qPrintable(QString("%1 < %2").arg(list->header()->sectionSize(0)).arg(needed)));
        QVERIFY(window.layers_panel->width() >= 280);
        window.layers_panel->close();
        QTRY_COMPARE(window.width(), width);
    }

    // The bounding box goes around the layers shown: between the squares (x 10 to 30) its top
    // side shows grey with both drawn, and goes with the right square.
    void box_around_the_shown_layers()
    {
        const QString path = write_file("two_layers.dxf", two_layer_drawing());
        Application window;
        QVERIFY(show_quiet(window));
        show_paths_only(window);
        window.Open_Model_File(path);
        window.show_box.set(true);
        window.View_Top();
        tessik::EZ_OpenGL_Frame* view = window.OpenGL_frame;
        // Grey pixels of the box within a few pixels of the drawing's point (20, 10).
        const auto grey_in_the_gap = [view]() {
            const QImage image = view->grabFramebuffer();
            const std::optional<std::array<double, 2>> at = view->pixel_of(20, 10, 0);
            if (!at) return -1;
            int grey = 0;
            for (int dy = -3; dy <= 3; ++dy) {
                for (int dx = -10; dx <= 10; ++dx) {
                    const QColor c = image.pixelColor(int((*at)[0]) + dx, int((*at)[1]) + dy);
                    if (c.red() > 60 && c.red() < 160 && c.red() == c.green() &&
                        c.green() == c.blue()) {
                        ++grey;
                    }
                }
            }
            return grey;
        };
        QVERIFY(grey_in_the_gap() > 5);
        window.layers_panel->set_shown(1, false);
        QCOMPARE(grey_in_the_gap(), 0);
        QVERIFY(view->scene.shown_bounds);
        QCOMPARE((*view->scene.shown_bounds)[1], 10.0);
        window.layers_panel->set_shown(1, true);
        QVERIFY(grey_in_the_gap() > 5);
    }

    // A mesh, a program and a cleared view have no layers: the list is empty and disabled.
    void no_layers_for_other_kinds()
    {
        const QString dxf = write_file("two_layers.dxf", two_layer_drawing());
        const QString program = write_file("line.ngc", "G1 X1 F10\n");
        const QString mesh = write_file("cube.stl", tessik_test::cube_stl());
        Application window;
        QVERIFY(show_quiet(window));
        QTreeWidget* list = window.layers_panel->list();
        for (const QString& other : {program, mesh, QString()}) {
            window.Open_Model_File(dxf);
            QCOMPARE(list->topLevelItemCount(), 2);
            window.layers_panel->set_shown(0, false);
            if (other.isEmpty()) {
                window.Clear_Model_memory();
            } else {
                window.Open_Model_File(other);
            }
            QCOMPARE(list->topLevelItemCount(), 0);
            QVERIFY(!list->isEnabled());
            QVERIFY(!window.OpenGL_frame->scene.path_filtered);
        }
    }
};

TESSIK_APP_TEST_MAIN(LayersTest)
#include "layers_test.moc"
