#pragma once
// Command-line reading for the subcommands of `tessik`.
//
// Each subcommand declares its options in a table. Long options take their value as the next
// word or after '=' ("--size 480x360", "--size=480x360"); a short option takes the next word or
// the rest of its word ("-o out.png", "-oout.png"). "--" ends the options. Options and operands
// may be mixed. Anything the table does not know is a usage error (exit status 2).

#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessik::cli {

// Exit statuses of every subcommand.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;  // the input could not be read or processed
inline constexpr int exit_usage = 2;    // the command line itself is wrong

// A command line the subcommand cannot act on; what() says why.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An input that could not be read or an output that could not be written; what() says why.
class RunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct OptionInfo {
    std::string_view name;  // long name with its dashes, e.g. "--size"
    char short_name = 0;    // e.g. 'o' for -o; 0 when there is none
    bool takes_value = false;
};

class Arguments {
  public:
    std::vector<std::string> operands;
    bool help = false;

    // Whether the option was given.
    bool has(std::string_view name) const;
    // The value of the option's last occurrence, or nullopt.
    std::optional<std::string> value(std::string_view name) const;
    // The value, or a UsageError naming the missing option.
    std::string required(std::string_view name) const;
    // The one operand a subcommand takes (`name` says what it is: "FILE"), or a UsageError.
    const std::string& only_operand(std::string_view name) const;

    std::vector<std::pair<std::string, std::string>> options;  // long name, value ("" if none)
};

// Reads the words after the subcommand's name. "-h" and "--help" set `help` (other words are
// still checked). Throws UsageError for an unknown option or a missing value.
Arguments parse_arguments(std::span<const char* const> words, std::span<const OptionInfo> known);

// Numbers of the command line: decimal text, one leading '+' allowed, finite, the whole word.
// `what` names the option in the UsageError.
double parse_number(std::string_view text, std::string_view what);
long parse_integer(std::string_view text, std::string_view what);
// Comma-separated numbers, between min_count and max_count of them.
std::vector<double> parse_number_list(std::string_view text, std::size_t min_count,
                                      std::size_t max_count, std::string_view what);

// A number in the shortest form that reads back exactly (std::to_chars without a precision),
// independent of the C locale.
std::string shortest(double value);

}  // namespace tessik::cli
