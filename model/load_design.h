#pragma once
// Loading a design file of any kind, the one way the window and `tessik` both use: the reader is
// chosen by the extension (design_kind), the file is read, and whatever the reading gave (mesh or
// path rows, counts, bounds, messages, and how it ended) comes back in one LoadedDesign.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gcode/path_point.h"
#include "model/design_import.h"
#include "model/shown_units.h"
#include "stl/stl_reader.h"
#include "stl/welded_mesh.h"

namespace tessik {

// The size readout: what a loaded design measures, in the units its picture is drawn in, with
// the count that matters for its kind and the number of reader messages, for example
//   "12.500 × 8.000 × 0.750 in · 295,451 moves · 2 warnings"
//   "20.000 × 20.000 × 10.000 mm · 3,732 triangles"
// The window shows it at the right of its status bar and `tessik info` prints the same figures,
// so both use this one function.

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
    // A program's run time in seconds, last ("· 1 h 23 min"); left out when unset.
    std::optional<double> run_seconds;
};

// The readout text, UTF-8. Sizes with three decimals, counts with a comma every three digits,
// singular for one ("1 move", "1 warning"), the run time as run_time_text gives it. Never empty.
std::string design_readout(const ReadoutFigures& figures);

// A run time for the readout: "1 h 23 min" from an hour on (whole minutes), "12 min 5 s" from a
// minute on (whole seconds), "42.5 s" below; "?" when it is not a finite number of seconds.
std::string run_time_text(double seconds);
// A run time as a clock, hours:minutes:seconds, "1:02:03" (whole seconds; hours as many as
// needed); "?" when not finite.
std::string clock_text(double seconds);
// Seconds with one decimal and a comma every three digits: "4,997.2 s"; "?" when not finite.
std::string seconds_text(double seconds);

// The short form of a unit name: "Millimeters" "mm", "Inches" and "in" "in", "Feet" "ft", "Miles"
// "mi", "Centimeters" "cm", "Meters" "m", "Kilometers" "km", "Microinches" "µin", "Mils" "mil";
// "" gives "mm" (a mesh); any other name is returned as it is.
std::string_view short_unit(std::string_view unit);

// A count with a comma every three digits: 295451 gives "295,451".
std::string grouped_count(std::size_t count);

struct LoadOptions {
    // Asked for the unit of a drawing that names none; when empty, `dxf_units` is taken, and
    // without it the drawing's preset (dxf_default_unit_for its $MEASUREMENT).
    AskUnit ask_unit;
    std::optional<std::string> dxf_units;  // a unit name of the table
    GCodeReadSettings gcode;               // how a G-code program is read
    // Told how far the read has come (done of total, non-decreasing), every chunk of a few MiB
    // (an STL or G-code file) or few thousand DXF group pairs; returning false stops the read,
    // which then ends `cancelled` (an STL file then leaves no mesh). Unset: no calls.
    ReadProgress progress;
    // False when only the figures are wanted (counts, bounds, layers, messages), as by `tessik
    // info`: the path rows are then not kept (ecoords, rapids and layer_rows stay empty), which
    // spares their memory on big files. STL meshes are kept either way.
    bool keep_rows = true;
};

