// The readout text: sizes, units, grouped counts and the warning count.

#include <gtest/gtest.h>

#include "model/load_design.h"

namespace {

using tessik::ReadoutFigures;

// Gives sets of figures to design_readout and compares the whole line of text, then checks the
// digit grouping of grouped_count by itself.
struct Row {
    const char* name;
    ReadoutFigures figures;
    const char* text;
};

TEST(DesignReadout, Texts)
{
    // The nearest double to 1.0005 lies just below it, so it prints as 1.000, while 0.0005001
    // rounds up to 0.001. A count of one takes the singular: "1 segment", "1 warning".
    const Row rows[] = {
        {"G-code with warnings",
         {"moves", true, {12.5, 8.0, 0.75}, "in", 295451, 2},
         "12.500 \u00d7 8.000 \u00d7 0.750 in \u00b7 295,451 moves \u00b7 2 warnings"},
        {"mesh, no messages",
         {"triangles", true, {20.0, 20.0, 10.0}, "", 3732, 0},
         "20.000 \u00d7 20.000 \u00d7 10.000 mm \u00b7 3,732 triangles"},
        {"DXF in centimetres, one warning",
         {"segments", true, {1.0005, 2.0, 0.0}, "Centimeters", 7, 1},
         "1.000 \u00d7 2.000 \u00d7 0.000 cm \u00b7 7 segments \u00b7 1 warning"},
        {"rounding to three decimals",
         {"segments", true, {0.0004999, 0.0005001, 1234567.8916}, "Mils", 1000, 0},
         "0.000 \u00d7 0.001 \u00d7 1234567.892 mil \u00b7 1,000 segments"},
        {"nothing drawn leaves the size out",
         {"moves", false, {5.0, 5.0, 5.0}, "in", 3, 0},
         "3 moves"},
        {"unit not in the table kept as named",
         {"segments", true, {1.0, 1.0, 1.0}, "Parsecs", 1, 0},
         "1.000 \u00d7 1.000 \u00d7 1.000 Parsecs \u00b7 1 segment"},
    };
    for (const Row& row : rows) {
        // Adds the row's name to a failure, which would otherwise point at the same line for every
        // row.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tessik::design_readout(row.figures), row.text);
    }
}

TEST(DesignReadout, GroupedCounts)
{
    // Covers both sides of the first comma (999 and 1,000), a full leading group that must not get
    // a comma before it (100,000), and the largest 64-bit count, 2^64 - 1.
    const std::pair<std::size_t, const char*> rows[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {18446744073709551615ull, "18,446,744,073,709,551,615"},
    };
    for (const auto& [count, text] : rows) {
        EXPECT_EQ(tessik::grouped_count(count), text);
    }
}

}  // namespace
