// tessik info: what a design file holds, as the viewer would read it.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

#include "base/printable.h"
#include "cli/commands.h"
#include "cli/design_options.h"
#include "cli/output.h"

namespace tessik::cli {

namespace {

// These are the two options load_options looks up; both take a value. An option added here has no
// effect until load_options or run_info reads it.
constexpr std::array info_options{
    OptionInfo{"--dxf-units", 0, true},
    OptionInfo{"--arc-angle", 0, true},
};

// The line names listed here are the literal texts run_info prints, so renaming or adding a line
// there means changing this text too.
constexpr std::string_view info_help =
    "Usage: tessik info FILE [--dxf-units NAME] [--arc-angle DEG]\n"
    "\n"
    "Describes a design file as the viewer reads it, one \"name: value\" line each:\n"
    "  file        the file name\n"
    "  kind        STL, DXF or G-code (chosen by the extension: .stl, .dxf, else G-code)\n"
    "  unit        DXF: the unit the drawing is flattened in; G-code: in (programs are\n"
    "              shown in inches); STL: none\n"
    "  file unit   DXF only: the unit the drawing names (Unitless when it names none)\n"
    "  triangles   STL triangles\n"
    "  segments    DXF: flattened segments; G-code: drawn path segments\n"
    "  moves       G-code move records (rapid, linear and arc pieces)\n"
    "  messages    reader messages (written to standard error)\n"
    "  min, max    bounds of the geometry: x y z, or \"none\" when there is none\n"
    "  readout     the viewer's size readout: extents in the drawn unit, count, warnings\n"
    "  layer       DXF only, one line per layer of the drawing: its name and the number\n"
    "              of segments drawn on it, \"NAME (N segments)\"\n"
    "\n"
    "Options:\n"
    "  --dxf-units NAME  unit of a drawing that names none (default Millimeters, or Inches\n"
    "                    for a drawing whose $MEASUREMENT is 0, imperial)\n"
    "  --arc-angle DEG   degrees per line piece of a G-code arc (default 2)\n"
    "  -h, --help        show this text\n"
    "\n"
    "Exit status: 0 success, 1 the file could not be read (fully; what was read is\n"
    "described), 2 usage error.\n";

// The switch has no default, which lets a compiler warn when a new DesignKind is not handled. The
// return after it only serves a value outside the enumerators.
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
    return "G-code";
}

// STL coordinates are 32-bit floats: shown in the shortest form of the float itself.
void put_float(OutputBuffer& out, float value)
{
    // Room for the shortest form of any float, sign and exponent included.
    char buffer[32];
    // to_chars without a precision gives the fewest digits that read back as the same float.
    // Widening to double first would show noise: 0.1f prints as 0.1 here, but as
    // 0.10000000149011612 from a double.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the length comes from the end pointer: 3 for "0.1".
    // On an error the text is empty.
    out.text(std::string_view(buffer,
                              error == std::errc() ? static_cast<std::size_t>(end - buffer) : 0));
}

void put_count(OutputBuffer& out, std::string_view name, std::size_t count)
{
    out.text(name);
    out.text(": ");
    out.integer(static_cast<long>(count));
    out.put('\n');
}

// Loads the file, sends the reader's messages to standard error and the description to standard
// output, so the "name: value" lines stay free of warnings. A failed load does not return early:
// what was read is still described, and the failure shows in the exit status.
int run_info(const Arguments& args)
{
    const std::string& file = args.only_operand("FILE");
    LoadOptions options = load_options(args);
    options.keep_rows = false;  // only the figures are shown
    const LoadedDesign design = load_file(file, options);
    report_messages(design);

    OutputBuffer out(stdout);
    out.text("file: ");
    out.text(file);
    out.text("\nkind: ");
    out.text(kind_name(design.kind));
    out.text("\nunit: ");
    // Both branches are made string_views so that the conditional has one type and the unit is not
    // copied.
    out.text(design.unit.empty() ? std::string_view("none") : std::string_view(design.unit));
    out.put('\n');
    if (design.kind == DesignKind::dxf) {
        out.text("file unit: ");
        out.text(design.file_unit.empty() ? std::string_view("none")
                                          : std::string_view(design.file_unit));
        out.put('\n');
    }
    // The four counts are printed for each kind of file, also where one does not apply, so scripts
    // find the same names in each description.
    put_count(out, "triangles", design.mesh.triangle_count());
    put_count(out, "segments", design.segments);
    put_count(out, "moves", design.moves);
    put_count(out, "messages", design.message_count);

    // An STL takes its bounds from the mesh, as floats; the other kinds take theirs from
    // design.bounds, as doubles. The kind is tested again in the second branch so that an STL
    // without triangles falls through to "none" instead of showing bounds that are not its own.
    if (design.kind == DesignKind::stl && design.mesh.triangle_count() > 0) {
        // Side 0 is the minimum corner and side 1 the maximum, each on one line with a space
        // before every coordinate, as in "min: 0 0 0".
        for (int side = 0; side < 2; ++side) {
            const std::array<float, 3>& corner = side == 0 ? design.mesh.min : design.mesh.max;
            out.text(side == 0 ? "min:" : "max:");
            for (float value : corner) {
                out.put(' ');
                put_float(out, value);
            }
            out.put('\n');
        }
    } else if (design.kind != DesignKind::stl && !design.bounds.empty) {
        for (int side = 0; side < 2; ++side) {
            out.text(side == 0 ? "min:" : "max:");
            for (double value : side == 0 ? design.bounds.min : design.bounds.max) {
                out.put(' ');
                out.number(value);
            }
            out.put('\n');
        }
    } else {
        out.text("min: none\nmax: none\n");
    }
    out.text("readout: ");
    out.text(design_readout(readout_figures(design)));
    out.put('\n');
    // Prints nothing when the design has no layers. The layer lines come last because their number
    // varies.
    for (const DesignLayer& layer : design.layers) {
        out.text("layer: ");
        out.text(printable_terminal(layer.name));  // a name is file text: no control characters
        out.text(" (");
        out.integer(static_cast<long>(layer.segments));
        // Only a count of exactly 1 takes the singular; an empty layer reads "(0 segments)".
        out.text(layer.segments == 1 ? " segment)\n" : " segments)\n");
    }
    // The buffered description is written out before the exit status is worked out, so it precedes
    // whatever load_status does about a failure.
    out.flush();
    return load_status(file, design);
}

}  // namespace

// The help text and the option table are handed over with run_info, so all three have to agree on
// the options.
const Command info_command{"info", "describe a design file: kind, unit, counts, bounds", info_help,
                           info_options, run_info};

}  // namespace tessik::cli
