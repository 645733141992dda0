/*
 * Writes model points and measured distances as text, each length through length_text and each
 * unit through short_unit. Values are taken as already being in the named unit; nothing is
 * converted here.
 */
#include "model/measure_text.h"

#include <charconv>
#include <cmath>

#include "model/load_design.h"

namespace tessik {

std::string length_text(double value)
{
    if (value == 0.0) value = 0.0;  // no "-0.000"
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    if (error != std::errc()) return "?";
    std::string out(text, end);
    // The test at the top catches only an exact -0; a small negative such as -0.0004 gets its
    // "-0.000" from the rounding, so the text is checked too.
    if (out == "-0.000") out = "0.000";
    return out;
}

std::string position_text(const std::array<double, 3>& at, std::string_view unit)
{
    return "X " + length_text(at[0]) + "  Y " + length_text(at[1]) + "  Z " + length_text(at[2]) +
           " " + std::string(short_unit(unit));
}

std::string measure_text(const std::array<double, 3>& from, const std::array<double, 3>& to,
                         std::string_view unit)
{
    const double dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return "Distance " + length_text(distance) + " " + std::string(short_unit(unit)) +
           "  \u00b7  \u0394X " + length_text(dx) + "  \u0394Y " + length_text(dy) + "  \u0394Z " +
           length_text(dz);
}

}  // namespace tessik
