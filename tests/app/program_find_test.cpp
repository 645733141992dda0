// The Program panel for real programs: finding text (Ctrl+F, next, previous, wrapping, case),
// going to a line (Ctrl+G), the elapsed time at each line and at the playback position,
// playback's line clearly marked, and the window's width given back when the panel closes.

#include <QDockWidget>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>

#include "app/application.h"
#include "app/program_text.h"
#include "app/program_view.h"
#include "tests/app/app_test_support.h"
#include "view/ez_opengl_frame.h"

using tessik::Application;
using tessik::ProgramText;
using tessik_test::DialogAnswer;
using tessik_test::write_file;

namespace {

const QByteArray program =
    "G20 G90\n"       // 1
    "G0 X0 Y0 Z0\n"   // 2  from nowhere known: no time
    "(Pocket one)\n"  // 3
    "G1 X2 F60\n"     // 4  2 s
    "G1 Y2\n"         // 5  2 s
    "(POCKET two)\n"  // 6
    "G4 P3\n"         // 7  3 s
    "G1 X0\n"         // 8  2 s
    "M2\n";           // 9

std::unique_ptr<Application> shown_with_panel(const QByteArray& text)
{
    auto window = std::make_unique<Application>();
    window->OpenGL_frame->animate = 0;
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window.get()) || !QTest::qWaitForWindowActive(window.get())) {
        return nullptr;
    }
    window->show_program.set(true);
    window->Open_Model_File(write_file("find.ngc", text));
    return window;
}

}  // namespace

class ProgramFindTest : public QObject {
    Q_OBJECT

  private slots:
    // The text's own search: forwards and backwards from a line, round the ends, in either case
    // unless told, in lines of any length; nothing for text no line holds or a line end.
    void text_find_data()
    {
        QTest::addColumn<QByteArray>("needle");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("match_case");
        QTest::addColumn<int>("found");  // 0: none
        QTest::newRow("next after a line") << QByteArray("G1") << 4 << true << false << 5;
        QTest::newRow("from before the first") << QByteArray("g1") << 0 << true << false << 4;
        QTest::newRow("wraps to the top") << QByteArray("pocket") << 6 << true << false << 3;
        QTest::newRow("the line itself comes last") << QByteArray("G4") << 7 << true << false << 7;
        QTest::newRow("backwards") << QByteArray("pocket") << 6 << false << false << 3;
        QTest::newRow("backwards wraps to the bottom")
            << QByteArray("pocket") << 3 << false << false << 6;
        QTest::newRow("backwards from after the last")
            << QByteArray("G1") << 0 << false << false << 8;
        QTest::newRow("case told") << QByteArray("POCKET") << 0 << true << true << 6;
        QTest::newRow("case told, backwards") << QByteArray("Pocket") << 9 << false << true << 3;
        QTest::newRow("no such text") << QByteArray("G3") << 1 << true << false << 0;
        QTest::newRow("a line end") << QByteArray("X2\nG1") << 1 << true << false << 0;
        QTest::newRow("empty") << QByteArray() << 1 << true << false << 0;
        QTest::newRow("far into a long line") << QByteArray("needle") << 1 << true << false << 10;
    }
    void text_find()
    {
        QFETCH(QByteArray, needle);
        QFETCH(int, from);
        QFETCH(bool, forward);
        QFETCH(bool, match_case);
        QFETCH(int, found);
        // Line 10 is longer than a piece of the search, with the text at its end.
        const QString path = write_file(
            "search.ngc", program + "(" + QByteArray(3 << 20, 'x') + " needle)\n" + "M30\n");
        const ProgramText text(QFile::encodeName(path).toStdString());
        const std::optional<std::size_t> line =
            text.find(std::string_view(needle.constData(), std::size_t(needle.size())),
                      std::size_t(from), forward, match_case);
        QCOMPARE(line.value_or(0), std::size_t(found));
    }

