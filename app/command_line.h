#pragma once
// The viewer's command line, read in the POSIX manner: options first, short options may share one
// dash, a long option may be shortened to any unique prefix, and parsing stops at "--" or at the
// first word that is not an option. Everything from there on is positional.

#include <string>
#include <vector>

namespace tessik {

struct CommandLineOption {
    char name = 0;      // 'h', 'd', 'i', 'l', 'o', or 'v' for --version (it has no short form)
    std::string value;  // the file name of -i and -l; empty for the others
};

struct CommandLine {
    enum class Outcome { run, help, version, error };
    Outcome outcome = Outcome::run;
    // The options in command-line order, up to and including the first -h or --version.
    std::vector<CommandLineOption> options;
    std::vector<std::string> positional;
    // argv[0], for the usage line.
    std::string program;
};

// Parses argv (argv[0] is the program). Never prints and never exits; see print_* below.
CommandLine parse_command_line(int argc, const char* const* argv);

// The help text of -h, one entry per line, for the program name given.
std::vector<std::string> help_lines(const std::string& program);

// The line of --version: the program, the package and the version, for example
// "tessik_view (Tessik View) 0.02".
std::string version_line();

// The one message of a command line that cannot be read.
inline constexpr const char* command_line_error_text = "Unable interpret command line options";

// Exit statuses: -h and --version end the program successfully, a bad command line with status 2.
inline constexpr int exit_help = 0;
inline constexpr int exit_usage_error = 2;

}  // namespace tessik
