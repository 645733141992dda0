#pragma once
// The size readout: what a loaded design measures, in the units its picture is drawn in, with
// the count that matters for its kind and the number of reader messages, for example
//   "12.500 × 8.000 × 0.750 in · 295,451 moves · 2 warnings"
//   "20.000 × 20.000 × 10.000 mm · 3,732 triangles"
// The window shows it at the right of its status bar and `tessik info` prints the same figures,
// so both use this one function.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessik {

struct ReadoutFigures {
    // What the count counts, plural: "triangles" (STL), "segments" (DXF) or "moves" (G-code).
    std::string_view counted = "moves";
    // Width, depth and height of what is drawn (max - min per axis); ignored when `drawn` is
    // false, which leaves the size out.
    bool drawn = false;
    std::array<double, 3> size{};
    // The drawing's unit as the readers name it: "in" for G-code, a DXF unit name such as
    // "Millimeters" (shown short, "mm"), or "" for a mesh, whose files are by convention in
    // millimetres.
    std::string unit;
    std::size_t count = 0;
    // Reader messages, repeats included; left out when 0.
    std::size_t messages = 0;
};

// The readout text, UTF-8. Sizes with three decimals, counts with a comma every three digits,
// singular for one ("1 move", "1 warning"). Never empty.
std::string design_readout(const ReadoutFigures& figures);

// The short form of a unit name: "Millimeters" "mm", "Inches" and "in" "in", "Feet" "ft", "Miles"
// "mi", "Centimeters" "cm", "Meters" "m", "Kilometers" "km", "Microinches" "µin", "Mils" "mil";
// "" gives "mm" (a mesh); any other name is returned as it is.
std::string_view short_unit(std::string_view unit);

// A count with a comma every three digits: 295451 gives "295,451".
std::string grouped_count(std::size_t count);

}  // namespace tessik
