// The Program panel beside the view and playback: a program line selected in the panel is
// highlighted in the view, a click on a drawn move selects its line, and the slider draws the
// moves up to a point in the path colour and the rest dimmed.

#include "app/application.h"
#include "app/file_names.h"

#include <QDockWidget>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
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
constexpr int playback_interval_ms = 40;

}  // namespace

void Application::build_program_panel()
{
    program_dock = new QDockWidget(QStringLiteral("Program"), this);
    program_dock->setObjectName(QStringLiteral("program_dock"));
    program_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                              QDockWidget::DockWidgetFloatable);
    auto* body = new QWidget(program_dock);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(2, 2, 2, 2);
    program_view = new ProgramView(body);
    program_view->setMinimumWidth(280);
    column->addWidget(program_view, 1);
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
    connect(program_view, &ProgramView::lineSelected, this,
            [this](std::size_t line) { select_program_line(line); });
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

void Application::forget_program()
{
    m_shown_program.clear();
    m_read_text.reset();
    if (program_view != nullptr) set_program_text(nullptr);
    program_text.reset();
    segment_line_of.clear();
    m_segment_generation = 0;
    if (m_play_timer != nullptr) m_play_timer->stop();
}

void Application::set_program_text(const ProgramText* text)
{
    program_view->set_text(text);
    program_notice->hide();
    program_view->show();
}

void Application::refresh_program_panel()
{
    if (!show_program.get()) {
        if (program_dock != nullptr) {
            program_dock->hide();
            m_play_timer->stop();
            // Closed, the view draws as designed.
            OpenGL_frame->set_playback(std::nullopt);
            OpenGL_frame->clear_highlight();
            set_program_text(nullptr);
            program_text.reset();
            segment_line_of.clear();
            segment_line_of.shrink_to_fit();
            m_segment_generation = 0;
        }
        return;
    }
    if (program_dock == nullptr) build_program_panel();
    program_dock->show();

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

    const unsigned long generation = OpenGL_frame->scene.generation;
    if (m_segment_generation != generation) {
        m_play_timer->stop();
        segment_line_of = m_shown_program.isEmpty() ? std::vector<std::uint32_t>()
                                                    : segment_lines(OpenGL_frame->ecoords);
        m_segment_generation = generation;
        const int moves = int(std::min<std::size_t>(segment_line_of.size(), INT32_MAX));
        const QSignalBlocker blocker(playback_slider);
        playback_slider->setRange(0, moves);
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

std::size_t Application::program_line_at(double x, double y) const
{
    if (segment_line_of.empty()) return 0;
    return line_of_move_at(x, y, pick_pixels);
}

void Application::set_playback_position(std::size_t drawn)
{
    if (program_dock == nullptr) return;
    const std::size_t moves = segment_line_of.size();
    drawn = std::min(drawn, moves);
    // Every move drawn is the picture without playback.
    OpenGL_frame->set_playback(moves > 0 && drawn < moves ? std::optional<std::size_t>(drawn)
                                                          : std::nullopt);
    program_view->set_current_line(drawn > 0 && drawn < moves ? segment_line_of[drawn - 1] : 0);
    playback_label->setText(moves > 0 ? QStringLiteral("Move %1 of %2").arg(drawn).arg(moves)
                                      : QString());
}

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

void Application::playback_tick()
{
    // Where the clock has got to since Play, from where Play began.
    const double moves = static_cast<double>(playback_slider->maximum());
    const double run = static_cast<double>(m_play_clock.elapsed()) / playback_whole_ms * moves;
    const int reached = static_cast<int>(std::min(moves, m_play_from + run));
    const int next =
        std::max(reached, std::min(playback_slider->value() + 1, playback_slider->maximum()));
    playback_slider->setValue(next);
    if (next >= playback_slider->maximum()) {
        m_play_timer->stop();
        play_button->setText(QStringLiteral("Play"));
    }
}

}  // namespace tessik
