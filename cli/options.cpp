/*
 * Splits a command line into operands and options and turns option texts into checked numbers.
 * parse_arguments matches each word against the subcommand's table and stores the options in the
 * order given, under their long names whichever form was typed. The lookups in Arguments then
 * search that list by long name, so callers never ask for a short one. Values stay plain text
 * until the subcommand passes them to one of the number parsers. Bad input to the parsers ends in
 * a UsageError, which run_command turns into status 2.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tessik::cli {

namespace {

// Only the full name matches: "--out" does not find "--output". The result points into the
// caller's table, or is null.
const OptionInfo* find_long(std::span<const OptionInfo> known, std::string_view name)
{
    for (const OptionInfo& option : known) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

const OptionInfo* find_short(std::span<const OptionInfo> known, char name)
{
    for (const OptionInfo& option : known) {
        // Options without a short form hold 0, which must not count as a letter.
        if (option.short_name != 0 && option.short_name == name) return &option;
    }
    return nullptr;
}

// std::from_chars takes a leading '-' but no '+', so one '+' is dropped first: "+5" becomes "5".
// "+" and "+-1" become empty, which both callers reject.
std::string_view trim_plus(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // "+-1" is not a number.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return {};
    }
    return text;
}

}  // namespace

bool Arguments::has(std::string_view name) const
{
    for (const auto& [option, text] : options) {
        if (option == name) return true;
    }
    return false;
}

// Runs to the end of the list so that a repeated option overrides: "--step 2 --step 4" gives "4".
// An option given without a value yields an empty string, not nullopt.
std::optional<std::string> Arguments::value(std::string_view name) const
{
    std::optional<std::string> found;
    for (const auto& [option, text] : options) {
        if (option == name) found = text;
    }
    return found;
}

std::string Arguments::required(std::string_view name) const
{
    std::optional<std::string> found = value(name);
    if (!found) throw UsageError("missing option " + std::string(name));
    return *found;
}

// The reference points into operands, so it is good only while the Arguments object lives.
const std::string& Arguments::only_operand(std::string_view name) const
{
    if (operands.size() != 1) throw UsageError("expected one " + std::string(name));
    return operands[0];
}

Arguments parse_arguments(std::span<const char* const> words, std::span<const OptionInfo> known)
{
    Arguments args;
    bool options_ended = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        // The length test also guarantees that word[1] exists further down; an empty word becomes
        // an operand.
        if (options_ended || word.size() < 2 || word.front() != '-') {
            // "-" alone is an operand too.
            args.operands.emplace_back(word);
            continue;
        }
        if (word == "--") {
            options_ended = true;
            continue;
        }
        // Tested before the table, so a table cannot give -h another meaning. After an option that
        // takes a value, as in "-o -h", the word is that value and does not get here.
        if (word == "-h" || word == "--help") {
            args.help = true;
            continue;
        }
        if (word.starts_with("--")) {
            // Only the first '=' splits the word: "--preamble=A=B" has the value "A=B". Without
            // one, equals is npos and the name is the whole word.
            const std::size_t equals = word.find('=');
            const std::string_view name = word.substr(0, equals);
            const OptionInfo* option = find_long(known, name);
            if (option == nullptr) throw UsageError("unknown option '" + std::string(name) + "'");
            if (!option->takes_value) {
                if (equals != std::string_view::npos) {
                    throw UsageError("option " + std::string(name) + " takes no value");
                }
                args.options.emplace_back(std::string(name), std::string());
                continue;
            }
            if (equals != std::string_view::npos) {
                args.options.emplace_back(std::string(name), std::string(word.substr(equals + 1)));
            } else if (i + 1 < words.size()) {
                // The next word is taken whatever it looks like, so "--probe-depth -0.5" works.
                // Advancing i keeps it from being read again as an option or operand.
                args.options.emplace_back(std::string(name), std::string(words[++i]));
            } else {
                throw UsageError("option " + std::string(name) + " needs a value");
            }
            continue;
        }
        // A short option; a negative number is an operand only where no short option matches,
        // and no subcommand has operands that are numbers.
        const OptionInfo* option = find_short(known, word[1]);
        if (option == nullptr) throw UsageError("unknown option '" + std::string(word) + "'");
        if (!option->takes_value) {
            // Short options cannot be bundled: after one without a value, more letters are an
            // error.
            if (word.size() > 2) throw UsageError("unknown option '" + std::string(word) + "'");
            args.options.emplace_back(std::string(option->name), std::string());
        } else if (word.size() > 2) {
            // The rest is taken as it stands, so "-o=x" gives the value "=x".
            args.options.emplace_back(std::string(option->name), std::string(word.substr(2)));
        } else if (i + 1 < words.size()) {
            args.options.emplace_back(std::string(option->name), std::string(words[++i]));
        } else {
            throw UsageError("option " + std::string(word) + " needs a value");
        }
    }
    return args;
}

double parse_number(std::string_view text, std::string_view what)
{
    const std::string_view digits = trim_plus(text);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::general);
    // from_chars stops at the first character it cannot use, so "12mm" is caught by end. It also
    // accepts "inf" and "nan", which isfinite turns away, and reports "1e999" as out of range.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        !std::isfinite(value)) {
        throw UsageError(std::string(what) + ": not a number: '" + std::string(text) + "'");
    }
    return value;
}

// Stricter than parse_number: "2.0" stops at the point and fails, as does a value that does not
// fit a long.
long parse_integer(std::string_view text, std::string_view what)
{
    const std::string_view digits = trim_plus(text);
    long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw UsageError(std::string(what) + ": not a whole number: '" + std::string(text) + "'");
    }
    return value;
}

// Empty items are not skipped: "1,,2" and "1," both fail in parse_number.
std::vector<double> parse_number_list(std::string_view text, std::size_t min_count,
                                      std::size_t max_count, std::string_view what)
{
    std::vector<double> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Checked before the item is parsed, so with a maximum of 2 the text "1,2,x" is reported
        // as too long, not as a bad number.
        if (values.size() == max_count) {
            throw UsageError(std::string(what) + ": at most " + std::to_string(max_count) +
                             " numbers: '" + std::string(text) + "'");
        }
        values.push_back(parse_number(item, what));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (values.size() < min_count) {
        throw UsageError(std::string(what) + ": needs " + std::to_string(min_count) +
                         " numbers separated by commas: '" + std::string(text) + "'");
    }
    return values;
}

std::string shortest(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "nan";
    // to_chars writes no terminating null, so the length comes from end.
    return std::string(buffer, end);
}

}  // namespace tessik::cli
