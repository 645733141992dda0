/*
 * Checks how G_Code_Reader turns move records into polylines for drawing. Some tests build the
 * record list by hand; the others call read_g_code_buffer first and then pass the g_code_data it
 * fills to a generate function. Rows that share a loop number form one polyline, and the first
 * polyline has loop 2 in these tests. Cuts and rapids come from separate calls over the same
 * records, each with its own loop numbers.
 */
#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <map>

namespace tessik {
namespace {

// The default feed of 10 is what the expected rows below show for moves that name no feed.
LinearMove cut(GPoint a, GPoint b, double feed = 10, double spindle = 0)
{
    return LinearMove{a, b, feed, spindle};
}

TEST(ToolPaths, EmptyAndNonLinear)
{
    G_Code_Reader reader;
    EXPECT_TRUE(reader.generate_tool_paths({}).empty());
    const GCodeRecordList others = {
        CommentRecord{"(x)"}, RapidMove{GPoint::of(0, 0, 0), GPoint::of(1, 1, 1)},
        ArcMove{2, GPoint::of(0, 0, 0), GPoint::of(0, 0, 0), GPoint::of(1, 0, 0)},
        PassThroughRecord{"M3 "}, ProgramEndRecord{}};
    EXPECT_TRUE(reader.generate_tool_paths(others).empty());
    EXPECT_TRUE(reader.generate_laser_paths(others).empty());
}

TEST(ToolPaths, ChainsPlungesAndRounding)
{
    G_Code_Reader reader;
    // Seven records give eight rows: a chain opens with its start point and then adds one row per
    // move end. The rapid breaks the chain, and the zero-length cut adds no row. 6 + 1e-15 is
    // still a different double from 6, so the last cut opens loop 4, which shows that ends must
    // match exactly to be joined.
    const GCodeRecordList side = {
        cut(GPoint::of(0, 0, 0), GPoint::of(1, 0, 0), 10, 100),
        cut(GPoint::of(1, 0, 0), GPoint::of(1, 1, 0), 20, 200),
        cut(GPoint::of(1, 1, 0), GPoint::of(1, 1, -1)),  // plunge
        RapidMove{GPoint::of(1, 1, -1), GPoint::of(5, 5, 0)},
        cut(GPoint::of(5, 5, 0), GPoint::of(6, 5, 0)),          // new chain
        cut(GPoint::of(6, 5, 0), GPoint::of(6, 5, 0)),          // zero length
        cut(GPoint::of(6 + 1e-15, 5, 0), GPoint::of(7, 5, 0)),  // meets only roughly
    };
    const PathPointList rows = reader.generate_tool_paths(side);
    // A row carries the feed of the move that ends there, so (1, 1, 0) has 20; the opening row
    // borrows the feed of the first move.
    const struct {
        double x, y, z;
        long loop;
        double feed;
    } expected[] = {{0, 0, 0, 2, 10}, {1, 0, 0, 2, 10}, {1, 1, 0, 2, 20},         {1, 1, -1, 2, 10},
                    {5, 5, 0, 3, 10}, {6, 5, 0, 3, 10}, {6 + 1e-15, 5, 0, 4, 10}, {7, 5, 0, 4, 10}};
    // Must stop the test on a mismatch, since the loop indexes expected by the row count.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].x, expected[i].x);
        EXPECT_EQ(rows[i].y, expected[i].y);
        EXPECT_EQ(rows[i].z, expected[i].z);
        EXPECT_EQ(rows[i].loop, expected[i].loop);
        EXPECT_EQ(rows[i].feed, expected[i].feed);
    }
    EXPECT_EQ(rows[1].spindle, 100.0);

