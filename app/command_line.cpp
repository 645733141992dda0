#include "app/command_line.h"

#include <getopt.h>

#include <mutex>

namespace tessik {

namespace {

// getopt_long keeps its state in globals; guard them so two parses never interleave.
std::mutex getopt_mutex;

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv)
{
    CommandLine result;
    if (argc > 0 && argv[0] != nullptr) {
        result.program = argv[0];
    }

    // getopt_long may reorder the array it is given; hand it private copies of the words.
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        words.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    if (words.empty()) {
        words.emplace_back("tessik_view");
    }
    std::vector<char*> args;
    for (auto& word : words) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);

    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"debug", no_argument, nullptr, 'd'},
        {"input_file", required_argument, nullptr, 'i'},
        {"load", required_argument, nullptr, 'l'},
        {"other_option", no_argument, nullptr, 'o'},
        // Long only: 'v' is not in the short options below, so "-v" stays an unknown option.
        {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };

    std::lock_guard lock(getopt_mutex);
    opterr = 0;  // the only message is ours
    optind = 0;  // 0 makes glibc start afresh, whatever an earlier parse left behind
    const int count = static_cast<int>(args.size()) - 1;
    for (;;) {
        // "+": stop at the first word that is not an option instead of reordering; ":" first
        // makes a missing value distinguishable, though both are errors here.
        const int c = getopt_long(count, args.data(), "+:hdi:l:o", long_options, nullptr);
        if (c == -1) {
            break;
        }
        switch (c) {
            case 'h':
                result.options.push_back({'h', {}});
                break;
            case 'd':
            case 'o':
            case 'v':
                result.options.push_back({static_cast<char>(c), {}});
                break;
            case 'i':
            case 'l':
                result.options.push_back({static_cast<char>(c), optarg != nullptr ? optarg : ""});
                break;
            default:  // '?' unknown, ambiguous or with a stray value; ':' missing value
                result.outcome = CommandLine::Outcome::error;
                result.options.clear();
                result.positional.clear();
                return result;
        }
    }
    for (int i = optind; i < count; ++i) {
        result.positional.emplace_back(args[static_cast<std::size_t>(i)]);
    }
    // Options after -h or --version are not handled: keep them out of the list.
    for (std::size_t i = 0; i < result.options.size(); ++i) {
        const char name = result.options[i].name;
        if (name == 'h' || name == 'v') {
            result.options.resize(i + 1);
            result.outcome =
                name == 'h' ? CommandLine::Outcome::help : CommandLine::Outcome::version;
            break;
        }
    }
    return result;
}

std::string version_line()
{
    // TESSIK_VERSION: the version of the project() call (CMake target tessik_version).
    return "tessik_view (Tessik View) " TESSIK_VERSION;
}

std::vector<std::string> help_lines(const std::string& program)
{
    return {
        " ",
        "Usage: " + program + " [-i file] [-l file]",
        "-l    : open this file once the window is shown (also --load)",
        "-o    : unknown other option (also --other_option)",
        "-h    : print this help (also --help)",
        "",
    };
}

}  // namespace tessik
