/*
 * Checks parse_gcode_number against std::from_chars, first on chosen edge cases and then on random
 * decimals. Results are compared bit by bit, so even a last-place rounding difference fails.
 * Malformed texts must give an empty optional.
 */
#include "gcode/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

namespace tessik {
namespace {

// The value from_chars gives, the reference for every decimal text.
double reference(const std::string& text)
{
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Unlike ==, this tells -0 from 0.
bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(NumberText, DecimalsReadToTheSameBitsAsFromChars)
{
    for (const char* text :
         {"0", "-0", "0.", ".5", "-.5", "000123.4500", "999999999999999", "1234567890123456",
          "0.000000000000001", "123456789012345.6", "1e3", "2.5E-3", "0.1", "-7.0003"}) {
        SCOPED_TRACE(text);
        const auto value = parse_gcode_number(text);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(same_bits(*value, reference(text))) << *value;
    }
    // Many texts of the kinds programs hold: up to 17 digits, the point anywhere.
    std::mt19937_64 random(42);
    // The fixed seed repeats the same texts on each run.
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 17);
        // When point equals digits, the loop below never meets it and the text stays an integer.
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        const auto value = parse_gcode_number(text);
        ASSERT_TRUE(value.has_value()) << text;
        ASSERT_TRUE(same_bits(*value, reference(text))) << text;
    }
    EXPECT_EQ(parse_gcode_number(" +2.5 "), 2.5);
    // from_chars itself would accept "nan" and "inf", so these are checked separately from the
    // reference.
    for (const char* bad : {"", ".", "-", "1..2", "1-2", "nan", "inf", "0x10", "+-1"}) {
        EXPECT_FALSE(parse_gcode_number(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace tessik
