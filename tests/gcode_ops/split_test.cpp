/*
 * Checks how split_code divides a program along a line in XY, given by a shift and an angle, into
 * the lists left_side and right_side. Cuts are parted where they cross the line and each piece
 * goes to one side; rapids and other records go to both. The tests compare whole lists first, then
 * the data the pieces keep, unset coordinates and the two functions that find the crossings. The
 * last test takes sample programs through reading, scaling, splitting, probing and writing.
 */
#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tessik {
namespace {

GPoint pt(double x, double y, double z)
{
    return GPoint::of(x, y, z);
}

// A move as its kind and its start and end (x, y, z), for comparing lists.
struct Piece {
    int kind;
    std::array<double, 6> ends;
};

std::vector<Piece> pieces(const GCodeRecordList& records)
{
    std::vector<Piece> out;
    for (const GCodeRecord& record : records) {
        const int kind = move_kind(record);
        // Kind 0 is a rapid and negative kinds are not moves. Both are passed over, so the lists
        // compared hold only cuts, with kind 2 or 3 for arcs.
        if (kind < 1) continue;
        const GPoint& s =
            kind == 1 ? std::get<LinearMove>(record).start : std::get<ArcMove>(record).start;
        const GPoint& e =
            kind == 1 ? std::get<LinearMove>(record).end : std::get<ArcMove>(record).end;
        out.push_back(
            {kind,
             {s.x.number(), s.y.number(), s.z.number(), e.x.number(), e.y.number(), e.z.number()}});
    }
    return out;
}

void expect_pieces(const GCodeRecordList& records, const std::vector<Piece>& expected)
{
    const auto got = pieces(records);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("piece " + std::to_string(i));
        EXPECT_EQ(got[i].kind, expected[i].kind);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[i].ends[k], expected[i].ends[k], 1e-9);
    }
}

