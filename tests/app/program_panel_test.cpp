// The Program panel and playback: the listing of a program's lines, a selected line highlighted
// in the view (and only its moves), a click on a move selecting its line, Esc clearing it, and
// the slider drawing the first k moves in the path colour and the rest dimmed.

#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <cmath>

#include "app/application.h"
#include "app/program_text.h"
#include "app/program_view.h"
#include "tests/app/app_test_support.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;
using tessik::ProgramText;
using tessik_test::show_paths_only;
using tessik_test::write_file;

namespace {

// Seen from the top: a square whose top side is a half circle bulging upwards.
const QByteArray square_program =
    "G20 G90 G17\n"      // 1
    "G0 X0 Y0 Z0\n"      // 2  rapid to the start
    "G1 X2 F10\n"        // 3  bottom side, left to right
    "G1 Y2\n"            // 4  right side, upwards
    "G3 X0 Y2 I-1 J0\n"  // 5  half circle over the top
    "F20\n"              // 6  no motion
    "G1 Y0\n"            // 7  left side, downwards
    "M2\n";              // 8

// The highlight colour's hue (magenta by default), shaded by the view.
bool is_highlight(const QColor& c)
{
    return c.red() > 120 && c.blue() > 120 && c.green() < 60;
}

// The path colour (200, 200, 0) as the view shades it, full or dimmed.
bool is_path(const QColor& c)
{
    return std::abs(c.red() - c.green()) <= 2 && c.blue() <= 2 && c.red() >= 150;
}
bool is_dimmed(const QColor& c)
{
    return std::abs(c.red() - c.green()) <= 2 && c.blue() <= 2 && c.red() >= 20 && c.red() <= 70;
}

struct Opened {
    std::unique_ptr<Application> window;
    tessik::EZ_OpenGL_Frame* view = nullptr;
};

// A window showing `program` from the top with the Program panel open, nothing but the paths.
Opened open_with_panel(const QByteArray& program)
{
    Opened opened;
    opened.window = std::make_unique<Application>();
    Application& window = *opened.window;
    opened.view = window.OpenGL_frame;
    window.show();
    window.activateWindow();
    // A loaded machine can take seconds to make a new window active.
    if (!QTest::qWaitForWindowExposed(&window, 20000) ||
        !QTest::qWaitForWindowActive(&window, 20000)) {
        return opened;
    }
    show_paths_only(window);
    window.show_program.set(true);
    window.Open_Model_File(write_file("square.ngc", program));
    window.View_Top();
    opened.view->grabFramebuffer();  // a frame, so the view knows where things are drawn
    return opened;
}

// The smallest box holding the pixels of the rows of `line`, widened by `margin`.
QRect line_box(const tessik::EZ_OpenGL_Frame& view, std::uint32_t line, int margin)
{
    QRect box;
    for (const tessik::PathPoint& row : view.ecoords) {
        if (row.line != line) continue;
        const auto at = view.pixel_of(row.x, row.y, row.z);
        if (!at) continue;
        const QRect dot(int(std::floor((*at)[0])), int(std::floor((*at)[1])), 1, 1);
        box = box.isNull() ? dot : box.united(dot);
    }
    return box.adjusted(-margin, -margin, margin, margin);
}

// Pixels of a colour near (x, y) in data units, looked at within 2 pixels.
template <typename Test>
int near_count(const QImage& image, const tessik::EZ_OpenGL_Frame& view, double x, double y,
               Test test)
{
    const auto at = view.pixel_of(x, y, 0.0);
    if (!at) return -1;
    int count = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (test(image.pixelColor(int((*at)[0]) + dx, int((*at)[1]) + dy))) ++count;
    return count;
}

}  // namespace

class ProgramPanelTest : public QObject {
    Q_OBJECT

