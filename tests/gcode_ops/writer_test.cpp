/*
 * Checks the program text that generategcode makes from a record list. A set-up block comes first,
 * then the moves, written as a rule with only those words whose text differs from the last one
 * written for the same letter; app_gcode_line applies that rule and MODAL_VAL holds the texts.
 * Options add rapids, turn an axis into a rotary one or drop comments. The later tests read the
 * text back with another reader and compare the paths, as rounding and left-out words could change
 * its meaning.
 */
#include "gcode/g_code_reader.h"

#include "fuzz/gcode/round_trip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace tessik {
namespace {

using Lines = std::vector<std::string>;

const std::string kRule = "(---------------------------------------------------------)";

LinearMove line(GPoint a, GPoint b, double feed = 10.0)
{
    return {a, b, feed, 0.0};
}
GPoint pt(double x, double y, double z)
{
    return GPoint::of(x, y, z);
}

// The lines after the set-up block (which ends with the first rule after "G17").
Lines body(const Lines& lines)
{
    // With a mapped axis a rule also stands before G17, so the search looks for G17 first and then
    // for the rule after it. If either is missing, i stops at the end, and the min below gives an
    // empty list instead of an iterator past the end.
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind("G17", 0) != 0) ++i;
    while (i < lines.size() && lines[i] != kRule) ++i;
    return Lines(lines.begin() + static_cast<long>(std::min(i + 1, lines.size())), lines.end());
}

TEST(GCodeWriter, SetUpBlock)
{
    G_Code_Reader reader;
    EXPECT_EQ(reader.generategcode({}),
              (Lines{
                  "( G-Code Modified by G-Code Tolvar                        )",
                  "G90   (set absolute distance mode)",
                  "G90.1 (set absolute distance mode for arc centers)",
                  "G17   (set active plane to XY)",
                  "G20   (set units to inches)",
                  "#<z_safe> =  0.500 ",
                  "#<plunge_feed> =    10 ",
                  "",
                  kRule,
              }));

    reader.units = "mm";
    // The comments name the mapped axis and the radius, 90 / pi = 28.647890. Plain numbers are
    // asked for, so the two variable lines are absent, and the bar in the preamble starts a new
    // line.
    EXPECT_EQ(reader.generategcode({}, 12.25, 300.0, true, 90.0 / M_PI, "Y2A", "G54|M3 S1000"),
              (Lines{
                  "( G-Code Modified by G-Code Tolvar                        )",
                  "(G-Code Tolvar has mapped the Y-Axis to the A-Axis      )",
                  "(A nominal stock radius of 28.647890 was used.             )",
                  "(Z-axis zero position is the surface of the round stock.  )",
                  kRule,
                  "G90   (set absolute distance mode)",
                  "G90.1 (set absolute distance mode for arc centers)",
                  "G17   (set active plane to XY)",
                  "G21   (set units to mm)",
                  "G54",
                  "M3 S1000",
                  kRule,
              }));
    // A minus sign takes the place of the blank before a positive height. The feed is rounded to a
    // whole number, 12345.6 to 12346, and written in full.
    Lines wide = reader.generategcode({}, -1.5, 12345.6);
    EXPECT_EQ(wide[5], "#<z_safe> = -1.500 ");
    EXPECT_EQ(wide[6], "#<plunge_feed> =  12346 ");
}

