// tessik: the command-line companion of the viewer. Dispatches to one subcommand per library
// operation; see `tessik --help`.

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "model/atomic_file.h"
#include "view/core/process_memory.h"

namespace tessik::cli {

namespace {

// Stands before each report_error message. run_command sets it to "tessik NAME" before it parses,
// so a usage error already names the subcommand.
std::string diagnostic_prefix = "tessik";

// The order here is the order of the command list in the help. The size is written out: one entry
// too many does not compile, but a size larger than the list leaves null pointers at the end,
// which both loops over the table would dereference.
constexpr std::array<const Command*, 7> commands{
    &path_command,  &info_command,  &render_command, &dxf2lines_command,
    &gcode_command, &split_command, &probe_command,
};

void print_overview(std::FILE* stream)
{
    std::fputs(
        "Usage: tessik COMMAND [OPTIONS] FILE...\n"
        "\n"
        "The command-line companion of Tessik View: reads STL, DXF and G-code files with the\n"
        "viewer's own readers and scripts their operations.\n"
        "\n"
        "Commands:\n",
        stream);
    for (const Command* command : commands) {
        std::fprintf(stream, "  %-10.*s %.*s\n", static_cast<int>(command->name.size()),
                     command->name.data(), static_cast<int>(command->summary.size()),
                     command->summary.data());
    }
    std::fputs(
        "\n"
        "'tessik COMMAND --help' describes a command.\n"
        "Exit status: 0 success, 1 an input could not be read or processed, 2 usage error.\n"
        "Output files are replaced only when the whole run succeeds.\n",
        stream);
}

const Command* find_command(std::string_view name)
{
    for (const Command* command : commands) {
        if (command->name == name) return command;
    }
    return nullptr;
}

// Runs one subcommand and turns what it throws into an exit status: 2 for a UsageError, 1 for
// another std::exception. UsageError itself derives from std::exception, so its handler has to
// stay first.
int run_command(const Command& command, std::span<const char* const> words)
{
    set_diagnostic_prefix("tessik " + std::string(command.name));
    try {
        const Arguments args = parse_arguments(words, command.options);
        // Looked at only after the whole line has parsed, so an unknown option beside --help is
        // still a usage error, while a missing operand is not.
        if (args.help) {
            std::fwrite(command.help.data(), 1, command.help.size(), stdout);
            // Flushing here brings a failed write to light in time for the exit status.
            return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
        }
        return command.run(args);
    } catch (const UsageError& error) {
        report_error(error.what());
        std::fprintf(stderr, "Try 'tessik %.*s --help'.\n", static_cast<int>(command.name.size()),
                     command.name.data());
        return exit_usage;
    } catch (const std::exception& error) {
        report_error(error.what());
        return exit_failure;
    }
}

}  // namespace

void set_diagnostic_prefix(std::string_view prefix)
{
    diagnostic_prefix = prefix;
}

// Meant for text bound for the terminal: an escape character in a file name shows as '?' instead
// of acting on the terminal. A tab stays, a newline does not.
std::string printable(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f || (byte >= 0x80 && byte < 0xa0)) {
            shown += '?';
        } else if (byte == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            shown += '?';  // a C1 control in UTF-8
            // The pair C2 9B gives a single '?', so its second byte is stepped over here.
            ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

// Two spellings can lead to one place before any file exists there, so resolved paths are compared
// when same_file says no. weakly_canonical resolves the part that exists and normalizes the rest:
// "new/../out.ngc" equals "out.ngc". If either path cannot be resolved, the answer is false.
bool same_destination(const std::string& a, const std::string& b)
{
    if (same_file(a, b)) return true;
    std::error_code error_a;
    std::error_code error_b;
    const std::filesystem::path resolved_a = std::filesystem::weakly_canonical(a, error_a);
    const std::filesystem::path resolved_b = std::filesystem::weakly_canonical(b, error_b);
    return !error_a && !error_b && resolved_a == resolved_b;
}

// Has to run before the output is opened. An input of "-" is exempt and is not compared as a file
// name.
void refuse_output_over_input(const std::string& input, const std::string& output,
                              std::string_view option)
{
    if (input != "-" && same_destination(input, output)) {
        throw UsageError(std::string(option) + ": " + output + " is the input file " + input +
                         "; write the output elsewhere");
    }
}

void report_error(std::string_view text)
{
    const std::string shown = printable(text);
    std::fprintf(stderr, "%s: %s\n", diagnostic_prefix.c_str(), shown.c_str());
}

// Adds the file name only when the text does not contain it yet, so it is not printed twice. An
// empty name counts as contained.
void report_failure(std::string_view file, std::string_view text)
{
    if (text.find(file) != std::string_view::npos) {
        report_error(text);
    } else {
        report_error(std::string(file) + ": " + std::string(text));
    }
}

void report_line(std::string_view text)
{
    const std::string shown = printable(text);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace tessik::cli

int main(int argc, char** argv)
{
    using namespace tessik::cli;
    // Without a command the overview is an error message, on standard error with status 2; asked
    // for, it goes to standard output with status 0.
    if (argc < 2) {
        print_overview(stderr);
        return exit_usage;
    }
    const std::string_view first = argv[1];
    if (first == "-h" || first == "--help" || first == "help") {
        // An unknown name after "help" is no error: it falls through to the overview.
        if (first == "help" && argc > 2) {
            if (const Command* command = find_command(argv[2])) {
                std::fwrite(command->help.data(), 1, command->help.size(), stdout);
                return exit_ok;
            }
        }
        print_overview(stdout);
        return exit_ok;
    }
    if (first == "--version") {
        std::puts("tessik " TESSIK_VERSION);
        return exit_ok;
    }
    const Command* command = find_command(first);
    if (command == nullptr) {
        std::fprintf(stderr, "tessik: unknown command '%s'\nTry 'tessik --help'.\n", argv[1]);
        return exit_usage;
    }
    // Comes before run_command, so the design file has not been read and no output opened at a
    // restart.
    if (first == "render") {
        // Rendering a big mesh fills several hundred megabytes in our arrays and the driver's.
        tessik::restart_with_huge_page_malloc(argv);
    }
    // Leaves out the program's and the subcommand's names. With argc 2 the span is empty, and a
    // missing operand is left for the subcommand to report.
    return run_command(*command, std::span<const char* const>(argv + 2, argv + argc));
}
