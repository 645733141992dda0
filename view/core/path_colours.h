#pragma once
// Paths coloured by what matters about each move: its feed rate, its tool, its height, its kind
// of motion, or (a drawing) the colour CAD programs give its entities.
//
// Each segment gets one colour, the colour of the row it ends at (the move that made that row),
// out of a palette of at most kPaletteSize colours: the colouring is one byte per row, an index
// into the palette, made only while a colouring other than `one` is chosen. The view draws the
// rows' strips as before, with that byte as a vertex attribute and the colour of each segment
// taken from the vertex it ends at (flat shading), so a colour mode draws exactly what the single
// colour draws, in the same order, only in other colours.
//
// Feed rates and heights of at most kDistinctValues different values get a colour each, evenly
// along a ramp from blue (lowest) to red (highest); more values are put on the ramp by where they
// fall between the lowest and the highest, in kPaletteSize steps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gcode/path_point.h"

namespace tessik {

struct PathRuns;
struct PathStandIn;

enum class PathColouring : std::uint8_t { one, feed, tool, z, motion, layer };

// The names the settings file and `tessik render --colour-by` use: "one", "feed", "tool", "z",
// "motion", "layer".
std::string_view colouring_name(PathColouring colouring);
// The colouring of a name (case ignored); none for any other text.
std::optional<PathColouring> colouring_named(std::string_view name);

// What the colourings need besides the rows.
struct PathFacts {
    // A G-code program: feed, tool and motion apply. Its moves' tools and arcs.
    bool program = false;
    std::vector<MoveRun> moves;
    // A drawing: the colour of each run of its rows, and its layers for the legend (those with
    // segments, in the drawing's order).
    std::vector<ColourRun> colours;
    struct Layer {
        std::string name;
        std::uint32_t rgb = 0;  // 0xRRGGBB or kForegroundColour
    };
    std::vector<Layer> layers;
};

inline constexpr std::size_t kPaletteSize = 64;
inline constexpr std::size_t kDistinctValues = 10;

// What a colouring means, drawn in a corner of the view: a title and its colours, top to bottom.
struct PathLegend {
    std::string title;
    struct Item {
        std::array<float, 4> colour{};
        std::string text;
    };
    std::vector<Item> items;
    bool empty() const { return items.empty(); }
    friend bool operator==(const PathLegend&, const PathLegend&) = default;
};

struct PathColours {
    // One palette index per row: the colour of the segment that ends at the row.
    std::vector<std::uint8_t> row_class;
    std::vector<std::array<float, 4>> palette;  // RGBA 0..1, at most kPaletteSize
    PathLegend legend;
    bool empty() const { return row_class.empty(); }
};

// The colours of `rows` under `colouring`; empty (the paths keep the single colour) for `one`
// and for a colouring the design has nothing for (feed, tool or motion of a drawing, layers of
// a program). `unit` is the rows' length unit for the legend ("in", "mm"; "" leaves it out);
// `dark_background` makes the drawings' foreground colour white (else black). Throws
// std::bad_alloc when memory runs out.
PathColours colour_paths(const PathPointList& rows, PathColouring colouring, const PathFacts& facts,
                         std::string_view unit, bool dark_background);

// The palette index of each vertex of a stand-in's pairs (two per segment): that of the last full
// segment each stands for. `runs` are the polylines of the rows `colours` was made for.
std::vector<std::uint8_t> stand_in_classes(const PathColours& colours, const PathStandIn& stand_in,
                                           const PathRuns& runs);

// A number as the legend writes it: three decimals at most, trailing zeros
// dropped ("20", "-0.05", "12.5").
std::string legend_number(double value);

}  // namespace tessik
