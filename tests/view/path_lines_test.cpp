// The program lines behind drawn segments: which segments a line made (in runs, also when the
// line comes back, as a repeated subroutine does), where the tool stands after a line, and which
// segment lies under a pixel.

#include <gtest/gtest.h>

#include "view/core/path_lines.h"

namespace tessik {
namespace {

PathPoint row(double x, double y, std::int32_t loop, std::uint32_t line)
{
    PathPoint p;
    p.x = x;
    p.y = y;
    p.loop = loop;
    p.line = line;
    return p;
}

TEST(PathLines, SegmentsOfALineComeInRuns)
{
    // Two chains: lines 3, 4, 4 (an arc's pieces), then a new loop whose first row starts it,
    // and line 4 again (a repeated subroutine), then line 5.
    const PathPointList rows = {row(0, 0, 1, 2), row(1, 0, 1, 3), row(1, 1, 1, 4), row(0, 1, 1, 4),
                                row(5, 5, 2, 9), row(6, 5, 2, 4), row(6, 6, 2, 5)};
    const std::vector<std::uint32_t> lines = segment_lines(rows);
    EXPECT_EQ(lines, (std::vector<std::uint32_t>{3, 4, 4, 4, 5}));
    struct Case {
        std::uint32_t line;
        std::vector<SegmentRange> runs;
    };
    const Case cases[] = {
        {3, {{0, 1}}}, {4, {{1, 3}}},
        {5, {{4, 1}}}, {9, {}},  // only the start of a chain: no segment
        {7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(line_segments(lines, c.line), c.runs);
    }
    const std::vector<std::uint32_t> apart = {4, 5, 4, 4};
    EXPECT_EQ(line_segments(apart, 4), (std::vector<SegmentRange>{{0, 1}, {2, 2}}));
}

TEST(PathLines, ToolPositionAfterALine)
{
    const PathPointList feeds = {row(0, 0, 1, 3), row(2, 0, 1, 3), row(2, 2, 1, 4),
                                 row(0, 2, 1, 7)};
    const PathPointList rapids = {row(9, 9, 1, 1), row(0, 0, 1, 2), row(0, 2, 2, 6),
                                  row(5, 5, 2, 6)};
    struct Case {
        std::uint32_t line;
        std::optional<std::array<double, 3>> at;
    };
    const Case cases[] = {
        {0, std::nullopt},   // before the program
        {1, {{9, 9, 0}}},    // a rapid
        {3, {{2, 0, 0}}},    // the last row of line 3
        {5, {{2, 2, 0}}},    // no move on line 5: where line 4 left it
        {6, {{5, 5, 0}}},    // the end of line 6's rapid
        {100, {{0, 2, 0}}},  // after the last move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(tool_position_after(feeds, rapids, c.line), c.at);
    }
}

TEST(PathLines, NearestSegmentOnTheScreen)
{
    // An identity matrix: x and y from -1 to 1 fill a 200 x 100 view.
    const Mat4 mvp = identity_matrix();
    const float pairs[] = {
        -1.0f, 0.0f, 0.0f, 1.0f,  0.0f, 0.0f,  // 0: across the middle, pixel row 50
        0.5f,  -1.f, 0.0f, 0.5f,  1.0f, 0.0f,  // 1: pixel column 150, top to bottom
        -0.5f, -1.f, 5.0f, -0.5f, 1.0f, 5.0f,  // 2: beyond the far plane: not drawn
    };
    struct Case {
        const char* name;
        double x, y;
        std::optional<std::size_t> segment;
    };
    const Case cases[] = {
        {"on the first", 20, 50, 0},
        {"3 pixels off the second", 153, 10, 1},
        {"nearer the second at the crossing", 149, 52, 1},
        {"beyond the reach", 20, 60, std::nullopt},
        {"on one not drawn", 50, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearest_segment(pairs, 3, mvp, 200, 100, c.x, c.y, 5.0), c.segment);
    }
    const auto pixel = project_to_pixel(mvp, 200, 100, 0.5f, 0.5f, 0.0f);
    ASSERT_TRUE(pixel);
    EXPECT_DOUBLE_EQ((*pixel)[0], 150.0);
    EXPECT_DOUBLE_EQ((*pixel)[1], 25.0);
}

}  // namespace
}  // namespace tessik
