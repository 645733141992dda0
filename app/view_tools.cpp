// The View menu's tools over the picture: the paths coloured by what matters, Fit, the wheel's
// zoom about the mouse, the model point under the mouse on the status bar, and Measure.

#include "app/application.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <array>
#include <string>

#include "model/measure_text.h"
#include "view/ez_opengl_frame.h"

namespace tessik {

namespace {

// A click picks the point of the model drawn this near, in pixels.
constexpr double snap_pixels = 6.0;

// The order is shared with colouring_labels and with colour_actions, which build_view_tools fills
// in this order: index k means the same colouring in all three, so an entry is added or moved in
// both tables together.
constexpr PathColouring colourings[] = {PathColouring::one,    PathColouring::feed,
                                        PathColouring::tool,   PathColouring::z,
                                        PathColouring::motion, PathColouring::layer};
constexpr const char* colouring_labels[] = {"One Colour", "Feed Rate", "Tool",
                                            "Z Height",   "Motion",    "Layer"};

// A name that colouring_named doesn't know gives one colour, so the callers always have a valid
// colouring; spaces around the name don't count.
PathColouring colouring_of(const QString& name)
{
    return colouring_named(name.trimmed().toStdString()).value_or(PathColouring::one);
}

QString text_of(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void Application::build_view_tools(QMenu* view_menu)
{
    view_menu->addSeparator();
    colour_menu = view_menu->addMenu(QStringLiteral("Colour Paths By"));
    auto* group = new QActionGroup(colour_menu);
    group->setExclusive(true);
    for (std::size_t k = 0; k < std::size(colourings); ++k) {
        QAction* entry = colour_menu->addAction(QString::fromLatin1(colouring_labels[k]));
        entry->setCheckable(true);
        entry->setActionGroup(group);
        // The lambda below keeps its own copy of the name, since it runs long after this loop has
        // ended.
        const QString name = text_of(colouring_name(colourings[k]));
        // Connected to triggered, which setChecked does not emit: the check marks that
        // set_colour_paths_by sets don't call it again.
        connect(entry, &QAction::triggered, this, [this, name]() { set_colour_paths_by(name); });
        colour_actions.push_back(entry);
    }
    action_fit = view_menu->addAction(QStringLiteral("Fit"), this, &Application::View_Fit);
    action_fit->setShortcut(QKeySequence(Qt::Key_F));
    action_measure = view_menu->addAction(QStringLiteral("Measure"));
    action_measure->setCheckable(true);
    action_measure->setShortcut(QKeySequence(Qt::Key_M));
    // Connected to toggled, so a menu click, the shortcut and a setChecked from code all end in
    // set_measuring.
    connect(action_measure, &QAction::toggled, this, &Application::set_measuring);
    action_zoom_at_cursor = view_menu->addAction(QStringLiteral("Zoom at Cursor"));
    action_zoom_at_cursor->setCheckable(true);
    watch_flag(zoom_at_cursor, nullptr, action_zoom_at_cursor, &Application::View_Refresh);
    // Comes after the loop because it ticks the entry in colour_actions that matches the setting.
    set_colour_paths_by(COLOUR_PATHS_BY);

    cursor_readout = new QLabel(statusbar);
    cursor_readout->setObjectName(QStringLiteral("cursor_readout"));
    cursor_readout->setTextFormat(Qt::PlainText);
    cursor_readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cursor_readout->setAutoFillBackground(true);
    cursor_readout->hide();
    // Moves without a button held reach the view's filter too.
    OpenGL_frame->setMouseTracking(true);
}

void Application::set_colour_paths_by(const QString& name)
{
    const PathColouring colouring = colouring_of(name);
    // Stores the colouring's own name rather than the text given, so an unknown name is replaced
    // by that of the one-colour choice.
    COLOUR_PATHS_BY = text_of(colouring_name(colouring));
    for (std::size_t k = 0; k < colour_actions.size(); ++k) {
        colour_actions[k]->setChecked(colourings[k] == colouring);
    }
    if (OpenGL_frame != nullptr) OpenGL_frame->set_path_colouring(colouring);
}

void Application::View_Fit()
{
    OpenGL_frame->fit_view();
}

// A program hands on its runs of moves, a drawing its colour runs and layers; for a design of
// another kind the facts stay as constructed.
PathFacts Application::path_facts_of(DesignKind kind, const LoadedDesign& loaded) const
{
    PathFacts facts;
    if (kind == DesignKind::gcode) {
        facts.program = true;
        facts.moves = loaded.move_runs;
    } else if (kind == DesignKind::dxf) {
        facts.colours = drawing_colour_runs(loaded.layer_rows, loaded.layers);
        for (const DesignLayer& layer : loaded.layers) {
            // A layer without segments draws nothing, so it is left out.
            if (layer.segments > 0) facts.layers.push_back({layer.name, drawing_rgb(layer.colour)});
        }
    }
    return facts;
}

void Application::place_cursor_readout(int frame, int height)
{
    if (cursor_readout == nullptr) return;
    const QString text = cursor_readout->text();
    // The 16 is room around the text in pixels; an empty text gets width 0, which hides the label
    // below.
    const int width =
        text.isEmpty() ? 0 : cursor_readout->fontMetrics().horizontalAdvance(text) + 16;
    // The label ends where the other readout begins, or at the bar's inner edge when that is
    // hidden. With a bar 800 wide, a frame of 2 and a text 84 wide, width is 100, right is 798 and
    // the label starts at 698.
    const int right = readout->isVisible() ? readout->x() : statusbar->width() - frame;
    cursor_readout->setGeometry(right - width, frame, width, height - 2 * frame);
    cursor_readout->setVisible(width > 0);
}

void Application::show_point_under(int x, int y)
{
    // A negative x stands for no position: the view isn't asked, and the empty text clears the
    // label.
    const std::optional<std::array<double, 3>> at =
        x < 0 ? std::nullopt : OpenGL_frame->point_at(x, y);
    const QString text =
        at ? QString::fromStdString(position_text(*at, m_design_unit.toStdString())) : QString();
    // Mouse moves come often; one that leaves the text as it was costs no new layout of the status
    // bar.
    if (text == cursor_readout->text()) return;
    cursor_readout->setText(text);
    place_status_bar();
}

void Application::set_measuring(bool on)
{
    // Keeps the menu's check mark and the mode together. When they differ, setChecked emits
    // toggled, and the nested call, which finds them equal, does the work.
    if (action_measure->isChecked() != on) {
        action_measure->setChecked(on);  // comes back here through its signal
        return;
    }
    if (on == m_measuring) return;
    m_measuring = on;
    // Starting and ending both clear the measured points, so no old measurement stays in the
    // picture.
    OpenGL_frame->set_measure({});
    if (on) {
        set_status(QStringLiteral("Measure: click the first point"), QStringLiteral("white"));
    } else {
        set_status(QStringLiteral("Measure ended"), QStringLiteral("white"));
    }
}

// The points held by the view are the only record of progress: their number goes from 0 to 1 to 2,
// then back to 1 with the next click. A click that finds no point leaves them unchanged.
void Application::measure_click(int x, int y)
{
    const std::optional<EZ_OpenGL_Frame::PickedPoint> picked =
        OpenGL_frame->pick_point(x, y, snap_pixels);
    if (!picked) {
        set_status(QStringLiteral("Measure: no point of the model there"), QStringLiteral("white"));
        return;
    }
    std::vector<std::array<double, 3>> points = OpenGL_frame->measure();
    // A third click starts a new measurement.
    if (points.size() != 1) points.clear();
    points.push_back(picked->at);
    OpenGL_frame->set_measure(points);
    const std::string unit = m_design_unit.toStdString();
    if (points.size() == 1) {
        set_status(QStringLiteral("Measure: from %1; click the second point")
                       .arg(QString::fromStdString(position_text(points[0], unit))),
                   QStringLiteral("white"));
    } else {
        set_status(QString::fromStdString(measure_text(points[0], points[1], unit)),
                   QStringLiteral("white"));
    }
}

std::size_t Application::line_of_move_at(double x, double y, double pixels) const
{
    // The nearer of a cut and a rapid: the one within the smaller distance wins, a cut when
    // both are as near.
    for (const double reach : {2.0, pixels}) {
        // With pixels at 6, a rapid 1 pixel away beats a cut 5 away, because the first pass
        // reaches only 2; with both 5 away, the second pass asks for the cut first.
        const std::optional<std::size_t> cut = OpenGL_frame->segment_at(x, y, reach);
        // An index past the end of the table is not used; the search goes on with the rapids.
        if (cut && *cut < segment_line_of.size()) return segment_line_of[*cut];
        const std::optional<std::size_t> rapid = OpenGL_frame->rapid_segment_at(x, y, reach);
        if (rapid) {
            rapid_segments_of(0);  // makes the table
            if (*rapid < m_rapid_lines.size()) return m_rapid_lines[*rapid];
        }
    }
    return 0;
}

std::vector<SegmentRange> Application::rapid_segments_of(std::uint32_t line) const
{
    const PathPointList& rapids = OpenGL_frame->rapid_coords();
    const unsigned long generation = OpenGL_frame->scene.generation;
    // The line table is kept between calls and rebuilt when the scene's generation, the address of
    // the rapids' data or their segment count differs from what it was made for.
    if (m_rapid_lines_generation != generation || m_rapid_lines_rows != rapids.data() ||
        m_rapid_lines.size() != segment_count(rapids)) {
        m_rapid_lines = segment_lines(rapids);
        m_rapid_lines_generation = generation;
        m_rapid_lines_rows = rapids.data();
    }
    // Tested only after the refresh, so that line_of_move_at can pass 0 just to bring the table up
    // to date.
    if (line == 0) return {};
    return line_segments(m_rapid_lines, line);
}

}  // namespace tessik
