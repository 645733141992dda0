// The Program panel beside the view and playback: a program line selected in the panel is
// highlighted in the view, a click on a drawn move selects its line, and the slider draws the
// moves up to a point in the path colour and the rest dimmed. Ctrl+G goes to a line, Ctrl+F finds
// text in the program (the find bar above the listing).

#include "app/application.h"
#include "app/file_names.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "app/messages.h"
#include "app/program_text.h"
#include "app/program_view.h"
#include "view/core/path_lines.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

namespace {

// A click selects a move drawn this near to it, in pixels.
constexpr double pick_pixels = 5.0;
// Playback runs through the whole program in this time, whatever the count of moves and
// whatever a frame costs: each tick shows the move the clock has reached, skipping the moves in
// between (a stepped move is always shown).
constexpr double playback_whole_ms = 20'000.0;
// At 25 ticks a second a whole run has 500 ticks. A program of 50,000 moves advances about 100
// moves a tick; one of 100 moves advances one move a tick and so ends after about 4 seconds, not
// 20.
constexpr int playback_interval_ms = 40;

// The find bar's keys: Esc closes it (before the window's own Esc sees the key), Shift+Enter
// finds backwards.
class FindKeys : public QObject {
  public:
    // The edit is the parent, so Qt deletes this filter along with it and the creator need not
    // keep the pointer.
    FindKeys(QLineEdit* edit, std::function<void()> close, std::function<void()> previous)
        : QObject(edit), m_close(std::move(close)), m_previous(std::move(previous))
    {
        edit->installEventFilter(this);
    }

  protected:
    // Qt offers a key first as ShortcutOverride and then, if that was accepted, as KeyPress. The
    // first pass only claims the key, and the callback runs on the second, so one press acts once.
    // Returning true keeps the event from the edit itself.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const bool escape = key->key() == Qt::Key_Escape;
        const bool back = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                          (key->modifiers() & Qt::ShiftModifier) != 0;
        // Enter without Shift is let through, so that the edit still emits returnPressed, which
        // searches forwards.
        if (!escape && !back) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // comes as a key press, not as the window's shortcut
            return true;
        }
        (escape ? m_close : m_previous)();
        return true;
    }

  private:
    std::function<void()> m_close;
    std::function<void()> m_previous;
};

}  // namespace

