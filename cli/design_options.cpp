/*
 * Turns the shared command-line options into load settings, loads a design with them and reports
 * the outcome. The settings go from load_options into load_file, whose result then serves
 * report_messages and load_status. A bad option value is thrown as a UsageError and exhausted
 * memory as a RunError, but a failure recorded in the design is only printed and turned into an
 * exit status.
 */
#include "cli/design_options.h"

#include <new>

#include "cli/commands.h"

namespace tessik::cli {

std::string default_units_option(const Arguments& args)
{
    const std::optional<std::string> text = args.value("--default-units");
    if (!text) return "in";
    if (*text != "in" && *text != "mm") throw UsageError("--default-units: expected in or mm");
    return *text;
}

LoadOptions load_options(const Arguments& args)
{
    LoadOptions options;
    if (std::optional<std::string> units = args.value("--dxf-units")) {
        const std::optional<std::string_view> found = find_dxf_unit(*units);
        if (!found) {
            std::string names;
            for (const DxfUnit& unit : dxf_units) {
                // The separator is empty before the first name, so the list has no leading comma.
                names += names.empty() ? "" : ", ";
                names += unit.name;
            }
            throw UsageError("--dxf-units: unknown unit '" + *units + "' (one of " + names + ")");
        }
        // Keeps the table's spelling, since dxf_unit_inches matches exactly: "millimeters" is
        // stored as "Millimeters".
        options.dxf_units = std::string(*found);
    }
    if (std::optional<std::string> angle = args.value("--arc-angle")) {
        options.gcode.arc_angle = parse_number(*angle, "--arc-angle");
        // Below a thousandth of a degree a full circle would become millions of pieces.
        if (options.gcode.arc_angle < 0.001 || options.gcode.arc_angle > 180.0) {
            throw UsageError("--arc-angle: must be between 0.001 and 180 degrees");
        }
    }
    options.gcode.default_units = default_units_option(args);
    return options;
}

LoadedDesign load_file(const std::string& path, const LoadOptions& options)
{
    LoadOptions with_sink = options;
    // Set on a copy, as the caller's options are const; it replaces any sink they already had.
    with_sink.gcode.message_sink = report_line;
    try {
        return load_design(path, with_sink);
    } catch (const std::bad_alloc&) {
        // bad_alloc does not say which file was being loaded, so the path is added here.
        throw RunError(path + ": out of memory");
    }
}

void report_messages(const LoadedDesign& design)
{
    for (const std::string& line : design.messages) report_line(line);
}

int load_status(const std::string& file, const LoadedDesign& design)
{
    // Tested first and returned from, so a design with both problems gets one message.
    if (design.failure) {
        report_failure(file, *design.failure);
        return exit_failure;
    }
    // What was read may be in no version of the file: the output is not to be trusted.
    if (design.changed_while_read) {
        report_failure(file, *design.changed_while_read);
        return exit_failure;
    }
    return exit_ok;
}

}  // namespace tessik::cli