    // Ctrl+F opens the find bar; Enter finds the next line (case ignored), round the end, Shift+
    // Enter and Previous the one before; Match Case tells the cases apart; Esc closes the bar.
    void find_bar()
    {
        auto window = shown_with_panel(program);
        QVERIFY(window);
        QVERIFY(window->find_bar->isHidden());
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(window->find_bar->isVisible());
        QTRY_VERIFY(window->find_edit->hasFocus());
        QTest::keyClicks(window->find_edit, "pocket");
        QTest::keyClick(window->find_edit, Qt::Key_Return);
        QCOMPARE(window->program_view->selected_line(), std::size_t{3});
        QTest::keyClick(window->find_edit, Qt::Key_Return);
        QCOMPARE(window->program_view->selected_line(), std::size_t{6});
        QVERIFY(window->find_label->text().isEmpty());
        QTest::keyClick(window->find_edit, Qt::Key_Return);
        QCOMPARE(window->program_view->selected_line(), std::size_t{3});
        QCOMPARE(window->find_label->text(), QString("From the top"));
        QTest::keyClick(window->find_edit, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(window->program_view->selected_line(), std::size_t{6});
        window->find_previous_button->click();
        QCOMPARE(window->program_view->selected_line(), std::size_t{3});
        // The selection highlights the line's moves as a click on it does.
        QTest::keyClick(window.get(), Qt::Key_F3);
        QCOMPARE(window->program_view->selected_line(), std::size_t{6});

        window->find_case->setChecked(true);
        window->find_edit->setText("Pocket");
        window->find_next_button->click();
        QCOMPARE(window->program_view->selected_line(), std::size_t{3});
        window->find_edit->setText("pocket");
        QVERIFY(!window->find_in_program(true));
        QCOMPARE(window->find_label->text(), QString("Not found"));
        QCOMPARE(window->program_view->selected_line(), std::size_t{3});

        QTest::keyClick(window->find_edit, Qt::Key_Escape);
        QVERIFY(window->find_bar->isHidden());
        QCOMPARE(window->program_view->selected_line(), std::size_t{3});  // Esc left it
    }

    // Ctrl+G asks for a line and selects it, bringing it into sight; it opens the panel when it
    // is closed.
    void go_to_line()
    {
        QByteArray many = program;
        for (int k = 0; k < 2000; ++k) many += "G1 X" + QByteArray::number(k % 5) + "\n";
        auto window = shown_with_panel(many);
        QVERIFY(window);
        window->show_program.set(false);
        DialogAnswer<QInputDialog> answer([](QInputDialog* dialog) {
            dialog->setIntValue(1500);
            dialog->accept();
        });
        QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
        QVERIFY(answer.answered());
        QVERIFY(window->show_program.get());
        QCOMPARE(window->program_view->selected_line(), std::size_t{1500});
        const std::size_t first = window->program_view->first_visible_line();
        QVERIFY(first <= 1500 && 1500 < first + std::size_t(window->program_view->visible_rows()));
        // Cancel changes nothing.
        DialogAnswer<QInputDialog> cancel([](QInputDialog* dialog) { dialog->reject(); });
        window->go_to_line();
        QVERIFY(cancel.answered());
        QCOMPARE(window->program_view->selected_line(), std::size_t{1500});
    }

    // Each line that ran knows the elapsed time at its end; the playback label shows the time
    // and the place the tool has reached, in the units shown.
    void times_at_lines_and_playback()
    {
        auto window = shown_with_panel(program);
        QVERIFY(window);
        QVERIFY(window->line_times != nullptr);
        const struct {
            std::size_t line;
            float seconds;
        } rows[] = {{1, 0.0f}, {2, 0.0f}, {4, 2.0f}, {5, 4.0f}, {7, 7.0f}, {8, 9.0f}, {9, 9.0f}};
        for (const auto& row : rows) QCOMPARE(window->line_times->at(row.line), row.seconds);
        QVERIFY(std::isnan(window->line_times->at(10)));
        QVERIFY(window->readout->text().endsWith(QString("4 moves \u00b7 9.0 s")));

        window->playback_slider->setValue(2);
        QCOMPARE(window->playback_label->text(),
                 QString("Move 2 of 3 \u00b7 0:00:04 \u00b7 X2.000 Y2.000 Z0.000 in"));
        window->action_units_mm->trigger();
        QCOMPARE(window->playback_label->text(),
                 QString("Move 2 of 3 \u00b7 0:00:04 \u00b7 X50.800 Y50.800 Z0.000 mm"));
        window->playback_slider->setValue(1);
        QCOMPARE(window->playback_label->text(),
                 QString("Move 1 of 3 \u00b7 0:00:02 \u00b7 X50.800 Y0.000 Z0.000 mm"));
        window->playback_slider->setValue(0);
        QCOMPARE(window->playback_label->text(), QString("Move 0 of 3"));
    }

    // Playback's line stands out: a light yellow band across the row with a marker beside its
    // number, not the near-white of before.
    void playback_line_is_marked()
    {
        auto window = shown_with_panel(program);
        QVERIFY(window);
        window->playback_slider->setValue(2);  // the second move is line 5's
        QCOMPARE(window->program_view->current_line(), std::size_t{5});
        const QImage rows = window->program_view->viewport()->grab().toImage();
        int yellow_rows = 0;
        int first_yellow = -1;
        for (int y = 0; y < rows.height(); ++y) {
            int yellow = 0;
            for (int x = 0; x < rows.width(); ++x) {
                if (rows.pixelColor(x, y) == tessik::ProgramView::current_line_colour()) ++yellow;
            }
            if (yellow > rows.width() / 2) {
                ++yellow_rows;
                if (first_yellow < 0) first_yellow = y;
            }
        }
        // One row of text, the fifth.
        const int row_height = window->program_view->fontMetrics().height() + 2;
        QCOMPARE(yellow_rows, row_height);
        QCOMPARE(first_yellow, 4 * row_height);
        // The marker's dark pixels lie at the band's left end.
        int marker = 0;
        for (int y = first_yellow; y < first_yellow + row_height; ++y)
            for (int x = 0; x < 16; ++x)
                if (rows.pixelColor(x, y).lightness() < 120) ++marker;
        QVERIFY(marker > 5);
    }

    // Closing the panel gives the window the width it had before the panel opened.
    void closing_gives_the_width_back()
    {
        Application window;
        QVERIFY(tessik_test::show_quiet(window));
        const int width = window.width();
        window.show_program.set(true);
        QTRY_VERIFY(window.width() > width);
        window.show_program.set(false);
        QTRY_COMPARE(window.width(), width);
        // Opened and closed again, the same; and by the dock's own close button.
        window.show_program.set(true);
        QTRY_VERIFY(window.width() > width);
        window.program_dock->close();
        QVERIFY(!window.show_program.get());
        QTRY_COMPARE(window.width(), width);
    }
};

TESSIK_APP_TEST_MAIN(ProgramFindTest)
#include "program_find_test.moc"
