#pragma once
// Chaining: how moves of a program and segments of a drawing become polylines of path rows.
//
// Both rules go on a polyline where the next piece starts where the last one ended, and start a
// new one (the next loop number, with a row for the piece's start) anywhere else; they differ in
// what "where it ended" means:
//   - a program's moves (chain_move) go on only from exactly the same place (0 and -0 are the
//     same place), in x, y and z, and a move that goes nowhere adds no row;
//   - a drawing's segments (make_ecoords) go on from within ecoords_join_tolerance of the last
//     end in x and y, and every segment adds the row of its end (z is 0).
// Each chain is fed one piece at a time and hands its rows to a callback, so that a reader can
// chain as it reads and keep, count or measure the rows as it likes.

#include <array>
#include <cmath>
#include <cstdint>

#include "gcode/path_point.h"

namespace tessik {

// Where a chain of a program's rows stands: the end of its last move and its loop number. A new
// chain's end is a place no program starts at, and its first polyline is loop 2.
struct ChainEnd {
    double x = -99999.0;
    double y = -99999.0;
    double z = -99999.0;
    std::int32_t loop = 1;
};

// The rows of one move from `start` to `end` (their x, y, z, line, feed and spindle; their loop
// is set here): a row for the start where it does not go on from the chain's end, a row for the
// end where the move goes anywhere. put(row) takes each row.
template <typename Put>
void chain_move(ChainEnd& chain, PathPoint start, PathPoint end, Put&& put)
{
    if (start.x != chain.x || start.y != chain.y || start.z != chain.z) {
        ++chain.loop;
        start.loop = chain.loop;
        put(start);
    }
    if (end.x != start.x || end.y != start.y || end.z != start.z) {
        end.loop = chain.loop;
        put(end);
    }
    chain.x = end.x;
    chain.y = end.y;
    chain.z = end.z;
}

// Segments that start within this distance (drawing units, inclusive) of the previous segment's
// end continue its polyline.
inline constexpr double ecoords_join_tolerance = 0.001;

// Where a chain of a drawing's rows stands: the end of its last segment and its loop number;
// `started` once a segment has been chained (the first always starts loop 1).
struct EcoordsChain {
    double x = -99990.0;
    double y = -99990.0;
    std::int32_t loop = 0;
    bool started = false;
};

// Chains the segment [x1, y1, x2, y2] of a DXF segment list: a segment starting within 0.001 of
// the chain's end continues that polyline without repeating its start; any other starts a new
// polyline with the next loop number. put(row) takes each row, z 0. A NaN gap (a non-finite
// coordinate) is not "within" the tolerance either.
template <typename Put>
void make_ecoords(EcoordsChain& chain, const std::array<double, 4>& segment, Put&& put)
{
    if (!chain.started ||
        !(std::hypot(segment[0] - chain.x, segment[1] - chain.y) <= ecoords_join_tolerance)) {
        ++chain.loop;
        chain.started = true;
        put(PathPoint{segment[0], segment[1], 0.0, chain.loop});
    }
    put(PathPoint{segment[2], segment[3], 0.0, chain.loop});
    chain.x = segment[2];
    chain.y = segment[3];
}

}  // namespace tessik
