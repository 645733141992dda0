// The run time of a program, against times worked out by hand, and the program's own units.

#include "gcode/run_time.h"
#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace tessik {
namespace {

// The streamed reading's run time of `program` (output in `units`).
double run_seconds(const std::string& program, const RunTimeOptions& options = {},
                   const std::string& units = "in")
{
    G_Code_Reader reader;
    reader.run_time = options;
    const GCodePaths paths = reader.read_g_code_paths_buffer(program, 2.0, units);
    EXPECT_EQ(reader.read_end, ReadEnd::complete) << reader.stop_message;
    return paths.run_seconds;
}

// The length of a half circle of radius r as the reader's 2-degree pieces give it.
double half_circle_pieces(double r)
{
    return 90.0 * 2.0 * r * std::sin(std::numbers::pi / 180.0);
}

TEST(RunTime, KnownPrograms)
{
    RunTimeOptions accelerating;
    accelerating.acceleration = {2.0, 1.0, 0.0};  // in/s^2; Z unlimited
    const struct {
        const char* name;
        const char* program;
        double seconds;
        RunTimeOptions options;
    } rows[] = {
        // The first move comes from nowhere known: it takes no time.
        {"a feed at F in/min", "G20 G0 X0 Y0 Z0\nG1 X10 F10\n", 60.0, {}},
        {"feed rates are modal",
         "G20 G0 X0 Y0 Z0\nG1 X10 F10\nG1 Y5\nF20\nG1 X0\n",
         60.0 + 30.0 + 30.0,
         {}},
        {"a diagonal", "G20 G0 X0 Y0 Z0\nG1 X3 Y4 F5\n", 60.0, {}},
        {"rapids at 200 in/min",
         "G20 G0 X0 Y0 Z0\nG0 X100\nG0 X0 Y100\n",
         30.0 + 60.0 * std::sqrt(2.0) * 100.0 / 200.0,
         {}},
        {"a rapid rate of its own", "G20 G0 X0 Y0 Z0\nG0 X100\n", 12.0, {500.0, {}}},
        {"millimetres", "G21 G0 X0 Y0 Z0\nG1 X254 F254\nG0 X5334\n", 60.0 + 60.0, {}},
        {"a dwell in seconds", "G20 G0 X0 Y0 Z0\nG4 P2.5\nG1 X1 F60\nG4 P0.5\n", 4.0, {}},
        {"a half circle, its pieces",
         "G20 G0 X0 Y0 Z0\nG2 X2 Y0 I1 J0 F6\n",
         60.0 * half_circle_pieces(1.0) / 6.0,
         {}},
        {"an arc given by R, counter-clockwise",
         "G20 G0 X2 Y0 Z0\nG3 X0 Y0 R1 F6\n",
         60.0 * half_circle_pieces(1.0) / 6.0,
         {}},
        {"a helix turning twice",
         "G20 G0 X0 Y0 Z0\nG17 G2 X0 Y0 Z-1 I1 J0 P2 F60\n",
         std::hypot(2.0 * 180.0 * 2.0 * std::sin(std::numbers::pi / 180.0), 1.0),
         {}},
        // Inverse time: F is 1 / minutes of the whole motion, whatever its length.
        {"inverse time", "G20 G0 X0 Y0 Z0\nG93 G1 X10 F2\nG1 X11 F4\n", 30.0 + 15.0, {}},
        {"an inverse-time arc", "G20 G0 X0 Y0 Z0\nG93 G2 X2 Y0 I1 J0 F4\n", 15.0, {}},
        {"back to units per minute", "G20 G0 X0 Y0 Z0\nG93 G1 X1 F60\nG94 G1 X2 F60\n", 2.0, {}},
        {"units per turn", "G20 G0 X0 Y0 Z0\nS1000 M3\nG95 G1 X10 F0.001\n", 600.0, {}},
        {"no feed rate takes no time", "G20 G0 X0 Y0 Z0\nG1 X10\n", 0.0, {}},
        // A cycle: rapid to the hole (1 in), down to R (0.5 in), feed to the bottom (1.5 in at
        // 60 in/min), dwell 2 s, rapid up to R (G99).
        {"a drilling cycle with a dwell",
         "G20 G0 X0 Y0 Z1\nG99 G82 X1 Y0 Z-1 R0.5 P2 F60\nG80\n",
         0.3 + 0.15 + 1.5 + 2.0 + 0.45,
         {}},
        {"a return to the stored place", "G20 G0 X3 Y4 Z0\nG28\n", 60.0 * 5.0 / 200.0, {}},
        {"a loop runs its lines each time",
         "G20 G0 X0 Y0 Z0\no1 repeat [3]\nG1 X1 F60\nG1 X0\no1 endrepeat\n",
         6.0,
         {}},
        // Trapezoids: 1 in/s cruise, 2 in/s^2 up to speed and down again add 0.5 s.
        {"accelerating up to speed", "G20 G0 X0 Y0 Z0\nG1 X10 F60\n", 10.5, accelerating},
        // Too short to reach 10 in/s: 2 sqrt(L / a).
        {"too short to cruise", "G20 G0 X0 Y0 Z0\nG1 X0.1 F600\n", 2.0 * std::sqrt(0.1 / 2.0),
         accelerating},
        // Y (1 in/s^2) limits a path along which it travels 4 of 5 parts: 1.25 in/s^2 along it.
        {"the slowest axis for its share", "G20 G0 X0 Y0 Z0\nG1 X3 Y4 F60\n", 5.0 + 1.0 / 1.25,
         accelerating},
        {"an axis at 0 sets no limit", "G20 G0 X0 Y0 Z0\nG1 Z-10 F60\n", 10.0, accelerating},
        {"rapids accelerate too", "G20 G0 X0 Y0 Z0\nG0 X100\n", 30.0 + (200.0 / 60.0) / 2.0,
         accelerating},
        // In inches per second squared whatever the program's units.
        {"accelerations in a millimetre program", "G21 G0 X0 Y0 Z0\nG1 X254 F1524\n", 10.5,
         accelerating},
        {"inverse time ignores acceleration", "G20 G0 X0 Y0 Z0\nG93 G1 X10 F6\n", 10.0,
         accelerating},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(run_seconds(row.program, row.options), row.seconds, 1e-9 * (1 + row.seconds));
    }
}

// The time does not depend on the units the rows are made in.
TEST(RunTime, SameInEitherOutputUnit)
{
    RunTimeOptions options;
    options.acceleration = {3.0, 3.0, 1.0};
    for (const char* program : {"G20 G0 X0 Y0 Z1\nG1 Z-0.1 F5\nG2 X4 Y0 I2 J0 F20\nG0 Z1\n",
                                "G21 G0 X0 Y0 Z5\nG1 Z-2 F100\nG3 X40 Y0 R20 F800\nG4 P1\n"}) {
        SCOPED_TRACE(program);
        const double in_inches = run_seconds(program, options, "in");
        EXPECT_GT(in_inches, 0.0);
        EXPECT_NEAR(run_seconds(program, options, "mm"), in_inches, 1e-9 * in_inches);
    }
}

TEST(RunTime, ElapsedTimeAtEachLine)
{
    const std::string program =
        "G20\n"            // 1
        "G0 X0 Y0 Z0\n"    // 2  from nowhere known: 0 s
        "G1 X10 F10\n"     // 3  60 s
        "(a comment)\n"    // 4
        "G4 P1.5\n"        // 5  1.5 s
        "o7 repeat [2]\n"  // 6  read by the flow, not timed
        "G1 X9\n"          // 7  6 s a pass: the first pass counts
        "G1 X10\n"         // 8
        "o7 endrepeat\n"   // 9
        "G0 X0\n";         // 10 3 s
    G_Code_Reader reader;
    const GCodePaths paths = reader.read_g_code_paths_buffer(program);
    ASSERT_EQ(reader.read_end, ReadEnd::complete);
    const LineTimes& times = paths.line_times;
    const struct {
        std::size_t line;
        double seconds;  // NaN: no time
    } rows[] = {{1, 0.0},  {2, 0.0},  {3, 60.0}, {4, 60.0},  {5, 61.5}, {6, NAN},
                {7, 67.5}, {8, 73.5}, {9, NAN},  {10, 88.5}, {11, NAN}, {0, NAN}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        if (std::isnan(row.seconds)) {
            EXPECT_TRUE(std::isnan(times.at(row.line)));
        } else {
            EXPECT_FLOAT_EQ(times.at(row.line), float(row.seconds));
        }
    }
    EXPECT_DOUBLE_EQ(paths.run_seconds, 88.5);

    // A reading for the figures alone keeps no line times, but the total.
    G_Code_Reader figures;
    figures.keep_rows = false;
    const GCodePaths counted = figures.read_g_code_paths_buffer(program);
    EXPECT_TRUE(counted.line_times.empty());
    EXPECT_EQ(counted.line_times.bytes(), 0u);
    EXPECT_DOUBLE_EQ(counted.run_seconds, 88.5);
}

// Four bytes a line, in blocks of 65,536 lines.
TEST(RunTime, LineTimesTakeFourBytesALine)
{
    LineTimes times;
    for (std::size_t line = 1; line <= 1'000'000; ++line) times.note(line, float(line));
    EXPECT_FLOAT_EQ(times.at(999'999), 999'999.0f);
    EXPECT_LE(times.bytes(), 1'000'000 * 4 + 65'536 * 4 + 1024);
    times.note(5, -1.0f);  // a line's first time stays
    EXPECT_FLOAT_EQ(times.at(5), 5.0f);
}

// The words the time needs change no record: the record list and the rows are as before.
TEST(RunTime, TimingWordsPassThrough)
{
    G_Code_Reader reader;
    reader.read_g_code_buffer("G93 G1 X1 F2\nG94\nG4 P1\nG95 F0.1\n", true);
    ASSERT_EQ(reader.read_end, ReadEnd::complete);
    std::vector<std::string> texts;
    for (const GCodeRecord& record : reader.g_code_data) {
        if (const auto* text = std::get_if<PassThroughRecord>(&record)) texts.push_back(text->text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"G93 ", "G94 ", "G4 P1 ", "G95 "}));
    EXPECT_TRUE(reader.messages.empty());
}

TEST(RunTime, ProgramUnits)
{
    const struct {
        const char* name;
        const char* program;
        const char* default_units;
        const char* units;
    } rows[] = {
        {"millimetres", "G21 G0 X1\n", "in", "mm"},
        {"inches", "G20 G0 X1\n", "mm", "in"},
        {"the first one named counts", "G0 X1\nG20\nG21 G0 X2\n", "mm", "in"},
        {"none named: the default", "G0 X1\n", "mm", "mm"},
        {"none named: inches", "G0 X1\n", "in", "in"},
        {"named in a comment only", "(G21)\nG0 X1\n", "in", "in"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader streamed;
        streamed.default_units = row.default_units;
        streamed.read_g_code_paths_buffer(row.program);
        EXPECT_EQ(streamed.program_units, row.units);
        // The record list says the same.
        G_Code_Reader records;
        records.default_units = row.default_units;
        records.read_g_code_buffer(row.program, true);
        EXPECT_EQ(records.program_units, row.units);
    }
}

}  // namespace
}  // namespace tessik
