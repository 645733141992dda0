#pragma once
// The units a design's lengths are shown in: its size, its bounds, the places of its moves.
//
// A G-code program is read in inches, and its path rows stay in inches (the view draws them so,
// and `tessik path` prints them so), but its figures are shown in the units the user chooses:
// "program", the units the program itself names first (its first G20 or G21, or the default
// units where it names neither), inches or millimetres. DXF drawings and STL meshes are always
// shown in their own units. The window and `tessik info` both convert through this one helper.

#include <cstddef>
#include <string>
#include <string_view>

#include "model/design_import.h"

namespace tessik {

enum class UnitChoice { program, in, mm };

// The choice a text names: "in" or "mm" (case and blanks around it ignored); anything else,
// "program" among them, is UnitChoice::program.
UnitChoice unit_choice(std::string_view text);
// "program", "in" or "mm".
std::string_view unit_choice_name(UnitChoice choice);

// How lengths read are shown: in `unit` (a unit name as ReadoutFigures::unit takes it: "in",
// "mm", a DXF unit name, "" for a mesh), `scale` times the length read.
struct ShownLengths {
    std::string unit;
    double scale = 1.0;

    // A length read, as shown. Converted lengths are rounded to 15 significant digits, so that a
    // millimetre program read in inches shows the millimetres it names (50.8, not
    // 50.79999999999999); a length shown as read is returned as it is.
    double operator()(double length) const;
};

// How the lengths of a design of `kind`, read in `unit`, are shown: a G-code program's in the
// unit `choice` names, "program" taking `program_unit` ("in" or "mm"); a drawing's or a mesh's
// as read.
ShownLengths shown_lengths(DesignKind kind, std::string_view unit, std::string_view program_unit,
                           UnitChoice choice);

// `bounds` as shown.
DesignBounds shown_bounds(const DesignBounds& bounds, const ShownLengths& lengths);

}  // namespace tessik
