// Rapid moves on request: View > "Show Rapids" draws them in their own dimmed colour, apart from
// the feed paths; off, the picture is the designed one.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include "app/application.h"
#include "tests/app/app_test_support.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;

using tessik_test::show_paths_only;
using tessik_test::show_quiet;
using tessik_test::write_file;

namespace {

// Pixels of the edge colour's hue (red = green, no blue) whose red lies in [low, high]: the
// shader shades lines a little, so the paths show at about 182 of the edge colour's 200, and
// rapids at half of that.
int count_shade(const QImage& image, int low, int high)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - c.green()) <= 2 && c.blue() <= 2 && c.red() >= low &&
                c.red() <= high) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace

class RapidsTest : public QObject {
    Q_OBJECT

  private slots:
    void rapids_on_request_data()
    {
        QTest::addColumn<bool>("rapids");
        QTest::addColumn<bool>("paths");
        QTest::newRow("default: off") << false << true;
        QTest::newRow("on") << true << true;
        QTest::newRow("on, paths hidden") << true << false;
    }

    // A square cut in two feed strokes joined by a rapid along one side: the rapid's pixels
    // appear only when asked for, in half the edge colour, and do not depend on the feed paths.
    void rapids_on_request()
    {
        QFETCH(bool, rapids);
        QFETCH(bool, paths);
        const QString path =
            write_file("square.ngc", "G0 X0 Y0 Z0\nG1 X1 F10\nG1 Y1\nG0 X0\nG1 Y0\n");
        Application window;
        QVERIFY(show_quiet(window));
        show_paths_only(window);
        window.Open_Model_File(path);
        QCOMPARE(window.statusbar->text(), QString("G-Code Load Complete"));
        QCOMPARE(window.OpenGL_frame->rapid_coords().size(), std::size_t{2});
        QCOMPARE(window.action_show_rapids->isChecked(), false);

        if (rapids) {
            window.action_show_rapids->trigger();
        }
        window.show_edges.set(paths);
        window.View_Top();
        QCOMPARE(window.OpenGL_frame->draw_rapids, rapids);
        const QImage frame = window.OpenGL_frame->grabFramebuffer();
        const int rapid_pixels = count_shade(frame, 70, 115);
        const int path_pixels = count_shade(frame, 150, 210);
        if (rapids) {
            QVERIFY2(rapid_pixels > 20, qPrintable(QString::number(rapid_pixels)));
        } else {
            QCOMPARE(rapid_pixels, 0);
        }
        if (paths) {
            QVERIFY(path_pixels > 100);
        } else {
            QCOMPARE(path_pixels, 0);
        }
    }
};

TESSIK_APP_TEST_MAIN(RapidsTest)
#include "rapids_test.moc"
