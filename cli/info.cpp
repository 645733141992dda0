// tessik info: what a design file holds, as the viewer would read it.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "base/printable.h"
#include "cli/commands.h"
#include "cli/design_options.h"
#include "cli/output.h"
#include "model/settings_file.h"
#include "model/shown_units.h"

namespace tessik::cli {

namespace {

// Prints what a design file holds as "name: value" lines on standard output. run_info turns the
// arguments into load options and a unit choice, loads the file once, and takes every figure from
// that one loaded design. Option values are parsed before the load, so a bad one ends the run with
// UsageError before the file is read. The figures pass through one OutputBuffer, while reader
// messages go to standard error. A file read only in part is still described, and the exit status
// is settled last.
constexpr std::array info_options{
    OptionInfo{"--dxf-units", 0, true},     OptionInfo{"--arc-angle", 0, true},
    OptionInfo{"--default-units", 0, true}, OptionInfo{"--units", 0, true},
    OptionInfo{"--rapid-rate", 0, true},    OptionInfo{"--acceleration", 0, true},
};

// The line names listed here are the ones run_info writes, so a line added or renamed there needs
// the same change here.
constexpr std::string_view info_help =
    "Usage: tessik info FILE [--units in|mm] [--dxf-units NAME] [--arc-angle DEG]\n"
    "                        [--rapid-rate RATE] [--acceleration ACC]\n"
    "\n"
    "Describes a design file as the viewer reads it, one \"name: value\" line each:\n"
    "  file        the file name\n"
    "  kind        STL, DXF or G-code (chosen by the extension: .stl, .dxf, else G-code)\n"
    "  unit        DXF: the unit the drawing is flattened in; G-code: the unit of min,\n"
    "              max and readout, the program's own (its first G20 or G21) unless\n"
    "              --units names one; STL: none\n"
    "  program unit  G-code only: the program's own unit, in or mm\n"
    "  file unit   DXF only: the unit the drawing names (Unitless when it names none)\n"
    "  triangles   STL triangles\n"
    "  segments    DXF: flattened segments; G-code: drawn path segments\n"
    "  moves       G-code move records (rapid, linear and arc pieces)\n"
    "  messages    reader messages (written to standard error)\n"
    "  min, max    bounds of the geometry: x y z, or \"none\" when there is none\n"
    "  readout     the viewer's size readout: extents in the unit shown, count, warnings\n"
    "              and, for G-code, the run time\n"
    "  run time    G-code only: the estimated run time in seconds (feeds at their F,\n"
    "              rapids at the rapid rate, dwells)\n"
    "  layer       DXF only, one line per layer of the drawing: its name and the number\n"
    "              of segments drawn on it, \"NAME (N segments)\"\n"
    "\n"
    "Options:\n"
    "  --dxf-units NAME  unit of a drawing that names none (default Millimeters, or Inches\n"
    "                    for a drawing whose $MEASUREMENT is 0, imperial)\n"
    "  --arc-angle DEG   degrees per line piece of a G-code arc (default 2)\n"
    "  --default-units in|mm  units of a G-code program that sets neither G20 nor G21\n"
    "                    (default in)\n"
    "  --units in|mm     show a G-code program's figures in inches or millimetres\n"
    "                    (default: the program's own units)\n"
    "  --rapid-rate RATE rapid rate for the run time, e.g. 200, \"200 in/min\" or\n"
    "                    \"5000 mm/min\" (default 200 in/min)\n"
    "  --acceleration ACC  acceleration of X, Y and Z for the run time: one value for\n"
    "                    all or three, e.g. \"10 10 5 in/s^2\" or \"250 mm/s^2\"; 0 is\n"
    "                    none (default 0)\n"
    "  -h, --help        show this text\n"
    "\n"
    "Exit status: 0 success, 1 the file could not be read (fully; what was read is\n"
    "described), 2 usage error.\n";

// The switch has no default, so that a compiler can warn when a kind is added to DesignKind and
// not handled here.
std::string_view kind_name(DesignKind kind)
{
    switch (kind) {
        case DesignKind::stl:
            return "STL";
        case DesignKind::dxf:
            return "DXF";
        case DesignKind::gcode:
            return "G-code";
    }
    // Reached only for a value outside the named kinds; it still gives a printable name.
    return "G-code";
}

// STL coordinates are 32-bit floats: shown in the shortest form of the float itself.
void put_float(OutputBuffer& out, float value)
{
    char buffer[32];
    // Without a format argument to_chars gives the shortest text that reads back as the same
    // float: 0.1f comes out as 0.1, where the value widened to double would show
    // 0.10000000149011612. Such text is far shorter than 32 characters; on an error nothing is
    // written, as `end` then marks no usable text.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.text(std::string_view(buffer,
                              error == std::errc() ? static_cast<std::size_t>(end - buffer) : 0));
}

// A count of 0 gets its line too, so the four count lines appear for every kind of file.
void put_count(OutputBuffer& out, std::string_view name, std::size_t count)
{
    out.text(name);
    out.text(": ");
    out.integer(static_cast<long>(count));
    out.put('\n');
}

// --units: in or mm; the program's own units when it is not given.
UnitChoice units_option(const Arguments& args)
{
    const std::optional<std::string> text = args.value("--units");
    // The absent option is settled first, so unit_choice is only ever given "in" or "mm". The
    // match is exact: "MM" is refused.
    if (!text) return UnitChoice::program;
    if (*text != "in" && *text != "mm") throw UsageError("--units: expected in or mm");
    return unit_choice(*text);
}

