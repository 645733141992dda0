// The colours of the paths: one palette entry per row, for the segment that ends at it, by feed
// rate and height (a colour per value, or the ramp), tool, motion and a drawing's CAD colours;
// the legend; a stand-in's colours; and the colourings' names.

#include "view/core/path_colours.h"

#include "view/core/scene.h"

#include <gtest/gtest.h>

namespace tessik {
namespace {

PathPoint row(double x, double y, double z, std::int32_t loop, double feed = 0.0)
{
    return PathPoint{x, y, z, loop, 0, feed, 0.0};
}

PathFacts program(std::vector<MoveRun> moves = {})
{
    PathFacts facts;
    facts.program = true;
    facts.moves = std::move(moves);
    return facts;
}

std::vector<std::string> texts(const PathLegend& legend)
{
    std::vector<std::string> out;
    for (const PathLegend::Item& item : legend.items) out.push_back(item.text);
    return out;
}

TEST(PathColours, FewFeedRatesEachTheirColourHighestFirst)
{
    const PathPointList rows = {row(0, 0, 0, 1, 30), row(1, 0, 0, 1, 10), row(2, 0, 0, 1, 20),
                                row(3, 0, 0, 1, 10)};
    const PathColours c = colour_paths(rows, PathColouring::feed, program(), "in", true);
    ASSERT_EQ(c.row_class.size(), rows.size());
    EXPECT_EQ(c.row_class, (std::vector<std::uint8_t>{2, 0, 1, 0}));
    ASSERT_EQ(c.palette.size(), 3u);
    // The ramp's ends: blue for the lowest, red for the highest.
    EXPECT_GT(c.palette[0][2], c.palette[0][0]);
    EXPECT_GT(c.palette[2][0], c.palette[2][2]);
    EXPECT_EQ(c.legend.title, "Feed (in/min)");
    EXPECT_EQ(texts(c.legend), (std::vector<std::string>{"30", "20", "10"}));
    EXPECT_EQ(c.legend.items[0].colour, c.palette[2]);
}

TEST(PathColours, ManyHeightsOnTheRamp)
{
    PathPointList rows;
    for (int i = 0; i <= 100; ++i) rows.push_back(row(i, 0, -0.01 * i, 1));
    const PathColours c = colour_paths(rows, PathColouring::z, PathFacts{}, "mm", true);
    EXPECT_EQ(c.palette.size(), kPaletteSize);
    EXPECT_EQ(c.row_class.front(), kPaletteSize - 1);  // the highest, z = 0
    EXPECT_EQ(c.row_class.back(), 0);                  // the lowest, z = -1
    EXPECT_TRUE(std::is_sorted(c.row_class.rbegin(), c.row_class.rend()));
    EXPECT_EQ(c.legend.title, "Z (mm)");
    EXPECT_EQ(texts(c.legend), (std::vector<std::string>{"0", "-0.25", "-0.5", "-0.75", "-1"}));
}

TEST(PathColours, ToolsFromTheirRuns)
{
    const PathPointList rows = {row(0, 0, 0, 1), row(1, 0, 0, 1), row(2, 0, 0, 1), row(3, 0, 0, 2),
                                row(4, 0, 0, 2)};
    // Rows 0 and 1 before any T word, rows 2 on T5, rows 3 on with T2.
    const PathColours c = colour_paths(rows, PathColouring::tool,
                                       program({{2, 5, false}, {3, 2, false}}), "in", true);
    EXPECT_EQ(c.row_class, (std::vector<std::uint8_t>{0, 0, 2, 1, 1}));
    EXPECT_EQ(texts(c.legend), (std::vector<std::string>{"T0", "T2", "T5"}));
    EXPECT_EQ(c.legend.title, "Tool");
}

TEST(PathColours, MotionFeedArcPlunge)
{
    const PathPointList rows = {
        row(0, 0, 1, 1),     // start
        row(0, 0, 0, 1),     // straight down: plunge
        row(0.1, 0, -1, 1),  // down, mostly Z: plunge
        row(2, 0, -1, 1),    // across: feed
        row(3, 1, -1, 1),    // arc piece (by its run)
        row(4, 0, -1, 1),    // arc piece
        row(4, 0, 1, 1),     // straight up: feed, not a plunge
        row(5, 0, 0, 1),     // down but more across: feed
    };
    const PathColours c = colour_paths(rows, PathColouring::motion,
                                       program({{4, 0, true}, {6, 0, false}}), "in", true);
    EXPECT_EQ(c.row_class, (std::vector<std::uint8_t>{0, 2, 2, 0, 1, 1, 0, 0}));
    EXPECT_EQ(texts(c.legend), (std::vector<std::string>{"Feed (G1)", "Arc (G2, G3)", "Plunge"}));
}

TEST(PathColours, DrawingInItsColoursTheForegroundByTheBackground)
{
    const PathPointList rows = {row(0, 0, 0, 1), row(1, 0, 0, 1), row(2, 0, 0, 1), row(3, 0, 0, 1)};
    PathFacts facts;
    facts.colours = {{0, 0xFF0000}, {2, kForegroundColour}};
    facts.layers = {{"Walls", 0xFF0000}, {"0", kForegroundColour}};
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const PathColours c = colour_paths(rows, PathColouring::layer, facts, "mm", dark);
        ASSERT_EQ(c.palette.size(), 2u);
        EXPECT_EQ(c.row_class, (std::vector<std::uint8_t>{0, 0, 1, 1}));
        EXPECT_EQ(c.palette[0], (std::array<float, 4>{1, 0, 0, 1}));
        const float fg = dark ? 1.0f : 0.0f;
        EXPECT_EQ(c.palette[1], (std::array<float, 4>{fg, fg, fg, 1}));
        EXPECT_EQ(texts(c.legend), (std::vector<std::string>{"Walls", "0"}));
    }
    // More colours than the palette holds: the later ones take the nearest.
    PathFacts many;
    PathPointList long_rows;
    for (std::uint32_t k = 0; k < 100; ++k) {
        long_rows.push_back(row(k, 0, 0, 1));
        many.colours.push_back({k, k * 0x020202u});
    }
    const PathColours c = colour_paths(long_rows, PathColouring::layer, many, "mm", true);
    EXPECT_EQ(c.palette.size(), kPaletteSize);
    // Greys past the 64th (lighter than 0x7E7E7E) take the lightest one kept.
    EXPECT_EQ(c.row_class[99], c.row_class[63]);
}

TEST(PathColours, NothingForWhatADesignDoesNotHave)
{
    const PathPointList rows = {row(0, 0, 0, 1), row(1, 0, 0, 1)};
    PathFacts drawing;
    drawing.colours = {{0, 0x00FF00}};
    EXPECT_TRUE(colour_paths(rows, PathColouring::one, program(), "in", true).empty());
    EXPECT_TRUE(colour_paths(rows, PathColouring::feed, drawing, "mm", true).empty());
    EXPECT_TRUE(colour_paths(rows, PathColouring::motion, drawing, "mm", true).empty());
    EXPECT_TRUE(colour_paths(rows, PathColouring::layer, program(), "in", true).empty());
    EXPECT_TRUE(colour_paths({}, PathColouring::z, program(), "in", true).empty());
    EXPECT_FALSE(colour_paths(rows, PathColouring::z, drawing, "mm", true).empty());
}

TEST(PathColours, StandInSegmentsTakeTheirLastFullSegmentsColour)
{
    PathPointList rows;
    for (int i = 0; i < 50; ++i) rows.push_back(row(i, (i % 2) * 0.01, -0.1 * (i / 10), 1));
    const PathColours c = colour_paths(rows, PathColouring::z, PathFacts{}, "in", true);
    const PathRuns runs = path_runs_of(rows);
    const PathStandIn s = reduce_paths(rows, {0, 0, 0}, 60.0, 8);
    const std::vector<std::uint8_t> classes = stand_in_classes(c, s, runs);
    ASSERT_EQ(classes.size(), 2 * s.segments());
    for (std::size_t k = 0; k < s.segments(); ++k) {
        const std::size_t end_row = runs.end_row(s.covered[k] - 1);
        EXPECT_EQ(classes[2 * k], c.row_class[end_row]);
        EXPECT_EQ(classes[2 * k + 1], c.row_class[end_row]);
    }
}

TEST(PathColours, NamesAndNumbers)
{
    for (const PathColouring k : {PathColouring::one, PathColouring::feed, PathColouring::tool,
                                  PathColouring::z, PathColouring::motion, PathColouring::layer}) {
        EXPECT_EQ(colouring_named(colouring_name(k)), k);
    }
    EXPECT_EQ(colouring_named("FEED"), PathColouring::feed);
    EXPECT_FALSE(colouring_named("feeds"));
    EXPECT_FALSE(colouring_named(""));
    EXPECT_EQ(legend_number(20), "20");
    EXPECT_EQ(legend_number(12.5), "12.5");
    EXPECT_EQ(legend_number(-0.0501), "-0.05");
    EXPECT_EQ(legend_number(-0.0001), "0");
}

}  // namespace
}  // namespace tessik
