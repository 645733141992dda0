// tessik dxf2lines: a DXF drawing flattened into LINE entities.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/design_options.h"
#include "model/atomic_file.h"

#include "dxf/dxf_class.h"

namespace tessik::cli {

namespace {

constexpr std::array dxf2lines_options{
    OptionInfo{"--output", 'o', true},
    OptionInfo{"--dxf-units", 0, true},
    OptionInfo{"--origin", 0, false},
    OptionInfo{"--one-layer", 0, false},
    force_option,
};

constexpr std::string_view dxf2lines_help =
    "Usage: tessik dxf2lines IN.dxf -o OUT.dxf [--dxf-units NAME] [--origin] [--one-layer]\n"
    "                        [--force]\n"
    "\n"
    "Flattens a DXF drawing as the viewer does (arcs, circles, ellipses, polylines, splines\n"
    "and block insertions become straight segments within 0.0005 inch) and writes the\n"
    "segments as a drawing of LINE entities only, for software that reads nothing else.\n"
    "Coordinates keep the drawing's unit ($INSUNITS is written as the source has it) and are\n"
    "written with 4 decimals, or more where the flattening tolerance is finer. Each segment\n"
    "keeps the layer it is drawn on, and each LINE has a handle of its own.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT.dxf  the drawing to write (replaced only when the run succeeds)\n"
    "  --dxf-units NAME      unit of a drawing that names none (default Millimeters, or\n"
    "                        Inches for a drawing whose $MEASUREMENT is 0, imperial); it sets\n"
    "                        the flattening tolerance only\n"
    "  --origin              move the drawing so that its smallest x and y are 0\n"
    "  --one-layer           put every segment on one layer, named 1\n"
    "  --force               replace an output that is write-protected (refused without it)\n"
    "  -h, --help            show this text\n"
    "\n"
    "Reader messages go to standard error.\n"
    "Exit status: 0 success, 1 the drawing could not be read (fully) or written, 2 usage\n"
    "error.\n";

int run_dxf2lines(const Arguments& args)
{
    const std::string& input = args.only_operand("input drawing IN.dxf");
    const std::string output = args.required("--output");
    const LoadOptions options = load_options(args);
    refuse_output_over_input(input, output, "--output");
    // Only the segments are written: the path rows are not kept.
    DxfImportOptions kept;
    kept.keep_rows = false;
    DxfImport result = import_dxf(
        input,
        [&options](std::string_view preset) -> std::optional<std::string> {
            return options.dxf_units.value_or(std::string(preset));
        },
        {}, kept);
    const std::string summary = dxf_message_summary(result.messages);
    if (!summary.empty()) report_line(std::string_view(summary).substr(0, summary.size() - 1));
    if (result.error) throw RunError(input + ": " + *result.error + "; no output written");
    if (result.end != ReadEnd::complete) {
        // Not a drawing the reader can read, or no unit for it: nothing to write.
        const ReadOutcome unreadable{ReadEnd::unreadable, std::nullopt, {}};
        throw RunError(input + ": " +
                       failure_text(DesignKind::dxf, unreadable, result.messages).value_or(""));
    }

    DXF_CLASS writer;
    writer.coords = std::move(result.segments);
    // The source's unit goes into the header, and coordinates get enough decimals for the
    // tolerance they were flattened with.
    writer.units = result.file_units;
    writer.flatten_tolerance = result.tolerance;
    // Each segment on its own layer, unless all on one.
    writer.write_layers = !args.has("--one-layer");
    writer.layers.reserve(result.layers.size());
    for (DesignLayer& layer : result.layers) writer.layers.push_back(std::move(layer.name));
    writer.layer_runs.reserve(result.segment_layers.size());
    for (const SegmentLayerRun& run : result.segment_layers) {
        writer.layer_runs.push_back({run.first_segment, run.layer});
    }
    if (args.has("--origin")) writer.coords = writer.DXF_COORDS_GET(true);
    // Written as it is made (about 24 lines a segment), in blocks of about 1 MiB, so that a
    // drawing of millions of segments never holds its whole text in memory.
    AtomicFile file(output, write_protected_rule(args));
    constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    std::string block;
    block.reserve(kBlockBytes + 512);
    writer.write_dxf(
        [&](std::string_view line) {
            block += line;
            block += '\n';
            if (block.size() >= kBlockBytes) {
                file.write(block);
                block.clear();
            }
        },
        false);
    file.write(block);
    file.commit();
    return exit_ok;
}

}  // namespace

const Command dxf2lines_command{"dxf2lines", "write a DXF drawing as LINE entities only",
                                dxf2lines_help, dxf2lines_options, run_dxf2lines};

}  // namespace tessik::cli