// Builds the dock and its widgets once, when refresh_program_panel first has to show it. The other
// methods take a null program_dock, program_view or m_play_timer to mean that this has not run
// yet. Qt's parent chain owns the widgets, and the connections come last because they need both
// ends to exist.
void Application::build_program_panel()
{
    program_dock = new QDockWidget(QStringLiteral("Program"), this);
    program_dock->setObjectName(QStringLiteral("program_dock"));
    program_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                              QDockWidget::DockWidgetFloatable);
    auto* body = new QWidget(program_dock);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(2, 2, 2, 2);
    // Built before program_view exists. The find bar's handlers read that member only when they
    // run, so the order here just sets the bar above the listing.
    build_find_bar(body);
    column->addWidget(find_bar);
    program_view = new ProgramView(body);
    program_view->setMinimumWidth(280);
    column->addWidget(program_view, 1);
    // The notice takes the listing's place with the same stretch, and one of the two is hidden at
    // a time: changedOnDisk swaps the notice in, set_program_text swaps the listing back.
    program_notice = new QWidget(body);
    program_notice->setObjectName(QStringLiteral("program_notice"));
    auto* notice_column = new QVBoxLayout(program_notice);
    auto* notice = new QLabel(QStringLiteral("The file has changed on disk"), program_notice);
    notice->setAlignment(Qt::AlignCenter);
    notice_column->addStretch(1);
    notice_column->addWidget(notice);
    program_reload_button = new QPushButton(QStringLiteral("Reload"), program_notice);
    program_reload_button->setObjectName(QStringLiteral("program_reload_button"));
    notice_column->addWidget(program_reload_button, 0, Qt::AlignCenter);
    notice_column->addStretch(1);
    program_notice->hide();
    column->addWidget(program_notice, 1);

    auto* row = new QHBoxLayout();
    const auto button = [body, row](const QString& text, const char* name) {
        auto* b = new QPushButton(text, body);
        b->setObjectName(QString::fromLatin1(name));
        // Without focus of their own, the buttons leave the keyboard where it was, for instance on
        // the slider or in the listing.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    step_back_button = button(QStringLiteral("<"), "step_back_button");
    play_button = button(QStringLiteral("Play"), "play_button");
    step_forward_button = button(QStringLiteral(">"), "step_forward_button");
    step_back_button->setMaximumWidth(32);
    step_forward_button->setMaximumWidth(32);
    playback_slider = new QSlider(Qt::Horizontal, body);
    playback_slider->setObjectName(QStringLiteral("playback_slider"));
    playback_slider->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(playback_slider, 1);
    column->addLayout(row);
    playback_label = new QLabel(body);
    playback_label->setObjectName(QStringLiteral("playback_label"));
    playback_label->setTextFormat(Qt::PlainText);
    column->addWidget(playback_label);
    program_dock->setWidget(body);
    addDockWidget(Qt::RightDockWidgetArea, program_dock);

    m_play_timer = new QTimer(this);
    m_play_timer->setInterval(playback_interval_ms);
    connect(m_play_timer, &QTimer::timeout, this, &Application::playback_tick);
    connect(program_view, &ProgramView::changedOnDisk, this, [this]() {
        program_view->hide();
        program_notice->show();
    });
    connect(program_reload_button, &QPushButton::clicked, this, &Application::reload_design_file);
    // The second half of select_program_line: a selection made in the panel, by the user or by
    // code, comes back through this signal to be highlighted in the view.
    connect(program_view, &ProgramView::lineSelected, this,
            [this](std::size_t line) { select_program_line(line); });
    // The step buttons and the play timer move only the slider, and this connection does the
    // drawing. The slider holds its value within its range, so a step back at 0 or forward at the
    // end changes nothing and needs no test.
    connect(playback_slider, &QSlider::valueChanged, this,
            [this](int value) { set_playback_position(std::size_t(std::max(value, 0))); });
    connect(step_back_button, &QPushButton::clicked, this,
            [this]() { playback_slider->setValue(playback_slider->value() - 1); });
    connect(step_forward_button, &QPushButton::clicked, this,
            [this]() { playback_slider->setValue(playback_slider->value() + 1); });
    connect(play_button, &QPushButton::clicked, this, &Application::toggle_playback);
    // The dock's own close button: the flag follows (a minimised window hides it too, but does
    // not leave it hidden).
    connect(program_dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible && program_dock->isHidden()) show_program.set(false);
    });
}

void Application::build_find_bar(QWidget* parent)
{
    find_bar = new QWidget(parent);
    find_bar->setObjectName(QStringLiteral("find_bar"));
    auto* row = new QHBoxLayout(find_bar);
    row->setContentsMargins(0, 0, 0, 0);
    find_edit = new QLineEdit(find_bar);
    find_edit->setObjectName(QStringLiteral("find_edit"));
    find_edit->setPlaceholderText(QStringLiteral("Find"));
    find_edit->setClearButtonEnabled(true);
    row->addWidget(find_edit, 1);
    find_previous_button = new QPushButton(QStringLiteral("Previous"), find_bar);
    find_previous_button->setObjectName(QStringLiteral("find_previous_button"));
    find_next_button = new QPushButton(QStringLiteral("Next"), find_bar);
    find_next_button->setObjectName(QStringLiteral("find_next_button"));
    for (QPushButton* button : {find_previous_button, find_next_button}) {
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
    }
    find_case = new QCheckBox(QStringLiteral("Match Case"), find_bar);
    find_case->setObjectName(QStringLiteral("find_case"));
    find_case->setFocusPolicy(Qt::NoFocus);
    row->addWidget(find_case);
    find_label = new QLabel(find_bar);
    find_label->setObjectName(QStringLiteral("find_label"));
    find_label->setTextFormat(Qt::PlainText);
    row->addWidget(find_label);
    find_bar->hide();
    connect(find_edit, &QLineEdit::returnPressed, this, [this]() { find_in_program(true); });
    connect(find_next_button, &QPushButton::clicked, this, [this]() { find_in_program(true); });
    connect(find_previous_button, &QPushButton::clicked, this,
            [this]() { find_in_program(false); });
    // The label tells of the last search, so it no longer holds once the text differs.
    connect(find_edit, &QLineEdit::textChanged, find_label, &QLabel::clear);
    new FindKeys(
        find_edit,
        [this]() {
            find_bar->hide();
            program_view->setFocus();
        },
        [this]() { find_in_program(false); });
}

