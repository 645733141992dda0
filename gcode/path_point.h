#pragma once
// The path point list: the drawable form of a G-code program or a flattened DXF drawing.
//
// Consecutive rows with the same loop number are joined by straight lines; a change of loop
// number starts a new polyline. Rows made from G-code carry the program line, feed and spindle of
// the move that produced them (the pieces of an arc share their line); rows made from a DXF
// drawing leave them at 0. A row takes 48 bytes.

#include <cstdint>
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

}  // namespace tessik