    const LaserPathPointList laser = reader.generate_laser_paths(side);
    // The plunge adds nothing for a machine without Z.
    ASSERT_EQ(laser.size(), 7u);
    // Without the plunge the first chain has three rows, so index 3 is the start of the second
    // chain.
    EXPECT_EQ(laser[3].x, 5.0);
    EXPECT_EQ(laser[3].loop, 3);
}

TEST(ToolPaths, UnsetCoordinatesGiveTheirOffset)
{
    G_Code_Reader reader;
    reader.read_g_code_buffer("G1 X1 Y1\nG1 X2\n");
    const PathPointList rows = reader.generate_tool_paths(reader.g_code_data);
    // The first G1 has no known start in X and Y and draws nothing; the two rows are the ends of
    // the second move, from X1 to X2.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].z, 0.0);
    EXPECT_EQ(rows[0].loop, 2);
    EXPECT_EQ(rows[1].x, 2.0);
}

TEST(ToolPaths, MillimetreAndInchTwinsGiveTheSamePath)
{
    const char* inch = "G20 G0 X0 Y0 Z0\nG1 X1 Y0.5 F10\nG2 X2 Y0.5 I0.5 J0\nG1 Z-0.25\n";
    // The same program scaled by 25.4: 12.7 is 0.5 inch, and F254 is 10 inches per minute.
    const char* mm = "G21 G0 X0 Y0 Z0\nG1 X25.4 Y12.7 F254\nG2 X50.8 Y12.7 I12.7 J0\nG1 Z-6.35\n";
    G_Code_Reader a;
    G_Code_Reader b;
    a.read_g_code_buffer(inch, true);
    b.read_g_code_buffer(mm, true);
    const PathPointList pa = a.generate_tool_paths(a.g_code_data);
    const PathPointList pb = b.generate_tool_paths(b.g_code_data);
    ASSERT_EQ(pa.size(), pb.size());
    // The half circle alone gives about 90 rows, so this fails if the arc is dropped or drawn as a
    // single chord.
    ASSERT_GT(pa.size(), 90u);
    for (std::size_t i = 0; i < pa.size(); ++i) {
        // A tolerance is needed here because the unit conversion can round differently in the two
        // programs.
        EXPECT_NEAR(pa[i].x, pb[i].x, 1e-9);
        EXPECT_NEAR(pa[i].y, pb[i].y, 1e-9);
        EXPECT_NEAR(pa[i].z, pb[i].z, 1e-9);
        EXPECT_NEAR(pa[i].feed, pb[i].feed, 1e-9);
    }
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

TEST(ToolPaths, RowsKnowTheirProgramLine)
{
    G_Code_Reader reader;
    reader.read_g_code_buffer("G0 X0 Y0 Z0\n(cut)\nG1 X1 F10\nG3 X0 Y1 I-1 J0\n\nG1 Y2\n", true);
    const PathPointList rows = reader.generate_tool_paths(reader.g_code_data);
    // The chain's first row comes from its first move; the 45 pieces of the arc share its line.
    std::map<std::uint32_t, std::size_t> per_line;
    for (const PathPoint& row : rows) ++per_line[row.line];
    EXPECT_EQ(per_line[3], 2u);
    EXPECT_EQ(per_line[4], 45u);
    EXPECT_GE(per_line[6], 1u);
    EXPECT_EQ(per_line.size(), 3u);
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

TEST(ToolPaths, RapidsAreTheirOwnPolylines)
{
    G_Code_Reader reader;
    reader.read_g_code_buffer(
        "G0 X5\n"        // Y and Z not known yet: left out
        "G0 X0 Y0 Z1\n"  // still from an unknown place
        "G0 Z0.1\nG1 Z-1 F5\nG1 X1\nG0 Z1\nG0 X2 Y2\nG1 Z-1\n");
    const PathPointList rapids = reader.generate_rapid_paths(reader.g_code_data);
    const struct {
        double x, y, z;
        std::int32_t loop;
        std::uint32_t line;
    } expected[] = {
        {0, 0, 1, 2, 3},  {0, 0, 0.1, 2, 3},  // down to the work
        {1, 0, -1, 3, 6}, {1, 0, 1, 3, 6},    // up after the cut: a new polyline
        {2, 2, 1, 3, 7},                      // and on to the next cut
    };
    ASSERT_EQ(rapids.size(), std::size(expected));
    for (std::size_t i = 0; i < rapids.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rapids[i].x, expected[i].x);
        EXPECT_EQ(rapids[i].y, expected[i].y);
        EXPECT_EQ(rapids[i].z, expected[i].z);
        EXPECT_EQ(rapids[i].loop, expected[i].loop);
        EXPECT_EQ(rapids[i].line, expected[i].line);
    }
    // The cuts are unchanged by the rapids beside them.
    const PathPointList cuts = reader.generate_tool_paths(reader.g_code_data);
    // Three rows for the plunge and the X move, then two for the last plunge, which starts at
    // index 3.
    ASSERT_EQ(cuts.size(), 5u);
    EXPECT_EQ(cuts[0].loop, 2);
    EXPECT_EQ(cuts[3].loop, 3);
}

// A plasma or laser program never names Z: its rapids are drawn at Z 0, like its cuts.
TEST(ToolPaths, RapidsOfAProgramWithoutZ)
{
    G_Code_Reader reader;
    reader.read_g_code_buffer("G0 X0 Y0\nG1 X1 F5\nG0 X3 Y1\nG1 X4\nG0 X0 Y0\n");
    const PathPointList rapids = reader.generate_rapid_paths(reader.g_code_data);
    // The first G0 has no known start and is left out. Each later rapid follows a cut, so it gets
    // its own loop with a start and an end row.
    const struct {
        double x, y;
        std::int32_t loop;
    } expected[] = {{1, 0, 2}, {3, 1, 2}, {4, 1, 3}, {0, 0, 3}};
    ASSERT_EQ(rapids.size(), std::size(expected));
    for (std::size_t i = 0; i < rapids.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rapids[i].x, expected[i].x);
        EXPECT_EQ(rapids[i].y, expected[i].y);
        EXPECT_EQ(rapids[i].z, 0.0);
        EXPECT_EQ(rapids[i].loop, expected[i].loop);
    }
}

}  // namespace
}  // namespace tessik
