// The readout text: sizes, units, grouped counts, the warning count and the run time; the units
// a program is shown in.

#include <gtest/gtest.h>

#include <cmath>

#include "model/load_design.h"

namespace {

using tessik::ReadoutFigures;

// The name only labels a failure. In the figures, the last value is the run time in seconds: {}
// leaves it out of the text, while 0.0 is a known time and prints as "0.0 s".
struct Row {
    const char* name;
    ReadoutFigures figures;
    const char* text;
};

TEST(DesignReadout, Texts)
{
    // The rows pin the edge cases. An empty unit reads as mm, and only a count of exactly 1 takes
    // the singular, so 0 gives "0 moves". Counts are grouped by thousands but sizes are not, hence
    // 1234567.892. The double nearest 1.0005 lies just below the tie, so it shows as 1.000, while
    // 0.0005001 rounds up to 0.001.
    const Row rows[] = {
        {"G-code with warnings",
         {"moves", true, {12.5, 8.0, 0.75}, "in", 295451, 2, {}},
         "12.500 \u00d7 8.000 \u00d7 0.750 in \u00b7 295,451 moves \u00b7 2 warnings"},
        {"mesh, no messages",
         {"triangles", true, {20.0, 20.0, 10.0}, "", 3732, 0, {}},
         "20.000 \u00d7 20.000 \u00d7 10.000 mm \u00b7 3,732 triangles"},
        {"DXF in centimetres, one warning",
         {"segments", true, {1.0005, 2.0, 0.0}, "Centimeters", 7, 1, {}},
         "1.000 \u00d7 2.000 \u00d7 0.000 cm \u00b7 7 segments \u00b7 1 warning"},
        {"rounding to three decimals",
         {"segments", true, {0.0004999, 0.0005001, 1234567.8916}, "Mils", 1000, 0, {}},
         "0.000 \u00d7 0.001 \u00d7 1234567.892 mil \u00b7 1,000 segments"},
        {"nothing drawn leaves the size out",
         {"moves", false, {5.0, 5.0, 5.0}, "in", 3, 0, {}},
         "3 moves"},
        {"unit not in the table kept as named",
         {"segments", true, {1.0, 1.0, 1.0}, "Parsecs", 1, 0, {}},
         "1.000 \u00d7 1.000 \u00d7 1.000 Parsecs \u00b7 1 segment"},
        {"a program's run time comes last",
         {"moves", true, {100.0, 50.0, 5.0}, "mm", 1234, 2, 4997.2},
         "100.000 \u00d7 50.000 \u00d7 5.000 mm \u00b7 1,234 moves \u00b7 2 warnings \u00b7 "
         "1 h 23 min"},
        {"a run time of nothing", {"moves", false, {}, "in", 0, 0, 0.0}, "0 moves \u00b7 0.0 s"},
    };
    for (const Row& row : rows) {
        // EXPECT_EQ carries on after a failure, so the trace is what tells which row a message
        // belongs to.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tessik::design_readout(row.figures), row.text);
    }
}

TEST(DesignReadout, RunTimeTexts)
{
    // Rounding comes before the split into units, so no text shows 60 seconds beside a minute. The
    // readout turns 59.96 into 60.0 and moves on to "1 min 0 s"; 3599.4 stays at 59 min 59 s, but
    // 3599.6 becomes a full hour. From an hour on the readout drops the seconds: 4997.2 is 1 h 23
    // min 17 s, shown as "1 h 23 min". Clock hours run past 24, negative times count as zero, and
    // infinity and NaN give "?".
    const struct {
        double seconds;
        const char* readout;
        const char* clock;
        const char* seconds_text;
    } rows[] = {
        {0.0, "0.0 s", "0:00:00", "0.0 s"},
        {42.46, "42.5 s", "0:00:42", "42.5 s"},
        {59.96, "1 min 0 s", "0:01:00", "60.0 s"},
        {725.0, "12 min 5 s", "0:12:05", "725.0 s"},
        {3599.4, "59 min 59 s", "0:59:59", "3,599.4 s"},
        {3599.6, "1 h 0 min", "1:00:00", "3,599.6 s"},
        {4997.2, "1 h 23 min", "1:23:17", "4,997.2 s"},
        {360000.0, "100 h 0 min", "100:00:00", "360,000.0 s"},
        {-1.0, "0.0 s", "0:00:00", "0.0 s"},
        {INFINITY, "?", "?", "?"},
        {NAN, "?", "?", "?"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(tessik::run_time_text(row.seconds), row.readout);
        EXPECT_EQ(tessik::clock_text(row.seconds), row.clock);
        EXPECT_EQ(tessik::seconds_text(row.seconds), row.seconds_text);
    }
}

// A program is shown in the units chosen, "program" taking the units it names; drawings and
// meshes always in their own. Converted lengths come back to the numbers the program names.
TEST(DesignReadout, ShownUnits)
{
    using tessik::DesignKind;
    using tessik::UnitChoice;
    // Blanks around the word and its case do not matter.
    EXPECT_EQ(tessik::unit_choice(" MM "), UnitChoice::mm);
    EXPECT_EQ(tessik::unit_choice("in"), UnitChoice::in);
    EXPECT_EQ(tessik::unit_choice("program"), UnitChoice::program);
    // A word that is not one of the choices falls back to the program's own units.
    EXPECT_EQ(tessik::unit_choice("inches"), UnitChoice::program);
    // The scale turns a stored length into a shown one. The program rows store inches even when
    // the program names mm, so showing mm takes 25.4 and showing inches takes 1. The last two rows
    // pass a choice that differs from their own unit, to show that it is ignored.
    const struct {
        const char* name;
        DesignKind kind;
        const char* unit;
        const char* program_unit;
        UnitChoice choice;
        const char* shown;
        double scale;
    } rows[] = {
        {"a millimetre program", DesignKind::gcode, "in", "mm", UnitChoice::program, "mm", 25.4},
        {"an inch program", DesignKind::gcode, "in", "in", UnitChoice::program, "in", 1.0},
        {"chosen in inches", DesignKind::gcode, "in", "mm", UnitChoice::in, "in", 1.0},
        {"chosen in millimetres", DesignKind::gcode, "in", "in", UnitChoice::mm, "mm", 25.4},
        {"a drawing keeps its unit", DesignKind::dxf, "Inches", "", UnitChoice::mm, "Inches", 1.0},
        {"a mesh keeps its unit", DesignKind::stl, "", "", UnitChoice::in, "", 1.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const tessik::ShownLengths lengths =
            tessik::shown_lengths(row.kind, row.unit, row.program_unit, row.choice);
        EXPECT_EQ(lengths.unit, row.shown);
        EXPECT_DOUBLE_EQ(lengths.scale, row.scale);
    }
    // Compared exactly, not within a tolerance: 50.8 mm is stored as about 2 inches, and
    // multiplying by 25.4 alone may miss 50.8 in the last bits, so a converted length has to be
    // rounded.
    const tessik::ShownLengths mm =
        tessik::shown_lengths(DesignKind::gcode, "in", "mm", UnitChoice::program);
    // 50.8 mm read in inches, as the reader converts it.
    EXPECT_EQ(mm(50.8 * 0.03937007874015748), 50.8);
    // The same must hold below zero.
    EXPECT_EQ(mm(-0.1 * 0.03937007874015748), -0.1);
    // In doubles 0.1 + 0.2 is 0.30000000000000004, so any rounding at scale 1 would show up as
    // 0.3.
    const tessik::ShownLengths as_read{"in", 1.0};
    EXPECT_EQ(as_read(0.1 + 0.2), 0.1 + 0.2);  // unconverted: not rounded
}

TEST(DesignReadout, GroupedCounts)
{
    // 999 and 1000 sit on either side of the first comma; the next two begin with a full group of
    // three and with a single digit. The last is 2^64 - 1, the largest 64-bit count, so this row
    // needs a 64-bit size_t.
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
