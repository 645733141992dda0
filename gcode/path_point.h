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

// What a path point list gives when only its figures are wanted: the drawn segments (consecutive
// rows of one loop) and the smallest and largest x, y and z of its rows, taken in row order with
// std::min and std::max from infinity (so a NaN coordinate never counts). `empty` when there is no
// row; min and max are then infinite.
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

// The figures of a kept list of rows, by the rule above.
inline PathFigures path_figures(const PathPointList& rows)
{
    PathFigures figures;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && rows[i].loop == rows[i - 1].loop) ++figures.segments;
        figures.empty = false;
        const double p[3] = {rows[i].x, rows[i].y, rows[i].z};
        for (int a = 0; a < 3; ++a) {
            figures.min[a] = std::min(figures.min[a], p[a]);
            figures.max[a] = std::max(figures.max[a], p[a]);
        }
    }
    return figures;
}

}  // namespace tessik
