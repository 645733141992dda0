/*
 * Feeds short G-code programs to a G_Code_Reader and checks the records it leaves in g_code_data,
 * the messages it returns and the way reading ended. Most tests follow one path: build a reader,
 * read a program from text, then pick records out of the variant list by type or index and compare
 * coordinates, text, feed, tool or line. Trouble surfaces in three ways that the tests keep apart:
 * returned warnings with reading carried on, a returned message with an early stop, and a thrown
 * GCodeError. A reader can be used again, since a new reading replaces the old records.
 * Table-driven tests make a fresh reader for each row, so that no modes or variables pass from one
 * row to the next.
 */
#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace tessik {
namespace {

using Messages = std::vector<std::string>;

// An unset coordinate still carries an offset, the sum of incremental words applied before any
// absolute value is known. Two unset coordinates compare equal only when their offsets agree,
// which is why the offset can be given here.
GCoord U(double offset = 0.0)
{
    return GCoord::unset(offset);
}
GCoord S(double v)
{
    return GCoord::of(v);
}

// Tests compare the result with the whole message, so the blanks inside the parentheses count. For
// example, warning('C', 1) gives "Warning: C Codes are not supported ( G-Code File Line: 1 )".
std::string warning(char letter, int line)
{
    return std::string("Warning: ") + letter +
           " Codes are not supported ( G-Code File Line: " + std::to_string(line) + " )";
}

// A reader that has already read "G0 X0 Y0 Z0" so that the start point is known.
struct Known {
    G_Code_Reader reader;
    Messages read(const std::string& rest, bool arcs_to_lines = false)
    {
        return reader.read_g_code_buffer("G0 X0 Y0 Z0\n" + rest, arcs_to_lines);
    }
};

// An empty text is a finished reading, not a failure: no messages, no records, and an end state of
// complete.
TEST(ReadGCode, EmptyProgram)
{
    G_Code_Reader reader;
    EXPECT_TRUE(reader.read_g_code_buffer("").empty());
    EXPECT_TRUE(reader.g_code_data.empty());
    EXPECT_EQ(reader.read_end, ReadEnd::complete);
}

TEST(ReadGCode, CommentsAreRecordsInOrderWithTheirCase)
{
    G_Code_Reader reader;
    // Comments come out ahead of the move on their line, even the one written after it, so ";
    // third" is record 2 and the G1 move is record 3. A parenthesis left open ends with its line,
    // and the line break is not part of the text.
    reader.read_g_code_buffer("(first)(Second) G1 X1 ; third\n(open\n");
    ASSERT_EQ(reader.g_code_data.size(), 5u);
    EXPECT_EQ(std::get<CommentRecord>(reader.g_code_data[0]).text, "(first)");
    EXPECT_EQ(std::get<CommentRecord>(reader.g_code_data[1]).text, "(Second)");
    EXPECT_EQ(std::get<CommentRecord>(reader.g_code_data[2]).text, "; third");
    EXPECT_EQ(move_kind(reader.g_code_data[3]), 1);
    EXPECT_EQ(std::get<CommentRecord>(reader.g_code_data[4]).text, "(open");
}

TEST(ReadGCode, NestedParenthesisLeavesTheRestAsWords)
{
    G_Code_Reader reader;
    // A comment closes at the first ")", whatever was opened inside it. That leaves " c)" to be
    // read as words: the C draws a warning, and the leftover parenthesis adds no message of its
    // own.
    const Messages m = reader.read_g_code_buffer("(a (b) c)");
    ASSERT_EQ(reader.g_code_data.size(), 1u);
    EXPECT_EQ(std::get<CommentRecord>(reader.g_code_data[0]).text, "(a (b)");
    EXPECT_EQ(m, Messages{warning('C', 1)});
}

TEST(ReadGCode, MotionModeStartsLinearAndUnsetCoordinatesResolve)
{
    G_Code_Reader reader;
    // With no G word the line acts as a linear move. It has no earlier point to start from, so its
    // start is filled in from its own end.
    reader.read_g_code_buffer("X1 Y2\n");
    ASSERT_EQ(reader.g_code_data.size(), 1u);
    const auto& m = std::get<LinearMove>(reader.g_code_data[0]);
    // Z was never set: it stays unset, with offset 0, after resolution.
    EXPECT_EQ(m.start, (GPoint{S(1), S(2), U()}));
    EXPECT_EQ(m.end, (GPoint{S(1), S(2), U()}));

    reader.read_g_code_buffer("G1 X1 Y1\nG1 Z-1\nG0 X5\n");
    ASSERT_EQ(reader.g_code_data.size(), 3u);
    const GPoint corner{S(1), S(1), S(-1)};
    EXPECT_EQ(std::get<LinearMove>(reader.g_code_data[0]).start, corner);
    EXPECT_EQ(std::get<LinearMove>(reader.g_code_data[0]).end, corner);
    EXPECT_EQ(std::get<LinearMove>(reader.g_code_data[1]).start, corner);
    // Rapid moves keep their unset coordinates.
    EXPECT_EQ(std::get<RapidMove>(reader.g_code_data[2]).start, (GPoint{S(1), S(1), S(-1)}));
}

TEST(ReadGCode, IncrementalWordsOnUnsetCoordinatesAddToTheOffset)
{
    G_Code_Reader reader;
    // In G91 with no absolute position, X1 and then X2 add up to an offset of 3 and Y3 to an
    // offset of 3, while all three axes stay unset.
    reader.read_g_code_buffer("G91 G0 X1\nG0 X2 Y3\n");
    const auto& second = std::get<RapidMove>(reader.g_code_data[1]);
    EXPECT_EQ(second.end, (GPoint{U(3), U(3), U()}));
    // Points whose place is unknown cannot be drawn, so these moves produce no path rows at all.
    const PathPointList rows = reader.generate_tool_paths(reader.g_code_data);
    EXPECT_TRUE(rows.empty());
}

TEST(ReadGCode, UnitFactors)
{
    struct Row {
        const char* name;
        const char* program;
        const char* units;
        double x;
        const char* default_units = "in";
        long assumed_at = 0;  // the line of the units note, 0 for none
    };
    // The input factor depends on the units in force when the length is read. X25.4 under G21 is
    // one inch, X2 under G20 is 50.8 mm, and X25.4 read before a later G21 stays 25.4 inches. A
    // G21 on the same line as the length counts as said in time, so nothing is assumed there.
    const Row rows[] = {
        {"mm file in inches", "G21\nX25.4\n", "in", 0.9999999999999999},
        {"inch file in inches", "G20\nX2\n", "in", 2.0},
        {"inch file in mm", "G20\nX2\n", "mm", 50.8},
        {"mm file in mm", "G21\nX2\n", "mm", 2.0},
        // A program that does not say its units is read in the default units, never in the
        // output units: the reading is the same whatever the output.
        {"no units read in inches, output in", "X2\n", "in", 2.0, "in", 1},
        {"no units read in inches, output mm", "X2\n", "mm", 50.8, "in", 1},
        {"no units read in mm, output mm", "G90\nX2\n", "mm", 2.0, "mm", 2},
        {"no units read in mm, output in", "X25.4\n", "in", 0.9999999999999999, "mm", 1},
        {"units said after the first length", "G1\nX25.4\nG21\n", "in", 25.4, "in", 2},
        {"units said on the line before any length", "G21 X25.4\n", "in", 0.9999999999999999, "in",
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        reader.default_units = row.default_units;
        reader.read_g_code_buffer(row.program, false, 2.0, row.units);
        ASSERT_EQ(reader.g_code_data.size(), 1u);
        // The comparison is exact on purpose of the table's values: 25.4 mm comes out as
        // 0.9999999999999999 and not 1.0. A change in the order or form of the unit arithmetic can
        // shift that last digit and fail the row.
        EXPECT_EQ(std::get<LinearMove>(reader.g_code_data[0]).end.x.number(), row.x);
        EXPECT_EQ(reader.units_assumed_line, row.assumed_at);
    }
    {
        G_Code_Reader reader;
        reader.default_units = "mm";
        reader.read_g_code_buffer("G1 X1\n");
        EXPECT_EQ(reader.units_note(),
                  "Note: the program sets neither G20 nor G21 before its "
                  "first length; it was read in millimetres ( G-Code File "
                  "Line: 1 )");
        // Assigning an unknown unit name does nothing by itself; the reading that follows is what
        // rejects it.
        reader.default_units = "ft";
        EXPECT_THROW(reader.read_g_code_buffer("G1 X1\n"), GCodeError);
    }
    G_Code_Reader reader;
    // Feeds are converted like lengths. The output is in inches here, so F254 in millimetres
    // becomes 254 / 25.4 = 10.
    reader.read_g_code_buffer("G21 F254 X1\n");
    EXPECT_DOUBLE_EQ(std::get<LinearMove>(reader.g_code_data[0]).feed, 10.0);
}

TEST(ReadGCode, Variables)
{
    struct Row {
        const char* name;
        const char* program;
        double x;
    };
    // A definition's value is worked out when its line is read, so #2=#1 stores 3 and later reads
    // need only #2. The name is compared as text for numbered variables, which keeps #1 and #01
    // apart, but without regard to case for named ones. The sign in X-#<depth> is applied to the
    // stored 6, giving -6.
    const Row rows[] = {
        {"defined then used", "#1=2\nG1 X#1\n", 2.0},
        {"two definitions, only the right-most made", "#1=1 #2=2\nG1 X#2\n", 2.0},
        {"definition uses a variable", "#1=3\n#2=#1\nX#2\n", 3.0},
        {"named, case-free", "#<Depth>=[2*3]\nG1 X-#<depth>\n", -6.0},
        {"expression value rounded to four decimals", "#1=[1/3]\nX#1\n", 0.3333},
        {"used inside an expression", "#1=2\nX[#1*3]\n", 6.0},
        {"leading zeros make another name", "#1=2\n#01=5\nX#1\n", 2.0},
        {"latest definition wins", "#1=2\n#1=7\nX#1\n", 7.0},
        {"lower case", "#1=2\ng1 x#1\n", 2.0},
        // A numbered parameter read before it is set is 0 (a named one is an error).
        {"unset numbered parameter is 0", "G1 X[#5+2]\n", 2.0},
        {"copy of an unset numbered parameter", "#9=#5\nX[#9+3]\n", 3.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        const Messages m = reader.read_g_code_buffer(row.program);
        EXPECT_TRUE(m.empty());
        // Lines that only define variables leave no record, so the single move is at index 0
        // however many definitions come before it.
        ASSERT_EQ(reader.g_code_data.size(), 1u);
        EXPECT_DOUBLE_EQ(std::get<LinearMove>(reader.g_code_data[0]).end.x.number(), row.x);
    }
}

TEST(ReadGCode, DefinitionThatFailsStopsTheReading)
{
    G_Code_Reader reader;
    const Messages m = reader.read_g_code_buffer("G1 X1\n#1=2 G1 X5\nG1 X3\n");
    EXPECT_EQ(m, Messages{"ERROR EXP-2: Unable to evaluate expression: 2G1X5 (G-Code Line 2)"});
    EXPECT_EQ(reader.read_end, ReadEnd::stopped_early);
    EXPECT_EQ(reader.stop_message, m.back());
    ASSERT_EQ(reader.g_code_data.size(), 1u);
    // No resolution after an early stop: the start stays unset.
    EXPECT_FALSE(std::get<LinearMove>(reader.g_code_data[0]).start.x.is_set());
}

// These faults are thrown, unlike the failed definition above, but the reader still records them:
// read_end becomes failed and stop_message holds the exception's text, so a caller can learn the
// cause from either place.
TEST(ReadGCode, MalformedInputRaisesErrorsNamingTheLine)
{
    const struct {
        const char* name;
        const char* program;
        const char* needle;
    } rows[] = {
        {"undefined named variable", "G1 X1\nG1 X#<nine>\n", "Line 2"},
        {"not a number", "G1 X1..2\n", "X"},
        {"hash without digits", "G1 X#\n", "Line 1"},
        {"named without close", "G1 X#<abc\n", "Line 1"},
        {"unbalanced bracket", "G1\nG1\nG1 X[1+2\n",
         "ERROR: Unable to evaluate expression: G-Code Line 3"},
        {"expression error", "G1 X[1/0]\n", "expression"},
        {"infinite value", "G1 X[10^999]\n", "finite"},
        {"R arc from an unset point", "G1\nG2 X1 Y1 R1\n",
         "G-Code Line 2: the start point of an arc"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        try {
            reader.read_g_code_buffer(row.program);
            // This is reached only when nothing was thrown. It records a failure without leaving
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << "expected an error";
        } catch (const GCodeError& e) {
            EXPECT_NE(std::string(e.what()).find(row.needle), std::string::npos) << e.what();
            EXPECT_EQ(reader.read_end, ReadEnd::failed);
            EXPECT_EQ(reader.stop_message, e.what());
        }
    }
}

TEST(ReadGCode, ParametersAreCheckedBeforeReading)
{
    G_Code_Reader reader;
    // The last argument is the accuracy given as text, so it has to parse as a number. The calls
    // after it try a zero and a negative third argument and an unknown output unit; all four are
    // refused before any record is made.
    EXPECT_THROW(reader.read_g_code_buffer("X1", false, 2.0, "in", "abc"), GCodeError);
    EXPECT_THROW(reader.read_g_code_buffer("X1", false, 0.0), GCodeError);
    EXPECT_THROW(reader.read_g_code_buffer("X1", false, -2.0), GCodeError);
    EXPECT_THROW(reader.read_g_code_buffer("X1", false, 2.0, "cm"), GCodeError);
    EXPECT_TRUE(reader.g_code_data.empty());
    // With no accuracy text the value comes from the defaults, 0.025 for millimetre output. A text
    // that is given takes precedence, as the 0.5 below shows.
    reader.read_g_code_buffer("X1", false, 2.0, "mm");
    EXPECT_DOUBLE_EQ(reader.accuracy, 0.025);
    reader.read_g_code_buffer("X1", false, 2.0, "in", "0.5");
    EXPECT_DOUBLE_EQ(reader.accuracy, 0.5);
}

TEST(ReadGCode, UnopenableFile)
{
    G_Code_Reader reader;
    // Failing to open a file is reported through the returned messages and the unreadable state,
    // not by an exception, so callers must look at one of them before using the records.
    const Messages m = reader.Read_G_Code("/nonexistent/x.ngc");
    EXPECT_EQ(m, Messages{"Unable to open file: /nonexistent/x.ngc (No such file or directory)"});
    EXPECT_EQ(reader.read_end, ReadEnd::unreadable);
    EXPECT_TRUE(reader.g_code_data.empty());
    EXPECT_EQ(reader.Read_G_Code("/").size(), 1u);  // a folder is not a file
}

TEST(ReadGCode, UnsupportedWordsAreIgnoredAndTheLineActs)
{
    G_Code_Reader reader;
    // E is a word letter here and not an exponent: X1E3 is X1 followed by an unsupported E3, so
    // the first move ends at 1 and not at 1000. Each unsupported word gets its own warning, and
    // the X words of all three lines still act.
    const Messages m = reader.read_g_code_buffer("G1 X1E3\nG1 X2 A1 B2\nG1 X3\n");
    EXPECT_EQ(m, (Messages{warning('E', 1), warning('A', 2), warning('B', 2)}));
    ASSERT_EQ(reader.g_code_data.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<LinearMove>(reader.g_code_data[i]).end.x.number(), i + 1.0);
    }

    // The G21 of a path-blending line still acts: the millimetre program is not drawn 25.4
    // times too large. G64's P and Q tolerances are passed on without a warning.
    G_Code_Reader blend;
    EXPECT_EQ(blend.read_g_code_buffer("G21 G64 P0.1 Q0.01\nG1 X25.4\n"), Messages{});
    ASSERT_EQ(blend.g_code_data.size(), 2u);
    // The text passed on holds only the words the reader did not use itself, so G21 is missing
    // from it. Each word is followed by a blank, including the last, and the comparison depends on
    // that.
    EXPECT_EQ(std::get<PassThroughRecord>(blend.g_code_data[0]).text, "G64 P0.1 Q0.01 ");
    EXPECT_DOUBLE_EQ(std::get<LinearMove>(blend.g_code_data[1]).end.x.number(), 1.0);

    // An O word the reader does not follow is named, never warned about letter by letter; it
    // and a G10 table line make no move.
    G_Code_Reader control;
    EXPECT_EQ(control.read_g_code_buffer("O100\nO[#1] CALL\nG10 L1 P1 Z0.1 R60\nG1 X1 M2\n"),
              (Messages{"Warning: O100 alone (a program number) is ignored ( G-Code File Line: 1 )",
                        "Warning: O-word 'O[#1]CALL' is not supported ( G-Code File Line: 2 )",
                        "Warning: G10 L1 Codes are not supported ( G-Code File Line: 3 )"}));
    // The records are the G10 text, the program end and the M2 text that M2 gives, and then the
    // move. The move comes last although its words stand before M2 on the line.
    ASSERT_EQ(control.g_code_data.size(), 4u);
    EXPECT_EQ(std::get<PassThroughRecord>(control.g_code_data[0]).text, "G10 L1 P1 Z0.1 R60 ");
    // The first move starts at its own end. A start of 1 shows that nothing earlier in the
    // program, such as the G10 line with its Z word, left a position behind.
    EXPECT_EQ(std::get<LinearMove>(control.g_code_data[3]).start.x.number(), 1.0);
}

TEST(ReadGCode, UnsupportedGCodesWarnButTheLineActs)
{
    G_Code_Reader reader;
    const Messages m = reader.read_g_code_buffer("G1 X0 Y0 Z0\nG92.3 X1 Y1 Z-1\nG38.2 Z-1\n");
    EXPECT_EQ(m, (Messages{"Warning: G92.3 Codes are not supported ( G-Code File Line: 2 )",
                           "Warning: G38.2 Codes are not supported ( G-Code File Line: 3 )"}));
    EXPECT_EQ(std::get<LinearMove>(reader.g_code_data[1]).end, GPoint::of(1, 1, -1));
}

// Work offsets: a program's point p is drawn at rotate(p + G92/G52 offset) + the work system's
// origin; every offset starts at 0.
TEST(ReadGCode, WorkOffsetsMoveTheDrawing)
{
    // The sine of 60 degrees. Under R60 the point (1, 0) turns to (0.5, s60), and adding the
    // origin (-2, 1) gives the expected (-1.5, 1 + s60).
    const double s60 = std::sqrt(3.0) / 2.0;
    // In the G92 row the place (1, 1) is renamed (0, 0), so X2 is drawn at 3; once G92.1 clears
    // the offset, the same word is drawn at 2. In the G53 row X1 ignores the origin at 5 and lands
    // on 1, and the following Y1 must keep that X where it is. G10 L20 at (3, 4) moves the origin
    // there, so X1 is drawn at 4.
    const struct {
        const char* name;
        const char* program;
        std::vector<std::array<double, 3>> ends;  // every move's end, in order
    } rows[] = {
        {"G10 L2 with a rotation of 60 degrees",
         "G10 L2 P1 X-2 Y1 R60\nG54 G0 X0 Y0 Z0\nG1 X1\n",
         {{-2, 1, 0}, {-1.5, 1 + s60, 0}}},
        {"another work system, then back",
         "G10 L2 P2 X5\nG0 X0 Y0 Z0\nG55 G1 X1\nG54 G1 X1\n",
         {{0, 0, 0}, {6, 0, 0}, {1, 0, 0}}},
        {"G92 makes the current place read as its words; G92.1 clears it",
         "G0 X1 Y1 Z1\nG92 X0 Y0\nG1 X2\nG92.1\nG1 X2\n",
         {{1, 1, 1}, {3, 1, 1}, {2, 1, 1}}},
        {"G52 shifts by its words", "G0 X0 Y0 Z0\nG52 X10\nG1 X1\n", {{0, 0, 0}, {11, 0, 0}}},
        {"G53 moves in machine coordinates",
         "G10 L2 P1 X5\nG0 X0 Y0 Z0\nG53 G0 X1\nG1 Y1\n",
         {{5, 0, 0}, {1, 0, 0}, {1, 1, 0}}},
        {"G10 L20 makes the current place read as its words",
         "G0 X3 Y4 Z0\nG10 L20 P1 X0 Y0\nG1 X1\n",
         {{3, 4, 0}, {4, 4, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        EXPECT_EQ(reader.read_g_code_buffer(row.program), Messages{});
        std::vector<std::array<double, 3>> ends;
        for (const auto& record : reader.g_code_data) {
            // The pointer stays null for records that are neither rapid nor linear, such as
            // passed-on text, so they add nothing to the list and the indexes count moves only.
            const GPoint* end = nullptr;
            if (const auto* rapid = std::get_if<RapidMove>(&record)) end = &rapid->end;
            if (const auto* line = std::get_if<LinearMove>(&record)) end = &line->end;
            if (end) ends.push_back({end->x.number(), end->y.number(), end->z.number()});
        }
        ASSERT_EQ(ends.size(), row.ends.size());
        for (std::size_t i = 0; i < ends.size(); ++i) {
            SCOPED_TRACE(i);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(ends[i][axis], row.ends[i][axis], 1e-12);
        }
    }
}

// G28 and G30 rapid through the point their axis words name to their stored places: 0 until
// G28.1 or G30.1 stores the current one; only the named axes go there, all when none is named.
TEST(ReadGCode, G28AndG30GoToTheirStoredPlaces)
{
    // G28 Z5 from (1, 2, 3) first goes to (1, 2, 5) and then takes Z alone to 0. Under G91 the
    // word Z1 is added to the current 3, so the point on the way is at 4. With no axis word there
    // is no point on the way and a single rapid results. In the last row G30 ends at X 0, because
    // G28.1 stored a place for G28 only.
    const struct {
        const char* name;
        const char* program;
        std::vector<GPoint> ends;  // the rapids' ends after the first
    } rows[] = {
        {"G28 through Z5 home on Z only",
         "G0 X1 Y2 Z3\nG28 Z5\nG1 X2\n",
         {GPoint::of(1, 2, 5), GPoint::of(1, 2, 0)}},
        {"G28 alone homes every axis", "G0 X1 Y2 Z3\nG28\n", {GPoint::of(0, 0, 0)}},
        {"incremental intermediate point",
         "G0 X1 Y2 Z3\nG91 G28 Z1\n",
         {GPoint::of(1, 2, 4), GPoint::of(1, 2, 0)}},
        {"G30.1 stores the place G30 goes to",
         "G0 X1 Y1 Z1\nG30.1\nG0 X4 Y4 Z4\nG30\n",
         {GPoint::of(4, 4, 4), GPoint::of(1, 1, 1)}},
        {"G28.1 leaves G30 at 0",
         "G0 X1 Y1 Z1\nG28.1\nG30 X2\n",
         {GPoint::of(2, 1, 1), GPoint::of(0, 1, 1)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        EXPECT_EQ(reader.read_g_code_buffer(row.program), Messages{});
        std::vector<GPoint> ends;
        for (const auto& record : reader.g_code_data) {
            if (const auto* rapid = std::get_if<RapidMove>(&record)) ends.push_back(rapid->end);
        }
        // The erase below needs at least one element, so an empty list has to end the test here.
        // The element removed is the opening G0, which the expected lists leave out.
        ASSERT_FALSE(ends.empty());
        ends.erase(ends.begin());
        EXPECT_EQ(ends, row.ends);
    }
}

TEST(ReadGCode, GWordsAreKnownByTheirShortForm)
{
    // A G number acts as the word its six-digit short form names; the drilling cycles 81 to 89
    // only from 81 to 89 themselves.
    G_Code_Reader near_one;
    // Six digits turn 1.0000001 into 1, so this is a G1 and replaces the G0 in force.
    near_one.read_g_code_buffer("G0 X0 Y0 Z0\nG1.0000001 X1\n");
    EXPECT_TRUE(std::holds_alternative<LinearMove>(near_one.g_code_data.back()));

    G_Code_Reader near_cycle;
    // Six digits turn 80.99999 into 81, but that is not enough to start a drilling cycle. The word
    // is passed on as text, G0 stays in force, and X1 is a plain rapid.
    EXPECT_EQ(near_cycle.read_g_code_buffer("G0 X0 Y0 Z0\nG80.99999 X1\n"), Messages{});
    EXPECT_EQ(std::get<PassThroughRecord>(near_cycle.g_code_data[1]).text, "G80.99999 ");
    EXPECT_TRUE(std::holds_alternative<RapidMove>(near_cycle.g_code_data.back()));

    G_Code_Reader near_peck;
    // 72.99999 shortens to 73, which lies outside the stricter range of 81 to 89, so it does start
    // a cycle. Having neither R nor Z, that cycle is skipped with a warning naming G73.
    EXPECT_EQ(near_peck.read_g_code_buffer("G0 X0 Y0 Z0\nG72.99999 X1\n"),
              Messages{"Warning: G73 cycle without an R or a Z word is skipped ( G-Code File "
                       "Line: 2 )"});
}

TEST(ReadGCode, PassThroughAndProgramEnd)
{
    G_Code_Reader reader;
    // Words used by the reader itself (N10, G0, the axes and S) are left out of the passed-on
    // text, which comes before the move of the same line. M2 gives two records, the end marker and
    // its own text, and reading goes on after it.
    reader.read_g_code_buffer("N10 G54 G0 X1 Y2 M3 S1000 T1\nG04 P1\nM2\nG1 X5 F7\n");
    const auto& d = reader.g_code_data;
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(std::get<PassThroughRecord>(d[0]).text, "G54 M3 T1 ");
    EXPECT_EQ(move_kind(d[1]), 0);
    EXPECT_EQ(std::get<PassThroughRecord>(d[2]).text, "G04 P1 ");
    EXPECT_EQ(std::get<ProgramEndRecord>(d[3]).text, "(END PROGRAM)");
    EXPECT_EQ(std::get<PassThroughRecord>(d[4]).text, "M2 ");
    const auto& last = std::get<LinearMove>(d[5]);
    // Spindle speed is modal: S1000 on the first line still holds for this move, while F7 comes
    // from the move's own line.
    EXPECT_EQ(last.spindle, 1000.0);
    EXPECT_EQ(last.feed, 7.0);
}

// Each move carries the tool in the spindle: a T word takes effect at once until the program's
// first M6, and from then on only at an M6; on either's own line. The T word is passed on as
// before, and a value that is no whole tool number selects nothing.
TEST(ReadGCode, MovesCarryTheToolInTheSpindle)
{
    G_Code_Reader reader;
    // T3 stands alone on its line and already applies to the arc after it, since no M6 has been
    // seen yet. After M6, T5 only waits, so the cycle still runs with tool 4 until M06 brings 5
    // in.
    reader.read_g_code_buffer(
        "G0 X0 Y0 Z0\nT2 G1 X1\nT3\nG2 X3 I1\nT1.5 G0 X4\n"
        "M6 T4 G1 X5\nT5\nG81 X6 Z-1 R1\nG80\nM06\nG1 X7\nT#9 X8\n");
    std::vector<std::int32_t> tools;
    for (const GCodeRecord& record : reader.g_code_data) {
        if (const auto* m = std::get_if<RapidMove>(&record)) tools.push_back(m->tool);
        if (const auto* m = std::get_if<LinearMove>(&record)) tools.push_back(m->tool);
        if (const auto* m = std::get_if<ArcMove>(&record)) tools.push_back(m->tool);
    }
    // G0, G1 (T2), the arc (T3), G0 (T1.5 selects nothing), G1 (M6 T4), the cycle's moves
    // (T5 only selected), G1 after M06 (T5), the line with an empty T value.
    const std::vector<std::int32_t> expected = {kNoTool, 2, 3, 3, 4, 4, 4, 4, 4, 5, 5};
    EXPECT_EQ(tools, expected);
    EXPECT_EQ(std::get<PassThroughRecord>(reader.g_code_data[1]).text, "T2 ");
    // The field fits where the record had room.
    static_assert(sizeof(LinearMove) == 120 && sizeof(RapidMove) == 104,
                  "a record's tool takes no more room");
}

// Length of the linear moves of a record list.
double path_length(const GCodeRecordList& data)
{
    double length = 0.0;
    for (const auto& record : data) {
        if (const auto* m = std::get_if<LinearMove>(&record)) {
            length += std::hypot(m->end.x.number() - m->start.x.number(),
                                 m->end.y.number() - m->start.y.number(),
                                 m->end.z.number() - m->start.z.number());
        }
    }
    return length;
}

TEST(ReadGCode, PWordOnAnArcIsItsNumberOfTurns)
{
    // A half circle of radius 0.5 and one more full turn, wherever the P stands.
    for (const char* line : {"G2 X1 Y0 I0.5 P2\n", "G2 P2 X1 Y0 I0.5\n"}) {
        SCOPED_TRACE(line);
        Known k;
        EXPECT_TRUE(k.read(line, true).empty());
        // Half a turn plus one full turn is 540 degrees, and 270 pieces make 2 degrees each; the
        // extra 1 is the opening rapid.
        EXPECT_EQ(k.reader.g_code_data.size(), 1u + 270u);
        // The expected length is 1.5 turns of a circle of radius 0.5, about 4.7124. The pieces are
        // chords, which together are about 0.0002 shorter than the arc, so the tolerance has to
        // leave room for that.
        EXPECT_NEAR(path_length(k.reader.g_code_data), 1.5 * 2 * std::acos(-1.0) * 0.5, 1e-3);
        EXPECT_EQ(k.reader.read_end, ReadEnd::complete);
    }
    // A helix of three turns falls evenly over all of them, and kept arcs become pieces.
    Known helix;
    // The arcs-to-lines argument is left at false, yet 3 turns of 180 pieces appear, because an
    // arc of several turns is not kept as one record. With the rapid at index 0, record 180 ends
    // the first turn at Z -1 and record 540 ends the third at Z -3.
    helix.read("G3 Z-3 I1 P3\n");
    const auto& d = helix.reader.g_code_data;
    ASSERT_EQ(d.size(), 1u + 540u);
    EXPECT_NEAR(std::get<LinearMove>(d[180]).end.z.number(), -1.0, 1e-12);
    EXPECT_NEAR(std::get<LinearMove>(d[540]).end.z.number(), -3.0, 1e-12);
    EXPECT_NEAR(std::get<LinearMove>(d[540]).end.x.number(), 0.0, 1e-12);

    for (const char* bad : {"G2 X1 Y0 I0.5 P0\n", "G2 X1 Y0 I0.5 P1.5\n"}) {
        SCOPED_TRACE(bad);
        Known k;
        try {
            k.read(bad);
            ADD_FAILURE() << "expected an error";
        } catch (const GCodeError& e) {
            EXPECT_NE(std::string(e.what()).find("G-Code Line 2"), std::string::npos);
        }
    }
}

TEST(ReadGCode, WordOrderDoesNotChangeTheArc)
{
    // Each group draws one arc, whatever the order of its words.
    const std::vector<std::vector<std::string>> groups = {
        {"G2 X1 Y1 R1", "G2 R1 X1 Y1", "R1 X1 G2 Y1", "Y1 R1 G2 X1"},
        {"G3 X1 Y1 R1", "G3 R1 Y1 X1"},
        {"G19 G2 Y1 Z1 R1", "G19 R1 G2 Y1 Z1"},
        {"G3 X2 Y0 R-1.4142135623730951", "G3 R-1.4142135623730951 X2 Y0"},
    };
    for (const auto& group : groups) {
        std::vector<PathPointList> drawn;
        for (const std::string& line : group) {
            SCOPED_TRACE(line);
            Known k;
            EXPECT_TRUE(k.read(line + "\n", true).empty());
            drawn.push_back(k.reader.generate_tool_paths(k.reader.g_code_data));
            // The sizes must agree before the loop below uses one index for both lists. The first
            // order in the group is the reference, and the coordinates have to match exactly,
            // without a tolerance.
            ASSERT_EQ(drawn.back().size(), drawn.front().size());
            for (std::size_t i = 0; i < drawn.back().size(); ++i) {
                EXPECT_EQ(drawn.back()[i].x, drawn.front()[i].x);
                EXPECT_EQ(drawn.back()[i].y, drawn.front()[i].y);
                EXPECT_EQ(drawn.back()[i].z, drawn.front()[i].z);
            }
        }
    }
    // The negative radius drew the arc over 180 degrees: three quarters of a circle of radius
    // sqrt(2).
    Known k;
    // The ends are 2 apart with a radius of sqrt(2), so the short arc spans 90 degrees. The minus
    // sign selects the other one, 270 degrees, with a length of about 6.664.
    k.read("G3 X2 Y0 R-1.4142135623730951\n", true);
    EXPECT_NEAR(path_length(k.reader.g_code_data), 0.75 * 2 * std::acos(-1.0) * std::sqrt(2.0),
                1e-3);
}

TEST(ReadGCode, ArcsAndCentres)
{
    Known full;
    // With no axis words the end equals the start, and an arc given by its centre is then a full
    // circle and not an empty move. Turned into lines, it gives 180 pieces of 2 degrees.
    full.read("G2 I1\n");
    const auto& circle = std::get<ArcMove>(full.reader.g_code_data[1]);
    EXPECT_EQ(circle.start, circle.end);
    EXPECT_EQ(circle.centre, GPoint::of(1, 0, 0));

    Known lines;
    lines.read("G2 I1\n", true);
    EXPECT_EQ(lines.reader.g_code_data.size(), 1u + 180u);

    // R after the end point uses it; R before it sees start and end still equal.
    const struct {
        const char* name;
        const char* line;
        double cx;
        double cy;
    } rows[] = {
        {"R after the end, G2", "G2 X1 Y1 R1\n", 1.0, 0.0},
        {"R after the end, G3", "G3 X1 Y1 R1\n", 0.0, 1.0},
        {"R first, G2", "G2 R1 X1 Y1\n", 1.0, 0.0},
        {"R first, G3", "G3 R1 X1 Y1\n", 0.0, 1.0},
        {"absolute centre", "G90.1 G2 X2 Y0 I1 J0\n", 1.0, 0.0},
        {"incremental centre", "G91.1 G3 X2 Y0 I1 J0\n", 1.0, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Known k;
        k.read(row.line);
        const auto& arc = std::get<ArcMove>(k.reader.g_code_data[1]);
        EXPECT_NEAR(arc.centre.x.number(), row.cx, 1e-12);
        EXPECT_NEAR(arc.centre.y.number(), row.cy, 1e-12);
    }

    Known other_plane;
    other_plane.read("G18 G3 X1 Z1 K1\n");  // ZX arcs always become lines
    EXPECT_GT(other_plane.reader.g_code_data.size(), 2u);
    for (std::size_t i = 1; i < other_plane.reader.g_code_data.size(); ++i) {
        EXPECT_EQ(move_kind(other_plane.reader.g_code_data[i]), 1);
    }
}

TEST(ReadGCode, LineEndsAndNumbers)
{
    G_Code_Reader reader;
    // A lone CR, a CR LF pair and a lone LF each end a line, and the last line needs no ending.
    // The empty line and the "%" leave no record, blanks and tabs within a line do not matter, and
    // a line starting with "/" is read like any other, which makes five moves.
    reader.read_g_code_buffer("G1 X1\rG1 X2\r\nG1 X3\n\nG1\tX 4 \n%\n/G1 X5");
    const auto& d = reader.g_code_data;
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(std::get<LinearMove>(d[3]).end.x.number(), 4.0);
    EXPECT_EQ(std::get<LinearMove>(d[4]).end.x.number(), 5.0);
}

TEST(ReadGCode, LineStartingWithBracketKeepsItsBrackets)
{
    G_Code_Reader reader;
    // The value of X is "[1+1]" verbatim, which is not a number.
    EXPECT_THROW(reader.read_g_code_buffer("[1] X[1+1]\n"), GCodeError);
}

TEST(ReadGCode, ReadsFromAFile)
{
    const std::string path = ::testing::TempDir() + "tessik_reader_test.ngc";
    // Binary mode writes the line ends exactly as given on every platform. The file is closed
    // before the reader opens it, so that the buffered text has reached it.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("G21\nG1 X25.4 F100\n", f);
    std::fclose(f);
    G_Code_Reader reader;
    EXPECT_TRUE(reader.Read_G_Code(path, true, 2.0, "mm").empty());
    // Input and output are both in millimetres, so no conversion takes place and an exact
    // comparison holds.
    EXPECT_EQ(std::get<LinearMove>(reader.g_code_data[0]).end.x.number(), 25.4);
    std::remove(path.c_str());
}

TEST(ReadGCode, HostileLinesStayFast)
{
    // Each of these would take quadratic time if the line were rebuilt for every '#', '(' or
    // '['; they must finish at once and end in a result or an error.
    const std::size_t n = 200000;
    std::string many_hashes = "#1=2\nX";
    for (std::size_t i = 0; i < n; ++i) many_hashes += "#1";
    // The variable is defined as <a> and used as <A>, so every one of these lookups also has to
    // ignore case.
    std::string many_named = "#<a>=2\nX";
    for (std::size_t i = 0; i < n; ++i) many_named += "#<A>";
    std::string letters_then_digits = "X";
    for (std::size_t i = 0; i < n; ++i) letters_then_digits += "#A";
    letters_then_digits += std::string(n, '7');
    std::string comments;
    for (std::size_t i = 0; i < n; ++i) comments += "()";
    std::string groups = "X0";
    for (std::size_t i = 0; i < n; ++i) groups += "+[1]";

    for (const std::string* program :
         {&many_hashes, &many_named, &letters_then_digits, &comments, &groups}) {
        G_Code_Reader reader;
        try {
            reader.read_g_code_buffer(*program);
        } catch (const GCodeError&) {
        }
    }
}

TEST(ReadGCode, TruncatedProgramsNeverCrash)
{
    const std::string program =
        "(test)\n#<r>=[0.5*2]\nG20 G90 G17\nG0 X0 Y0 Z0.1\nG1 Z-0.1 F10\nG2 X1 Y1 R#<r>\n"
        "G3 X0 Y0 I-0.5 J-0.5\nG18 G2 X1 Z0 K0.5\nG91 G1 X[1+SIN[30]]\nM2\n";
    // The bound is inclusive, so the cuts run from the empty text to the whole program. Every
    // place where a comment, a name, a bracket or a number can break off is tried once.
    for (std::size_t cut = 0; cut <= program.size(); ++cut) {
        G_Code_Reader reader;
        try {
            reader.read_g_code_buffer(std::string_view(program).substr(0, cut), true);
        } catch (const GCodeError&) {
        }
    }
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

TEST(ReadGCode, RandomBytesEndInAResultOrAnError)
{
    // G-code-like noise: every outcome is a result, a stop message or a GCodeError.
    const std::string alphabet = "GXYZIJKRFSMPNTH#<>=[]()+-*/.;%0123456789 \n\r\tEAOabc";
    // The seed is fixed, so every run reads the same 300 programs and a failure can be repeated.
    unsigned state = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps around by definition, which the generator relies on. The
        // result is taken from the upper bits, because the low bits of such a generator repeat
        // after short periods; it lies between 0 and 32767.
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    for (int round = 0; round < 300; ++round) {
        std::string program;
        const unsigned length = next() % 400;
        for (unsigned i = 0; i < length; ++i) program.push_back(alphabet[next() % alphabet.size()]);
        G_Code_Reader reader;
        try {
            // Even rounds turn arcs into lines and odd rounds keep them, so the noise goes through
            // both ways of handling arcs.
            reader.read_g_code_buffer(program, round % 2 == 0);
        } catch (const GCodeError&) {
            EXPECT_EQ(reader.read_end, ReadEnd::failed);
        }
    }
}

TEST(ReadGCode, OverflowingValuesAreErrors)
{
    G_Code_Reader reader;
    // 9*10^307 still fits in a double, but multiplying it by 25.4 for millimetre output does not.
    // The check therefore has to look at the converted value and not just at the expression's
    // result.
    EXPECT_THROW(reader.read_g_code_buffer("G20\nX[9*10^307]\n", false, 2.0, "mm"), GCodeError);
    // A radius whose square overflows puts the centre at infinity.
    EXPECT_THROW(reader.read_g_code_buffer("G0 X0 Y0\nG2 X1 Y0 R[10^200]\n", true), GCodeError);
    // A huge but finite circle is no error.
    reader.read_g_code_buffer("G0 X0 Y0\nG2 X0 Y0 I[10^300]\n", true);
    EXPECT_EQ(reader.g_code_data.size(), 181u);
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

TEST(ReadGCode, ConsoleLinesGoToTheMessageSink)
{
    G_Code_Reader reader;
    std::vector<std::string> lines;
    // The text arrives as a view, so each line is copied into a string that can be compared after
    // the reading. The sink stays in place for the second reading below.
    reader.set_message_sink([&](std::string_view line) { lines.emplace_back(line); });
    // The centre lies at X 1.2, which is 1.2 from the start at 0 and 0.8 from the end at 2. Radii
    // that differ like this give a warning and the reading goes on.
    reader.read_g_code_buffer("G0 X0 Y0 Z0\nG2 X2 Y0 I1.2 J0\n", true);
    // The radii in the program's units, with the arc's line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Radius Warning: R1=1.200000 R2=0.800000 in ( G-Code File Line: 2 )"}));
    lines.clear();
    // The output is in inches, but the radii are reported as 12 and 20 - 12 = 8 mm, the figures a
    // user can find in the program itself.
    reader.read_g_code_buffer("G21\nG0 X0 Y0 Z0\nG2 X20 Y0 I12 J0\n", true, 2.0, "in");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Radius Warning: R1=12.000000 R2=8.000000 mm ( G-Code File Line: 3 )"}));
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

TEST(ReadGCode, CannedCyclesDrawWhatTheMachineDoes)
{
    // The kind follows move_kind: 0 is a rapid, 1 a linear move and 2 an arc. The coordinates are
    // those of the move's end.
    struct Move {
        int kind;
        double x, y, z;
    };
    struct Row {
        const char* name;
        const char* program;
        std::vector<Move> moves;
        Messages messages;
    };
    // A hole is a rapid across, a rapid down to R, a feed to Z and a way back. G98 returns to the
    // starting Z of 1, while G99 stays at R 0.1, so its second hole has no separate move down to
    // R. Under G91, R is 1 - 0.9 = 0.1 and Z is 0.1 - 0.6 = -0.5. A skipped G87 stays in force, so
    // the X2 line makes no move either, gives no second warning and leaves the position as it was.
    const Row rows[] = {
        {"G81 back to the initial Z, two holes",
         "G0 X0 Y0 Z1\nG98 G81 X1 Y2 Z-0.5 R0.1 F5\nX3\nG80\n",
         {{0, 0, 0, 1},
          {0, 1, 2, 1},
          {0, 1, 2, 0.1},
          {1, 1, 2, -0.5},
          {0, 1, 2, 1},
          {0, 3, 2, 1},
          {0, 3, 2, 0.1},
          {1, 3, 2, -0.5},
          {0, 3, 2, 1}},
         {}},
        {"G99 back to R; pecks and dwells change nothing",
         "G0 X0 Y0 Z1\nG99 G83 X1 Y2 Z-0.5 R0.1 Q0.2 P1 F5\nX3\n",
         {{0, 0, 0, 1},
          {0, 1, 2, 1},
          {0, 1, 2, 0.1},
          {1, 1, 2, -0.5},
          {0, 1, 2, 0.1},
          {0, 3, 2, 0.1},
          {1, 3, 2, -0.5},
          {0, 3, 2, 0.1}},
         {}},
        {"G85 feeds out to R, rapid from below R first",
         "G0 X0 Y0 Z-1\nG85 X1 Y0 Z-0.5 R0.1\n",
         {{0, 0, 0, -1}, {0, 0, 0, 0.1}, {0, 1, 0, 0.1}, {1, 1, 0, -0.5}, {1, 1, 0, 0.1}},
         {}},
        {"G91 with L repeats moves on by X",
         "G0 X0 Y0 Z1\nG91 G81 X1 Z-0.6 R-0.9 L2\n",
         {{0, 0, 0, 1},
          {0, 1, 0, 1},
          {0, 1, 0, 0.1},
          {1, 1, 0, -0.5},
          {0, 1, 0, 1},
          {0, 2, 0, 1},
          {0, 2, 0, 0.1},
          {1, 2, 0, -0.5},
          {0, 2, 0, 1}},
         {}},
        // In G91 R is measured from the Z where the cycle starts and Z from R; every repeat
        // drills to the same depth, and G99 brings each back up to R.
        {"G91 G99 with L repeats drills each hole to the same depth",
         "G0 X0 Y0 Z1\nG91 G99 G81 X1 Z-0.6 R-0.9 L3\n",
         {{0, 0, 0, 1},
          {0, 1, 0, 1},
          {0, 1, 0, 0.1},
          {1, 1, 0, -0.5},
          {0, 1, 0, 0.1},
          {0, 2, 0, 0.1},
          {1, 2, 0, -0.5},
          {0, 2, 0, 0.1},
          {0, 3, 0, 0.1},
          {1, 3, 0, -0.5},
          {0, 3, 0, 0.1}},
         {}},
        {"G91 G98 with L repeats goes back to the Z the cycle started at",
         "G0 X0 Y0 Z1\nG91 G98 G81 X1 Y1 Z-0.6 R-0.9 L2\n",
         {{0, 0, 0, 1},
          {0, 1, 1, 1},
          {0, 1, 1, 0.1},
          {1, 1, 1, -0.5},
          {0, 1, 1, 1},
          {0, 2, 2, 1},
          {0, 2, 2, 0.1},
          {1, 2, 2, -0.5},
          {0, 2, 2, 1}},
         {}},
        {"a cycle in arc mode is never an arc",
         "G0 X0 Y0 Z1\nG2 X2 Y0 R1\nG81 X1 Y1 Z-1 R0.5\nG80\nX0\n",
         {{0, 0, 0, 1}, {0, 1, 1, 1}, {0, 1, 1, 0.5}, {1, 1, 1, -1}, {0, 1, 1, 1}, {0, 0, 1, 1}},
         {}},
        {"an unsupported cycle is skipped with its warning",
         "G0 X0 Y0 Z1\nG87 X1 Y1 Z-1 R0.1\nX2\nG80 G1 X5\n",
         {{0, 0, 0, 1}, {1, 5, 0, 1}},
         {"Warning: G87 Codes are not supported ( G-Code File Line: 2 )"}},
        {"a cycle without R is skipped",
         "G0 X0 Y0 Z1\nG81 X1 Y1 Z-1\n",
         {{0, 0, 0, 1}},
         {"Warning: G81 cycle without an R or a Z word is skipped ( G-Code File Line: 2 )"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        EXPECT_EQ(reader.read_g_code_buffer(row.program, false), row.messages);
        std::vector<Move> got;
        for (const auto& record : reader.g_code_data) {
            const int kind = move_kind(record);
            // Comments and passed-on text have a negative kind and are no part of the expected
            // motion.
            if (kind < 0) continue;
            // The kind must be looked up first, because std::get throws when the record holds
            // another type.
            const GPoint& end = kind == 0   ? std::get<RapidMove>(record).end
                                : kind == 1 ? std::get<LinearMove>(record).end
                                            : std::get<ArcMove>(record).end;
            got.push_back({kind, end.x.number(), end.y.number(), end.z.number()});
        }
        // The arc of the "arc mode" row is the move before the cycle.
        if (std::string(row.name).find("arc mode") != std::string::npos) {
            ASSERT_EQ(got.size(), row.moves.size() + 1);
            EXPECT_EQ(got[1].kind, 2);
            got.erase(got.begin() + 1);
        }
        ASSERT_EQ(got.size(), row.moves.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].kind, row.moves[i].kind);
            // Depths such as 1 - 0.9 - 0.6 are sums of rounded values, so the coordinates need a
            // small tolerance.
            EXPECT_NEAR(got[i].x, row.moves[i].x, 1e-12);
            EXPECT_NEAR(got[i].y, row.moves[i].y, 1e-12);
            EXPECT_NEAR(got[i].z, row.moves[i].z, 1e-12);
        }
    }
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

// O-word programs: subroutines, loops and conditions, each move with the line that made it.
TEST(ReadGCode, OWordFlowRunsSubroutinesLoopsAndConditions)
{
    struct Move {
        double x, y;
        std::uint32_t line;
    };
    struct Row {
        const char* name;
        const char* program;
        std::vector<Move> moves;  // the linear moves' ends (z 0) and lines
    };
    // In the first row Y#2 is 0 on the second call, because only #1 was passed and the 2 from the
    // first call is gone; afterwards #1 is 7 again. In the repeat row the pass with #1 at 2 is cut
    // short by continue and the one at 4 ends the loop, so only X1 and X3 are drawn. O005 and o5
    // are the same label, although #01 and #1 are different variables.
    const Row rows[] = {
        {"a call sets #1 to #30 for the call only",
         "#1=7\no100 sub\nG1 X#1 Y#2\no100 endsub\nG0 X0 Y0 Z0\no100 call [1] [2]\n"
         "o100 call [3]\nG1 X#1\nM2\n",
         {{1, 2, 3}, {3, 0, 3}, {7, 0, 8}}},
        {"a named subroutine defined after its call, left by return",
         "G0 X0 Y0 Z0\no<Square> call [2]\nG1 X9\nM2\no<square> sub\nG1 X#1\nG1 Y#1\n"
         "o<square> return\nG1 X100\no<square> endsub\n",
         {{2, 0, 6}, {2, 2, 7}, {9, 2, 3}}},
        {"while runs three passes",
         "G0 X0 Y0 Z0\n#1=0\no101 while [#1 LT 3]\nG1 X[#1+1]\n#1=[#1+1]\no101 endwhile\n"
         "G1 Y5\n",
         {{1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {3, 5, 7}}},
        {"do runs before its condition is asked",
         "G0 X0 Y0 Z0\n#1=0\no1 do\n#1=[#1+1]\nG1 X#1\no1 while [#1 LT 2]\n",
         {{1, 0, 5}, {2, 0, 5}}},
        {"the first branch that holds runs",
         "G0 X0 Y0 Z0\n#1=2\no5 if [#1 EQ 1]\nG1 X1\no5 elseif [#1 EQ 2]\nG1 X2\no5 else\n"
         "G1 X3\no5 endif\nG1 Y1\n",
         {{2, 0, 6}, {2, 1, 10}}},
        {"else when nothing holds; numbered labels with leading zeros",
         "G0 X0 Y0 Z0\nO005 IF [0]\nG1 X1\no5 else\nG1 X3\no5 endif\n",
         {{3, 0, 5}}},
        {"repeat with continue and break",
         "G0 X0 Y0 Z0\n#1=0\no7 repeat [5]\n#1=[#1+1]\no8 if [#1 EQ 2]\no7 continue\n"
         "o8 endif\no9 if [#1 EQ 4]\no7 break\no9 endif\nG1 X#1\no7 endrepeat\nG1 Y1\n",
         {{1, 0, 11}, {3, 0, 11}, {3, 1, 13}}},
        {"a loop inside a subroutine, called twice",
         "o2 sub\n#3=0\no3 while [#3 LT #1]\n#3=[#3+1]\nG1 X#3\no3 endwhile\no2 endsub\n"
         "G0 X0 Y0 Z0\no2 call [2]\no2 call [1]\n",
         {{1, 0, 5}, {2, 0, 5}, {1, 0, 5}}},
        {"line numbers and comments before O words; an O in a comment is no O word",
         "G0 X0 Y0 Z0\nN10 o1 if [1]\nG1 X1 (to o2)\n(c) o1 endif\nG1 Y1\n",
         {{1, 0, 3}, {1, 1, 5}}},
        {"a false while is skipped",
         "G0 X0 Y0 Z0\no1 while [0]\nG1 X5\no1 endwhile\nG1 Y1\n",
         {{0, 1, 5}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        EXPECT_EQ(reader.read_g_code_buffer(row.program), Messages{});
        EXPECT_EQ(reader.read_end, ReadEnd::complete);
        std::vector<Move> got;
        for (const auto& record : reader.g_code_data) {
            if (const auto* move = std::get_if<LinearMove>(&record)) {
                EXPECT_EQ(move->end.z.number(), 0.0);
                got.push_back({move->end.x.number(), move->end.y.number(), move->line});
            }
        }
        ASSERT_EQ(got.size(), row.moves.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(got[i].x, row.moves[i].x);
            EXPECT_DOUBLE_EQ(got[i].y, row.moves[i].y);
            // The line is where the move is written and not where the call stands, so a subroutine
            // called twice reports the same line for both calls.
            EXPECT_EQ(got[i].line, row.moves[i].line);
        }
    }
}

TEST(ReadGCode, OWordFlowBudgetsAndOpenConstructsAreErrors)
{
    // Messages are compared in full. They quote the O word line in capitals with its blanks
    // removed, and they name the line of the construct at fault: an unclosed loop or condition is
    // reported where it was opened and not at the end of the program. A while whose condition is
    // false still needs its endwhile, since that is where reading would go on.
    const struct {
        const char* name;
        const char* program;
        const char* message;
    } rows[] = {
        {"a loop that never ends", "G0 X0\no1 while [1]\no1 endwhile\n",
         "ERROR: G-Code Line 2: O1WHILE[1] loops more than 1000 times in all; reading stopped"},
        {"a call that never returns", "o1 sub\no1 call\no1 endsub\no1 call\n",
         "ERROR: G-Code Line 2: O1CALL calls nested deeper than 100; reading stopped"},
        {"a loop without its end", "o1 while [0]\nG1 X1\n",
         "ERROR: G-Code Line 1: O1WHILE[0] has no o1 endwhile after it"},
        {"an if left open", "o1 if [1]\nG1 X1\n",
         "ERROR: G-Code Line 1: O1IF[1] is not closed before the end of the program"},
        {"a call of nothing", "G1 X1\no2 call [1]\nG1 X2\n",
         "ERROR: G-Code Line 2: O2CALL[1] calls a subroutine that the program does not define"},
        {"an end without its start", "o3 endwhile\n",
         "ERROR: G-Code Line 1: O3ENDWHILE has no open o3 while"},
        {"a condition that is not bracketed", "o3 if #1\no3 endif\n",
         "ERROR: G-Code Line 1: O3IF#1 needs its condition in brackets"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        // A lower limit keeps the endless loop short and fixes the number quoted in its message.
        // The limit counts passes over the whole reading, not for each loop by itself.
        reader.max_loop_passes = 1000;
        try {
            reader.read_g_code_buffer(row.program);
            ADD_FAILURE() << "expected an error";
        } catch (const GCodeError& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
            EXPECT_EQ(reader.read_end, ReadEnd::failed);
        }
    }
}

}  // namespace
}  // namespace tessik
