#pragma once
// DXF and G-code import into a path point list, without any window.
//
// The viewer and the command-line tool both turn a drawing or a program into the rows the view
// draws, and must give the same rows, so the rules live here once:
//   - a DXF drawing is read into memory once and flattened with a tolerance of 0.0005 inch
//     expressed in the drawing's own unit (the coordinates themselves are never scaled): in one
//     pass when the drawing names its unit, the unit being known before the entities begin;
//     otherwise a units pass reads the whole drawing before the unit is asked for, and a
//     flattening pass follows. Each segment is chained into the polylines as it is made
//     (make_ecoords, gcode/path_chain.h), so the segment list itself need not be kept;
//   - a G-code program is read once with arcs turned into line pieces of 2 degrees, output in
//     inches, at the reader's default accuracy, and only its feed moves become rows.
// A drawing without a unit needs a choice from outside (the window asks the user, the
// command-line tool takes an option): import_dxf asks a callback for it.
//
// The DXF import has a variant that takes the drawing's bytes instead of its path, for tests and
// fuzz targets.
//
// An import of a file may be given a progress hook: it is told, every few MiB or few thousand
// DXF group pairs, how far the import has come (done of total, never going back, done reaching
// total when the import ends complete), and returning false stops the import there: it ends
// `cancelled`: a program keeps the rows made so far, a drawing none (its segments are not
// chained into rows, which would delay the stop).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/reading.h"
#include "dxf/dxf_units.h"
#include "gcode/path_point.h"
#include "gcode/run_time.h"

