#pragma once
// The cutting tools of the simulation: their shapes, the text that names one (a tool description),
// and the tool table that gives each T number of a program its tool.
//
// A tool description is a kind, a diameter and, for two kinds, one more figure; its words are
// separated by blanks or commas, the kind's case does not matter:
//   flat D      flat end mill of diameter D
//   ball D      ball end mill
//   vbit D A    V-bit of diameter D and included angle A, in degrees ("60" or "60deg")
//   bull D R    bull nose: a flat end mill of diameter D whose corners are rounded to radius R
// A length is a number (0.25, .25, 6) or a fraction (1/16) with its unit, in or mm, written
// after it with or without a blank: "flat 0.25in", "ball 1/16 in", "vbit 12mm 90", "bull 6mm 1mm".
// A diameter lies above 0 and at most 10 m; an angle above 0 and below 180 degrees; a corner
// radius above 0 and at most half the diameter.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::sim {

// A tool description, a tool table entry or a simulation set-up that cannot be used; what() says
// why.
class SimError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class ToolShape : std::uint8_t { flat, ball, vbit, bull };

// A tool in the simulation's units (the program's output units, "in" or "mm"). Only the cutting
// end matters: above its profile the tool is taken to be a cylinder of its diameter, and the
// holder is not simulated.
struct Tool {
    ToolShape shape = ToolShape::flat;
    double diameter = 0.0;
    double angle = 0.0;          // vbit: the included angle in degrees
    double corner_radius = 0.0;  // bull: the radius of its rounded corners

    double radius() const { return diameter / 2.0; }
    // The height of the tool's lower surface above its tip at `distance` from its axis (at most
    // radius()).
    double profile(double distance) const;

    friend bool operator==(const Tool&, const Tool&) = default;
};

// The tool a description names, its lengths in `units` ("in" or "mm"). Throws SimError with a
// message that quotes the description and says what is wrong, e.g. "vbit 0.5in: the included angle
// is missing (e.g. \"vbit 0.5in 60\")".
Tool parse_tool(std::string_view description, std::string_view units);

// The description of a tool in `units`, e.g. "ball 0.0625in" (parse_tool reads it back).
std::string describe_tool(const Tool& tool, std::string_view units);

// The tool of moves before a program's first T word and of T numbers the table does not hold,
// when nothing else names one: a 1/8 inch flat end mill.
inline constexpr std::string_view kDefaultToolText = "flat 1/8in";

// Which tool each T number stands for, and the default tool for the rest.
struct ToolTable {
    std::map<std::int32_t, Tool> tools;
    Tool default_tool;

    // The tool of T number `number` (kNoTool: none named yet), and whether the table holds it.
    const Tool& tool_for(std::int32_t number) const;
    bool holds(std::int32_t number) const { return tools.contains(number); }
};

// A tool table from the entries of the settings file's TOOL table (one a line: "NUMBER TOOL" or
// "default TOOL", see Settings::TOOL), in `units`. An entry that cannot be used is left out, and
// its reason, naming the entry, is added to `problems`. The default tool is the table's
// "default" entry, else kDefaultToolText.
ToolTable tool_table_from_settings(std::string_view entries, std::string_view units,
                                   std::vector<std::string>& problems);

// The T number of a "--tool T=TOOL" option or a table entry's name: a whole number from 0 to
// 2147483647, or nullopt.
std::optional<std::int32_t> parse_tool_number(std::string_view text);

}  // namespace tessik::sim