TEST(GCodeWriter, MovesWriteOnlyWhatChanged)
{
    struct Case {
        const char* name;
        GCodeRecordList records;
        int places_l;
        Lines expected;
    };
    const GCoord unset = GCoord::unset();
    const std::vector<Case> cases = {
        {"first move writes all, then only the change",
         {line(pt(0, 0, 0), pt(1, 0, 0)), line(pt(1, 0, 0), pt(1, 2, 0))},
         4,
         {"G1 X 1.0000 Y 0.0000 Z 0.0000 F 10.0", "G1 Y 2.0000"}},
        {"feed below the last decimal is raised to it",
         {line(pt(0, 0, 0), pt(1, 0, 0), 0.01)},
         4,
         {"G1 X 1.0000 Y 0.0000 Z 0.0000 F 0.1"}},
        {"zero places cut toward zero without a blank",
         {line(pt(0, 0, 0), pt(2.7, -2.7, 0.4))},
         0,
         {"G1 X2 Y-2 Z0 F 10.0"}},
        {"negative values and a feed change alone",
         {line(pt(0, 0, 0), pt(-2.5, 0, 0)), line(pt(-2.5, 0, 0), pt(-2.5, 0, 0), 20.0)},
         4,
         {"G1 X-2.5000 Y 0.0000 Z 0.0000 F 10.0", "G1 F 20.0"}},
        {"a move that changes nothing is not written",
         {line(pt(0, 0, 0), pt(1, 0, 0)), line(pt(1, 0, 0), pt(1.00001, 0, 0))},
         4,
         {"G1 X 1.0000 Y 0.0000 Z 0.0000 F 10.0"}},
        {"a value rounding to zero is written as zero",
         {line(pt(0, 0, 0), pt(-0.00001, 1, 0))},
         4,
         {"G1 X 0.0000 Y 1.0000 Z 0.0000 F 10.0"}},
        {"rapid without Z writes X and Y only",
         {RapidMove{{unset, unset, unset}, {GCoord::of(1), GCoord::of(2), unset}}},
         4,
         {"G0 X 1.0000 Y 2.0000"}},
        {"arcs repeat I and J",
         {ArcMove{3, pt(1, 0, 0), pt(0, 1, 0), pt(0, 0, 0), false, 10.0, 0.0},
          ArcMove{3, pt(0, 1, 0), pt(-1, 0, 0), pt(0, 0, 0), false, 10.0, 0.0}},
         4,
         {"G3 X 0.0000 Y 1.0000 Z 0.0000 I 0.0000 J 0.0000 F 10.0",
          "G3 X-1.0000 Y 0.0000 I 0.0000 J 0.0000"}},
        {"comments, pass-through text and program end",
         {CommentRecord{"(hello)"}, PassThroughRecord{"G54 M3 T1 "}, ProgramEndRecord{},
          PassThroughRecord{"M2 "}},
         4,
         {"(hello)", "G54 M3 T1 ", "", "M2 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G_Code_Reader reader;
        EXPECT_EQ(body(reader.generategcode(c.records, 0.5, 10.0, false, 0.0, "XYZ", "", "", false,
                                            c.places_l)),
                  c.expected);
    }
}

TEST(GCodeWriter, WordRule)
{
    G_Code_Reader reader;
    // MODAL_VAL can hold a number or a text for each letter. The text includes the blank that
    // stands for a plus sign, which must match for the word to count as unchanged.
    reader.MODAL_VAL['X'] = std::string(" 1.0000");
    EXPECT_EQ(reader.app_gcode_line("G1", 'X', GCoord::of(1.0), 4, false), "G1");
    EXPECT_EQ(reader.app_gcode_line("G1", 'X', GCoord::of(1.0), 4, true), "G1 X 1.0000");
    // An unset coordinate has no value to write, so it adds nothing even when all words are asked
    // for.
    EXPECT_EQ(reader.app_gcode_line("G1", 'X', GCoord::unset(3.0), 4, true), "G1");
    EXPECT_EQ(reader.app_gcode_line("G1", 'X', GCoord::of(-0.99994), 4, false), "G1 X-0.9999");
    // The text just written replaces the old one, so the next word is compared with what the
    // machine was last told.
    EXPECT_EQ(std::get<std::string>(reader.MODAL_VAL['X']), "-0.9999");
    reader.MODAL_VAL['I'] = std::string(" 2.000");
    EXPECT_EQ(reader.app_gcode_line("G2", 'I', GCoord::of(2.0), 3, false), "G2 I 2.000");
    // A stored number never equals a text.
    reader.MODAL_VAL['Z'] = 0.5;
    EXPECT_EQ(reader.app_gcode_line("G1", 'Z', GCoord::of(0.5), 4, false), "G1 Z 0.5000");
    // A feed too small for its places is raised to the smallest one they can show, 0.01 for two. A
    // negative feed is raised too: with no places the smallest is 1.
    EXPECT_EQ(reader.app_gcode_line("", 'F', GCoord::of(0.004), 2, false), " F 0.01");
    EXPECT_EQ(reader.app_gcode_line("", 'F', GCoord::of(-5.0), 0, false), " F1");
    EXPECT_THROW(reader.app_gcode_line("", 'X', GCoord::of(1.0), -1, false), GCodeError);
    EXPECT_THROW(reader.app_gcode_line("", 'X', GCoord::of(INFINITY), 4, false), GCodeError);
}

TEST(GCodeWriter, GeneratedRapids)
{
    const GCodeRecordList records = {
        line(pt(0, 0, -0.1), pt(1, 0, -0.1)),
        line(pt(1, 0, -0.1), pt(2, 0, -0.1)),    // meets the cut before it: no retract
        RapidMove{pt(2, 0, -0.1), pt(3, 0, 1)},  // the records' own rapids are dropped
        line(pt(3, 0, -0.1), pt(4, 0, -0.1)),    // starts 1 away: retract, rapid, plunge
        line(pt(4, 0, 0.7), pt(5, 0, 0.7)),      // above the safe height: no rapid, no plunge
        ProgramEndRecord{},
        PassThroughRecord{"M2 "},
    };
    struct Case {
        const char* name;
        bool no_variables;
        Lines expected;
    };
    // A cut below the safe height that does not start at the last end gets a retract, a rapid in X
    // and Y and a plunge. The last cut starts at the same X and Y but 0.8 higher, so it gets the
    // retract alone. With variables the plunge feed is remembered as the variable's text, so the
    // next cut must write F 10.0 again; with plain numbers both are 10.0 and the word is left out.
    // The postamble goes between the last retract and M2.
    const std::vector<Case> cases = {
        {"with variables",
         false,
         {"G0 Z #<z_safe> ", "G0 X 0.0000 Y 0.0000", "G1 Z-0.1000 F #<plunge_feed>",
          "G1 X 1.0000 F 10.0", "G1 X 2.0000", "G0 Z #<z_safe> ", "G0 X 3.0000",
          "G1 Z-0.1000 F #<plunge_feed>", "G1 X 4.0000 F 10.0", "G0 Z #<z_safe> ",
          "G1 X 5.0000 Z 0.7000", "G0 Z #<z_safe> ", "M5", "M9", "M2 "}},
        {"plain numbers",
         true,
         {"G0 Z 0.5000", "G0 X 0.0000 Y 0.0000", "G1 Z-0.1000 F 10.0", "G1 X 1.0000", "G1 X 2.0000",
          "G0 Z 0.5000", "G0 X 3.0000", "G1 Z-0.1000", "G1 X 4.0000", "G0 Z 0.5000",
          "G1 X 5.0000 Z 0.7000", "G0 Z 0.5000", "M5", "M9", "M2 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G_Code_Reader reader;
        EXPECT_EQ(body(reader.generategcode(records, 0.5, 10.0, c.no_variables, 0.0, "XYZ", "",
                                            "M5|M9", true)),
                  c.expected);
    }
    // Without variables the retract at the program end is written even when Z is already safe.
    G_Code_Reader reader;
    EXPECT_EQ(body(reader.generategcode({line(pt(0, 0, 0.5), pt(1, 0, 0.5)), ProgramEndRecord{}},
                                        0.5, 10.0, true, 0.0, "XYZ", "", "", true)),
              (Lines{"G1 X 1.0000 Y 0.0000 Z 0.5000 F 10.0", "G0", ""}));
}

TEST(GCodeWriter, RotaryAxisAndScaledFeeds)
{
    // With this stock radius one unit along the surface is two degrees.
    const double rstock = 90.0 / M_PI;
    // The circumference is 2 * pi * 90 / pi = 180 units for 360 degrees, so Y 1, 3 and 4 become 2,
    // 6 and 8 degrees.
    const GCodeRecordList records = {
        line(pt(0, 0, 0), pt(1, 1, 0)),  // X and A: feed of the linear part, 1 / (sqrt 2 / 10)
        line(pt(1, 1, 0), pt(1, 3, 0)),  // A alone: 4 degrees in 2 / 10 time units
        RapidMove{pt(1, 3, 0), pt(1, 4, 1)},
    };
    struct Case {
        const char* name;
        std::string wrap;
        std::string fscale;
        bool reverse;
        Lines expected;
    };
    // Scaled feeds keep the time of the original move. The first lasts sqrt 2 / 10 = 0.1414, in
    // which X goes 1, so F is 1 / 0.1414 = 7.1. The second lasts 0.2 and turns 4 degrees, so F is
    // 20. Reversing changes the sign of the angle but not the feed.
    const std::vector<Case> cases = {
        {"Y to A",
         "Y2A",
         "Scale-Rotary",
         false,
         {"G1 X 1.0000 A 2.000 Z 0.0000 F 7.1", "G1 A 6.000 F 20.0", "G0 A 8.000 Z 1.0000"}},
        {"Y to B reversed",
         "Y2B",
         "Scale-Rotary",
         true,
         {"G1 X 1.0000 B-2.000 Z 0.0000 F 7.1", "G1 B-6.000 F 20.0", "G0 B-8.000 Z 1.0000"}},
        {"feeds not scaled",
         "Y2A",
         "None",
         false,
         {"G1 X 1.0000 A 2.000 Z 0.0000 F 10.0", "G1 A 6.000", "G0 A 8.000 Z 1.0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G_Code_Reader reader;
        EXPECT_EQ(body(reader.generategcode(records, 0.5, 10.0, false, rstock, c.wrap, "", "",
                                            false, 4, 3, 1, true, c.fscale, c.reverse)),
                  c.expected);
    }
    // X mapped: the move along Y keeps its feed (its whole length is linear).
    G_Code_Reader reader;
    EXPECT_EQ(body(reader.generategcode({line(pt(1, 0, 0), pt(1, 2, 0))}, 0.5, 10.0, false, rstock,
                                        "X2B")),
              (Lines{"G1 B 2.000 Y 2.0000 Z 0.0000 F 10.0"}));
    // A first move that only turns the stock: its Y and Z words are new but don't move, so the
    // feed is the turn's, 2 degrees in 1 / 10 time units (not the 0 of the linear part).
    EXPECT_EQ(body(reader.generategcode({line(pt(0, 0, 0), pt(1, 0, 0))}, 0.5, 10.0, false, rstock,
                                        "X2A")),
              (Lines{"G1 A 2.000 Y 0.0000 Z 0.0000 F 20.0"}));
}

TEST(GCodeWriter, Errors)
{
    const GCoord unset = GCoord::unset();
    struct Case {
        const char* name;
        GCodeRecordList records;
        double rstock;
        std::string wrap;
        bool gen_rapids;
    };
    // An axis can be mapped only with a positive radius, since the angle is the length divided by
    // it. Scaling for the rotary axis divides the length by the feed to get a time, which fails
    // for 0. Generated rapids compare the start height with the safe height, so it has to be
    // known.
    const std::vector<Case> cases = {
        {"unknown wrap", {}, 1.0, "XYA", false},
        {"mapped axis without stock radius", {}, 0.0, "X2B", false},
        {"negative stock radius", {}, -2.0, "Y2A", false},
        {"feed 0 to scale for the rotary axis",
         {line(pt(0, 0, 0), pt(0, 1, 0), 0.0)},
         1.0,
         "Y2A",
         false},
        {"unset start height with generated rapids",
         {line({GCoord::of(1), GCoord::of(1), unset}, {GCoord::of(2), GCoord::of(1), unset})},
         0.0,
         "XYZ",
         true},
        {"arc without a centre",
         {ArcMove{2, pt(0, 0, 0), pt(1, 0, 0), pt(0, 0, 0), true, 10.0, 0.0}},
         0.0,
         "XYZ",
         false},
        // "[1]T[2": a line that begins with a bracket is passed through unevaluated.
        {"bracket in a passed-through word", {PassThroughRecord{"T[2 "}}, 0.0, "XYZ", false},
        // "G2 X1 Y0 I1" before any X: written without its I word it would read back as
        // another arc.
        {"arc around a centre of unknown X",
         {ArcMove{
             2, pt(0, 0, 0), pt(1, 0, 0), {unset, GCoord::of(0), GCoord::of(0)}, false, 10.0, 0.0}},
         0.0,
         "XYZ",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G_Code_Reader reader;
        EXPECT_THROW(reader.generategcode(c.records, 0.5, 10.0, false, c.rstock, c.wrap, "", "",
                                          c.gen_rapids),
                     GCodeError);
    }
    G_Code_Reader reader;
    EXPECT_THROW(reader.generategcode({}, 0.5, 10.0, false, 0.0, "XYZ", "", "", false, 4, 3, -1),
                 GCodeError);
}

TEST(GCodeWriter, CommentsAndWriteAll)
{
    const GCodeRecordList records = {CommentRecord{"(a)"}, line(pt(0, 0, 0), pt(1, 0, 0)),
                                     CommentRecord{"; b"}, line(pt(1, 0, 0), pt(1, 2, 0))};
    G_Code_Reader reader;
    // Both kinds of comment are dropped, the one in brackets and the one after a semicolon.
    // Writing all words repeats X, Z and F in the second line though they did not change.
    EXPECT_EQ(
        body(reader.generategcode(records, 0.5, 10.0, false, 0.0, "XYZ", "", "", false, 4, 3, 1,
                                  true, "Scale-Rotary", false, true)),
        (Lines{"G1 X 1.0000 Y 0.0000 Z 0.0000 F 10.0", "G1 X 1.0000 Y 2.0000 Z 0.0000 F 10.0"}));
    // WriteAll is off whenever an axis is mapped.
    EXPECT_EQ(body(reader.generategcode(records, 0.5, 10.0, false, 90.0 / M_PI, "X2A", "", "",
                                        false, 4, 3, 1, true))[3],
              "G1 Y 2.0000 F 10.0");
}

// The moves of a record list.
std::vector<GCodeRecord> moves_of(const GCodeRecordList& records)
{
    std::vector<GCodeRecord> moves;
    for (const GCodeRecord& record : records) {
        if (move_kind(record) >= 0) moves.push_back(record);
    }
    return moves;
}

// Takes only moves: for another kind of record std::get throws. The reference points into the
// record, so the record must outlive it.
const GPoint& start_of(const GCodeRecord& move)
{
    if (const auto* rapid = std::get_if<RapidMove>(&move)) return rapid->start;
    if (const auto* linear = std::get_if<LinearMove>(&move)) return linear->start;
    return std::get<ArcMove>(move).start;
}

const GPoint& end_of(const GCodeRecord& move)
{
    if (const auto* rapid = std::get_if<RapidMove>(&move)) return rapid->end;
    if (const auto* linear = std::get_if<LinearMove>(&move)) return linear->end;
    return std::get<ArcMove>(move).end;
}

// Whether two points agree: the same coordinates set, their numbers within `tolerance`.
bool near(const GPoint& a, const GPoint& b, double tolerance)
{
    for (int axis = 0; axis < 3; ++axis) {
        // An unset coordinate must not pass for a set one with the same number, since the writer
        // leaves out the one and writes the other.
        if (a[axis].is_set() != b[axis].is_set()) return false;
        if (std::fabs(a[axis].number() - b[axis].number()) > tolerance) return false;
    }
    return true;
}

// A straight move shorter than `tolerance` on every axis: the writer leaves it out when no word
// changes at the written precision, and rounding can make a written one appear.
bool tiny(const GCodeRecord& move, double tolerance)
{
    // Arcs don't count as short, because an arc that ends where it starts is a full circle.
    return move_kind(move) < 2 && near(start_of(move), end_of(move), tolerance);
}

// Length of the polylines of a path list.
double drawn_length(const PathPointList& rows)
{
    double length = 0.0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Rows of different loops are not joined, so the jump between two polylines is not
        // counted.
        if (rows[i].loop != rows[i - 1].loop) continue;
        length += std::hypot(rows[i].x - rows[i - 1].x, rows[i].y - rows[i - 1].y,
                             rows[i].z - rows[i - 1].z);
    }
    return length;
}

TEST(GCodeWriter, ArcsThatRoundToTheirStartAreNotFullCircles)
{
    const GPoint a = pt(1, 0, 0);
    struct Row {
        const char* name;
        ArcMove arc;
        Lines written;
        double length_read_back;  // the first move reads back as zero length: the arc alone
    };
    // An arc line without X and Y means a full circle. The ends 1.00001 and 0.00002 round to the
    // start (1, 0), so written as arcs these tiny moves would come back with a length of 2 * pi.
    // The first has nothing left to say and is dropped; the second still goes down by 0.1 and
    // becomes a G1.
    const Row rows[] = {
        {"rounds to nothing: dropped",
         {3, a, pt(1.00001, 0.00002, 0), pt(0, 0, 0), false, 10.0, 0.0},
         {},
         0.0},
        {"rounds to a plunge: a straight move",
         {3, a, pt(1.00001, 0.00002, -0.1), pt(0, 0, 0), false, 10.0, 0.0},
         {"G1 Z-0.1000"},
         0.1},
        {"a real full circle stays one",
         {3, a, a, pt(0, 0, 0), false, 10.0, 0.0},
         {"G3 I 0.0000 J 0.0000"},
         2 * M_PI},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader writer;
        const Lines lines = writer.generategcode({line(pt(0, 0, 0), a), row.arc});
        const Lines moves = body(lines);
        ASSERT_GE(moves.size(), 1u);
        EXPECT_EQ(Lines(moves.begin() + 1, moves.end()), row.written);

        std::string program;
        for (const std::string& text : lines) program += text + "\n";
        G_Code_Reader reader;
        // Arcs are read as lines here. Chords are a little shorter than the circle, so the length
        // is compared within 1e-3.
        reader.read_g_code_buffer(program, true);
        EXPECT_NEAR(drawn_length(reader.generate_tool_paths(reader.g_code_data)),
                    row.length_read_back, 1e-3);
    }
}

TEST(GCodeWriter, SpindleSpeedIsKept)
{
    G_Code_Reader reader;
    reader.read_g_code_buffer(
        "G0 X0 Y0 Z0\nG1 X1 F10 S1000\nG1 X2\nG2 X3 Y1 I0 J1 S2500.5\nG1 X0\n");
    // The S word appears once for each change of speed, without decimals for a whole number. The
    // arc's centre is read relative to its start (2, 0) and written as the absolute point (2, 1),
    // as G90.1 in the set-up block demands.
    EXPECT_EQ(body(reader.generategcode(reader.g_code_data)),
              (Lines{"G0 X 0.0000 Y 0.0000 Z 0.0000", "G1 X 1.0000 F 10.0 S1000", "G1 X 2.0000",
                     "G2 X 3.0000 Y 1.0000 I 2.0000 J 1.0000 S2500.5000", "G1 X 0.0000"}));
    // A program that never sets a speed writes none.
    reader.read_g_code_buffer("G1 X1 F10\n");
    EXPECT_EQ(body(reader.generategcode(reader.g_code_data)), (Lines{"G1 X 1.0000 F 10.0"}));
}

TEST(GCodeWriter, CorpusRoundTripKeepsThePath)
{
    const std::filesystem::path corpus = std::filesystem::path(TESSIK_CORPUS_DIR) / "gcode";
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << "sample folder missing: " << corpus;
    struct Case {
        const char* file;
        const char* units;
        bool arcs_as_lines;
    };
    // The last row reads the first file again with its arcs cut into lines, and in the other unit.
    const std::vector<Case> cases = {
        {"cds.ngc", "in", false},        {"3dtest.ngc", "in", false},
        {"plasmatest.ngc", "mm", false}, {"Pasta.ngc", "mm", false},
        {"blur_torus.ngc", "in", false}, {"full_xy.ngc", "in", false},
        {"cds.ngc", "mm", true},
    };
    // Four decimals: each written coordinate is within half a unit of the last place.
    const double tolerance = 0.5e-4 + 1e-9;
    int checked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.units);
        const auto path = corpus / c.file;
        ASSERT_TRUE(std::filesystem::exists(path)) << "sample file missing: " << path;
        G_Code_Reader first;
        first.Read_G_Code(path.string(), c.arcs_as_lines, 2.0, c.units);
        ASSERT_EQ(first.read_end, ReadEnd::complete);
        std::string program;
        for (const std::string& text : first.generategcode(first.g_code_data)) {
            program += text + "\n";
        }
        G_Code_Reader second;
        second.read_g_code_buffer(program, c.arcs_as_lines, 2.0, c.units);
        ASSERT_EQ(second.read_end, ReadEnd::complete);

        // The path is the sequence of end points (and arc centres): walk both lists together,
        // passing over moves too short to be written.
        const auto before = moves_of(first.g_code_data);
        const auto after = moves_of(second.g_code_data);
        ASSERT_GT(before.size(), 0u);
        std::size_t i = 0;
        std::size_t j = 0;
        std::size_t matched = 0;
        // Matching is tried first, so a short move that did get written is paired with its
        // partner. Only when the two moves differ may one list step over a short one; anything
        // else means that the paths part.
        while (i < before.size() && j < after.size()) {
            const GCodeRecord& a = before[i];
            const GCodeRecord& b = after[j];
            if (move_kind(a) == move_kind(b) && near(end_of(a), end_of(b), tolerance)) {
                if (const auto* arc = std::get_if<ArcMove>(&a)) {
                    const auto& other = std::get<ArcMove>(b);
                    EXPECT_NEAR(arc->centre.x.number(), other.centre.x.number(), tolerance);
                    EXPECT_NEAR(arc->centre.y.number(), other.centre.y.number(), tolerance);
                }
                if (const auto* linear = std::get_if<LinearMove>(&a)) {
                    // Feeds are written with one decimal, so they may be off by half of 0.1.
                    EXPECT_NEAR(linear->feed, std::get<LinearMove>(b).feed, 0.05 + 1e-9);
                }
                ++i;
                ++j;
                ++matched;
            } else if (tiny(a, 2 * tolerance)) {
                // Twice the tolerance is allowed, because the start and the end can each be
                // rounded by up to half a unit, in opposite directions.
                ++i;
            } else if (tiny(b, 2 * tolerance)) {
                ++j;
            } else {
                FAIL() << "paths part at move " << i << " (read) / " << j << " (written)";
            }
        }
        // One list can run out first; what is left in the other may only be moves too short to be
        // written.
        for (; i < before.size(); ++i) EXPECT_TRUE(tiny(before[i], 2 * tolerance));
        for (; j < after.size(); ++j) EXPECT_TRUE(tiny(after[j], 2 * tolerance));
        // Stepping over short moves could hide a lost path, so more than about nine tenths of the
        // moves have to be paired.
        EXPECT_GT(matched, before.size() * 9 / 10);
        ++checked;
    }
    ASSERT_GT(checked, 0) << "no sample programs in " << corpus;
}

// A program read whole, written and read again visits the same places (round_trip.h, the writer
// fuzz target's check).
TEST(GCodeWriter, RoundTripVisitsTheSamePlaces)
{
    std::string found_by_fuzzing = "%\n(squar";
    // The NUL bytes are added as strings with a length, since a C string would end at the first
    // one. The byte 5 stands apart from the text after it because a hex escape runs on over all
    // hex digits that follow, and the letter e is one.
    found_by_fuzzing += std::string(1, '\0') + "\x05" + "e w" + std::string(29, '\0') + "r en" +
                        std::string(77, '\0') + "1 y1\r\ng1 x2 y2 f5\r(crlf and c\x01" +
                        std::string(6, '\0') + "(nds)\rg3 i1\r\n\x03\nG1 Y0\nG0 Z2.1\nM20 2\n%\n";
    const struct {
        const char* name;
        std::string program;
    } rows[] = {
        // The first moves take the Z of the rapid that sets it, so the rapid goes nowhere and
        // leaves no line; an arc of only I is a full circle; CR and CR LF line ends; a comment
        // with NUL bytes.
        {"found by fuzzing", found_by_fuzzing},
        {"a rapid with no Z among resolved first moves", "G1 X1 Y1\nG0 X2 Y2\nG1 Z0\nG1 X3\n"},
        {"moves shorter than the written decimals", "G0 X0 Y0 Z0\nG1 X0.00001\nG1 X1\nG1 X1\n"},
        // The pieces of an arc whose radii differ end short of its end point, where the next
        // move starts.
        {"an arc whose radii differ, in pieces",
         "G0 X0 Y0 Z0\nG18 G3 X2 Z0 I1.2 K0\nG17 G1 X3 F10\n"},
        // A gap below the accuracy still makes a full circle after it another arc.
        {"a full circle just after such pieces",
         "G0 X0 Y0 Z0\nG18 G3 X2 Z0 I1.0001 K0\nG17 G2 I1 J0\n"},
        {"full circles and arcs", "G0 X0 Y0 Z0\nG2 I1\nG3 X2 Y0 I1 J0\nG3 X2 Y0 I-1 J0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader first;
        first.read_g_code_buffer(row.program, false, 2.0, "mm");
        ASSERT_EQ(first.read_end, ReadEnd::complete);
        std::string written;
        for (const std::string& text : first.generategcode(first.g_code_data)) {
            written += text + "\n";
        }
        G_Code_Reader second;
        second.read_g_code_buffer(written, false, 2.0, "mm");
        ASSERT_EQ(second.read_end, ReadEnd::complete);
        // Both calls get the accuracy of the first reader, so the two lists are judged by the same
        // measure.
        const auto before = round_trip::visits(first.g_code_data, first.accuracy);
        // Two empty lists would be equal, so a program that visits nothing must not pass.
        EXPECT_FALSE(before.empty());
        EXPECT_TRUE(before == round_trip::visits(second.g_code_data, first.accuracy)) << written;
    }
}

}  // namespace
}  // namespace tessik
