// What every subcommand shares, in tessik and in tessik-render: running a command from its
// table entry, and the lines written to standard error.

#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "base/printable.h"
#include "cli/commands.h"

#include <new>
#include "model/atomic_file.h"

namespace tessik::cli {

namespace {

// Shared by the whole process and put before the text by report_error; this value holds until
// set_diagnostic_prefix is called.
std::string diagnostic_prefix = "tessik";

}  // namespace

// Turns the outcome of a command into an exit status: what the command returns, or a status chosen
// by the type of the exception. bad_alloc derives from std::exception, so its handler has to come
// before the general one.
int run_command(const Command& command, std::span<const char* const> words)
{
    // Set before parsing, so that a usage error already names the command.
    set_diagnostic_prefix("tessik " + std::string(command.name));
    try {
        const Arguments args = parse_arguments(words, command.options);
        if (args.help) {
            std::fwrite(command.help.data(), 1, command.help.size(), stdout);
            // stdout is buffered, so a failed write, as on a full disk, may only show up at the
            // flush.
            return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
        }
        return command.run(args);
    } catch (const UsageError& error) {
        report_error(error.what());
        // A string_view need not end in a zero byte, hence the explicit length.
        std::fprintf(stderr, "Try 'tessik %.*s --help'.\n", static_cast<int>(command.name.size()),
                     command.name.data());
        return exit_usage;
    } catch (const std::bad_alloc&) {
        report_error("out of memory");
        return exit_failure;
    } catch (const std::exception& error) {
        report_error(error.what());
        return exit_failure;
    }
}

WriteProtected write_protected_rule(const Arguments& args)
{
    return args.has("--force") ? WriteProtected::replace : WriteProtected::refuse;
}

void set_diagnostic_prefix(std::string_view prefix)
{
    // Copies the characters, so the caller may pass a temporary, as run_command does.
    diagnostic_prefix = prefix;
}

bool same_destination(const std::string& a, const std::string& b)
{
    return same_file(a, b) || output_destination(a) == output_destination(b);
}

void refuse_output_over_input(const std::string& input, const std::string& output,
                              std::string_view option)
{
    // An input of "-" is not compared with the output as a file name. run_split calls this before
    // it creates its output files, and the UsageError ends in exit_usage.
    if (input != "-" && same_destination(input, output)) {
        throw UsageError(std::string(option) + ": " + output + " is the input file " + input +
                         "; write the output elsewhere");
    }
}

void report_error(std::string_view text)
{
    const std::string shown = printable_terminal(text);
    std::fprintf(stderr, "%s: %s\n", diagnostic_prefix.c_str(), shown.c_str());
}

void report_failure(std::string_view file, std::string_view text)
{
    // Avoids naming the file twice: with a.dxf, "cannot read a.dxf" stays as it is, while "bad
    // value" becomes "a.dxf: bad value". An empty name is found in any text, so no stray colon is
    // added.
    if (text.find(file) != std::string_view::npos) {
        report_error(text);
    } else {
        report_error(std::string(file) + ": " + std::string(text));
    }
}

void report_line(std::string_view text)
{
    // Unlike report_error, this puts no prefix before the line.
    const std::string shown = printable_terminal(text);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace tessik::cli
