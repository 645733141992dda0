/*
 * Checks how G_Code_Reader::probe_code prepares moves for height correction: it cuts long straight
 * moves, gives the start and end of each piece the grid cell they lie in, and lists the grid
 * points with a mark on those in use. The results stay in the reader as probe_gcode and
 * probe_coords, which the tests read after the call. Grid points are numbered from 500, row by row
 * with X running fastest.
 */
#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tessik {
namespace {

GPoint pt(double x, double y, double z)
{
    return GPoint::of(x, y, z);
}

// A 3 x 3 grid of spacing 1 from (0, 0), two steps per cell: moves longer than 0.5 are cut.
void probe_3x3(G_Code_Reader& reader, const GCodeRecordList& records)
{
    reader.probe_code(records, 3, 3, 2.0, 0.0, 0.0, 1.0, 1.0);
}

TEST(ProbeCode, LongMovesAreCutIntoEqualPieces)
{
    G_Code_Reader reader;
    probe_3x3(reader, {CommentRecord{"(c)"}, LinearMove{pt(0, 0, 0), pt(2, 0, -1), 9.0, 100.0}});
    // The comment and four pieces. The number of pieces follows the horizontal length, 2 / 0.5 =
    // 4; the slanted length of about 2.24 would need five.
    ASSERT_EQ(reader.probe_gcode.size(), 5u);
    EXPECT_EQ(std::get<CommentRecord>(reader.probe_gcode[0].record).text, "(c)");
    EXPECT_FALSE(reader.probe_gcode[0].start_ref.has_value());
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto& move = std::get<LinearMove>(reader.probe_gcode[1 + k].record);
        EXPECT_DOUBLE_EQ(move.start.x.number(), 0.5 * k);
        EXPECT_DOUBLE_EQ(move.end.x.number(), 0.5 * (k + 1));
        EXPECT_DOUBLE_EQ(move.end.z.number(), -0.25 * (k + 1));
        EXPECT_EQ(move.feed, 9.0);
        EXPECT_EQ(move.spindle, 100.0);
    }
    // The point (0.5, 0, 0): cell (0, 0), half way along X.
    const ProbeCellRef& ref = *reader.probe_gcode[1].end_ref;
    // With three columns the point (ix, iy) has the number 500 + ix + 3 * iy, so b is one row
    // above a, c one column to its right and d diagonally opposite.
    EXPECT_EQ(ref.a, 500);
    EXPECT_EQ(ref.b, 503);
    EXPECT_EQ(ref.c, 501);
    EXPECT_EQ(ref.d, 504);
    EXPECT_DOUBLE_EQ(ref.x_fraction, 0.5);
    EXPECT_DOUBLE_EQ(ref.y_fraction, 0.0);
    // The last piece ends exactly at the move's end.
    EXPECT_EQ(std::get<LinearMove>(reader.probe_gcode[4].record).end, pt(2, 0, -1));
}

