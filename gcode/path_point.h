#pragma once
// The path point list: the drawable form of a G-code program or a flattened DXF drawing.
//
// Consecutive rows with the same loop number are joined by straight lines; a change of loop
// number starts a new polyline. Rows made from G-code carry the feed and spindle of the move that
// produced them; rows made from a DXF drawing leave them at 0.

#include <vector>

namespace tessik {

struct PathPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    long loop = 0;
    double feed = 0.0;
    double spindle = 0.0;
};

using PathPointList = std::vector<PathPoint>;

}  // namespace tessik
