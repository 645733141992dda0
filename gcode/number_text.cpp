#include "gcode/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tessik {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common value "-12.3456": at most 15 digits and one point. Its digits make a whole number
// below 2^53 and its power of ten is exact, so one division gives the correctly rounded value,
// the same bits as from_chars. False for anything else (`text` not empty).
inline bool short_decimal(std::string_view text, double& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t digits = 0;
    int count = 0;
    const char* point = nullptr;
    for (; p < end; ++p) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
        if (digit < 10) {
            digits = digits * 10 + digit;  // wraps past 19 digits, refused below
            ++count;
        } else if (*p == '.' && point == nullptr) {
            point = p;
        } else {
            return false;
        }
    }
    if (count == 0 || count > 15) return false;
    const auto fraction = point == nullptr ? 0 : end - point - 1;
    const double magnitude = static_cast<double>(digits) / kExactPowers[fraction];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The number of a text that is not a plain short decimal (see parse_gcode_number).
std::optional<double> parse_decimal(std::string_view text);

}  // namespace

std::optional<double> parse_gcode_number(std::string_view text)
{
    // Most values are plain short decimals without blanks or a sign to trim.
    double value = 0.0;
    if (!text.empty() && short_decimal(text, value)) return value;
    return parse_decimal(text);
}

namespace {

std::optional<double> parse_decimal(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    // from_chars reads "inf", "nan" and "infinity"; a value text never holds a number that big
    // or that strange, so only digits, a point, signs and an exponent get through.
    const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
    if (!(first >= '0' && first <= '9') && first != '.') return std::nullopt;
    double value = 0.0;
    if (short_decimal(text, value)) return value;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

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
    return ec == std::errc::result_out_of_range && ptr == text.data() + text.size();
}

std::string format_fixed(double value, int places)
{
    char buffer[400];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    if (ec != std::errc()) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    return std::string(buffer, ptr);
}

std::string format_short(double value)
{
    char buffer[64];
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (ec != std::errc()) return "nan";
    return std::string(buffer, ptr);
}

}  // namespace tessik
