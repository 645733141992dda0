// tessik path: the path point list the viewer draws for a DXF drawing or a G-code program.

#include <array>
#include <cstdio>

#include "cli/commands.h"
#include "cli/design_options.h"
#include "cli/output.h"

namespace tessik::cli {

namespace {

// None of these has a short form. run_path looks up --rapids and --lines itself and hands the
// whole Arguments object to load_options.
constexpr std::array path_options{
    OptionInfo{"--dxf-units", 0, true},
    OptionInfo{"--arc-angle", 0, true},
    OptionInfo{"--rapids", 0, false},
    OptionInfo{"--lines", 0, false},
};

constexpr std::string_view path_help =
    "Usage: tessik path FILE [--dxf-units NAME] [--arc-angle DEG] [--rapids] [--lines]\n"
    "\n"
    "Prints the path point list the viewer draws for a DXF drawing or a G-code program, one\n"
    "point per line, columns separated by one blank, numbers in the shortest form that reads\n"
    "back exactly:\n"
    "  DXF:    x y z loop              (drawing units; z is 0)\n"
    "  G-code: x y z loop feed spindle (inches; feed moves only)\n"
    "Consecutive rows with the same loop number are joined by lines.\n"
    "\n"
    "The file is read as the viewer reads it: a DXF drawing flattened to within 0.0005 inch\n"
    "in its own unit; a G-code program in inches with arcs as line pieces.\n"
    "The kind of file is chosen by its extension (.dxf, else G-code).\n"
    "\n"
    "Options:\n"
    "  --dxf-units NAME  unit of a drawing that names none (default Millimeters, or Inches\n"
    "                    for a drawing whose $MEASUREMENT is 0, imperial): Inches, Feet,\n"
    "                    Miles, Millimeters, Centimeters, Meters, Kilometers, Microinches, Mils\n"
    "  --arc-angle DEG   degrees per line piece of a G-code arc (default 2)\n"
    "  --rapids          G-code: after the feed rows, the rapid moves as their own polylines,\n"
    "                    their loop numbers marked with R (\"x y z R1 feed spindle\")\n"
    "  --lines           G-code: the program line of each row's move as a last column (the\n"
    "                    pieces of an arc share their line; from 1)\n"
    "  -h, --help        show this text\n"
    "\n"
    "Reader messages go to standard error. When the reader fails part-way, the rows read so\n"
    "far are printed and the exit status is 1.\n"
    "Exit status: 0 success, 1 the file could not be read (fully), 2 usage error.\n";

// Prints the rows of one design. Operand, options and kind of file are dealt with before
// load_file, so a mistake found there costs no reading and prints no rows.
int run_path(const Arguments& args)
{
    const std::string& file = args.only_operand("FILE");
    const LoadOptions options = load_options(args);
    if (design_kind(file) == DesignKind::stl) {
        throw UsageError(file + ": an STL mesh has no path; use 'tessik info' or 'tessik render'");
    }
    const LoadedDesign design = load_file(file, options);
    report_messages(design);

    // Decides the row's width: a drawing has four columns, a G-code program six, or seven with
    // --lines.
    const bool with_feed = design.kind == DesignKind::gcode;
    // On a drawing --lines is accepted but changes nothing.
    const bool with_line = with_feed && args.has("--lines");
    OutputBuffer out(stdout);
    // Shared by the feed rows and the rapid rows, so both have the same columns.
    const auto put_rows = [&](const PathPointList& rows, std::string_view loop_mark) {
        for (const PathPoint& row : rows) {
            out.number(row.x);
            out.put(' ');
            out.number(row.y);
            out.put(' ');
            out.number(row.z);
            out.put(' ');
            // No blank follows the mark, so "R" and loop 1 come out as "R1" and the column count
            // stays the same.
            out.text(loop_mark);
            out.integer(row.loop);
            if (with_feed) {
                out.put(' ');
                out.number(row.feed);
                out.put(' ');
                out.number(row.spindle);
            }
            if (with_line) {
                out.put(' ');
                out.integer(row.line);
            }
            out.put('\n');
        }
    };
    // The feed rows have to come first, as the help text promises; the marked rapid rows follow as
    // a second block.
    put_rows(design.ecoords, "");
    if (args.has("--rapids")) put_rows(design.rapids, "R");
    // Called here rather than left to the destructor, which would swallow a write error. flush
    // throws a RunError instead, and run_command makes it status 1.
    out.flush();
    // Comes after the printing because a reader that fails part-way still returns a design: its
    // rows are printed first, then the status tells of the failure.
    return load_status(file, design);
}

}  // namespace

// What the table in main.cpp points to. run_command parses with its options, prints its help on
// --help and otherwise calls run_path.
const Command path_command{"path", "print the path point list the viewer draws (DXF, G-code)",
                           path_help, path_options, run_path};

}  // namespace tessik::cli