namespace tessik {

// The summary of a reader's messages (each preceded by a line feed): one line per distinct
// non-empty message in ascending character order, "<message> (<count> places)\n".
std::string dxf_message_summary(std::string_view dxf_messages);

// How the viewer reads a G-code program.
struct GCodeReadSettings {
    bool XYarc2line = true;    // arcs become line pieces
    double arc_angle = 2.0;    // degrees per line piece
    std::string units = "in";  // the view shows programs in inches
    // The units of a program that sets neither G20 nor G21: "in" or "mm" (the setting
    // gcode_default_units).
    std::string default_units = "in";
    std::string Accuracy;  // "" is the reader's default for the units
    // Where the reader's console lines go; unset: standard output.
    MessageSink message_sink;
    // How the program's run time is estimated (rapid rate, accelerations).
    RunTimeOptions run_time;
};

// Which reader a design file goes to, by the extension of its name alone (case ignored):
// ".stl" an STL mesh, ".dxf" a DXF drawing, anything else a G-code program. Points at the start
// of the last path component begin no extension (".stl" is a G-code program).
enum class DesignKind { stl, dxf, gcode };
DesignKind design_kind(std::string_view path);

// The most bytes a DXF import reads (the reader's own limit).
extern const std::size_t dxf_max_file_bytes;

// Asks for the unit of a drawing that names none: a unit name of the table, or nullopt to end
// the import. `preset` is the answer to offer first: dxf_default_unit_for the drawing's
// $MEASUREMENT (inches for a drawing that measures in imperial units).
using AskUnit = std::function<std::optional<std::string>(std::string_view preset)>;

// A layer of a drawing: its name and the number of segments drawn on it.
struct DesignLayer {
    std::string name;
    std::size_t segments = 0;
    // The layer's colour as its table gives it: a colour code of dxf/dxf_colours.h.
    std::uint32_t colour = 0;
};

// Rows of a path point list on one layer, from `first_row` up to the next run's first row (the
// last run to the end of the list). A row is on the layer of the segment that ends at it; the
// first row of a polyline on the layer of the polyline's first segment. So a segment (two
// consecutive rows of one loop) is on the layer of its second row.
struct PathLayerRun {
    std::size_t first_row = 0;
    std::uint32_t layer = 0;  // index into the drawing's layers
    // The colour its entities are drawn in: a colour code of dxf/dxf_colours.h, 0 for the
    // layer's. Runs change where the layer or this colour changes.
    std::uint32_t colour = 0;
};

// Segments of a drawing's segment list on one layer, from `first_segment` up to the next run's
// first segment (the last run to the end of the list).
struct SegmentLayerRun {
    std::size_t first_segment = 0;
    std::uint32_t layer = 0;  // index into the drawing's layers
};

// The rows of `runs` whose layer is shown (shown[layer]; a layer beyond `shown` is shown), as
// ascending [begin, end) ranges of row indices, touching ranges merged. `row_count` is the size
// of the path point list.
std::vector<std::array<std::size_t, 2>> shown_layer_rows(const std::vector<PathLayerRun>& runs,
                                                         std::size_t row_count,
                                                         const std::vector<bool>& shown);

// A colour code of a drawing (dxf/dxf_colours.h) as drawn: 0xRRGGBB, or kForegroundColour.
std::uint32_t drawing_rgb(std::uint32_t code);

// The colour of each run of a drawing's rows as CAD programs draw it: the colour of its
// entities, or their layer's when they take it. Touching runs of one colour are merged.
std::vector<ColourRun> drawing_colour_runs(const std::vector<PathLayerRun>& runs,
                                           const std::vector<DesignLayer>& layers);

// The smallest box around what is drawn; `empty` when nothing is.
struct DesignBounds {
    bool empty = true;
    std::array<double, 3> min{};
    std::array<double, 3> max{};
};

// The bounds of what `rows` draw within `ranges` (ascending [begin, end) row ranges, as
// shown_layer_rows gives them): each segment ending at a row of a range, with both its ends, and
// a row of a range that makes no segment on its own.
DesignBounds shown_rows_bounds(const PathPointList& rows,
                               const std::vector<std::array<std::size_t, 2>>& ranges);

// The bounds of path rows by their figures.
inline DesignBounds figure_bounds(const PathFigures& figures)
{
    if (figures.empty) return {};
    return {false, figures.min, figures.max};
}

// What a DXF import keeps besides its counts, layers and bounds. A caller that wants only the
// figures keeps neither; the viewer keeps the rows alone.
struct DxfImportOptions {
    bool keep_segments = true;  // DxfImport::segments
    bool keep_rows = true;      // DxfImport::ecoords and layer_rows
};

// Result of a DXF import. `ecoords` holds whatever was flattened, also after an error. How it
// ended (`end`): complete; cancelled when the progress hook asked to stop (no rows are kept) or
// a drawing without a unit was given none by ask_unit; unreadable when the text is not a DXF
// drawing the reader can read; failed when an error stopped it (`error`). When it ended before
// a unit was found (cancelled or unreadable, or failed early), `ecoords` is empty.
struct DxfImport : ReadOutcome {
    std::string file_units;  // the unit named by the file ("Unitless" when it names none)
    std::string units;       // the unit the drawing was flattened in
    double tolerance = 0.0;  // the flattening tolerance in `units`
    std::string messages;    // the reader's dxf_messages, each preceded by a line feed
    std::vector<std::array<double, 4>> segments;  // DXF_COORDS_GET without a new origin
    // The layer of each of `segments`: runs of consecutive segments on one layer (an index into
    // `layers`), each reaching up to the next run's first segment, the last to the end.
    std::vector<SegmentLayerRun> segment_layers;
    PathPointList ecoords;
    std::vector<DesignLayer> layers;       // the reader's layers, in its order
    std::vector<PathLayerRun> layer_rows;  // the layer of each row of ecoords
    // The segments flattened and the bounds of the path rows made of them (z 0), counted as
    // they are made: the same whether or not the segments and rows are kept.
    std::size_t segment_count = 0;
    DesignBounds bounds;
};

// Reads the drawing at `path` (once, a regular file of at most dxf_max_file_bytes) and imports
// it as import_dxf_bytes does. A file that cannot be opened or read ends up in `error` with the
// system's reason. Never throws for a bad file. `progress` hears of the file's bytes read (the
// first 30 % of the total) and of the reader's place in the text (the rest; for a drawing
// without a unit, 30-65 % the units pass and 65-100 % the flattening pass); the total is the
// file's size.
DxfImport import_dxf(const std::string& path, const AskUnit& ask_unit,
                     const ReadProgress& progress = {}, const DxfImportOptions& options = {});

// Imports a drawing held in memory (one pass, or two for a drawing without a unit) and chains
// its segments. `ask_unit` is called only for a drawing without a unit, and only once the whole
// drawing has been read without an error. The reader's error ends up in `error`, with the
// segments made before it.
DxfImport import_dxf_bytes(std::string_view bytes, const AskUnit& ask_unit,
                           const DxfImportOptions& options = {});

// Result of a G-code import. `ecoords` holds the feed moves of whatever was read. How it ended
// (`end`): complete; cancelled when the progress hook asked to stop; unreadable when the file
// could not be opened; stopped_early when the reader stopped before the end; failed when an
// error stopped it (`error`). `stop_message` says why it could not open or stopped early.
struct GCodeImport : ReadOutcome {
    std::vector<std::string> messages;  // the reader's message list (warnings)
    // The reader's note on the units it assumed for a program that said none ("" when it said).
    std::string units_note;
    std::size_t record_count = 0;  // records read
    std::size_t move_count = 0;    // rapid, linear and arc records read
    PathPointList ecoords;
    PathPointList rapids;  // the rapid moves as their own polylines (when arcs become lines)
    std::vector<MoveRun> move_runs;  // the tool and arc runs of ecoords (when arcs become lines)
    // Set when the rows were not kept (keep_rows false, arcs made lines): the figures of the
    // ecoords the import would have given; ecoords and rapids are then empty.
    std::optional<PathFigures> figures;
    // The program's own units, "in" or "mm": its first G20 or G21, else the default units.
    std::string program_units = "in";
    // The run time of what was read, when arcs were made lines (the reading that times them),
    // and, with the rows, the elapsed time at each program line.
    std::optional<double> run_seconds;
    LineTimes line_times;
};

// Reads the program at `path` as the viewer does (see GCodeReadSettings) and extracts its feed
// paths. Never throws for a bad file: the reader's error ends up in `error`. `progress` hears of
// the bytes read of the file's size after each chunk; it is not called when arcs are kept as
// arcs (a reading into the record list). With `keep_rows` false and arcs made lines, no rows are
// kept: `figures` says what they would give.
GCodeImport import_gcode(const std::string& path,
                         const GCodeReadSettings& settings = GCodeReadSettings{},
                         const ReadProgress& progress = {}, bool keep_rows = true);

}  // namespace tessik