  private slots:
    // Lines end where the G-code reader ends them, so line numbers agree with the moves'.
    void text_lines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("LF") << QByteArray("G0 X1\nG1 Y2\n") << QStringList{"G0 X1", "G1 Y2"};
        QTest::newRow("no end on the last") << QByteArray("a\nb") << QStringList{"a", "b"};
        QTest::newRow("CR LF and blank lines")
            << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("only ends") << QByteArray("\n\n") << QStringList{"", ""};
    }
    void text_lines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        const QString path = write_file("lines.ngc", bytes);
        const ProgramText text(QFile::encodeName(path).toStdString());
        QCOMPARE(text.line_count(), std::size_t(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(QString::fromStdString(text.line(std::size_t(i) + 1)), lines[i]);
        }
        QVERIFY(text.line(0).empty());
        QVERIFY(text.line(std::size_t(lines.size()) + 1).empty());
    }

    // A program rewritten in place while the panel lists it: the panel says so and offers
    // Reload instead of showing pieces of the new text at the old line offsets; Reload lists
    // the new text.
    void program_changed_on_disk_shows_a_notice()
    {
        const Opened opened = open_with_panel("G1 X1 Y0 F10\nG1 X1 Y1\nG1 X0 Y1\n");
        QVERIFY(opened.window);
        Application& window = *opened.window;
        QVERIFY(window.program_view->isVisible());
        const QString path = window.MODEL_FILE;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("(REPLACED PROGRAM)\nG1 X5 Y5 F10\n");
        }
        window.program_view->viewport()->update();
        QTRY_VERIFY(window.program_notice->isVisible());
        QVERIFY(!window.program_view->isVisible());
        window.program_reload_button->click();
        QTRY_VERIFY(window.program_view->isVisible());
        QVERIFY(!window.program_notice->isVisible());
        QCOMPARE(QString::fromStdString(window.program_view->text()->line(1)),
                 QString("(REPLACED PROGRAM)"));
    }

    // A long line shows its first bytes only; a file cut short after indexing shows what is
    // left; a missing file or a folder is refused with the reason.
    void text_limits_and_failures()
    {
        const QString path =
            write_file("long.ngc", "G1 X1\n" + QByteArray(100000, 'x') + "\nG1 Y1\n");
        {
            const ProgramText text(QFile::encodeName(path).toStdString());
            QCOMPARE(text.line(2).size(), ProgramText::max_line_bytes);
            QCOMPARE(QString::fromStdString(text.line(3)), QString("G1 Y1"));
            QVERIFY(!text.changed_on_disk());
            QVERIFY(::truncate(QFile::encodeName(path).constData(), 3) == 0);
            QVERIFY(text.changed_on_disk());
            QCOMPARE(QString::fromStdString(text.line(1)), QString("G1 "));
            QVERIFY(text.line(3).empty());
        }
        // A limit on the lines listed: the first ones only, and said so.
        {
            const QString many = write_file("many.ngc", "a\nb\r\nc\nd\n");
            const ProgramText text(QFile::encodeName(many).toStdString(), nullptr, 2);
            QCOMPARE(text.line_count(), std::size_t(2));
            QVERIFY(text.cut_short());
            QCOMPARE(QString::fromStdString(text.line(2)), QString("b"));
            QVERIFY(text.line(3).empty());
            QVERIFY(!ProgramText(QFile::encodeName(many).toStdString(), nullptr, 4).cut_short());
        }
        for (const QString& bad : {QDir::home().filePath("missing.ngc"), QDir::homePath()}) {
            try {
                ProgramText text(QFile::encodeName(bad).toStdString());
                QFAIL("opened");
            } catch (const tessik::ProgramTextError& error) {
                QVERIFY2(QString(error.what()).startsWith("Unable to open file: " + bad),
                         error.what());
            }
        }
    }

    // Closed by default, the window is the designed one; opened, it lists the program; closed
    // again, the view draws as before.
    void panel_opens_and_closes()
    {
        Application window;
        QVERIFY(!window.show_program.get());
        QVERIFY(!window.action_show_program->isChecked());
        QVERIFY(window.program_dock == nullptr);
        QVERIFY(window.findChild<QDockWidget*>("program_dock") == nullptr);

        Opened opened = open_with_panel(square_program);
        Application& shown = *opened.window;
        QVERIFY(shown.action_show_program->isChecked());
        QVERIFY(shown.program_dock->isVisible());
        QVERIFY(shown.program_view->text() != nullptr);
        QCOMPARE(shown.program_view->text()->line_count(), std::size_t(8));
        QCOMPARE(QString::fromStdString(shown.program_view->text()->line(5)),
                 QString("G3 X0 Y2 I-1 J0"));
        shown.select_program_line(3);
        QVERIFY(!opened.view->highlight().empty());

        shown.playback_slider->setValue(1);
        shown.action_show_program->trigger();
        QVERIFY(!shown.show_program.get());
        QVERIFY(shown.program_dock->isHidden());
        QVERIFY(opened.view->highlight().empty());
        QVERIFY(!opened.view->playback());

        // Opened over a program already shown, the panel reads the lines itself; Clear Model
        // empties it.
        shown.show_program.set(true);
        QVERIFY(shown.program_view->text() != nullptr);
        QCOMPARE(shown.program_view->text()->line_count(), std::size_t(8));
        QCOMPARE(shown.playback_slider->value(), shown.playback_slider->maximum());
        QVERIFY(shown.playback_slider->isEnabled());
        shown.Clear_Model_memory();
        QVERIFY(shown.program_view->text() == nullptr);
        QVERIFY(!shown.playback_slider->isEnabled());
        QVERIFY(shown.program_line_at(10, 10) == 0);
    }

    // A line wider than the panel lets the text scroll sideways; short lines do not.
    void wide_lines_scroll_sideways()
    {
        Opened opened = open_with_panel(square_program);
        Application& window = *opened.window;
        QScrollBar* sideways = window.program_view->horizontalScrollBar();
        window.program_view->repaint();
        QCOMPARE(sideways->maximum(), 0);
        window.Open_Model_File(
            write_file("wide.ngc", "G1 X1 F10 (" + QByteArray(400, 'w') + ")\nG1 Y1\n"));
        // The width is learnt as lines are painted; the new text may reach the panel after the
        // load's last events, so paint until it has.
        QTRY_VERIFY((window.program_view->repaint(), sideways->maximum() > 0));
    }

    // The settings line opens the panel at start; Reset closes it.
    void settings_line_opens_the_panel()
    {
        const QString settings =
            write_file("TessikView.txt", "(TessikView_set show_program  1 )\n");
        Application window;
        QFile::remove(settings);
        QVERIFY(window.show_program.get());
        QVERIFY(window.action_show_program->isChecked());
        QVERIFY(window.program_dock != nullptr);
        QVERIFY(!window.program_dock->isHidden());
        window.settings_reset();
        QVERIFY(!window.show_program.get());
        QVERIFY(window.program_dock->isHidden());
    }

    // A selected line's moves, and only they, turn the highlight colour; the tool marker stands
    // where the line leaves the tool, also for a line without motion.
    void selected_line_highlights_its_moves_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<double>("tool_x");
        QTest::addColumn<double>("tool_y");
        QTest::newRow("straight move") << 3 << true << 2.0 << 0.0;
        QTest::newRow("arc") << 5 << true << 0.0 << 2.0;
        QTest::newRow("no motion") << 6 << false << 0.0 << 2.0;
    }
    void selected_line_highlights_its_moves()
    {
        QFETCH(int, line);
        QFETCH(bool, highlighted);
        QFETCH(double, tool_x);
        QFETCH(double, tool_y);
        Opened opened = open_with_panel(square_program);
        Application& window = *opened.window;
        QCOMPARE(opened.view->grabFramebuffer().isNull(), false);
        const QImage before = opened.view->grabFramebuffer();
        int before_count = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (is_highlight(before.pixelColor(x, y))) ++before_count;
        QCOMPARE(before_count, 0);

        window.program_view->select_line(std::size_t(line));
        QCOMPARE(window.program_view->selected_line(), std::size_t(line));
        const QImage frame = opened.view->grabFramebuffer();
        const QRect box = line_box(*opened.view, std::uint32_t(line), 3);
        int inside = 0, outside = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                if (!is_highlight(frame.pixelColor(x, y))) continue;
                (box.contains(x, y) ? inside : outside) += 1;
            }
        }
        QCOMPARE(outside, 0);
        if (highlighted) {
            QVERIFY2(inside > 50, qPrintable(QString::number(inside)));
        } else {
            QCOMPARE(inside, 0);
        }
        QVERIFY(opened.view->marker().has_value());
        QCOMPARE((*opened.view->marker())[0], tool_x);
        QCOMPARE((*opened.view->marker())[1], tool_y);
    }

    // A click on a drawn move selects its line; a click away from every move, and Esc, clear.
    void click_on_a_move_selects_its_line()
    {
        Opened opened = open_with_panel(square_program);
        Application& window = *opened.window;
        struct Click {
            double x, y;
            std::size_t line;
        };
        const Click clicks[] = {
            {2.0, 1.0, 4},   // the right side's middle
            {1.0, 3.0, 5},   // the top of the half circle
            {1.0, 0.0, 3},   // the bottom side
            {1.0, 1.0, 0},   // inside the square, far from every move
            {0.02, 1.0, 7},  // a pixel or two off the left side
        };
        for (const Click& click : clicks) {
            const auto at = opened.view->pixel_of(click.x, click.y, 0.0);
            QVERIFY(at.has_value());
            QTest::mouseClick(opened.view, Qt::LeftButton, {},
                              QPoint(int((*at)[0]), int((*at)[1])));
            QCOMPARE(window.program_view->selected_line(), click.line);
        }
        window.program_view->select_line(4);
        QVERIFY(!opened.view->highlight().empty());
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(window.program_view->selected_line(), std::size_t(0));
        QVERIFY(opened.view->highlight().empty());
    }

    // The slider at k: the first k moves in the path colour, the rest dimmed; the panel marks
    // the line of the k-th move; the arrow keys step while the slider has the focus.
    void slider_draws_the_first_moves()
    {
        Opened opened = open_with_panel(square_program);
        Application& window = *opened.window;
        QSlider* slider = window.playback_slider;
        const int moves = slider->maximum();
        QCOMPARE(std::size_t(moves), window.segment_line_of.size());
        QCOMPARE(moves, 1 + 1 + 90 + 1);  // the arc in 2-degree pieces
        QCOMPARE(slider->value(), moves);

        struct Step {
            int k;
            std::size_t current_line;
            bool bottom, right, left;  // drawn in the path colour (else dimmed)
        };
        const Step steps[] = {
            {0, 0, false, false, false},  {1, 3, true, false, false},
            {2, 4, true, true, false},    {moves - 1, 5, true, true, false},
            {moves, 0, true, true, true},
        };
        for (const Step& step : steps) {
            slider->setValue(step.k);
            // Every move drawn is the plain picture.
            QCOMPARE(opened.view->playback(), step.k < moves
                                                  ? std::optional<std::size_t>(std::size_t(step.k))
                                                  : std::nullopt);
            QCOMPARE(window.program_view->current_line(), step.current_line);
            const QImage frame = opened.view->grabFramebuffer();
            const struct {
                double x, y;
                bool drawn;
            } sides[] = {{1.0, 0.0, step.bottom}, {2.0, 1.0, step.right}, {0.0, 1.0, step.left}};
            for (const auto& side : sides) {
                const int path = near_count(frame, *opened.view, side.x, side.y, is_path);
                const int dimmed = near_count(frame, *opened.view, side.x, side.y, is_dimmed);
                QVERIFY2(side.drawn ? path > 0 && dimmed == 0 : path == 0 && dimmed > 0,
                         qPrintable(QString("k %1 at %2,%3: %4 path, %5 dimmed")
                                        .arg(step.k)
                                        .arg(side.x)
                                        .arg(side.y)
                                        .arg(path)
                                        .arg(dimmed)));
            }
        }
        slider->setValue(1);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(slider->value(), 2);
        QCOMPARE(window.program_view->current_line(), std::size_t(4));
        window.step_back_button->click();
        QCOMPARE(slider->value(), 1);

        // Play runs on from where the slider stands; Pause holds it.
        window.play_button->click();
        QCOMPARE(window.play_button->text(), QString("Pause"));
        QTRY_VERIFY_WITH_TIMEOUT(slider->value() > 3, 2000);
        window.play_button->click();
        QCOMPARE(window.play_button->text(), QString("Play"));
        const int held = slider->value();
        QTest::qWait(150);
        QCOMPARE(slider->value(), held);
    }

    // Play keeps to the clock whatever a frame costs: with every tick held up as by a slow
    // renderer, the slider still stands about where the clock says (the program in about
    // twenty seconds), skipping moves rather than time.
    void play_keeps_to_the_clock()
    {
        QByteArray program;
        for (int i = 0; i < 10'000; ++i)
            program += "G1 X" + QByteArray::number(i % 100) + " Y" + QByteArray::number(i / 100) +
                       " F10\n";
        Opened opened = open_with_panel(program);
        Application& window = *opened.window;
        QVERIFY(window.program_view);
        QSlider* slider = window.playback_slider;
        const int moves = slider->maximum();
        QVERIFY(moves >= 9'999);
        slider->setValue(0);
        QTimer slow;
        slow.setInterval(0);
        connect(&slow, &QTimer::timeout, [] { QThread::msleep(120); });
        slow.start();
        QElapsedTimer clock;
        clock.start();
        window.play_button->click();
        QTest::qWait(1500);
        window.play_button->click();
        slow.stop();
        const double expected = moves * clock.elapsed() / 20'000.0;
        QVERIFY2(
            slider->value() > expected * 0.6 && slider->value() < expected * 1.4,
            qPrintable(QString("at %1, the clock says %2").arg(slider->value()).arg(expected)));
    }
};

TESSIK_APP_TEST_MAIN(ProgramPanelTest)
#include "program_panel_test.moc"
