#pragma once
// The drawing units a DXF drawing can name, with their length in inches, and the flattening
// tolerance that follows from them. The one table of the program: the import, tessik, the tests,
// the benchmarks and the fuzz targets all read it.
//
// A drawing's unit only sets the flattening tolerance: 0.0005 inch expressed in the drawing's own
// unit. Coordinates are never scaled. A drawing that names no unit ("Unitless") needs one from
// outside; the window asks, and preselects dxf_default_unit_for the drawing (inches for one
// that measures in imperial units, else dxf_default_unit), which is also tessik's answer when
// it is given none; tests, benchmarks and fuzzing take dxf_default_unit.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessik {

// One drawing unit and its length in inches.
struct DxfUnit {
    std::string_view name;
    double inches;
};

// The units a drawing can be flattened in. "Unitless" is not among them.
inline constexpr std::array<DxfUnit, 9> dxf_units = {{
    {"Inches", 1.0},
    {"Feet", 12.0},
    {"Miles", 63360.0},
    {"Millimeters", 1.0 / 25.4},
    {"Centimeters", 1.0 / 2.54},
    {"Meters", 1000.0 / 25.4},
    {"Kilometers", 1000000.0 / 25.4},
    {"Microinches", 1e-06},
    {"Mils", 0.001},
}};

// What the reader reports for a drawing without a unit (or with one it cannot name).
inline constexpr std::string_view dxf_unitless = "Unitless";

// The unit preselected for, and assumed of, a drawing without one.
inline constexpr std::string_view dxf_default_unit = "Millimeters";

// The same for a drawing whose header says how it measures ($MEASUREMENT): 0, imperial, gives
// inches; metric, or no such value, dxf_default_unit.
constexpr std::string_view dxf_default_unit_for(std::optional<std::int64_t> measurement)
{
    return measurement == 0 ? std::string_view("Inches") : dxf_default_unit;
}

// The flattening tolerance in inches; the flattening pass gets it in drawing units.
inline constexpr double dxf_base_tolerance = 0.0005;

// The length of one `name` in inches; nullopt for "Unitless" and any name not in the table.
// The name must match exactly.
constexpr std::optional<double> dxf_unit_inches(std::string_view name)
{
    for (const DxfUnit& unit : dxf_units) {
        if (unit.name == name) return unit.inches;
    }
    return std::nullopt;
}

// The table's spelling of `name`, matched without regard to ASCII case; nullopt when none.
constexpr std::optional<std::string_view> find_dxf_unit(std::string_view name)
{
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (const DxfUnit& unit : dxf_units) {
        if (unit.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            same = lower(unit.name[i]) == lower(name[i]);
        }
        if (same) return unit.name;
    }
    return std::nullopt;
}

// The flattening tolerance in the drawing's unit: 0.0005 divided by the unit's length in inches;
// nullopt when the unit is not in the table.
constexpr std::optional<double> dxf_tolerance(std::string_view unit)
{
    const std::optional<double> inches = dxf_unit_inches(unit);
    if (!inches) return std::nullopt;
    return dxf_base_tolerance / *inches;
}

// The unit a drawing is flattened in when nobody is asked: its own, or dxf_default_unit for
// "Unitless"; nullopt when the reader could not read a unit at all.
constexpr std::optional<std::string_view> dxf_unit_or_default(std::string_view file_unit)
{
    if (file_unit == dxf_unitless) return dxf_default_unit;
    for (const DxfUnit& unit : dxf_units) {
        if (unit.name == file_unit) return unit.name;
    }
    return std::nullopt;
}

static_assert(dxf_tolerance("Inches") == 0.0005);
static_assert(!dxf_unit_inches("Unitless"));
static_assert(find_dxf_unit("mILS") == std::string_view("Mils"));
static_assert(dxf_default_unit_for(0) == std::string_view("Inches"));
static_assert(dxf_default_unit_for(1) == dxf_default_unit);
static_assert(dxf_default_unit_for(std::nullopt) == dxf_default_unit);

}  // namespace tessik
