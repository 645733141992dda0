/*
 * Reads a design file into one LoadedDesign, whatever its format. The extension picks the loader,
 * and each loader fills only the fields its format has. A problem of the file itself is stored in
 * failure next to whatever was read, while a reader left out of the build throws RunError. Callers
 * get the options from load_options first, and afterwards print the messages and check failure
 * themselves.
 */
#include "cli/load_design.h"

#include <algorithm>
#include <exception>

#include "cli/commands.h"
#include "cli/output.h"

namespace tessik::cli {

namespace {

#if TESSIK_HAVE_DXF
// Cuts at line feeds and drops them. Blank lines inside are kept, but a final line feed adds no
// empty last line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> split_summary(const std::string& summary)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < summary.size()) {
        const std::size_t end = summary.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(summary.substr(start));
            break;
        }
        lines.push_back(summary.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Counts only lines that hold text: "a\n\nb\n" gives 2.
std::size_t count_dxf_messages(const std::string& messages)
{
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= messages.size()) {
        std::size_t end = messages.find('\n', start);
        // The end of the text closes the last line too; start then becomes size + 1, which ends
        // the loop.
        if (end == std::string::npos) end = messages.size();
        if (end > start) ++count;
        start = end + 1;
    }
    return count;
}
#endif

void load_stl(const std::string& path, LoadedDesign& design)
{
    try {
        // When read_stl throws, the assignment never happens and the mesh stays empty.
        design.mesh = read_stl(path);
    } catch (const std::exception& error) {
        design.failure = error.what();
    }
}

void load_dxf([[maybe_unused]] const std::string& path, [[maybe_unused]] const LoadOptions& options,
              [[maybe_unused]] LoadedDesign& design)
{
#if TESSIK_HAVE_DXF
    // The unit is passed as a callback that the importer can call for it; options outlives the
    // call, so capturing it by reference holds.
    DxfImport result =
        import_dxf(path, [&options]() -> std::optional<std::string> { return options.dxf_units; });
    design.file_unit = result.file_units;
    design.unit = result.units;
    design.segments = result.segments.size();
    design.messages = split_summary(dxf_message_summary(result.messages));
    // Counted from the full message text, not from the summary lines above, so repeats are
    // included and the count can differ from the number of lines shown.
    design.message_count = count_dxf_messages(result.messages);
    design.ecoords = std::move(result.ecoords);
    // The importer's own error text takes precedence over the general one. The points were moved
    // into the design before this, so they are kept in either case.
    if (result.error) {
        design.failure = *result.error;
    } else if (!result.read) {
        design.failure = "not a DXF drawing the reader can read";
    }
#else
    throw RunError("DXF files: not available (this build has no DXF reader)");
#endif
}

void load_gcode([[maybe_unused]] const std::string& path,
                [[maybe_unused]] const LoadOptions& options, [[maybe_unused]] LoadedDesign& design)
{
#if TESSIK_HAVE_GCODE
    GCodeReadSettings settings;
    settings.arc_angle = options.arc_angle;
    GCodeImport result = import_gcode(path, settings);
    design.unit = settings.units;
    design.moves = result.move_count;
    // Taken before the erase below, so a file that cannot be opened still counts its message.
    design.message_count = result.messages.size();
    if (result.open_failed) {
        // The reader reports an unopenable file as its only message; it is the failure here.
        design.failure = result.stop_message.empty() && !result.messages.empty()
                             ? result.messages.front()
                             : result.stop_message;
        // Removes the text that has become the failure, so it is not reported a second time as a
        // message. The optional was set just above, even if to an empty text, so reading it is
        // valid.
        std::erase(result.messages, *design.failure);
    } else if (result.error) {
        design.failure = *result.error;
    } else if (result.stopped_early) {
        design.failure = "reading stopped early: " + result.stop_message;
    }
    design.messages = std::move(result.messages);
    design.ecoords = std::move(result.ecoords);
    // Counts the points in the design, so it has to follow the move out of result.
    design.segments = path_segment_count(design.ecoords);
#else
    throw RunError("G-code files: not available (this build has no G-code reader)");
#endif
}

}  // namespace

std::size_t path_segment_count(const PathPointList& ecoords)
{
    std::size_t count = 0;
    // Starting at 1 leaves an empty list or a single point with no segments. A change of loop
    // number is a jump, not a drawn segment: loops 1, 1, 1, 2, 2 give 3.
    for (std::size_t i = 1; i < ecoords.size(); ++i) {
        if (ecoords[i].loop == ecoords[i - 1].loop) ++count;
    }
    return count;
}

LoadOptions load_options(const Arguments& args)
{
    LoadOptions options;
    if (std::optional<std::string> units = args.value("--dxf-units")) {
        const std::optional<std::string_view> found = find_dxf_unit(*units);
        if (!found) {
            std::string names;
            for (const DxfUnit& unit : dxf_units) {
                names += names.empty() ? "" : ", ";
                names += unit.name;
            }
            throw UsageError("--dxf-units: unknown unit '" + *units + "' (one of " + names + ")");
        }
        // Stores the name the lookup returned, not the text as typed.
        options.dxf_units = std::string(*found);
    }
    if (std::optional<std::string> angle = args.value("--arc-angle")) {
        options.arc_angle = parse_number(*angle, "--arc-angle");
        // Below a thousandth of a degree a full circle would become millions of pieces.
        if (options.arc_angle < 0.001 || options.arc_angle > 180.0) {
            throw UsageError("--arc-angle: must be between 0.001 and 180 degrees");
        }
    }
    return options;
}

LoadedDesign load_design(const std::string& path, const LoadOptions& options)
{
    LoadedDesign design;
    design.kind = design_kind(path);
    // Named so that it lives until the function returns and covers whichever loader runs; an
    // unnamed temporary would be gone before the switch.
    const ConsoleToStderr console;
    switch (design.kind) {
        case DesignKind::stl:
            load_stl(path, design);
            break;
        case DesignKind::dxf:
            load_dxf(path, options, design);
            break;
        case DesignKind::gcode:
            load_gcode(path, options, design);
            break;
    }
    return design;
}

void report_messages(const LoadedDesign& design)
{
    // The failure is not printed here; the caller has to deal with it.
    for (const std::string& line : design.messages) report_line(line);
}

}  // namespace tessik::cli