TEST(SplitCode, MovesGoToTheSideOfTheirStart)
{
    struct Case {
        const char* name;
        GCodeRecordList records;
        std::array<double, 3> shift;
        double angle;
        // Pieces on the positive side of the line: larger X at angle 0, smaller Y at angle 90.
        std::vector<Piece> left;
        std::vector<Piece> right;
    };
    const auto ccw = [](GPoint s, GPoint e) { return ArcMove{3, s, e, pt(0, 0, 0)}; };
    const auto cw = [](GPoint s, GPoint e) { return ArcMove{2, s, e, pt(0, 0, 0)}; };
    // A full circle from (1, 0) is cut twice and gives three pieces, as the first and the last are
    // not joined at the start point. The clockwise arc from (0, 0) only touches the line at its
    // leftmost point, so its centre at X 1 decides the side. The helix turns 240 degrees from -60
    // to 180 while falling by 2; it meets the line at 90 degrees, after 150 of the 240, so the cut
    // is at Z = -2 * 150 / 240 = -1.25.
    const std::vector<Case> cases = {
        {"line crossing the line",
         {LinearMove{pt(-1, 0, 0), pt(1, 0, -2), 5, 0}},
         {0, 0, 0},
         0,
         {{1, {0, 0, -1, 1, 0, -2}}},
         {{1, {-1, 0, 0, 0, 0, -1}}}},
        {"line ending on the line is not cut, the next starts on it",
         {LinearMove{pt(-1, 0, 0), pt(0, 0, 0)}, LinearMove{pt(0, 0, 0), pt(1, 0, 0)}},
         {0, 0, 0},
         0,
         {{1, {0, 0, 0, 1, 0, 0}}},
         {{1, {-1, 0, 0, 0, 0, 0}}}},
        {"line along the line goes to the positive side",
         {LinearMove{pt(0, -1, 0), pt(0, 1, 0)}},
         {0, 0, 0},
         0,
         {{1, {0, -1, 0, 0, 1, 0}}},
         {}},
        {"shifted split line",
         {LinearMove{pt(0, 5, 0), pt(4, 5, 0)}},
         {1, 0, 0},
         0,
         {{1, {1, 5, 0, 4, 5, 0}}},
         {{1, {0, 5, 0, 1, 5, 0}}}},
        {"angle 90: below the line is positive",
         {LinearMove{pt(0, 0, 0), pt(0, 2, 0)}},
         {0, 1, 0},
         90,
         {{1, {0, 0, 0, 0, 1, 0}}},
         {{1, {0, 1, 0, 0, 2, 0}}}},
        {"ccw full circle from (1, 0)",
         {ccw(pt(1, 0, 0), pt(1, 0, 0))},
         {0, 0, 0},
         0,
         {{3, {1, 0, 0, 0, 1, 0}}, {3, {0, -1, 0, 1, 0, 0}}},
         {{3, {0, 1, 0, 0, -1, 0}}}},
        {"ccw full circle starting on the line",
         {ccw(pt(0, -1, 0), pt(0, -1, 0))},
         {0, 0, 0},
         0,
         {{3, {0, -1, 0, 0, 1, 0}}},
         {{3, {0, 1, 0, 0, -1, 0}}}},
        {"cw full circle starting on the line",
         {cw(pt(0, 1, 0), pt(0, 1, 0))},
         {0, 0, 0},
         0,
         {{2, {0, 1, 0, 0, -1, 0}}},
         {{2, {0, -1, 0, 0, 1, 0}}}},
        {"cw arc level with its centre takes the centre's side",
         {ArcMove{2, pt(0, 0, 0), pt(2, 0, 0), pt(1, 0, 0)}},
         {0, 0, 0},
         0,
         {{2, {0, 0, 0, 2, 0, 0}}},
         {}},
        {"helix crossing once: heights follow the angle",
         {ccw(pt(0.5, -std::sqrt(0.75), 0), pt(-1, 0, -2))},
         {0, 0, 0},
         0,
         {{3, {0.5, -std::sqrt(0.75), 0, 0, 1, -1.25}}},
         {{3, {0, 1, -1.25, -1, 0, -2}}}},
        {"arc that stays on one side",
         {ccw(pt(1, 0, 0), pt(0, 1, 0))},
         {-2, 0, 0},
         0,
         {{3, {1, 0, 0, 0, 1, 0}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G_Code_Reader reader;
        reader.split_code(c.records, c.shift, c.angle);
        expect_pieces(reader.left_side, c.left);
        expect_pieces(reader.right_side, c.right);
    }
}

TEST(SplitCode, OtherRecordsGoToBothAndPiecesKeepTheirData)
{
    const GCodeRecordList records = {
        CommentRecord{"(c)"},
        RapidMove{pt(-3, 0, 1), pt(-1, 0, 0)},
        PassThroughRecord{"M3 "},
        ArcMove{3, pt(-1, 0, 0), pt(-1, 0, 0), pt(0, 0, 0), false, 12.0, 500.0},
        ProgramEndRecord{},
    };
    G_Code_Reader reader;
    // Old contents must be gone afterwards; the size of 5 below would be 6 if the call appended.
    reader.left_side = {CommentRecord{"(old)"}};
    reader.split_code(records);
    // Four records go to both lists. The circle starts at (-1, 0) and meets the line at (0, -1)
    // and (0, 1), so the middle piece goes left and the first and last go right: 4 + 1 and 4 + 2.
    ASSERT_EQ(reader.left_side.size(), 5u);
    ASSERT_EQ(reader.right_side.size(), 6u);
    // The pieces stand where the arc stood, so the records before it keep the places 0 to 2 and
    // the program end stays last.
    for (const auto* side : {&reader.left_side, &reader.right_side}) {
        EXPECT_EQ((*side)[0], records[0]);
        EXPECT_EQ((*side)[1], records[1]);
        EXPECT_EQ((*side)[2], records[2]);
        EXPECT_EQ(side->back(), records[4]);
    }
    const auto& piece = std::get<ArcMove>(reader.left_side[3]);
    EXPECT_EQ(piece.feed, 12.0);
    EXPECT_EQ(piece.spindle, 500.0);
    EXPECT_EQ(piece.centre, pt(0, 0, 0));
    // The input's own start and end are kept exactly.
    EXPECT_EQ(std::get<ArcMove>(reader.right_side[3]).start, pt(-1, 0, 0));
    EXPECT_EQ(std::get<ArcMove>(reader.right_side[4]).end, pt(-1, 0, 0));
}

TEST(SplitCode, UnsetCoordinates)
{
    G_Code_Reader reader;
    // An unset coordinate still carries a number, here 0.5. The cut point takes its number from
    // the two ends but must stay unset, or it would count as a programmed height.
    const GPoint no_z{GCoord::of(-1), GCoord::of(0), GCoord::unset(0.5)};
    const GPoint no_z_end{GCoord::of(1), GCoord::of(0), GCoord::unset(0.5)};
    reader.split_code({LinearMove{no_z, no_z_end}});
    ASSERT_EQ(reader.left_side.size(), 1u);
    const auto& cut = std::get<LinearMove>(reader.left_side[0]);
    EXPECT_FALSE(cut.start.z.is_set());
    EXPECT_EQ(cut.start.z.number(), 0.5);

    const GPoint no_y{GCoord::of(-1), GCoord::unset(), GCoord::of(0)};
    // X and Y are needed to find the side of a point, so a move or an arc centre that lacks one is
    // refused.
    EXPECT_THROW(reader.split_code({LinearMove{no_y, pt(1, 0, 0)}}), GCodeError);
    EXPECT_THROW(reader.split_code({ArcMove{3, pt(1, 0, 0), pt(1, 0, 0), no_y}}), GCodeError);
}

TEST(SplitCode, Intersections)
{
    G_Code_Reader reader;
    struct LineCase {
        const char* name;
        GPoint p1, p2;
        double xsplit;
        std::size_t count;
    };
    // A crossing at an end of the move does not count, and 5e-8 from the start is taken as being
    // on it; otherwise a piece of next to no length would be cut off. A move along the line has no
    // single crossing.
    for (const LineCase& c : std::vector<LineCase>{
             {"inside", pt(0, 0, 0), pt(2, 2, 2), 1.5, 1},
             {"reversed", pt(2, 2, 2), pt(0, 0, 0), 1.5, 1},
             {"at the end", pt(0, 0, 0), pt(2, 0, 0), 2.0, 0},
             {"at the start within tolerance", pt(0, 0, 0), pt(2, 0, 0), 5e-8, 0},
             {"vertical piece", pt(1, 0, 0), pt(1, 5, 0), 1.0, 0},
         }) {
        SCOPED_TRACE(c.name);
        const auto hits = reader.get_line_intersect(c.p1, c.p2, c.xsplit);
        ASSERT_EQ(hits.size(), c.count);
        if (c.count == 1)
            expect_pieces({LinearMove{hits[0], hits[0]}}, {{1, {1.5, 1.5, 1.5, 1.5, 1.5, 1.5}}});
    }
    // A clockwise half helix from (0, 1) to (0, -1) meets x = 0.5 at 30 and 150 degrees from its
    // start, its height falling with the angle.
    const auto hits = reader.get_arc_intersects(pt(0, 1, 0), pt(0, -1, -6), 0.5, pt(0, 0, 0), "G2");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].y.number(), std::sqrt(0.75), 1e-12);
    // 30 of 180 degrees along a fall of 6 give -1; the second crossing at 150 degrees gives -5.
    EXPECT_NEAR(hits[0].z.number(), -1.0, 1e-12);
    EXPECT_NEAR(hits[1].y.number(), -std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(hits[1].z.number(), -5.0, 1e-12);
    // Both crossings, in the order the arc meets them.
    const auto both = reader.get_arc_intersects(pt(1, 0, 0), pt(1, 0, 0), 0.0, pt(0, 0, 0), "G2");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NEAR(both[0].y.number(), -1.0, 1e-12);
    EXPECT_NEAR(both[1].y.number(), 1.0, 1e-12);
    EXPECT_TRUE(
        reader.get_arc_intersects(pt(1, 0, 0), pt(0, 1, 0), 2.0, pt(0, 0, 0), "G3").empty());
}

// Every operation on every real program ends in a result or a GCodeError.
TEST(GCodeOperations, RealProgramsGoThroughEveryOperation)
{
    const std::filesystem::path corpus = std::filesystem::path(TESSIK_CORPUS_DIR) / "gcode";
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << "sample folder missing: " << corpus;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.file_size() > 1'000'000) continue;
        SCOPED_TRACE(entry.path().filename().string());
        G_Code_Reader reader;
        try {
            reader.Read_G_Code(entry.path().string(), false, 2.0, "in");
        } catch (const GCodeError&) {
            // What was read before the error is still a record list to work on.
        }
        const GCodeRecordList& records = reader.g_code_data;
        try {
            // X is doubled, Y mirrored and the feed halved, with a turn of 33 degrees. The mirror
            // makes arcs change direction, and the turn mixes X and Y.
            const ScaleRotateResult r = reader.scale_rotate_code(records, {2, -1, 1, 0.5}, 33.0);
            // Puts the lower left corner of the box at the origin, so the split line and the grid
            // below can be given from zero.
            const GCodeRecordList moved = reader.scale_translate(r.records, {r.minx, r.miny, 0});
            EXPECT_EQ(moved.size(), records.size());
            reader.split_code(moved, {0.5 * (r.maxx - r.minx), 0, 0}, 10.0);
            // Each move gives at least one piece and other records go to both lists, so the sum
            // can't be smaller.
            EXPECT_GE(reader.left_side.size() + reader.right_side.size(), records.size());
            // Four gaps between five columns and three between four rows cover the box. The added
            // 1e-3 keeps the spacing above zero for a program with no width or height. A program
            // without moves has an inverted box, which gives a negative spacing and ends in the
            // catch below.
            reader.probe_code(moved, 5, 4, 3.0, 0.0, 0.0, (r.maxx - r.minx) / 4 + 1e-3,
                              (r.maxy - r.miny) / 3 + 1e-3);
            EXPECT_EQ(reader.probe_coords.size(), records.empty() ? 0u : 20u);
            reader.generategcode(reader.left_side, 0.5, 10.0, false, 1.0, "Y2A", "", "", true);
        } catch (const GCodeError& e) {
            // A refusal is a valid outcome and only printed; the remaining operations are skipped
            // for that program. An exception of another type would fail the test.
            std::printf("%s: %s\n", entry.path().filename().c_str(), e.what());
        }
    }
}

}  // namespace
}  // namespace tessik