struct LoadedDesign {
    DesignKind kind = DesignKind::gcode;
    WeldedMesh mesh;                 // STL only
    PathPointList ecoords;           // DXF and G-code: the rows the view draws
    PathPointList rapids;            // G-code rapid moves as their own polylines; empty otherwise
    std::vector<MoveRun> move_runs;  // G-code: the tool and arc runs of ecoords' rows
    // DXF: the drawing's layers with their segment counts, and the layer of each row of
    // ecoords; empty for the other kinds.
    std::vector<DesignLayer> layers;
    std::vector<PathLayerRun> layer_rows;
    std::string unit;  // "" for STL; the DXF drawing unit used; "in" for G-code
    // G-code: the program's own units, "in" or "mm" (its first G20 or G21, else the default
    // units); "" for the other kinds.
    std::string program_unit;
    // G-code: the run time of what was read (gcode/run_time.h), and, with the rows, the
    // elapsed time at each program line.
    std::optional<double> run_seconds;
    LineTimes line_times;
    std::string file_unit;      // the unit the DXF file names ("Unitless" when none)
    std::size_t triangles = 0;  // STL triangles
    std::size_t segments = 0;   // DXF: segments of the reader; G-code: drawn path segments
    std::size_t moves = 0;      // G-code move records
    DesignBounds bounds;        // of the mesh, or of the path rows
    // Reader messages a user can read, one per line: G-code warnings (with their line numbers),
    // or the DXF summary lines "<message> (<count> places)". The failure is not among them.
    std::vector<std::string> messages;
    std::size_t message_count = 0;  // all reader messages, repeats included
    // DXF: the summary of the reader's messages, set whenever the reader left any (also when
    // they were only empty lines); the window shows it in its "DXF Import:" box.
    std::optional<std::string> dxf_summary;
    // How the load ended: complete, cancelled (the unit question of a drawing without units was
    // answered with no unit, or the progress hook asked to stop), unreadable (nothing could be
    // read: an STL file the reader refuses, a G-code file that does not open, a text that is no
    // DXF drawing), failed (the reader raised an error; what was read before it is kept) or
    // stopped_early (the reader stopped part-way on its own; what was read before is kept).
    ReadEnd end = ReadEnd::complete;
    // Set when the file was written to, truncated or replaced while it was read (its stamp
    // before the read differs from its stamp after): what was read may be in no version of the
    // file. The text is changed_while_read_message's. The load's end and failure are as read.
    std::optional<std::string> changed_while_read;
    // Why the load did not complete (one text, see failure_text); unset for complete and
    // cancelled loads. What was read before stays in mesh or ecoords. An STL file's reason does
    // not start with the file's name: callers name the file themselves.
    std::optional<std::string> failure;
};

// The largest coordinate (in absolute value) of a design that can be shown: the view draws in
// floats, and a design reaching near their limit (3.4e38) would come out as an empty picture. A
// design beyond it fails to load ("too large to show: the design reaches 3e+38, beyond the
// largest coordinate shown (1e30)") and keeps nothing.
inline constexpr double kMaxShownCoordinate = 1e30;

// The one rule that turns how a reading ended into the failure text a user sees:
//   - cancelled: none;
//   - a raised error: its text;
//   - unreadable or stopped_early: the reader's reason (stop_message), else the first non-empty
//     line of `reader_messages` (the DXF reader's messages, each preceded by a line feed), else
//     "not a readable DXF drawing" (DXF) or "reading stopped early" (the others);
//   - otherwise none.
std::optional<std::string> failure_text(DesignKind kind, const ReadOutcome& outcome,
                                        std::string_view reader_messages = {});

// Reads an STL, DXF or G-code file chosen by its extension. Never throws for a problem of the
// file: that ends up in `end` and `failure`. May throw std::bad_alloc.
LoadedDesign load_design(const std::string& path, const LoadOptions& options = LoadOptions{});

// The same with the reader chosen by the caller.
LoadedDesign load_design(DesignKind kind, const std::string& path,
                         const LoadOptions& options = LoadOptions{});

// The figures of the size readout for a load: the extents of what is drawn, in the unit `units`
// chooses for a program (a drawing and a mesh in their own), the count of its kind (triangles,
// segments, moves), its reader messages and a program's run time. The window and `tessik info`
// both show these.
ReadoutFigures readout_figures(const LoadedDesign& design, UnitChoice units = UnitChoice::program);

// How a load's lengths are shown (shown_lengths for its kind, unit and program unit).
ShownLengths shown_lengths(const LoadedDesign& design, UnitChoice units);

// The bounds of a mesh.
DesignBounds mesh_bounds(const WeldedMesh& mesh);

}  // namespace tessik
