// The simulated stock in the window: View > Show Stock carves the program shown on the window's
// worker and shows the carved stock in the view (coloured by depth, the path over it, the camera
// kept), a rapid that cuts is listed in the Messages window, playback carves up to the slider's
// move, a long simulation can be cancelled, and the Simulate dialog edits the tool table and the
// rest of the set-up.

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "app/application.h"
#include "tests/app/app_test_support.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;
using tessik_test::show_and_activate;
using tessik_test::show_quiet;
using tessik_test::write_file;

namespace {

// A slot 2 in long at -0.125, a climb to -0.25 along y, then a rapid down into the stock on
// line 8: a crash.
const QByteArray slot_program =
    "G20 G90\n"
    "G0 X0 Y0 Z0.1\n"
    "G1 Z-0.125 F10\n"
    "G1 X2\n"
    "G1 Y1 Z-0.25\n"
    "G0 Z0.1\n"
    "G0 X1 Y0.5\n"
    "G0 Z-0.05\n"
    "G0 Z0.1\n"
    "M2\n";

// Pixels in the colours of the depth ramp: blue well above red and green. Neither the default
// face colour (yellow), the paths (yellow) nor the background (black) has any.
int ramp_pixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 80 && c.blue() > c.green() + 30 && c.blue() > c.red() - 40) ++count;
        }
    }
    return count;
}

// The moves carved of the stock shown, and its removed volume; 0 when none is shown.
std::size_t carved(const Application& window)
{
    const auto figures = window.stock_figures();
    return figures ? figures->moves : 0;
}
double removed(const Application& window)
{
    const auto figures = window.stock_figures();
    return figures ? figures->removed : 0.0;
}

bool wait_for_stock(Application& window)
{
    return QTest::qWaitFor(
        [&window]() { return !window.stock_busy() && window.OpenGL_frame->has_ramped_mesh(); },
        20000);
}

}  // namespace

class StockTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { QFile::remove(QDir::home().filePath(QStringLiteral("TessikView.txt"))); }

    // The stock appears over the program's path, in the ramp's colours, without moving the
    // camera or making a new scene; the rapid that cuts is listed with its line, and the status
    // counts it. Off again, the stock and its crash lines go.
    void stock_appears_with_its_crash()
    {
        const QString file = write_file(QStringLiteral("slot.ngc"), slot_program);
        Application window;
        QVERIFY(show_quiet(window));
        window.TOOL = QStringLiteral("default ball 0.25in");
        window.STOCK_GRID = QStringLiteral("40000");
        window.Open_Model_File(file);
        window.View_Top();
        window.OpenGL_frame->Vscale = 21;
        QCOMPARE(ramp_pixels(window.OpenGL_frame->grabFramebuffer()), 0);
        const unsigned long generation = window.OpenGL_frame->scene.generation;
        const QStringList load_messages = window.load_messages;

        window.action_show_stock->trigger();
        QVERIFY(window.show_stock.get());
        QVERIFY(wait_for_stock(window));
        QCOMPARE(window.OpenGL_frame->scene.generation, generation);
        QCOMPARE(window.OpenGL_frame->Vscale, 21.0f);
        const QImage picture = window.OpenGL_frame->grabFramebuffer();
        QVERIFY2(ramp_pixels(picture) > 300, qPrintable(QString::number(ramp_pixels(picture))));
        // The stock: the feed moves widened by the tool's radius, down to the climb's end.
        const auto figures = window.stock_figures();
        QVERIFY(figures);
        QCOMPARE(figures->box, (std::array<double, 6>{-0.125, -0.125, -0.25, 2.125, 1.125, 0}));
        QCOMPARE(figures->moves, figures->program_moves);
        QCOMPARE(window.stock_crash_lines(), std::vector<std::uint32_t>{8});
        QVERIFY2(window.statusbar->text().contains(QStringLiteral("1 crash")),
                 qPrintable(window.statusbar->text()));
        QVERIFY(window.load_messages.contains(
            QStringLiteral("Line 8: a rapid cuts into the stock (a crash)")));
        window.menu_Messages();
        QVERIFY(window.messages_list != nullptr);
        QVERIFY(!window.messages_list->findItems(QStringLiteral("Line 8"), Qt::MatchStartsWith)
                     .isEmpty());

        window.action_show_stock->trigger();
        QVERIFY(!window.OpenGL_frame->has_ramped_mesh());
        QCOMPARE(window.load_messages, load_messages);
        QCOMPARE(ramp_pixels(window.OpenGL_frame->grabFramebuffer()), 0);
    }

    // With the Program panel open the stock is carved up to the slider's move: the first cut
    // alone, before the crash; the whole program again at the end. The stock colours follow
    // the menu.
    void playback_carves_to_the_slider()
    {
        const QString file = write_file(QStringLiteral("slot.ngc"), slot_program);
        Application window;
        QVERIFY(show_quiet(window));
        window.TOOL = QStringLiteral("default ball 0.25in");
        window.STOCK_GRID = QStringLiteral("40000");
        window.Open_Model_File(file);
        window.show_program.set(true);
        window.show_stock.set(true);
        QVERIFY(wait_for_stock(window));
        const double whole = removed(window);
        QVERIFY(whole > 0.0);
        QSlider* slider = window.playback_slider;
        QVERIFY(slider != nullptr);
        QCOMPARE(slider->maximum(), 3);  // the plunge, the slot and the climb

        // The plunge and the slot: a half-round groove of radius 1/8 in, 2 in long, 1/8 in
        // deep, and the plunge's half ball (the ball's centre at the surface).
        slider->setValue(2);
        QVERIFY(
            QTest::qWaitFor([&]() { return !window.stock_busy() && carved(window) == 2; }, 20000));
        const double groove =
            3.14159265 * 0.125 * 0.125 / 2 * 2 + 3.14159265 * 0.125 * 0.125 * 0.125 * 2 / 3;
        QVERIFY2(std::abs(removed(window) - groove) < 0.05 * groove,
                 qPrintable(QString::number(removed(window))));
        QVERIFY(window.stock_crash_lines().empty());
        // Play runs to the end, the stock following it, crash and all.
        window.toggle_playback();
        QVERIFY(QTest::qWaitFor(
            [&]() {
                return slider->value() == slider->maximum() && !window.stock_busy() &&
                       window.stock_crash_lines().size() == 1;
            },
            30000));
        QCOMPARE(removed(window), whole);

        // Coloured by the move that cut last, from the menu; the setting follows.
        window.action_stock_by_move->trigger();
        QCOMPARE(window.STOCK_COLOUR_BY, QStringLiteral("move"));
        QCOMPARE(window.OpenGL_frame->face_ramp(), tessik::FaceRamp::value);
        window.action_stock_by_depth->trigger();
        QCOMPARE(window.OpenGL_frame->face_ramp(), tessik::FaceRamp::depth);

        // A new load drops the stock; with Show Stock on the program gets it again.
        window.Open_Model_File(file);
        QVERIFY(wait_for_stock(window));
        // Clear Model leaves nothing of it.
        window.Clear_Model_memory();
        QVERIFY(!window.OpenGL_frame->has_ramped_mesh());
        QVERIFY(!window.stock_busy());
    }

    // A long simulation shows its progress with the Cancel button; Cancel and Esc each stop it
    // at once, the stock not shown and Show Stock off. The window answers throughout.
    void cancel_stops_the_simulation()
    {
        // A one-inch end mill over fine cells: every move visits hundreds of thousands of them.
        QByteArray program = "G20 G90\nG0 X0 Y0 Z0.1\nG1 Z-0.1 F10\n";
        for (int i = 0; i < 2000; ++i) {
            program +=
                QStringLiteral("G1 X%1 Y%2\n").arg(i % 2 == 0 ? 4 : 0).arg(i * 0.002).toLatin1();
        }
        program += "M2\n";
        const QString file = write_file(QStringLiteral("long.ngc"), program);
        for (const bool escape : {false, true}) {
            Application window;
            QVERIFY(show_and_activate(window));
            window.TOOL = QStringLiteral("default flat 1in");
            window.STOCK_GRID = QStringLiteral("50000000");
            window.Open_Model_File(file);
            window.show_stock.set(true);
            QVERIFY(QTest::qWaitFor([&]() { return window.cancel_button->isVisible(); }, 20000));
            QVERIFY2(window.statusbar->text().startsWith(QStringLiteral("Simulating Stock")),
                     qPrintable(window.statusbar->text()));
            QVERIFY(window.stock_busy());
            QElapsedTimer clock;
            clock.start();
            if (escape) {
                QTest::keyClick(&window, Qt::Key_Escape);
            } else {
                QTest::mouseClick(window.cancel_button, Qt::LeftButton);
            }
            QVERIFY(QTest::qWaitFor([&]() { return !window.stock_busy(); }, 5000));
            QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(window.statusbar->text(), QStringLiteral("Stock Simulation Cancelled"));
            QVERIFY(!window.show_stock.get());
            QVERIFY(!window.action_show_stock->isChecked());
            QVERIFY(!window.OpenGL_frame->has_ramped_mesh());
            QVERIFY(!window.cancel_button->isVisible());
            // Nothing comes of the cancelled work later.
            QTest::qWait(300);
            QVERIFY(!window.OpenGL_frame->has_ramped_mesh());
        }
    }

    // The Simulate dialog shows the tool table, the default tool, the stock's defaults and the
    // grid; a tool that does not read is said and nothing changes; Simulate takes the entries,
    // shows the stock made with them, and the tool table is saved with the settings.
    void dialog_edits_the_tool_table()
    {
        const QString file = write_file(QStringLiteral("slot.ngc"), slot_program);
        Application window;
        QVERIFY(show_quiet(window));
        window.TOOL = QStringLiteral("1 flat 1/4in\ndefault ball 0.25in");
        window.STOCK_GRID = QStringLiteral("40000");
        window.Open_Model_File(file);
        window.show_stock.set(true);
        QVERIFY(wait_for_stock(window));

        window.menu_Simulate();
        QDialog* dialog = window.simulate_window;
        QVERIFY(dialog != nullptr);
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tool_table"));
        auto* default_tool = dialog->findChild<QLineEdit*>(QStringLiteral("default_tool"));
        auto* z0 = dialog->findChild<QLineEdit*>(QStringLiteral("stock_z0"));
        auto* x0 = dialog->findChild<QLineEdit*>(QStringLiteral("stock_x0"));
        auto* cells = dialog->findChild<QLineEdit*>(QStringLiteral("cells_edit"));
        auto* problem = dialog->findChild<QLabel*>(QStringLiteral("problem_label"));
        auto* simulate = dialog->findChild<QPushButton*>(QStringLiteral("simulate_button"));
        auto* add = dialog->findChild<QPushButton*>(QStringLiteral("add_tool_button"));
        QVERIFY(table && default_tool && z0 && x0 && cells && problem && simulate && add);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("flat 1/4in"));
        QCOMPARE(default_tool->text(), QStringLiteral("ball 0.25in"));
        // The default stock: the feed moves widened by the tool's radius, down to the climb.
        QCOMPARE(x0->placeholderText(), QStringLiteral("-0.125"));
        QCOMPARE(z0->placeholderText(), QStringLiteral("-0.25"));
        QCOMPARE(cells->text(), QStringLiteral("40000"));

        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(table->rowCount(), 2);
        table->item(1, 0)->setText(QStringLiteral("3"));
        table->item(1, 1)->setText(QStringLiteral("vbit 0.5in"));  // no angle
        QTest::mouseClick(simulate, Qt::LeftButton);
        QVERIFY(problem->isVisible());
        QVERIFY2(problem->text().contains(QStringLiteral("angle")), qPrintable(problem->text()));
        QVERIFY(window.simulate_window != nullptr);
        QCOMPARE(window.TOOL, QStringLiteral("1 flat 1/4in\ndefault ball 0.25in"));

        table->item(1, 1)->setText(QStringLiteral("vbit 0.5in 60"));
        default_tool->setText(QStringLiteral("ball 1/8in"));
        z0->setText(QStringLiteral("-0.5"));
        cells->setText(QStringLiteral("20000"));
        QTest::mouseClick(simulate, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&]() { return window.simulate_window == nullptr; }, 2000));
        QCOMPARE(window.TOOL, QStringLiteral("1 flat 1/4in\n3 vbit 0.5in 60\ndefault ball 1/8in"));
        QCOMPARE(window.STOCK_GRID, QStringLiteral("20000"));
        QCOMPARE(window.stock_bounds()[2], std::optional<double>(-0.5));
        QVERIFY(QTest::qWaitFor(
            [&]() {
                return !window.stock_busy() && window.stock_figures() &&
                       window.stock_figures()->box[2] == -0.5;
            },
            20000));

        // Saved with the settings, one line an entry (over the file the recent files went to).
        tessik_test::DialogAnswer<QMessageBox> replace(
            [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        window.Write_Config_File();
        QFile saved(QDir::home().filePath(QStringLiteral("TessikView.txt")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY(text.contains("(TessikView_set TOOL  3 vbit 0.5in 60 )\n"));
        QVERIFY(text.contains("(TessikView_set TOOL  default ball 1/8in )\n"));
        QVERIFY(text.contains("(TessikView_set STOCK_GRID  \"20000\" )\n"));
    }

    // Show Stock without a program says what it is for; it stays on for the next program.
    void show_stock_without_a_program()
    {
        Application window;
        QVERIFY(show_quiet(window));
        window.show_stock.set(true);
        QVERIFY2(window.statusbar->text().contains(QStringLiteral("G-code program")),
                 qPrintable(window.statusbar->text()));
        QVERIFY(!window.stock_busy());
        window.TOOL = QStringLiteral("default ball 0.25in");
        window.STOCK_GRID = QStringLiteral("40000");
        window.Open_Model_File(write_file(QStringLiteral("slot.ngc"), slot_program));
        QVERIFY(wait_for_stock(window));
    }
};

TESSIK_APP_TEST_MAIN(StockTest)
#include "stock_test.moc"