// Does nothing without a program. The flag is set before program_text is tested because the text
// is loaded by refresh_program_panel, and only while the panel is meant to be shown. If the file
// could not be read there is nothing to search and the bar stays hidden.
void Application::show_find_bar()
{
    if (m_shown_program.isEmpty()) return;
    show_program.set(true);
    if (program_text == nullptr) return;
    find_bar->show();
    find_edit->setFocus();
    find_edit->selectAll();
}

// Searches for the edit's text as UTF-8 bytes and selects the line found; true when there was a
// match. Lines count from 1, and 0 from selected_line means that none is selected.
bool Application::find_in_program(bool forward)
{
    if (program_text == nullptr || find_edit == nullptr) return false;
    const QByteArray needle = find_edit->text().toUtf8();
    if (needle.isEmpty()) return false;
    const std::size_t selected = program_view->selected_line();
    // From the selected line, else from the top of what is in sight.
    const std::size_t from = selected != 0 ? selected
                             : forward     ? program_view->first_visible_line() - 1
                                           : program_view->first_visible_line();
    const std::optional<std::size_t> found =
        program_text->find(std::string_view(needle.constData(), std::size_t(needle.size())), from,
                           forward, find_case->isChecked());
    if (!found) {
        find_label->setText(QStringLiteral("Not found"));
        return false;
    }
    const bool wrapped = forward ? *found <= from : *found >= from && from != 0;
    find_label->setText(
        wrapped ? (forward ? QStringLiteral("From the top") : QStringLiteral("From the bottom"))
                : QString());
    select_program_line(*found);
    return true;
}

void Application::go_to_line()
{
    if (m_shown_program.isEmpty()) return;
    show_program.set(true);
    if (program_text == nullptr || program_text->line_count() == 0) return;
    const int lines = int(std::min<std::size_t>(program_text->line_count(), INT32_MAX));
    const std::size_t selected = program_view->selected_line();
    bool ok = false;
    const int line = QInputDialog::getInt(
        this, QStringLiteral("Go to Line"), QStringLiteral("Line (1 to %1):").arg(lines),
        int(std::max<std::size_t>(selected, 1)), 1, lines, 1, &ok);
    if (!ok) return;
    select_program_line(std::size_t(line));
    program_view->setFocus();
}

// Records the window's width from before this dock was shown. A record already there is kept,
// since a later width may include what the dock added.
void Application::dock_shown(QDockWidget* dock, int width_before)
{
    const auto known = std::find_if(m_width_before_dock.begin(), m_width_before_dock.end(),
                                    [dock](const auto& entry) { return entry.first == dock; });
    if (known == m_width_before_dock.end()) m_width_before_dock.emplace_back(dock, width_before);
}

void Application::dock_hidden(QDockWidget* dock)
{
    const auto known = std::find_if(m_width_before_dock.begin(), m_width_before_dock.end(),
                                    [dock](const auto& entry) { return entry.first == dock; });
    if (known == m_width_before_dock.end()) return;
    const int before = known->second;
    // Erased before the checks below, so the next showing records a fresh width even when this
    // hiding resizes nothing.
    m_width_before_dock.erase(known);
    // Only what the dock added is given back: a window made wider or narrower meanwhile, or
    // maximised, keeps its size.
    if (isMaximized() || isFullScreen() || width() <= before) return;
    // Runs once control is back in the event loop, after the dock's hiding has been handled. The
    // window may have changed state by then, so the conditions are tested again.
    QTimer::singleShot(0, this, [this, before]() {
        if (isMaximized() || isFullScreen() || width() <= before) return;
        // The window's smallest size without the dock first, or the resize stops at the old.
        if (layout() != nullptr) layout()->activate();
        resize(before, height());
    });
}

