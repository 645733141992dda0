#pragma once
// Number texts of the G-code library: the one parser and the fixed-point formatters.
//
// Parsing goes through std::from_chars so the result never depends on the C locale. The parser
// accepts what a G-code value may hold: surrounding white space, one leading '+' and a plain
// decimal number (digits, one point, an optional exponent). It rejects "inf", "nan", hexadecimal,
// and any value that is not finite.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessik {

namespace number_text_detail {

// Powers of ten that a double holds exactly.
inline constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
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

// The number of any other text (see parse_gcode_number).
std::optional<double> parse_decimal(std::string_view text);

}  // namespace number_text_detail

// The number in `text`, or nullopt when the whole text (white space aside) is not one finite
// decimal number. Most values are plain short decimals without blanks or a sign to trim: they are
// read here, inline.
inline std::optional<double> parse_gcode_number(std::string_view text)
{
    double value = 0.0;
    if (!text.empty() && number_text_detail::short_decimal(text, value)) return value;
    return number_text_detail::parse_decimal(text);
}

// True when `text` is a well-formed decimal number whose value a double cannot hold (such as a
// number of 310 digits): said as "out of range" rather than "not a number".
bool is_out_of_range_number(std::string_view text);

// `value` in fixed-point with `places` decimals ("%.*f"): -1e-9 with 4 places gives "-0.0000".
std::string format_fixed(double value, int places);

// `value` in the shortest general form with at most six significant digits ("%g"): 1.0 gives
// "1", 90.1 gives "90.1".
std::string format_short(double value);

}  // namespace tessik