// --rapid-rate and --acceleration, read as the settings file's lines are.
RunTimeOptions run_time_option(const Arguments& args)
{
    // An option that is not given leaves its field at the default RunTimeOptions has, so the
    // defaults in the help text must agree with that type.
    RunTimeOptions run_time;
    if (const std::optional<std::string> text = args.value("--rapid-rate")) {
        const std::optional<double> rate = parse_rapid_rate(*text);
        if (!rate) {
            throw UsageError("--rapid-rate: expected a rate above 0, in in/min or mm/min");
        }
        run_time.rapid_rate = *rate;
    }
    if (const std::optional<std::string> text = args.value("--acceleration")) {
        // The result holds three values even when the text gave one, which then serves all three
        // axes.
        const std::optional<std::array<double, 3>> values = parse_accelerations(*text);
        if (!values) {
            throw UsageError(
                "--acceleration: expected one or three values of 0 or more, "
                "in in/s^2 or mm/s^2");
        }
        run_time.acceleration = *values;
    }
    return run_time;
}

int run_info(const Arguments& args)
{
    const std::string& file = args.only_operand("FILE");
    LoadOptions options = load_options(args);
    options.keep_rows = false;  // only the figures are shown
    options.gcode.run_time = run_time_option(args);
    const UnitChoice units = units_option(args);
    const LoadedDesign design = load_file(file, options);
    report_messages(design);
    // Lengths and bounds are in the unit to show, which --units can make differ from the program's
    // own. The path bounds below must come from `bounds`, not design.bounds, to agree with the
    // "unit" line.
    const ShownLengths lengths = shown_lengths(design, units);
    const DesignBounds bounds = shown_bounds(design.bounds, lengths);

    OutputBuffer out(stdout);
    out.text("file: ");
    out.text(file);
    out.text("\nkind: ");
    out.text(kind_name(design.kind));
    out.text("\nunit: ");
    out.text(lengths.unit.empty() ? std::string_view("none") : std::string_view(lengths.unit));
    out.put('\n');
    // Kept apart from "unit", since --units changes only that one: a millimetre program shown with
    // --units in has "unit: in" and "program unit: mm".
    if (design.kind == DesignKind::gcode) {
        out.text("program unit: ");
        out.text(design.program_unit);
        out.put('\n');
    }
    if (design.kind == DesignKind::dxf) {
        out.text("file unit: ");
        out.text(design.file_unit.empty() ? std::string_view("none")
                                          : std::string_view(design.file_unit));
        out.put('\n');
    }
    put_count(out, "triangles", design.mesh.triangle_count());
    put_count(out, "segments", design.segments);
    put_count(out, "moves", design.moves);
    put_count(out, "messages", design.message_count);

    // STL corners are taken from the mesh as floats, so put_float can show their short form. A
    // mesh without triangles fails this test and the next one, which excludes STL, and so ends at
    // "none".
    if (design.kind == DesignKind::stl && design.mesh.triangle_count() > 0) {
        // The first pass writes the min line and the second the max line, each with its values in
        // x, y, z order.
        for (int side = 0; side < 2; ++side) {
            const std::array<float, 3>& corner = side == 0 ? design.mesh.min : design.mesh.max;
            out.text(side == 0 ? "min:" : "max:");
            for (float value : corner) {
                out.put(' ');
                // Adding positive zero turns -0 into 0 and leaves other values unchanged. This
                // relies on signed zeros being honoured: under a compiler option such as
                // -ffast-math the addition may be dropped.
                put_float(out, value + 0.0f);  // -0 is shown as 0
            }
            out.put('\n');
        }
    } else if (design.kind != DesignKind::stl && !bounds.empty) {
        for (int side = 0; side < 2; ++side) {
            out.text(side == 0 ? "min:" : "max:");
            for (double value : side == 0 ? bounds.min : bounds.max) {
                out.put(' ');
                out.number(value + 0.0);  // -0 is shown as 0
            }
            out.put('\n');
        }
    } else {
        // Both lines are written even without geometry, so a script reading the output finds them
        // for every file.
        out.text("min: none\nmax: none\n");
    }
    out.text("readout: ");
    // The readout works out its figures from the design itself, so it must get the same `units` as
    // shown_lengths above.
    out.text(design_readout(readout_figures(design, units)));
    out.put('\n');
    // Tested for presence, not for its value, so a run time of 0 seconds still gets its line.
    if (design.run_seconds) {
        out.text("run time: ");
        out.text(seconds_text(*design.run_seconds));
        out.put('\n');
    }
    // Writes nothing for a design without layers. A layer with no segments is listed as "(0
    // segments)".
    for (const DesignLayer& layer : design.layers) {
        out.text("layer: ");
        out.text(printable_terminal(layer.name));  // a name is file text: no control characters
        out.text(" (");
        out.integer(static_cast<long>(layer.segments));
        out.text(layer.segments == 1 ? " segment)\n" : " segments)\n");
    }
    // The figures go out before load_status writes a failure to standard error, so the description
    // comes ahead of the reason it is incomplete.
    out.flush();
    return load_status(file, design);
}

}  // namespace

// main.cpp takes the address of this object, so it needs external linkage, which a namespace-scope
// const has only when an extern declaration precedes it.
const Command info_command{"info", "describe a design file: kind, unit, counts, bounds", info_help,
                           info_options, run_info};

}  // namespace tessik::cli
