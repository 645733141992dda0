#pragma once
// The path point list: the drawable form of a G-code program or a flattened DXF drawing.
//
// Consecutive rows with the same loop number are joined by straight lines; a change of loop
// number starts a new polyline. Rows made from G-code carry the program line, feed and spindle of
// the move that produced them (the pieces of an arc share their line); rows made from a DXF
// drawing leave them at 0. A row takes 48 bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessik {

struct PathPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::int32_t loop = 0;
    std::uint32_t line = 0;  // 1-based program line of the row's move; 0 where there is none
    double feed = 0.0;
    double spindle = 0.0;
};

static_assert(sizeof(PathPoint) <= 48, "path rows are held by the million");

using PathPointList = std::vector<PathPoint>;

// What the rows of a path do not carry themselves but their colouring needs, kept as runs of
// rows so that a long program costs a few bytes per change, not per row. A run reaches from
// `first_row` up to the next run's first row (the last one to the end of the rows); rows before
// the first run are feed moves of tool 0.

// The moves of a G-code program behind a run of its rows: the tool in effect (the number of the
// last T word, 0 before any) and whether the rows are pieces of an arc (G2, G3).
struct MoveRun {
    std::uint32_t first_row = 0;
    std::uint32_t tool = 0;
    bool arc = false;
    friend bool operator==(const MoveRun&, const MoveRun&) = default;
};

// A drawing's rows in one colour, as a CAD program shows them: 0xRRGGBB, or kForegroundColour
// for the colour that is white on a dark background and black on a light one.
struct ColourRun {
    std::uint32_t first_row = 0;
    std::uint32_t rgb = 0;
    friend bool operator==(const ColourRun&, const ColourRun&) = default;
};
inline constexpr std::uint32_t kForegroundColour = 0x1000000;

// A drawn segment: two consecutive rows of one loop (`previous` the row before `row`).
inline bool makes_segment(const PathPoint& previous, const PathPoint& row)
{
    return previous.loop == row.loop;
}

// Calls visit(a, b) for each drawn segment of `rows`, in row order.
template <typename Visit>
void for_each_segment(const PathPointList& rows, Visit&& visit)
{
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (makes_segment(rows[i - 1], rows[i])) visit(rows[i - 1], rows[i]);
    }
}

// The number of drawn segments of `rows`.
inline std::size_t segment_count(const PathPointList& rows)
{
    std::size_t segments = 0;
    for_each_segment(rows, [&](const PathPoint&, const PathPoint&) { ++segments; });
    return segments;
}

// What a path point list gives when only its figures are wanted: the drawn segments and the
// smallest and largest x, y and z of its rows, taken in row order with std::min and std::max from
// infinity (so a NaN coordinate never counts). `empty` when there is no row; min and max are then
// infinite.
struct PathFigures {
    std::size_t segments = 0;
    bool empty = true;
    std::array<double, 3> min{std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::infinity()};
    std::array<double, 3> max{-std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
};

// The figures of rows met one by one, by the rule above: for a reader that does not keep them.
class FigureGatherer {
  public:
    // Counts the next row as coming after a row of loop `loop` that is not gathered here.
    void follow(std::int32_t loop)
    {
        m_last.loop = loop;
        m_has_last = true;
    }

    void add(const PathPoint& row)
    {
        if (m_has_last && makes_segment(m_last, row)) ++m_figures.segments;
        m_last.loop = row.loop;  // all that makes_segment reads of it
        m_has_last = true;
        m_figures.empty = false;
        const double p[3] = {row.x, row.y, row.z};
        for (int i = 0; i < 3; ++i) {
            m_figures.min[i] = std::min(m_figures.min[i], p[i]);
            m_figures.max[i] = std::max(m_figures.max[i], p[i]);
        }
    }

    // The figures of these rows followed by `later`'s (whose count already holds the segment
    // joining them). std::min keeps the earlier of equal values, as row order would.
    PathFigures then(const PathFigures& later) const
    {
        PathFigures all = m_figures;
        all.segments += later.segments;
        if (later.empty) return all;
        all.empty = false;
        for (int i = 0; i < 3; ++i) {
            all.min[i] = std::min(all.min[i], later.min[i]);
            all.max[i] = std::max(all.max[i], later.max[i]);
        }
        return all;
    }

    const PathFigures& figures() const { return m_figures; }

  private:
    PathFigures m_figures;
    PathPoint m_last;
    bool m_has_last = false;
};

// The figures of a kept list of rows, by the rule above.
inline PathFigures path_figures(const PathPointList& rows)
{
    FigureGatherer figures;
    for (const PathPoint& row : rows) figures.add(row);
    return figures.figures();
}

}  // namespace tessik