TEST(ProbeCode, WhatIsNotCut)
{
    struct Case {
        const char* name;
        GCodeRecord record;
        std::size_t count;
        bool refs;
    };
    const GCoord unset = GCoord::unset();
    // Only straight moves longer than 0.5 in XY are cut: the full circle of length 6.28 and the
    // plunge of 5 stay whole. A rapid gets no cells, so its unset start does no harm. A short move
    // may lack Z because no height between its ends has to be worked out.
    const std::vector<Case> cases = {
        {"exactly the longest piece", LinearMove{pt(0, 0, 0), pt(0, 0.5, 0)}, 1, true},
        {"just longer", LinearMove{pt(0, 0, 0), pt(0.5001, 0, 0)}, 2, true},
        {"vertical move", LinearMove{pt(1, 1, 0), pt(1, 1, -5)}, 1, true},
        {"arc", ArcMove{3, pt(2, 0, 0), pt(2, 0, 0), pt(1, 0, 0)}, 1, true},
        {"rapid", RapidMove{{unset, unset, unset}, pt(5, 5, 5)}, 1, false},
        {"short move with unset Z",
         LinearMove{{GCoord::of(0), GCoord::of(0), unset}, {GCoord::of(0.1), GCoord::of(0), unset}},
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G_Code_Reader reader;
        probe_3x3(reader, {c.record});
        ASSERT_EQ(reader.probe_gcode.size(), c.count);
        if (c.count == 1) {
            EXPECT_EQ(reader.probe_gcode[0].record, c.record);
        }
        EXPECT_EQ(reader.probe_gcode[0].start_ref.has_value(), c.refs);
        EXPECT_EQ(reader.probe_gcode[0].end_ref.has_value(), c.refs);
    }
}

TEST(ProbeCode, CellsOfPointsInAndBeyondTheGrid)
{
    struct Case {
        const char* name;
        double x, y;
        long a;
        double fx, fy;
    };
    // Points outside are pulled to the nearest edge, so (7, 2.5) gets the last cell with both
    // fractions 1. A point on an inner line belongs to the cell that starts there, with fraction
    // 0, but the far edge has no cell beyond it and uses the last one with fraction 1.
    const std::vector<Case> cases = {
        {"inside the first cell", 0.25, 0.75, 500, 0.25, 0.75},
        {"inside the last cell", 1.5, 1.25, 504, 0.5, 0.25},
        {"on the far corner: last cell", 2.0, 2.0, 504, 1.0, 1.0},
        {"beyond the far corner", 7.0, 2.5, 504, 1.0, 1.0},
        {"left of and below the grid", -1.0, -3.0, 500, 0.0, 0.0},
        {"on an inner grid line", 1.0, 0.0, 501, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G_Code_Reader reader;
        // A vertical move is one piece, so its start reference is the cell of the point under
        // test.
        probe_3x3(reader, {LinearMove{pt(c.x, c.y, 0), pt(c.x, c.y, -1)}});
        const ProbeCellRef& ref = *reader.probe_gcode[0].start_ref;
        EXPECT_EQ(ref.a, c.a);
        EXPECT_EQ(ref.b, c.a + 3);
        EXPECT_EQ(ref.c, c.a + 1);
        EXPECT_EQ(ref.d, c.a + 4);
        EXPECT_DOUBLE_EQ(ref.x_fraction, c.fx);
        EXPECT_DOUBLE_EQ(ref.y_fraction, c.fy);
    }
}

TEST(ProbeCode, GridPointListMarksUsedPoints)
{
    G_Code_Reader reader;
    // Offset grid: 3 x 2 points from (10, 20), spacing 2 by 5; a short move in the first cell.
    reader.probe_code({LinearMove{pt(10.5, 21, 0), pt(11, 21, 0)}}, 3, 2, 1.0, 10.0, 20.0, 2.0,
                      5.0);
    ASSERT_EQ(reader.probe_coords.size(), 6u);
    // Both ends lie in the first cell, whose corners are the points 0, 1, 3 and 4 of a grid three
    // wide. The third column is not needed.
    const std::vector<bool> used = {true, true, false, true, true, false};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const ProbeCoord& p = reader.probe_coords[i];
        EXPECT_EQ(p.variable, 500 + static_cast<long>(i));
        EXPECT_EQ(p.used, used[i]);
        EXPECT_DOUBLE_EQ(p.x, 10.0 + 2.0 * static_cast<double>(i % 3));
        EXPECT_DOUBLE_EQ(p.y, 20.0 + 5.0 * static_cast<double>(i / 3));
    }
    // Quotients are cut toward zero, so -0.5 gives 0 and 3.9 / 2 gives 1.
    EXPECT_EQ(reader.get_ix_iy(-0.5, 3.9, 1.0, 2.0), (std::array<long, 2>{0, 1}));
    // The second quotient overflows to infinity. It is held at 1e15, since converting a value
    // beyond the range of long is undefined behaviour in C++.
    EXPECT_EQ(reader.get_ix_iy(-1.5, 1e300, 1.0, 1e-300),
              (std::array<long, 2>{-1, 1000000000000000}));
}

TEST(ProbeCode, ErrorsAndEmptyInput)
{
    const GCoord unset = GCoord::unset();
    struct Case {
        const char* name;
        GCodeRecordList records;
        long nx, ny;
        double istep, xlen, ylen;
    };
    const GCodeRecordList ok = {LinearMove{pt(0, 0, 0), pt(0.1, 0, 0)}};
    // NaN needs care because a test such as istep <= 0 is false for it. A move of length 2 has to
    // be cut, which needs a Z at both ends, and one of length 1e12 would give 2e12 pieces.
    const std::vector<Case> cases = {
        {"one column", ok, 1, 3, 2, 1, 1},
        {"one row", ok, 3, 0, 2, 1, 1},
        {"zero spacing", ok, 3, 3, 2, 0, 1},
        {"negative spacing", ok, 3, 3, 2, 1, -1},
        {"zero steps", ok, 3, 3, 0, 1, 1},
        {"NaN steps", ok, 3, 3, NAN, 1, 1},
        {"huge grid", ok, 100000, 100000, 2, 1, 1},
        {"unset X",
         {LinearMove{{unset, GCoord::of(0), GCoord::of(0)}, pt(1, 0, 0)}},
         3,
         3,
         2,
         1,
         1},
        {"unset Y on an arc",
         {ArcMove{3, {GCoord::of(0), unset, GCoord::of(0)}, pt(1, 0, 0), pt(0, 0, 0)}},
         3,
         3,
         2,
         1,
         1},
        {"long move with unset Z",
         {LinearMove{{GCoord::of(0), GCoord::of(0), unset}, {GCoord::of(2), GCoord::of(0), unset}}},
         3,
         3,
         2,
         1,
         1},
        {"a move cut into too many pieces",
         {LinearMove{pt(0, 0, 0), pt(1e12, 0, 0)}},
         3,
         3,
         2,
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G_Code_Reader reader;
        EXPECT_THROW(reader.probe_code(c.records, c.nx, c.ny, c.istep, 0, 0, c.xlen, c.ylen),
                     GCodeError);
        EXPECT_TRUE(reader.probe_gcode.empty());
    }
    // An empty list leaves the earlier results alone.
    G_Code_Reader reader;
    probe_3x3(reader, ok);
    // This grid would be refused for a list that has moves, so the empty list is dealt with before
    // the arguments are checked.
    reader.probe_code({}, 1, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(reader.probe_gcode.size(), 1u);
    EXPECT_EQ(reader.probe_coords.size(), 9u);
}

}  // namespace
}  // namespace tessik
