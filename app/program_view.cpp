/*
 * Draws the lines of an indexed program in a scrolling viewport, with a gutter for line numbers
 * and optional times, and keeps two marks: the selected line and playback's current line. The
 * vertical scroll bar counts lines, not pixels, so its value decides which lines a paint fetches
 * from the file. Keys and clicks go through select_line, which scrolls to the line and emits
 * lineSelected when the mark moves; playback's mark moves the same way but silently. Text and
 * times are held as plain pointers, so both must outlive their use here or be replaced first. Line
 * numbers start at 1, and 0 stands for no line.
 */
#include "app/program_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/program_text.h"
#include "gcode/run_time.h"
#include "model/load_design.h"

namespace tessik {

ProgramView::ProgramView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("program_view"));
    setFocusPolicy(Qt::StrongFocus);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    setFont(mono);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setRange(0, 0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    update_scroll_range();
}

// Null is accepted and leaves an empty view. Both marks are cleared without lineSelected, so a
// listener is not told that the old selection has gone. The pointer is stored before
// update_scroll_range, which takes the line count from it.
void ProgramView::set_text(const ProgramText* text)
{
    m_text = text;
    m_text_changed = false;
    m_selected = 0;
    m_current = 0;
    m_widest = 0;
    horizontalScrollBar()->setRange(0, 0);
    update_scroll_range();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// Null removes the time column, and the gutter narrows at the next paint.
void ProgramView::set_line_times(const LineTimes* times)
{
    m_times = times;
    viewport()->update();
}

int ProgramView::row_height() const
{
    return fontMetrics().height() + 2;
}

// Whole rows only, and at least 1 even in a viewport lower than one row, so page steps and the
// scroll arithmetic never work with zero.
int ProgramView::visible_rows() const
{
    return std::max(1, viewport()->height() / row_height());
}

std::size_t ProgramView::first_visible_line() const
{
    return std::size_t(verticalScrollBar()->value()) + 1;
}

void ProgramView::update_scroll_range()
{
    const std::size_t lines = m_text != nullptr ? m_text->line_count() : 0;
    const std::size_t rows = std::size_t(visible_rows());
    const std::size_t last_first = lines > rows ? lines - rows : 0;
    // A scroll bar counts in int; the text is limited to 512 MiB, so its lines fit.
    verticalScrollBar()->setRange(
        0, int(std::min<std::size_t>(last_first, std::numeric_limits<int>::max())));
    verticalScrollBar()->setPageStep(int(rows));
    verticalScrollBar()->setSingleStep(1);
}

void ProgramView::bring_into_sight(std::size_t line)
{
    if (line == 0) return;
    const std::size_t first = first_visible_line();
    const std::size_t rows = std::size_t(visible_rows());
    if (line < first) {
        verticalScrollBar()->setValue(int(line - 1));
    } else if (line >= first + rows) {
        verticalScrollBar()->setValue(int(line - rows));
    }
}

// A line past the end clears the mark. Scrolling comes before the comparison, so marking the same
// line again still brings it back into view, though the result is false.
bool ProgramView::move_mark(std::size_t& mark, std::size_t line)
{
    const std::size_t lines = m_text != nullptr ? m_text->line_count() : 0;
    if (line > lines) line = 0;
    bring_into_sight(line);
    if (line == mark) return false;
    mark = line;
    viewport()->update();
    return true;
}

void ProgramView::select_line(std::size_t line)
{
    if (move_mark(m_selected, line)) emit lineSelected(m_selected);
}

void ProgramView::set_current_line(std::size_t line)
{
    move_mark(m_current, line);
}

void ProgramView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(viewport()->rect(), colours.base());
    if (m_text == nullptr || m_text_changed) return;
    // Lines are read at the offsets the file had when it was indexed: once it has changed they
    // would be fragments of the new text, so none is shown.
    if (m_text->changed_on_disk()) {
        m_text_changed = true;
        // Queued, so that receivers run after this paint has returned and may replace the text.
        // The flag set above makes later paints stop early, so the signal goes out once until
        // set_text clears it.
        QMetaObject::invokeMethod(this, &ProgramView::changedOnDisk, Qt::QueuedConnection);
        return;
    }
    const std::size_t lines = m_text->line_count();
    const int height = row_height();
    // Sized for the highest line number, so the gutter keeps its width while scrolling: 1200 lines
    // reserve four digits throughout.
    const int digits = int(std::to_string(std::max<std::size_t>(lines, 1)).size());
    // The gutter: playback's marker, the line number and, with line times, the time.
    const int marker = fontMetrics().horizontalAdvance(current_line_marker()) + 4;
    const int number_width = fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('9')));
    const int time_width =
        m_times != nullptr ? fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 8 : 0;
    const int gutter = marker + number_width + time_width + 12;
    const int ascent = fontMetrics().ascent() + 1;
    painter.fillRect(0, 0, gutter - 4, viewport()->height(), colours.window());
    const std::size_t first = first_visible_line();
    const int shift = horizontalScrollBar()->value();
    int widest = m_widest;
    // One row more than visible_rows, to fill the partly visible strip at the bottom.
    for (int row = 0; row <= visible_rows(); ++row) {
        const std::size_t number = first + std::size_t(row);
        if (number > lines) break;
        const int y = row * height;
        const bool selected = number == m_selected;
        const bool current = number == m_current;
        if (current) {
            // Across the gutter too, so the line stands out however far the text is scrolled.
            painter.fillRect(0, y, viewport()->width(), height, current_line_colour());
            painter.setPen(QColor(0x80, 0x50, 0x00));
            painter.drawText(QRect(2, y, marker, height), Qt::AlignLeft | Qt::AlignVCenter,
                             current_line_marker());
        }
        if (selected) {
            // Starts at the text, so a line that is both current and selected keeps playback's
            // colour in the gutter.
            painter.fillRect(gutter - 4, y, viewport()->width(), height, colours.highlight());
        }
        painter.setPen(current ? QColor(Qt::black) : colours.color(QPalette::PlaceholderText));
        painter.drawText(QRect(marker, y, number_width + 4, height),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(qulonglong(number)));
        if (m_times != nullptr) {
            const float seconds = m_times->at(number);
            // NaN marks a line without a time; its column stays blank.
            if (!std::isnan(seconds)) {
                painter.drawText(QRect(marker + number_width + 4, y, time_width, height),
                                 Qt::AlignRight | Qt::AlignVCenter,
                                 QString::fromStdString(clock_text(seconds)));
            }
        }
        painter.setPen(selected  ? colours.color(QPalette::HighlightedText)
                       : current ? QColor(Qt::black)
                                 : colours.color(QPalette::Text));
        const std::string bytes = m_text->line(number);
        const QString line = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        // Clipping keeps text scrolled sideways from running over the gutter. It is lifted again
        // before the next row, whose number and marker lie outside this rectangle.
        painter.setClipRect(gutter, y, viewport()->width() - gutter, height);
        painter.drawText(gutter - shift, y + ascent, line);
        painter.setClipping(false);
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    }
    // The lines seen so far set how far the text scrolls sideways: the file is never measured
    // whole.
    if (widest != m_widest) {
        // The width only grows until set_text resets it, so the range does not shrink when long
        // lines scroll away. A widest line of 900 pixels in 600 of room gives a range of 0 to 308.
        m_widest = widest;
        const int room = viewport()->width() - gutter;
        horizontalScrollBar()->setRange(0, std::max(0, m_widest + 8 - room));
        horizontalScrollBar()->setPageStep(std::max(1, room));
    }
}