// Drops everything tied to the program shown. It runs at the start of every load, also when the
// panel was never built, hence the null tests. The listing is given a null text before
// program_text is released, because it works with a plain pointer to that object.
void Application::forget_program()
{
    m_shown_program.clear();
    m_read_text.reset();
    if (program_view != nullptr) set_program_text(nullptr);
    program_text.reset();
    line_times.reset();
    segment_line_of.clear();
    // Zero marks the segment table as not built, so the next refresh compares it with the scene's
    // generation and builds it anew.
    m_segment_generation = 0;
    if (m_play_timer != nullptr) m_play_timer->stop();
    forget_stock();
}

// Needs a built panel. The pointer does not own the text: program_text does, and must outlive its
// use here, so callers pass null before they reset it. Any change of text also takes away the
// notice about a changed file.
void Application::set_program_text(const ProgramText* text)
{
    program_view->set_text(text);
    program_notice->hide();
    program_view->show();
}

// Brings the panel into line with show_program, the program shown and the scene. It can be called
// repeatedly at little cost: the text is loaded only while program_text is null, and the segment
// table is rebuilt only when the scene's generation has changed.
void Application::refresh_program_panel()
{
    if (!show_program.get()) {
        if (program_dock != nullptr) {
            // Also after the dock's own close button has hidden it.
            program_dock->hide();
            dock_hidden(program_dock);
            m_play_timer->stop();
            // Closed, the view draws as designed.
            OpenGL_frame->set_playback(std::nullopt);
            stock_follow_playback();
            OpenGL_frame->clear_highlight();
            set_program_text(nullptr);
            program_text.reset();
            segment_line_of.clear();
            // clear() alone keeps the vector's capacity, which for a long program would stay
            // allocated while the panel is closed.
            segment_line_of.shrink_to_fit();
            m_segment_generation = 0;
        }
        return;
    }
    // A dock made now is shown at once with the window: the width before it is taken first.
    const bool opening = program_dock == nullptr || program_dock->isHidden();
    const int width_before = width();
    if (program_dock == nullptr) build_program_panel();
    if (opening) {
        dock_shown(program_dock, width_before);
        program_dock->show();
    }

    // A mesh or drawing has no program, so the listing stays empty.
    if (m_shown_program.isEmpty()) {
        set_program_text(nullptr);
        program_text.reset();
    } else if (program_text == nullptr) {
        try {
            if (m_read_text != nullptr) {
                // Indexed by the read itself.
                program_text = std::move(m_read_text);
            } else {
                program_text = std::make_shared<ProgramText>(file_name_bytes(m_shown_program));
            }
        } catch (const std::exception& error) {
            fmessage(QString::fromUtf8(error.what()));
            // With the text left null the listing is empty, and the next refresh tries the file
            // again.
            program_text.reset();
        }
        m_read_text.reset();
        if (program_text != nullptr && program_text->cut_short()) {
            fmessage(QStringLiteral("Program panel: only the first %1 lines are listed: %2")
                         .arg(program_text->line_count())
                         .arg(m_shown_program));
        }
        set_program_text(program_text.get());
    }
    program_view->set_line_times(program_text != nullptr ? line_times.get() : nullptr);
    if (program_text == nullptr) find_bar->hide();

    const unsigned long generation = OpenGL_frame->scene.generation;
    if (m_segment_generation != generation) {
        m_play_timer->stop();
        // Entry i is the program line that drew segment i, so the table's size is also the count
        // of moves for the slider. Without a program it is empty, which switches playback, picking
        // and highlighting off.
        segment_line_of = m_shown_program.isEmpty() ? std::vector<std::uint32_t>()
                                                    : segment_lines(OpenGL_frame->ecoords);
        m_segment_generation = generation;
        const int moves = int(std::min<std::size_t>(segment_line_of.size(), INT32_MAX));
        // Changing the range and the value would each emit valueChanged and redraw at a passing
        // position. The signals are held back and the final position is set once by hand below,
        // which also covers a value that did not change.
        const QSignalBlocker blocker(playback_slider);
        playback_slider->setRange(0, moves);
        // A page is a twentieth of the program: 50 moves of 1,000. With fewer than 20 moves the
        // division gives 0, which is raised to 1.
        playback_slider->setPageStep(std::max(1, moves / 20));
        playback_slider->setValue(moves);
        set_playback_position(std::size_t(moves));
        OpenGL_frame->clear_highlight();
    }
    const bool has_moves = !segment_line_of.empty();
    for (QWidget* control : std::initializer_list<QWidget*>{
             playback_slider, play_button, step_back_button, step_forward_button}) {
        control->setEnabled(has_moves);
    }
}

