// Every sampled prefix of a few valid G-code programs, read the way the viewer reads them (arcs
// into 2-degree line pieces, inches), ends in records or GCodeError, and the path extracted from
// whatever was read holds finite numbers only.
#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tests/robustness/prefixes.h"

namespace {

using tessik::G_Code_Reader;
using tessik::GCodeError;
using tessik::robustness::NamedFile;
using tessik::robustness::sampled_prefix_lengths;

// Variables, expressions, comments, unit and distance modes and arcs in each plane: a cut can
// fall inside any of them.
const char kProgram[] =
    "%\n"
    "(cut short: every construct the reader knows)\n"
    "G20 G90 G17\n"
    "#1=0.25\n"
    "#<depth>=[0-#1/2]\n"
    "#2=[SQRT[16]+ATAN[1][1]*2]\n"
    "N10 G0 X0 Y0 Z0.1 ; rapid\n"
    "N20 G1 Z#<depth> F10 S1000\n"
    "N30 G1 X1\r\n"
    "N40 G3 X1.5 Y0.5 I0 J0.5\r\n"
    "N50 G2 X1 Y1 R0.5\r"
    "G91 G1 X-1 Y[-#1*4]\n"
    "G90 G18 G2 X1 Z0 I0.5 K0\n"
    "G19 G3 Y0 Z-0.1 R0.5\n"
    "G17 G90.1 G2 X2 Y0 I1.5 J0\n"
    "G91.1 G21 G1 X25.4 Y#2\n"
    "G54 M3 T1\n"
    "M2\n"
    "%\n";

std::vector<NamedFile> programs()
{
    std::vector<NamedFile> files = {{"every construct", kProgram}};
    tessik::robustness::add_corpus_files(
        files, {"gcode/cds.ngc", "gcode/3dtest.ngc", "gcode/full_xy.ngc", "gcode/plasmatest.ngc"},
        200);
    return files;
}

TEST(GCodeTruncation, EveryPrefixEndsInRecordsOrGCodeErrorAndAFinitePath)
{
    for (const NamedFile& file : programs()) {
        SCOPED_TRACE(file.name);
        {
            G_Code_Reader whole;
            whole.read_g_code_buffer(file.bytes, true, 2.0, "in", "");
            ASSERT_FALSE(whole.generate_tool_paths(whole.g_code_data).empty());
        }
        for (std::size_t n : sampled_prefix_lengths(file.bytes.size(), file.samples)) {
            SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
            const tessik::robustness::PrefixCopy copy(file.bytes, n);
            const std::string_view prefix = copy.view();
            G_Code_Reader reader;
            try {
                reader.read_g_code_buffer(prefix, true, 2.0, "in", "");
            } catch (const GCodeError&) {
                // What was read so far still goes to the view.
            } catch (const std::exception& error) {
                ADD_FAILURE() << "not a GCodeError: " << error.what();
                continue;
            }
            try {
                for (const tessik::PathPoint& p : reader.generate_tool_paths(reader.g_code_data)) {
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
                                std::isfinite(p.feed) && std::isfinite(p.spindle));
                }
            } catch (const std::exception& error) {
                ADD_FAILURE() << "path extraction failed: " << error.what();
            }
        }
    }
}

}  // namespace

namespace {

// Hostile programs found while fuzzing. Each must end in GCodeError or in a path the view can
// use: finite numbers, and a bounded number of rows.

std::string nines(int digits)
{
    return std::string(static_cast<std::size_t>(digits), '9');
}

// Every word is finite, but incremental moves add up past the largest double, an arc's centre
// plus its radius does too, and so does the rise of a helix: an error, not an infinite path.
TEST(GCodeHostile, OverflowingCoordinatesAreAnErrorNotAnInfinitePath)
{
    const struct {
        const char* name;
        std::string program;
    } cases[] = {
        {"incremental moves", "G91\nG1 X" + nines(308) + "\nX" + nines(308) + "\n"},
        {"incremental centre",
         "G1 X" + nines(308) + " Y0\nG91.1 G2 X0 Y0 I" + nines(308) + " J0\n"},
        {"arc centre far away", "G1 X0 Y0\nG2 X0 Y0 I" + nines(308) + " J0\n"},
        {"arc in the XZ plane", "G1 X0 Y0 Z0\nG18 G2 X0 Z0 I" + nines(308) + " K0\n"},
        {"helix rising too far",
         "G1 X1 Y0 Z-" + nines(308) + "\nG3 X1 Y0 Z" + nines(308) + " I-1 J0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        G_Code_Reader reader;
        EXPECT_THROW(reader.read_g_code_buffer(c.program, true, 2.0, "in", ""), GCodeError);
        std::size_t not_finite = 0;
        for (const tessik::PathPoint& p : reader.generate_tool_paths(reader.g_code_data)) {
            not_finite += !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
        EXPECT_EQ(not_finite, 0u);
    }
}

// Turned into line pieces, "G2I1" is a full circle of 180 records: without a limit a few
// megabytes of such lines take gigabytes. The reading stops at the limit (lowered here) with an
// error naming the line, and keeps what it read before.
TEST(GCodeHostile, ArcPiecesStopAtTheRecordLimit)
{
    std::string program = "G1 X0 Y0\n";
    for (int i = 0; i < 100; ++i) program += "G2I1\n";
    G_Code_Reader reader;
    reader.max_records = 1000;
    try {
        reader.read_g_code_buffer(program, true, 2.0, "in", "");
        ADD_FAILURE() << "the reading passed its record limit";
    } catch (const GCodeError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "ERROR: G-Code Line 7: the program makes more than 1000 moves; reading stopped");
    }
    EXPECT_EQ(reader.g_code_data.size(), 1u + 5 * 180);
    EXPECT_EQ(reader.read_end, tessik::ReadEnd::failed);
    // The same lines with arcs kept whole are one record each.
    G_Code_Reader whole;
    whole.max_records = 1000;
    whole.read_g_code_buffer(program, false, 2.0, "in", "");
    EXPECT_EQ(whole.g_code_data.size(), 101u);
    EXPECT_LE(G_Code_Reader::kMaxRecords, 10'000'000u);
}

// Each use of a variable may bring a value text of 314 characters: 3 400 uses (10 KB) would make
// a line of a million characters, and a few megabytes of them gigabytes. The line's growth is
// bounded, and an error quotes a long value only in part.
TEST(GCodeHostile, VariableUsesCannotGrowALineWithoutBound)
{
    std::string uses;
    for (int i = 0; i < 3400; ++i) uses += "#1+";
    const std::string program = "#1=" + nines(308) + "\nG1 X" + uses + "1\n";
    G_Code_Reader reader;
    try {
        reader.read_g_code_buffer(program, true, 2.0, "in", "");
        ADD_FAILURE() << "no error";
    } catch (const GCodeError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "ERROR: G-Code Line 2: the line grows longer than 1048576 characters when its "
                  "variables are put in");
    }

    // Below the bound the line is read, and its value, not a number, is quoted in part.
    const std::string shorter = "#1=" + nines(308) + "\nG1 X" + uses.substr(0, 300) + "1\n";
    try {
        reader.read_g_code_buffer(shorter, true, 2.0, "in", "");
        ADD_FAILURE() << "no error";
    } catch (const GCodeError& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("is not a number"), std::string::npos) << what;
        EXPECT_LT(what.size(), 200u);
    }
}

}  // namespace
