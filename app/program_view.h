#pragma once
// ProgramView: the lines of a program with their numbers, drawn from a ProgramText a screenful at
// a time, so millions of lines cost no widget rows. The vertical scroll bar counts lines.
//
// The text scrolls sideways as far as the widest line painted so far needs.
//
// One line can be selected (a click, the arrow and page keys); selecting emits lineSelected, and
// so does clearing (with 0). Playback marks its current line apart from the selection: a light
// yellow band with a marker beside its number. With the program's line times, each line that
// ran shows the elapsed time at its end beside its number.

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>

#include <cstddef>

namespace tessik {

class ProgramText;
class LineTimes;

class ProgramView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit ProgramView(QWidget* parent = nullptr);

    // The text shown; nullptr shows nothing. Clears the selection and the current line without
    // a signal. The text must outlive its showing here.
    void set_text(const ProgramText* text);
    const ProgramText* text() const { return m_text; }
    // The elapsed time at each line (nullptr: none shown). Must outlive its showing here.
    void set_line_times(const LineTimes* times);

    // The colour of playback's line, and the text of the marker beside its number.
    static QColor current_line_colour() { return QColor(0xFF, 0xF0, 0x96); }
    static QString current_line_marker() { return QStringLiteral("\u25B6"); }

    // 1-based; 0 when none.
    std::size_t selected_line() const { return m_selected; }
    // Selects `line` (0 clears), brings it into sight and emits lineSelected when it changed.
    void select_line(std::size_t line);
    // Playback's line: marked and brought into sight, without a signal; 0 for none.
    std::size_t current_line() const { return m_current; }
    void set_current_line(std::size_t line);
    // The first line in sight (1-based) and how many rows fit.
    std::size_t first_visible_line() const;
    int visible_rows() const;

  signals:
    void lineSelected(std::size_t line);
    // The text's file changed on disk since it was indexed: nothing more is shown from it. Once
    // per text.
    void changedOnDisk();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    int row_height() const;
    void update_scroll_range();
    void bring_into_sight(std::size_t line);
    // Moves a line mark (the selection or playback's line) to `line`, 0 when the text has no such
    // line, and brings it into sight; true when the mark changed (and the view is repainted).
    bool move_mark(std::size_t& mark, std::size_t line);

    const ProgramText* m_text = nullptr;
    const LineTimes* m_times = nullptr;
    bool m_text_changed = false;  // changedOnDisk has been emitted for m_text
    std::size_t m_selected = 0;
    std::size_t m_current = 0;
    int m_widest = 0;  // the widest line painted so far, in pixels
};

}  // namespace tessik
