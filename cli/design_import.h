#pragma once
// DXF and G-code import into a path point list, without any window.
//
// The viewer and the command-line tool both turn a drawing or a program into the rows the view
// draws, and must give the same rows, so the rules live here once:
//   - a DXF drawing is read twice by one reader: a units pass, then a flattening pass whose
//     tolerance is 0.0005 inch expressed in the drawing's own unit (the coordinates themselves
//     are never scaled); the segments are then chained into polylines by make_ecoords;
//   - a G-code program is read once with arcs turned into line pieces of 2 degrees, output in
//     inches, at the reader's default accuracy, and only its feed moves become rows.
// A drawing without a unit needs a choice from outside (the window asks the user, the
// command-line tool takes an option): import_dxf asks a callback for it.
//
// make_ecoords, the unit table and the message summary need no reader and are always built; the
// two import functions exist when the DXF and G-code libraries are part of the build
// (TESSIK_HAVE_DXF, TESSIK_HAVE_GCODE, set by this library's CMakeLists).

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gcode/path_point.h"

namespace tessik {

// One drawing unit and its length in inches.
struct DxfUnit {
    std::string_view name;
    double inches;
};

// The units a drawing can be flattened in. "Unitless" is not among them: such a drawing needs a
// unit from outside.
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

// The unit the window preselects for a drawing without one.
inline constexpr std::string_view dxf_default_unit = "Millimeters";

// The flattening tolerance in inches; the second pass gets it in drawing units.
inline constexpr double dxf_base_tolerance = 0.0005;

// Segments that start within this distance (drawing units, inclusive) of the previous segment's
// end continue its polyline.
inline constexpr double ecoords_join_tolerance = 0.001;

// The length of one `name` in inches; nullopt for "Unitless" and any name not in the table.
// The name must match exactly.
std::optional<double> dxf_unit_inches(std::string_view name);

// The table's spelling of `name`, matched without regard to ASCII case; nullopt when none.
std::optional<std::string_view> find_dxf_unit(std::string_view name);

// The flattening tolerance in the drawing's unit: 0.0005 divided by the unit's length in inches;
// nullopt when the unit is not in the table.
std::optional<double> dxf_tolerance(std::string_view unit);

// Chains DXF segments [x1, y1, x2, y2] into a path point list with z 0. A segment starting within
// 0.001 of the previous end continues that polyline without repeating its start; any other starts
// a new polyline with the next loop number (the first is 1). Every coordinate is multiplied by
// `scale` first. An empty list gives an empty list.
PathPointList make_ecoords(const std::vector<std::array<double, 4>>& coords, double scale = 1.0);

// The summary of a reader's messages (each preceded by a line feed): one line per distinct
// non-empty message in ascending character order, "<message> (<count> places)\n".
std::string dxf_message_summary(std::string_view dxf_messages);

// How the viewer reads a G-code program.
struct GCodeReadSettings {
    bool XYarc2line = true;    // arcs become line pieces
    double arc_angle = 2.0;    // degrees per line piece
    std::string units = "in";  // the view shows programs in inches
    std::string Accuracy;      // "" is the reader's default for the units
};

// Which reader a design file goes to, by the extension of its name alone (case ignored):
// ".stl" an STL mesh, ".dxf" a DXF drawing, anything else a G-code program.
enum class DesignKind { stl, dxf, gcode };
DesignKind design_kind(std::string_view path);

#if TESSIK_HAVE_DXF
// Result of a DXF import. `ecoords` holds whatever was flattened, also after an error.
struct DxfImport {
    // Whether the reader could read the text and a unit was found (from the file or from
    // ask_unit). When false the import ended before the second pass and `ecoords` is empty: the
    // text is not a readable DXF drawing, or ask_unit gave no unit.
    bool read = false;
    std::string file_units;            // the unit named by the file ("Unitless" when it names none)
    std::string units;                 // the unit the drawing was flattened in
    double tolerance = 0.0;            // the flattening tolerance in `units`
    std::string messages;              // the reader's dxf_messages, each preceded by a line feed
    std::optional<std::string> error;  // the error that stopped the reader, if any
    std::vector<std::array<double, 4>> segments;  // DXF_COORDS_GET without a new origin
    PathPointList ecoords;
};

// Reads the drawing at `path` in two passes and chains its segments. `ask_unit` is called only
// for a drawing without a unit; it returns a unit name of the table, or nullopt to end the import.
// Never throws for a bad file: the reader's error ends up in `error`.
DxfImport import_dxf(const std::string& path,
                     const std::function<std::optional<std::string>()>& ask_unit);
#endif

#if TESSIK_HAVE_GCODE
// Result of a G-code import. `ecoords` holds the feed moves of whatever was read.
struct GCodeImport {
    std::vector<std::string> messages;  // the reader's message list (warnings)
    std::optional<std::string> error;   // the error that stopped the reader, if any
    bool open_failed = false;           // the file could not be opened (a message says so)
    bool stopped_early = false;         // the reader stopped before the end
    std::string stop_message;           // why it stopped early or could not open the file
    std::size_t record_count = 0;       // records read
    std::size_t move_count = 0;         // rapid, linear and arc records read
    PathPointList ecoords;
    PathPointList rapids;  // the rapid moves as polylines of their own
};

// Reads the program at `path` as the viewer does (see GCodeReadSettings) and extracts its feed
// paths. Never throws for a bad file: the reader's error ends up in `error`.
GCodeImport import_gcode(const std::string& path,
                         const GCodeReadSettings& settings = GCodeReadSettings{});
#endif

}  // namespace tessik
