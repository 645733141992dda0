// Tool descriptions: what each reads as, in inches and millimetres, and what is wrong with the ones
// that do not read; the tool table of the settings file.

#include <gtest/gtest.h>

#include <string>

#include "gcode/g_code_reader.h"
#include "sim/tool.h"

namespace tessik::sim {
namespace {

// Checks the text side of the tools: a description goes through parse_tool into a Tool in the
// caller's units, describe_tool turns it back into text, and profile gives the height of the
// cutting surface above the tip at a distance from the axis. A description that cannot be read
// ends in a SimError whose whole text is compared. tool_table_from_settings applies the same
// reading to each entry, but collects the errors in a list and carries on, and tool numbers with
// no usable entry get the default tool.
TEST(ToolText, ReadsEachKind)
{
    struct Case {
        const char* description;
        const char* units;
        Tool tool;
    };
    // The expected Tool is shape, diameter, angle, corner radius, with 0 for what the kind does
    // not use. Lengths come out in the units asked for, so 1/16in read for mm is 25.4 / 16 =
    // 1.5875, while angles stay in degrees.
    const Case cases[] = {
        {"flat 0.25in", "in", {ToolShape::flat, 0.25, 0, 0}},
        {"FLAT .25 in", "in", {ToolShape::flat, 0.25, 0, 0}},
        {"ball 1/16in", "in", {ToolShape::ball, 0.0625, 0, 0}},
        {"ball,1/16,in", "in", {ToolShape::ball, 0.0625, 0, 0}},
        {"ball 1/16in", "mm", {ToolShape::ball, 1.5875, 0, 0}},
        {"flat 6mm", "mm", {ToolShape::flat, 6.0, 0, 0}},
        {"flat 25.4mm", "in", {ToolShape::flat, 1.0, 0, 0}},
        {"vbit 0.5in 60", "in", {ToolShape::vbit, 0.5, 60, 0}},
        {"vbit 12mm 90deg", "mm", {ToolShape::vbit, 12, 90, 0}},
        {"Vbit 12 mm 90 deg", "mm", {ToolShape::vbit, 12, 90, 0}},
        {"vbit 12mm 30\xc2\xb0", "mm", {ToolShape::vbit, 12, 30, 0}},
        {"bull 0.5in 0.0625in", "in", {ToolShape::bull, 0.5, 0, 0.0625}},
        {"bull 6mm 3mm", "mm", {ToolShape::bull, 6, 0, 3}},
        {"  flat\t3mm  ", "mm", {ToolShape::flat, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        const Tool tool = parse_tool(c.description, c.units);
        EXPECT_EQ(tool.shape, c.tool.shape) << c.description;
        EXPECT_DOUBLE_EQ(tool.diameter, c.tool.diameter) << c.description;
        EXPECT_DOUBLE_EQ(tool.angle, c.tool.angle) << c.description;
        EXPECT_DOUBLE_EQ(tool.corner_radius, c.tool.corner_radius) << c.description;
        // The description written back reads as the same tool.
        EXPECT_EQ(parse_tool(describe_tool(tool, c.units), c.units), tool) << c.description;
    }
}

TEST(ToolText, SaysWhatIsWrong)
{
    struct Case {
        const char* description;
        const char* message;
    };
    // Limits are pinned from both sides: a corner radius of 0.3in exceeds half of 0.5in and is
    // refused, while 3mm on a 6mm tool is accepted above. The escape byte comes back as '?', so a
    // message cannot send control codes to a terminal.
    const Case cases[] = {
        {"", "tool '': empty; expected a kind and a diameter (e.g. 'ball 1/16in')"},
        {"drill 3mm", "tool 'drill 3mm': unknown kind 'drill' (flat, ball, vbit or bull)"},
        {"flat", "tool 'flat': the diameter is missing (e.g. 'flat 0.25in')"},
        {"flat 0.25",
         "tool 'flat 0.25': the diameter '0.25' needs its unit, in or mm (e.g. "
         "'0.25in')"},
        {"ball x",
         "tool 'ball x': the diameter 'x' is not a number with its unit (e.g. "
         "'0.25in', '1/16in' or '6mm')"},
        {"ball 1/0in",
         "tool 'ball 1/0in': the diameter '1/0in' is not a number with its "
         "unit (e.g. '0.25in', '1/16in' or '6mm')"},
        {"flat 0in", "tool 'flat 0in': the diameter must be above 0"},
        {"flat -1mm", "tool 'flat -1mm': the diameter must be above 0"},
        {"flat 20000mm", "tool 'flat 20000mm': the diameter must be at most 10 m"},
        {"vbit 0.5in",
         "tool 'vbit 0.5in': the included angle is missing (e.g. 'vbit 0.5in "
         "60')"},
        {"vbit 0.5in 180",
         "tool 'vbit 0.5in 180': the included angle must be above 0 and "
         "below 180 degrees"},
        {"vbit 0.5in wide",
         "tool 'vbit 0.5in wide': the included angle 'wide' is not a "
         "number of degrees"},
        {"bull 0.5in",
         "tool 'bull 0.5in': the corner radius is missing (e.g. 'bull 0.5in "
         "0.0625in')"},
        {"bull 0.5in 0.3in",
         "tool 'bull 0.5in 0.3in': the corner radius must be above 0 "
         "and at most half the diameter"},
        {"flat 0.25in 3", "tool 'flat 0.25in 3': '3' is more than a flat end mill takes"},
        {"flat\x1b[2J 1in",
         "tool 'flat?[2J 1in': unknown kind 'flat?[2J' (flat, ball, vbit "
         "or bull)"},
    };
    for (const Case& c : cases) {
        try {
            parse_tool(c.description, "in");
            // Reached only when parse_tool returns; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "read '" << c.description << "'";
        } catch (const SimError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(ToolText, Profiles)
{
    // Radius 1, so at 0.6 from the axis the height is 1 - sqrt(1 - 0.36) = 0.2.
    const Tool ball = parse_tool("ball 2in", "in");
    EXPECT_DOUBLE_EQ(ball.profile(0.0), 0.0);
    EXPECT_DOUBLE_EQ(ball.profile(1.0), 1.0);
    EXPECT_NEAR(ball.profile(0.6), 1.0 - 0.8, 1e-15);
    // Half of the 90 degree included angle is 45, so height equals distance.
    const Tool vbit = parse_tool("vbit 2in 90", "in");
    EXPECT_NEAR(vbit.profile(0.5), 0.5, 1e-15);
    // Flat out to 1 - 0.5 = 0.5, then the corner arc: 0.8 is 0.3 into it, giving 0.5 - sqrt(0.25 -
    // 0.09) = 0.1.
    const Tool bull = parse_tool("bull 2in 0.5in", "in");
    EXPECT_DOUBLE_EQ(bull.profile(0.5), 0.0);
    EXPECT_NEAR(bull.profile(0.8), 0.5 - 0.4, 1e-15);
    EXPECT_DOUBLE_EQ(bull.profile(1.0), 0.5);
}

TEST(ToolTable, FromTheSettingsEntries)
{
    std::vector<std::string> problems;
    const ToolTable table = tool_table_from_settings(
        "1 ball 1/16in\n\n2 vbit 0.5in 60\ndefault flat 6mm\nT3 flat 1in\n4 drill 1in\n7 flat 1in\n"
        "7 flat 2in",
        "in", problems);
    // Tools 1, 2 and 7: the default is kept apart, the repeated 7 replaces its first entry, and
    // the T3 and 4 entries are dropped.
    EXPECT_EQ(table.tools.size(), 3u);
    EXPECT_EQ(table.tool_for(1).shape, ToolShape::ball);
    EXPECT_EQ(table.tool_for(2).shape, ToolShape::vbit);
    EXPECT_DOUBLE_EQ(table.tool_for(7).diameter, 2.0);  // a later entry wins
    EXPECT_DOUBLE_EQ(table.default_tool.diameter, 6.0 / 25.4);
    EXPECT_DOUBLE_EQ(table.tool_for(kNoTool).diameter, 6.0 / 25.4);
    EXPECT_DOUBLE_EQ(table.tool_for(3).diameter, 6.0 / 25.4);
    // tool_for(3) returns a tool even so, so only holds tells an entry from the fallback.
    EXPECT_FALSE(table.holds(3));
    // Fatal on a mismatch, because the lines below index the list.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "TOOL T3 flat 1in: 'T3' is neither a T number nor 'default'");
    EXPECT_EQ(problems[1],
              "TOOL 4 drill 1in: tool 'drill 1in': unknown kind 'drill' "
              "(flat, ball, vbit or bull)");

    problems.clear();
    const ToolTable empty = tool_table_from_settings("", "mm", problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(empty.default_tool, parse_tool(kDefaultToolText, "mm"));
    // An eighth of an inch in millimetres: 25.4 / 8.
    EXPECT_DOUBLE_EQ(empty.default_tool.diameter, 3.175);

    EXPECT_EQ(parse_tool_number("0"), 0);
    // The largest signed 32-bit value; one more is refused below instead of wrapping.
    EXPECT_EQ(parse_tool_number("2147483647"), 2147483647);
    for (const char* bad : {"", "-1", "2147483648", "1.5", "T1", "1 "}) {
        EXPECT_FALSE(parse_tool_number(bad)) << bad;
    }
}

}  // namespace
}  // namespace tessik::sim