// Selects a line in the panel and the view together; 0 selects none. A new line is first handed to
// the panel, whose signal calls this method again; by then the panel's line equals the argument,
// so the second call goes on to the highlight and the exchange ends.
void Application::select_program_line(std::size_t line)
{
    if (program_view != nullptr && program_view->selected_line() != line) {
        // Through the panel, which comes back here with its signal.
        program_view->select_line(line);
        return;
    }
    if (line == 0 || segment_line_of.empty()) {
        OpenGL_frame->clear_highlight();
        return;
    }
    const auto number = static_cast<std::uint32_t>(std::min<std::size_t>(line, UINT32_MAX));
    OpenGL_frame->set_highlight(
        line_segments(segment_line_of, number),
        tool_position_after(OpenGL_frame->ecoords, OpenGL_frame->rapid_coords(), number),
        rapid_segments_of(number));
}

// The program line of the move drawn near a point, or 0. The segment table is empty while the
// panel is closed, so a click then finds no line.
std::size_t Application::program_line_at(double x, double y) const
{
    if (segment_line_of.empty()) return 0;
    return line_of_move_at(x, y, pick_pixels);
}

// Shows the first drawn moves in the path colour; the count is capped at the number of moves. With
// 10 moves and drawn at 4, the last move is segment 3 and its line is marked as current. At 0 and
// at 10 no line is marked, and at 10 playback is off.
void Application::set_playback_position(std::size_t drawn)
{
    if (program_dock == nullptr) return;
    const std::size_t moves = segment_line_of.size();
    drawn = std::min(drawn, moves);
    // Every move drawn is the picture without playback.
    OpenGL_frame->set_playback(moves > 0 && drawn < moves ? std::optional<std::size_t>(drawn)
                                                          : std::nullopt);
    // The stock shown is carved up to the same move.
    stock_follow_playback();
    program_view->set_current_line(drawn > 0 && drawn < moves ? segment_line_of[drawn - 1] : 0);
    if (moves == 0) {
        playback_label->clear();
        return;
    }
    QString text = QStringLiteral("Move %1 of %2").arg(drawn).arg(moves);
    if (drawn > 0) {
        // The time at the end of the line of the last move drawn, and where the tool is then.
        const std::uint32_t line = segment_line_of[drawn - 1];
        // NaN stands for an unknown time, whether there are no line times or none for this line,
        // and the label then leaves the time out.
        const float seconds = line_times != nullptr ? line_times->at(line) : NAN;
        if (!std::isnan(seconds)) {
            text += QStringLiteral(" \u00b7 ") + QString::fromStdString(clock_text(seconds));
        }
        if (const std::optional<std::size_t> row = segment_end_row(drawn - 1)) {
            const PathPoint& at = OpenGL_frame->ecoords[*row];
            const ShownLengths lengths = shown_lengths();
            const auto place = [&lengths](double value) {
                return QString::number(lengths(value), 'f', 3);
            };
            text += QStringLiteral(" \u00b7 X%1 Y%2 Z%3 %4")
                        .arg(place(at.x), place(at.y), place(at.z),
                             QString::fromStdString(std::string(short_unit(lengths.unit))));
        }
    }
    playback_label->setText(text);
}

