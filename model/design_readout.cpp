/*
 * Builds one line of text by appending to a single string: the size if something is drawn, then
 * the count, then any warnings. The helpers hold no state and format numbers without the locale,
 * so equal figures give equal text.
 */
#include "model/design_readout.h"

#include <charconv>
#include <utility>

namespace tessik {

namespace {

// Three decimals, locale-free; a size is never negative, but -0.000 would read oddly.
std::string fixed3(double value)
{
    // Negative zero compares equal to 0.0, so this assignment drops its sign.
    if (value == 0.0) value = 0.0;
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    // Fixed notation of a huge value, such as 1e100, overflows the 64 characters and gives "?".
    if (error != std::errc()) return "?";
    return std::string(text, end);
}

}  // namespace

std::string_view short_unit(std::string_view unit)
{
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"", "mm"},
        {"in", "in"},
        {"Inches", "in"},
        {"Feet", "ft"},
        {"Miles", "mi"},
        {"Millimeters", "mm"},
        {"Centimeters", "cm"},
        {"Meters", "m"},
        {"Kilometers", "km"},
        {"Microinches", "\u00b5in"},
        {"Mils", "mil"},
    };
    for (const auto& [name, short_name] : names) {
        if (name == unit) return short_name;
    }
    // This view refers to the caller's characters, so it must not outlive them.
    return unit;
}

std::string grouped_count(std::size_t count)
{
    const std::string digits = std::to_string(count);
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: for 295451 at i = 3, with
        // 3 left. Testing i > 0 prevents a leading comma in 295.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string design_readout(const ReadoutFigures& figures)
{
    static constexpr std::string_view times = " \u00d7 ";
    static constexpr std::string_view dot = " \u00b7 ";
    std::string text;
    if (figures.drawn) {
        text += fixed3(figures.size[0]);
        text += times;
        text += fixed3(figures.size[1]);
        text += times;
        text += fixed3(figures.size[2]);
        text += ' ';
        text += short_unit(figures.unit);
        text += dot;
    }
    text += grouped_count(figures.count);
    text += ' ';
    std::string_view counted = figures.counted;
    // Only a final "s" is cut, so "moves" becomes "move"; a count of 0 stays plural.
    if (figures.count == 1 && counted.ends_with('s')) counted.remove_suffix(1);
    text += counted;
    if (figures.messages > 0) {
        text += dot;
        text += grouped_count(figures.messages);
        text += figures.messages == 1 ? " warning" : " warnings";
    }
    return text;
}

}  // namespace tessik
