// tessik probe: a height-corrected program for uneven stock (the program's text is written by
// gcode/probe_program.h).

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/gcode_common.h"
#include "gcode/probe_program.h"

namespace tessik::cli {

namespace {

// Only --output has a short form here. run_probe does not look up --arc-angle, --default-units or
// --force by name; it passes args on to stream_program, writer_options and write_protected_rule.
constexpr std::array probe_options{
    OptionInfo{"--units", 0, true},         OptionInfo{"--arc-angle", 0, true},
    OptionInfo{"--output", 'o', true},      OptionInfo{"--grid", 0, true},
    OptionInfo{"--origin", 0, true},        OptionInfo{"--spacing", 0, true},
    OptionInfo{"--step", 0, true},          OptionInfo{"--z-safe", 0, true},
    OptionInfo{"--probe-depth", 0, true},   OptionInfo{"--probe-feed", 0, true},
    OptionInfo{"--places", 0, true},        OptionInfo{"--no-comments", 0, false},
    OptionInfo{"--preamble", 0, true},      OptionInfo{"--postamble", 0, true},
    OptionInfo{"--default-units", 0, true}, force_option,
};

constexpr std::string_view probe_help =
    "Usage: tessik probe IN --grid NX,NY --origin X,Y --spacing DX,DY --step N -o OUT.ngc\n"
    "                   [--units in|mm] [--z-safe Z] [--probe-depth Z] [--probe-feed F]\n"
    "                   [--places L,R,F] [--no-comments] [--preamble TEXT] [--postamble TEXT]\n"
    "                   [--force]\n"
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
    "  --default-units in|mm  units of a program that sets neither G20 nor G21 (default in)\n"
    "  --z-safe Z            height for moves between probe points (default 0.5 in, 12 mm)\n"
    "  --probe-depth Z       lowest height a probe goes to (default -0.5 in, -12 mm)\n"
    "  --probe-feed F        probing feed (default 5 in/min, 100 mm/min)\n"
    "  --force               replace an output that is write-protected (refused without it)\n"
    "  --places L,R,F        decimals of lengths, (unused), feeds (default 4,3,1)\n"
    "  --no-comments         leave the program's comments out\n"
    "  --preamble TEXT       lines after the set-up block ('|' separates lines)\n"
    "  --postamble TEXT      lines at the program end ('|' separates lines)\n"
    "  -h, --help            show this text\n"
    "\n"
    "Exit status: 0 success, 1 the program could not be read or corrected, 2 usage error.\n";

// The grid probe_code works on; the program's text takes the rest.
struct ProbeSettings {
    // Filled from --origin, --spacing and --step and handed to ProbeGrid in both readings.
    double x0 = 0.0, y0 = 0.0, dx = 0.0, dy = 0.0, step = 0.0;
    ProbeProgramOptions program;
};

// Settles the options first, then reads the program twice and writes during the second reading. An
// exception at any point skips the commit at the end and becomes an exit status in run_command.
int run_probe(const Arguments& args)
{
    const std::string& input = args.only_operand("input program IN");
    const std::string output = args.required("--output");
    // Done before the first reading, so a clash of names is reported at once and the input cannot
    // be replaced by its own result.
    refuse_output_over_input(input, output, "--output");
    ProbeSettings s;
    // Minimum and maximum are both 2, so the list has exactly two values and the indexes 0 and 1
    // below are valid. The same holds for --origin and --spacing.
    const std::vector<double> grid = parse_number_list(args.required("--grid"), 2, 2, "--grid");
    for (double n : grid) {
        if (n != static_cast<double>(static_cast<long>(n)) || n < 2 || n > 2000) {
            throw UsageError("--grid: each count must be a whole number 2 to 2000");
        }
    }
    s.program.nx = static_cast<long>(grid[0]);
    s.program.ny = static_cast<long>(grid[1]);
    const std::vector<double> origin =
        parse_number_list(args.required("--origin"), 2, 2, "--origin");
    s.x0 = origin[0];
    s.y0 = origin[1];
    const std::vector<double> spacing =
        parse_number_list(args.required("--spacing"), 2, 2, "--spacing");
    // Zero and negative distances end here, before a ProbeGrid is built from them.
    if (!(spacing[0] > 0.0) || !(spacing[1] > 0.0)) {
        throw UsageError("--spacing: both distances must be above 0");
    }
    s.dx = spacing[0];
    s.dy = spacing[1];
    s.step = parse_number(args.required("--step"), "--step");
    if (!(s.step > 0.0)) throw UsageError("--step: must be above 0");
    // A missing --units compares unequal to "mm", so the inch defaults apply.
    const bool metric = args.value("--units") == std::optional<std::string>("mm");
    // Defaults first, then the options replace them one by one: "--units mm --z-safe 5" gives a
    // safe height of 5, a depth of -12 and a feed of 100.
    s.program.z_safe = metric ? 12.0 : 0.5;
    s.program.depth = metric ? -12.0 : -0.5;
    s.program.feed = metric ? 100.0 : 5.0;
    // Taken as typed, in the units of the written program: with --units mm, "--z-safe 0.5" is half
    // a millimetre.
    if (auto text = args.value("--z-safe")) s.program.z_safe = parse_number(*text, "--z-safe");
    if (auto text = args.value("--probe-depth"))
        s.program.depth = parse_number(*text, "--probe-depth");
    if (auto text = args.value("--probe-feed")) {
        s.program.feed = parse_number(*text, "--probe-feed");
        if (!(s.program.feed > 0.0)) throw UsageError("--probe-feed: must be above 0");
    }
    // Only five of the writer's settings are carried over; the middle number of --places has no
    // use here.
    const WriterOptions writer = writer_options(args);  // --places, texts, --no-comments
    s.program.places_l = writer.PLACES_L;
    s.program.places_f = writer.PLACES_F;
    s.program.no_comments = writer.NoComments;
    s.program.preamble = writer.preamble;
    s.program.postamble = writer.postamble;

    // Two readings, no record list: the first finds the grid points the moves use (the probing
    // pass comes first in the program), the second writes each corrected record as it is read.
    // A program without records probes nothing.
    const auto make_grid = [&](const G_Code_Reader& reader) {
        // Both readings build their grid through this one function, so they work with the same
        // points and the same step. They must agree, or the second would correct with heights the
        // first did not ask to have probed.
        return ProbeGrid(reader, s.program.nx, s.program.ny, s.step, s.x0, s.y0, s.dx, s.dy);
    };
    G_Code_Reader first;
    std::optional<ProbeGrid> used;
    stream_program(first, input, args, [&](GCodeRecord&& record) {
        // Built at the first record rather than before the reading, because ProbeGrid takes the
        // reader as an argument and by then it has reached the program's records.
        if (!used) used.emplace(make_grid(first));
        // The pieces are thrown away; the call is made for the grid points it marks as used, which
        // coords() returns afterwards.
        used->cut(record, [](ProbeRecord&&) {});
    });
    // Without any record there is no grid, and the list of points to probe is empty.
    const std::vector<ProbeCoord> coords = used ? used->coords() : std::vector<ProbeCoord>();

    // Opened only after the first reading has ended, so a program that cannot be read fails before
    // the output is touched. It is declared before the LineOutput that writes to it and so is
    // destroyed after it.
    AtomicFile file(output, write_protected_rule(args));
    LineOutput lines(file);
    // A fresh reader and a fresh grid, so nothing is carried over from the first reading except
    // coords.
    G_Code_Reader second;
    std::optional<ProbeGrid> corrector;
    // One flag for the whole program, handed to each record's text and at last to the tail, so it
    // has to live outside the callback.
    bool ended = false;
    stream_program(
        second, input, args,
        [&](GCodeRecord&& record) {
            if (!corrector) {
                corrector.emplace(make_grid(second));
                // The head holds the probing pass and must stand before the first corrected move,
                // so it is written once, as soon as the reader has delivered a record.
                lines.text(probe_program_head(second, s.program, coords));
            }
            // One record can come back as several pieces; each is written as it arrives, so no
            // list of them is kept.
            corrector->cut(record, [&](ProbeRecord&& entry) {
                lines.text(probe_record_text(entry, s.program, ended));
            });
        },
        true);
    // The callback did not run for a program without records, so the head is still to be written;
    // the output is then just head and tail.
    if (!corrector) lines.text(probe_program_head(second, s.program, coords));
    lines.text(probe_program_tail(s.program, ended));
    // The order matters: text still held by lines has to reach the file before the commit puts it
    // in place.
    lines.flush();
    file.commit();
    return exit_ok;
}

}  // namespace

// The summary shows in the overview; run_command checks the words against probe_options before it
// calls run_probe.
const Command probe_command{"probe", "write a height-corrected program that probes the stock",
                            probe_help, probe_options, run_probe};

}  // namespace tessik::cli