// Finds the row of ecoords at which a segment ends. Neighbouring rows do not always form a
// segment, so the row cannot be computed from the index: with rows 0 to 2 in one loop and 3 and 4
// in another, segments 0, 1 and 2 end at rows 1, 2 and 4. The last answer is kept, so a
// neighbouring segment takes few steps and a far jump walks the rows between.
std::optional<std::size_t> Application::segment_end_row(std::size_t segment)
{
    const PathPointList& rows = OpenGL_frame->ecoords;
    // The remembered pair holds only for the scene it was found in; for another generation, or a
    // row beyond the list, the walk starts again from segment 0.
    if (m_segment_row_generation != OpenGL_frame->scene.generation ||
        m_segment_row.second >= rows.size()) {
        m_segment_row_generation = OpenGL_frame->scene.generation;
        m_segment_row = {0, 0};  // segment 0 ends at the first row after a row of its loop
        std::size_t r = 1;
        while (r < rows.size() && !makes_segment(rows[r - 1], rows[r])) ++r;
        if (r >= rows.size()) return std::nullopt;
        m_segment_row.second = r;
    }
    // Steps from the last segment asked for: playback moves a step at a time.
    auto& [known, row] = m_segment_row;
    // Bound by reference, known and row update the remembered pair as they move. Row leaves the
    // current end first, then passes over rows that start a new loop.
    while (known < segment) {
        ++row;
        while (row < rows.size() && !makes_segment(rows[row - 1], rows[row])) ++row;
        if (row >= rows.size()) {
            // Row has run past the list and no longer belongs to known, so the pair is marked as
            // stale for the next call.
            m_segment_row_generation = 0;
            return std::nullopt;
        }
        ++known;
    }
    while (known > segment) {
        --row;
        while (row > 0 && !makes_segment(rows[row - 1], rows[row])) --row;
        // Row 0 has no row before it and so cannot end a segment.
        if (row == 0) {
            m_segment_row_generation = 0;
            return std::nullopt;
        }
        --known;
    }
    return row;
}

// The timer's state decides between play and pause. From the end, Play starts over at 0; the
// slider is moved before m_play_from is read, so that the clock counts from the new place.
void Application::toggle_playback()
{
    if (m_play_timer == nullptr || segment_line_of.empty()) return;
    if (m_play_timer->isActive()) {
        m_play_timer->stop();
        play_button->setText(QStringLiteral("Play"));
        return;
    }
    if (playback_slider->value() >= playback_slider->maximum()) playback_slider->setValue(0);
    play_button->setText(QStringLiteral("Pause"));
    m_play_from = playback_slider->value();
    m_play_clock.start();
    m_play_timer->start();
}

// Takes the position from the time elapsed, so slow frames skip moves but do not lengthen the run.
// With 50,000 moves, 2 seconds after Play the target is 5,000 moves past the start.
void Application::playback_tick()
{
    // Where the clock has got to since Play, from where Play began.
    const double moves = static_cast<double>(playback_slider->maximum());
    const double run = static_cast<double>(m_play_clock.elapsed()) / playback_whole_ms * moves;
    const int reached = static_cast<int>(std::min(moves, m_play_from + run));
    // At least one move a tick: with 100 moves a tick is worth 0.2 of a move, which the cast cuts
    // off. It also means that a slider dragged ahead of the clock goes on from there, while one
    // dragged back jumps to where the clock is.
    const int next =
        std::max(reached, std::min(playback_slider->value() + 1, playback_slider->maximum()));
    playback_slider->setValue(next);
    if (next >= playback_slider->maximum()) {
        m_play_timer->stop();
        play_button->setText(QStringLiteral("Play"));
    }
}

}  // namespace tessik