void ProgramView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_text == nullptr) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const std::size_t line =
        first_visible_line() + std::size_t(std::max(0, int(event->position().y())) / row_height());
    if (line <= m_text->line_count()) select_line(line);
}

void ProgramView::keyPressEvent(QKeyEvent* event)
{
    const std::size_t lines = m_text != nullptr ? m_text->line_count() : 0;
    if (lines == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Without a selection, moves count from the line above the top row, so Down selects the first
    // visible line. That may be 0, and line numbers are unsigned, hence the comparisons before
    // each subtraction below.
    const std::size_t at = m_selected != 0 ? m_selected : first_visible_line() - 1;
    const std::size_t page = std::size_t(visible_rows());
    std::size_t to = at;
    switch (event->key()) {
        case Qt::Key_Up:
            to = at > 1 ? at - 1 : 1;
            break;
        case Qt::Key_Down:
            to = std::min(at + 1, lines);
            break;
        case Qt::Key_PageUp:
            to = at > page ? at - page : 1;
            break;
        case Qt::Key_PageDown:
            to = std::min(at + page, lines);
            break;
        case Qt::Key_Home:
            to = 1;
            break;
        case Qt::Key_End:
            to = lines;
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    select_line(to);
}

// The height decides how many rows fit, and with them the scroll range and the page step.
void ProgramView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_range();
}

// Repaints the whole viewport instead of shifting its pixels, since the gutter must stay in place
// when the text moves sideways.
void ProgramView::scrollContentsBy(int, int)
{
    viewport()->update();
}

}  // namespace tessik
