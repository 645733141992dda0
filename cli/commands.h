#pragma once
// The subcommands of `tessik`: one table entry each, defined in the file of that name.

#include <span>
#include <string_view>

#include "cli/options.h"
#include "model/atomic_file.h"

namespace tessik::cli {

struct Command {
    std::string_view name;
    std::string_view summary;  // one line for `tessik --help`
    std::string_view help;     // the whole text of `tessik NAME --help`
    std::span<const OptionInfo> options;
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
extern const Command simulate_command;
// tessik-render's half of `tessik simulate`: the picture (cli/simulate_picture.cpp).
extern const Command simulate_picture_command;

// Runs `command` on the words after its name: parses them, shows its help or runs it, and turns
// its errors into messages and exit statuses.
int run_command(const Command& command, std::span<const char* const> words);

// Prefixes every diagnostic line of the running subcommand ("tessik path").
void set_diagnostic_prefix(std::string_view prefix);
// Writes "<prefix>: <text>" and a line feed to standard error.
void report_error(std::string_view text);
// Writes "<prefix>: <file>: <text>", leaving out the file name when the text names it already.
void report_failure(std::string_view file, std::string_view text);
// Writes `text` and a line feed to standard error (reader messages). Control bytes of the text
// are shown as '?', so that a file cannot send escape sequences to the terminal.
void report_line(std::string_view text);

// Whether two paths lead to the same file: the same existing file (device and inode), or the
// same place once the folders and links that exist are resolved.
bool same_destination(const std::string& a, const std::string& b);

// --force, which every writing command takes: a write-protected output is replaced instead of
// refused.
inline constexpr OptionInfo force_option{"--force", 0, false};
WriteProtected write_protected_rule(const Arguments& args);

// Throws UsageError when the output `output` (given with `option`) is the input file.
void refuse_output_over_input(const std::string& input, const std::string& output,
                              std::string_view option);

}  // namespace tessik::cli
