// tessik: the command-line companion of the viewer. Dispatches to one subcommand per library
// operation; see `tessik --help`.

#include <array>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/render_exec.h"

namespace tessik::cli {

namespace {

// Chooses a subcommand by the first argument and hands the rest of the command line to it. This
// one table feeds both the printed list and the lookup, so a command entered here is shown and
// found. Its size must match the entries: a spare slot would be a null pointer, which both loops
// dereference. Help and version requests are answered before the lookup.
constexpr std::array<const Command*, 8> commands{
    &path_command,  &info_command,  &render_command, &dxf2lines_command,
    &gcode_command, &split_command, &probe_command,  &simulate_command,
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
        // Names and summaries are string views, so the precision gives their length. Names are
        // padded to 10 columns: "info" gets 6 spaces.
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

}  // namespace

}  // namespace tessik::cli

int main(int argc, char** argv)
{
    using namespace tessik::cli;
    if (argc < 2) {
        print_overview(stderr);
        return exit_usage;
    }
    const std::string_view first = argv[1];
    if (first == "-h" || first == "--help" || first == "help") {
        // "help" with an unknown name falls through to the general overview and still exits with
        // success.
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
    // Tested after the lookup, so render stays in the table and is listed like the others.
    if (first == "render") {
        // Drawing needs the window system and OpenGL: a program of its own does it.
        return exec_renderer(argc, argv);
    }
    // argc is at least 2 here, so the span is valid, and empty for a bare "tessik info".
    return run_command(*command, std::span<const char* const>(argv + 2, argv + argc));
}
