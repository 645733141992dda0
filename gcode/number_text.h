#pragma once
// Number texts of the G-code library: the one parser and the fixed-point formatters.
//
// Parsing goes through std::from_chars so the result never depends on the C locale. The parser
// accepts what a G-code value may hold: surrounding white space, one leading '+' and a plain
// decimal number (digits, one point, an optional exponent). It rejects "inf", "nan", hexadecimal,
// and any value that is not finite.

#include <optional>
#include <string>
#include <string_view>

namespace tessik {

// The number in `text`, or nullopt when the whole text (white space aside) is not one finite
// decimal number.
std::optional<double> parse_gcode_number(std::string_view text);

// True when `text` is a well-formed decimal number whose value a double cannot hold (such as a
// number of 310 digits): said as "out of range" rather than "not a number".
bool is_out_of_range_number(std::string_view text);

// `value` in fixed-point with `places` decimals ("%.*f"): -1e-9 with 4 places gives "-0.0000".
std::string format_fixed(double value, int places);

// `value` in the shortest general form with at most six significant digits ("%g"): 1.0 gives
// "1", 90.1 gives "90.1".
std::string format_short(double value);

}  // namespace tessik
