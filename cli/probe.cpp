// tessik probe: a height-corrected program for uneven stock.
//
// The output is written for RS-274/NGC controllers of the common kind (LinuxCNC and its
// relatives): G38.2 probes toward the stock and stops on contact, leaving the contact height in
// parameter #5063; numbered parameters #500 and up keep the probed heights; expressions in
// brackets, named parameters #<name> and G90.1 absolute arc centres are used.

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/gcode_common.h"
#include "gcode/number_text.h"
#include "model/atomic_file.h"

namespace tessik::cli {

namespace {

constexpr std::array probe_options{
    OptionInfo{"--units", 0, true},       OptionInfo{"--arc-angle", 0, true},
    OptionInfo{"--output", 'o', true},    OptionInfo{"--grid", 0, true},
    OptionInfo{"--origin", 0, true},      OptionInfo{"--spacing", 0, true},
    OptionInfo{"--step", 0, true},        OptionInfo{"--z-safe", 0, true},
    OptionInfo{"--probe-depth", 0, true}, OptionInfo{"--probe-feed", 0, true},
    OptionInfo{"--places", 0, true},      OptionInfo{"--no-comments", 0, false},
    OptionInfo{"--preamble", 0, true},    OptionInfo{"--postamble", 0, true},
};

constexpr std::string_view probe_help =
    "Usage: tessik probe IN --grid NX,NY --origin X,Y --spacing DX,DY --step N -o OUT.ngc\n"
    "                   [--units in|mm] [--z-safe Z] [--probe-depth Z] [--probe-feed F]\n"
    "                   [--places L,R,F] [--no-comments] [--preamble TEXT] [--postamble TEXT]\n"
    "\n"
    "Writes a program that first probes the stock's surface on a grid and then runs the moves\n"
    "of IN with every cutting height corrected for the surface found.\n"
    "\n"
    "The grid has NX x NY points (each at least 2), DX and DY apart, starting at X,Y. Points\n"
    "are numbered row by row, X fastest, from 0; the height of point i goes to parameter\n"
    "#[500 + i]. Only the points whose cells hold cutting moves are probed. Cutting moves\n"
    "longer than the smaller spacing divided by N are cut into pieces, so the correction can\n"
    "follow the surface. The Z of each linear and arc move becomes its own Z plus the\n"
    "bilinear interpolation of the probed heights of the four corners of its cell (arcs are\n"
    "corrected at their end points; keep them short on very uneven stock). Rapid\n"
    "moves keep their heights: keep --z-safe and the program's rapid heights above the\n"
    "highest point of the stock.\n"
    "\n"
    "Controller dialect (RS-274/NGC as in LinuxCNC): per probed point\n"
    "  G0 Z#<z_safe> / G0 X.. Y.. / G38.2 Z#<probe_depth> F#<probe_feed> / #5xx = #5063\n"
    "G38.2 stops with an error when the probe finds no contact; #5063 is the probed Z.\n"
    "Set Z zero on the stock before running it; the heights are relative to that zero.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT.ngc  the program to write (replaced only when the run succeeds)\n"
    "  --grid NX,NY          grid points in X and Y\n"
    "  --origin X,Y          the first grid point\n"
    "  --spacing DX,DY       distance between grid points (above 0)\n"
    "  --step N              pieces per grid spacing for long moves (above 0)\n"
    "  --units in|mm         units of the written program (default in)\n"
    "  --arc-angle DEG       degrees per line piece of arcs outside the XY plane (default 2)\n"
    "  --z-safe Z            height for moves between probe points (default 0.5 in, 12 mm)\n"
    "  --probe-depth Z       lowest height a probe goes to (default -0.5 in, -12 mm)\n"
    "  --probe-feed F        probing feed (default 5 in/min, 100 mm/min)\n"
    "  --places L,R,F        decimals of lengths, (unused), feeds (default 4,3,1)\n"
    "  --no-comments         leave the program's comments out\n"
    "  --preamble TEXT       lines after the set-up block ('|' separates lines)\n"
    "  --postamble TEXT      lines at the program end ('|' separates lines)\n"
    "  -h, --help            show this text\n"
    "\n"
    "Exit status: 0 success, 1 the program could not be read or corrected, 2 usage error.\n";

struct ProbeSettings {
    long nx = 0, ny = 0;
    double x0 = 0.0, y0 = 0.0, dx = 0.0, dy = 0.0, step = 0.0;
    double z_safe = 0.5, depth = -0.5, feed = 5.0;
    int places_l = 4, places_f = 1;
    bool no_comments = false;
    std::string preamble, postamble;
};

void append_lines(std::string& text, const std::string& pieces)
{
    if (pieces.empty()) return;
    std::size_t from = 0;
    while (true) {
        const std::size_t bar = pieces.find('|', from);
        text.append(pieces, from, bar == std::string::npos ? std::string::npos : bar - from);
        text += '\n';
        if (bar == std::string::npos) return;
        from = bar + 1;
    }
}

// " X1.0000 Y2.0000" for the set coordinates of a point (X and Y only).
std::string xy_words(const GPoint& point, int places)
{
    std::string words;
    if (point.x.is_set()) words += " X" + format_fixed(point.x.number(), places);
    if (point.y.is_set()) words += " Y" + format_fixed(point.y.number(), places);
    return words;
}

// The corrected Z word: the move's own height plus the bilinear interpolation of the four
// probed corner heights with the point's fractions inside its cell.
std::string corrected_z(const GPoint& point, const ProbeCellRef& cell, int places)
{
    if (!point.z.is_set()) {
        throw RunError("a cutting move has no known height (no Z word before it)");
    }
    const double fx = cell.x_fraction;
    const double fy = cell.y_fraction;
    const std::array<std::pair<double, long>, 4> terms{{
        {(1.0 - fx) * (1.0 - fy), cell.a},
        {(1.0 - fx) * fy, cell.b},
        {fx * (1.0 - fy), cell.c},
        {fx * fy, cell.d},
    }};
    std::string word = " Z[" + format_fixed(point.z.number(), places);
    for (const auto& [weight, variable] : terms) {
        word += " + " + format_fixed(weight, 6) + "*#" + std::to_string(variable);
    }
    word += "]";
    return word;
}

std::string probe_program(const G_Code_Reader& reader, const ProbeSettings& s)
{
    const int pl = s.places_l;
    std::string text;
    text += "(Height-corrected program for uneven stock, written by tessik probe)\n";
    text += "(Dialect: RS-274/NGC; G38.2 probing; probed Z in #5063; heights in #500 up)\n";
    text += "G90   (set absolute distance mode)\n";
    text += "G90.1 (set absolute distance mode for arc centers)\n";
    text += "G17   (set active plane to XY)\n";
    text += reader.units == "in" ? "G20   (set units to inches)\n" : "G21   (set units to mm)\n";
    text += "#<z_safe> = " + format_fixed(s.z_safe, pl) + "\n";
    text += "#<probe_depth> = " + format_fixed(s.depth, pl) + "\n";
    text += "#<probe_feed> = " + format_fixed(s.feed, s.places_f) + "\n";
    append_lines(text, s.preamble);

    std::size_t probed = 0;
    for (const ProbeCoord& point : reader.probe_coords) probed += point.used ? 1 : 0;
    text += "(Probe " + std::to_string(probed) + " of " + std::to_string(s.nx) + " x " +
            std::to_string(s.ny) + " grid points)\n";
    text += "G0 Z#<z_safe>\n";
    for (const ProbeCoord& point : reader.probe_coords) {
        if (!point.used) continue;
        text += "G0 X" + format_fixed(point.x, pl) + " Y" + format_fixed(point.y, pl) + "\n";
        text += "G38.2 Z#<probe_depth> F#<probe_feed>\n";
        text += "#" + std::to_string(point.variable) + " = #5063\n";
        text += "G0 Z#<z_safe>\n";
    }
    text += "(Corrected moves)\n";
    bool ended = false;

    for (const ProbeRecord& entry : reader.probe_gcode) {
        const GCodeRecord& record = entry.record;
        if (const auto* comment = std::get_if<CommentRecord>(&record)) {
            if (!s.no_comments) text += comment->text + "\n";
        } else if (const auto* pass = std::get_if<PassThroughRecord>(&record)) {
            text += pass->text + "\n";
        } else if (std::holds_alternative<ProgramEndRecord>(record)) {
            // The program's own M2 follows as a passed-through line.
            text += "G0 Z#<z_safe>\n";
            append_lines(text, s.postamble);
            ended = true;
        } else if (const auto* rapid = std::get_if<RapidMove>(&record)) {
            std::string line = "G0" + xy_words(rapid->end, pl);
            if (rapid->end.z.is_set()) line += " Z" + format_fixed(rapid->end.z.number(), pl);
            if (line.size() > 2) text += line + "\n";
        } else if (const auto* linear = std::get_if<LinearMove>(&record)) {
            if (!entry.end_ref) throw RunError("a cutting move lies outside the probe grid");
            text += "G1" + xy_words(linear->end, pl) +
                    corrected_z(linear->end, *entry.end_ref, pl) + " F" +
                    format_fixed(linear->feed, s.places_f) + "\n";
        } else if (const auto* arc = std::get_if<ArcMove>(&record)) {
            if (!entry.end_ref) throw RunError("a cutting move lies outside the probe grid");
            if (arc->centre_error || !arc->centre.x.is_set() || !arc->centre.y.is_set()) {
                throw RunError("an arc move has no known centre");
            }
            text += "G" + std::to_string(arc->kind) + xy_words(arc->end, pl) +
                    corrected_z(arc->end, *entry.end_ref, pl) + " I" +
                    format_fixed(arc->centre.x.number(), pl) + " J" +
                    format_fixed(arc->centre.y.number(), pl) + " F" +
                    format_fixed(arc->feed, s.places_f) + "\n";
        }
    }
    if (!ended) {
        text += "G0 Z#<z_safe>\n";
        append_lines(text, s.postamble);
        text += "M2\n";
    }
    return text;
}

int run_probe(const Arguments& args)
{
    if (args.operands.size() != 1) throw UsageError("expected one input program IN");
    const std::string& input = args.operands[0];
    const std::string output = args.required("--output");
    refuse_output_over_input(input, output, "--output");
    ProbeSettings s;
    const std::vector<double> grid = parse_number_list(args.required("--grid"), 2, 2, "--grid");
    for (double n : grid) {
        if (n != static_cast<double>(static_cast<long>(n)) || n < 2 || n > 2000) {
            throw UsageError("--grid: each count must be a whole number 2 to 2000");
        }
    }
    s.nx = static_cast<long>(grid[0]);
    s.ny = static_cast<long>(grid[1]);
    const std::vector<double> origin =
        parse_number_list(args.required("--origin"), 2, 2, "--origin");
    s.x0 = origin[0];
    s.y0 = origin[1];
    const std::vector<double> spacing =
        parse_number_list(args.required("--spacing"), 2, 2, "--spacing");
    if (!(spacing[0] > 0.0) || !(spacing[1] > 0.0)) {
        throw UsageError("--spacing: both distances must be above 0");
    }
    s.dx = spacing[0];
    s.dy = spacing[1];
    s.step = parse_number(args.required("--step"), "--step");
    if (!(s.step > 0.0)) throw UsageError("--step: must be above 0");
    const bool metric = args.value("--units") == std::optional<std::string>("mm");
    s.z_safe = metric ? 12.0 : 0.5;
    s.depth = metric ? -12.0 : -0.5;
    s.feed = metric ? 100.0 : 5.0;
    if (auto text = args.value("--z-safe")) s.z_safe = parse_number(*text, "--z-safe");
    if (auto text = args.value("--probe-depth")) s.depth = parse_number(*text, "--probe-depth");
    if (auto text = args.value("--probe-feed")) {
        s.feed = parse_number(*text, "--probe-feed");
        if (!(s.feed > 0.0)) throw UsageError("--probe-feed: must be above 0");
    }
    const WriterOptions writer = writer_options(args);  // --places, texts, --no-comments
    s.places_l = writer.PLACES_L;
    s.places_f = writer.PLACES_F;
    s.no_comments = writer.NoComments;
    s.preamble = writer.preamble;
    s.postamble = writer.postamble;

    G_Code_Reader reader;
    read_program(reader, input, args);
    std::string text;
    try {
        reader.probe_code(reader.g_code_data, s.nx, s.ny, s.step, s.x0, s.y0, s.dx, s.dy);
        text = probe_program(reader, s);
    } catch (const std::exception& error) {
        throw RunError(input + ": " + error.what());
    }
    write_file_atomically(output, text);
    return exit_ok;
}

}  // namespace

const Command probe_command{"probe", "write a height-corrected program that probes the stock",
                            probe_help, probe_options, run_probe};

}  // namespace tessik::cli
