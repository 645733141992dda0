/*
 * Chooses the unit a design's lengths are shown in and converts them to it. shown_lengths settles
 * a unit name and a scale once, and the resulting ShownLengths is then applied to single lengths
 * or, through shown_bounds, to a whole box. Nothing here keeps state between calls.
 */
#include "model/shown_units.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace tessik {

namespace {

constexpr double mm_per_inch = 25.4;

bool same_letters(std::string_view a, std::string_view b)
{
    // Equal sizes keep b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// "in" or "mm" for the short names of the G-code units, "" for any other unit.
std::string_view length_unit(std::string_view unit)
{
    if (unit == "in" || unit == "Inches") return "in";
    if (unit == "mm" || unit == "Millimeters") return "mm";
    return {};
}

}  // namespace

UnitChoice unit_choice(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    if (same_letters(text, "in")) return UnitChoice::in;
    if (same_letters(text, "mm")) return UnitChoice::mm;
    return UnitChoice::program;
}

std::string_view unit_choice_name(UnitChoice choice)
{
    switch (choice) {
        case UnitChoice::in:
            return "in";
        case UnitChoice::mm:
            return "mm";
        case UnitChoice::program:
            break;
    }
    return "program";
}

double ShownLengths::operator()(double length) const
{
    if (scale == 1.0 || !std::isfinite(length)) return length * scale;
    const double shown = length * scale;
    // The longest text is 22 characters: sign, digit, point, 14 digits, e, exponent sign and three
    // exponent digits.
    char text[40];
    // One digit before the point and 14 after it: 50.79999999999999 is written as
    // 5.08000000000000e+01 and read back as 50.8.
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, shown, std::chars_format::scientific, 14);
    double rounded = shown;
    if (error == std::errc()) std::from_chars(text, end, rounded);
    return rounded;
}

ShownLengths shown_lengths(DesignKind kind, std::string_view unit, std::string_view program_unit,
                           UnitChoice choice)
{
    ShownLengths lengths{std::string(unit), 1.0};
    const std::string_view read = length_unit(unit);
    // An early return keeps the unit's own spelling, while a converted or recognised G-code unit
    // gets the short name, "Inches" becoming "in".
    if (kind != DesignKind::gcode || read.empty()) return lengths;
    std::string_view wanted = choice == UnitChoice::in   ? std::string_view("in")
                              : choice == UnitChoice::mm ? std::string_view("mm")
                                                         : length_unit(program_unit);
    // A program unit that length_unit does not know falls back to the unit read, which leaves the
    // scale at 1.
    if (wanted.empty()) wanted = read;
    lengths.unit = std::string(wanted);
    // Only two names can reach this line, so a difference means the other one: 10 in gives 254 mm,
    // and 254 mm gives 10 in.
    if (wanted != read) lengths.scale = wanted == "mm" ? mm_per_inch : 1.0 / mm_per_inch;
    return lengths;
}

DesignBounds shown_bounds(const DesignBounds& bounds, const ShownLengths& lengths)
{
    DesignBounds shown = bounds;
    if (bounds.empty) return shown;
    // The scale from shown_lengths is positive, so min and max keep their order.
    for (std::size_t axis = 0; axis < 3; ++axis) {
        shown.min[axis] = lengths(bounds.min[axis]);
        shown.max[axis] = lengths(bounds.max[axis]);
    }
    return shown;
}

}  // namespace tessik
