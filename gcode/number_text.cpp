/*
 * Reads number texts the quick inline path does not settle and writes doubles back as text.
 * Parsing trims blanks and one plus sign, tries short_decimal again, then falls back to
 * std::from_chars. When parsing yields nothing, a caller can ask is_out_of_range_number whether
 * size rather than spelling was the cause. The functions share no state.
 */
#include "gcode/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tessik {

namespace {

bool is_space(char c)
{
    // A fixed list, unlike std::isspace, does not depend on the locale and takes negative char
    // values.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

namespace {

}  // namespace

std::optional<double> number_text_detail::parse_decimal(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this, "+-5" would lose its plus and be read as -5.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    // from_chars reads "inf", "nan" and "infinity"; a value text never holds a number that big
    // or that strange, so only digits, a point, signs and an exponent get through.
    const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
    if (!(first >= '0' && first <= '9') && first != '.') return std::nullopt;
    double value = 0.0;
    // A text such as " +12.5" failed the inline attempt only because of its blank and sign, so
    // trimmed it can pass here.
    if (number_text_detail::short_decimal(text, value)) return value;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // from_chars stops quietly at the first character it cannot use: "1.5x" gives 1.5 with ptr at
    // the x, so the end must be checked too.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool is_out_of_range_number(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
    if (!(first >= '0' && first <= '9') && first != '.') return false;
    double value = 0.0;
    const auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole text must match: "1e999" gives true, "1e999x" false.
    return ec == std::errc::result_out_of_range && ptr == text.data() + text.size();
}

std::string format_fixed(double value, int places)
{
    // A finite double needs up to 309 digits before the point, so with sign and point up to 89
    // places fit.
    char buffer[400];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    if (ec != std::errc()) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    return std::string(buffer, ptr);
}

std::string format_short(double value)
{
    // Six significant digits keep this short: 1234567 gives "1.23457e+06".
    char buffer[64];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (ec != std::errc()) return "nan";
    return std::string(buffer, ptr);
}

}  // namespace tessik
