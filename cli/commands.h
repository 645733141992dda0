#pragma once
// The subcommands of `tessik`: one table entry each, defined in the file of that name.

#include <span>
#include <string_view>

#include "cli/options.h"

namespace tessik::cli {

struct Command {
    std::string_view name;
    std::string_view summary;  // one line for `tessik --help`
    std::string_view help;     // the whole text of `tessik NAME --help`
    std::span<const OptionSpec> options;
    // Runs the subcommand; returns the exit status. May throw UsageError (status 2), RunError or
    // any std::exception (status 1).
    int (*run)(const Arguments& args);
};

extern const Command path_command;
extern const Command info_command;
extern const Command render_command;
extern const Command dxf2lines_command;
extern const Command gcode_command;
extern const Command split_command;
extern const Command probe_command;

// Prefixes every diagnostic line of the running subcommand ("tessik path").
void set_diagnostic_prefix(std::string_view prefix);
// Writes "<prefix>: <text>" and a line feed to standard error.
void report_error(std::string_view text);
// Writes "<prefix>: <file>: <text>", leaving out the file name when the text names it already.
void report_failure(std::string_view file, std::string_view text);
// Writes `text` and a line feed to standard error, as it is (reader messages).
void report_line(std::string_view text);

}  // namespace tessik::cli
