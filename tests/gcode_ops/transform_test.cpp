/*
 * Checks the two transforms of G_Code_Reader. scale_rotate_code scales and turns a record list and
 * returns it with the box around its moves; scale_translate subtracts a new origin. The box is the
 * delicate part, since an arc may reach beyond both its end points, so it is tested with arcs
 * whose box is known from geometry. Records that are not moves pass through both unchanged.
 */
#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tessik {
namespace {

GPoint pt(double x, double y, double z)
{
    return GPoint::of(x, y, z);
}

void expect_point(const GPoint& p, double x, double y, double z)
{
    // An unset coordinate carries a number too, so being set is checked on its own.
    EXPECT_TRUE(p.x.is_set() && p.y.is_set() && p.z.is_set());
    EXPECT_NEAR(p.x.number(), x, 1e-12);
    EXPECT_NEAR(p.y.number(), y, 1e-12);
    EXPECT_NEAR(p.z.number(), z, 1e-12);
}

struct Box {
    double minx, maxx, miny, maxy, minz, maxz;
};

void expect_box(const ScaleRotateResult& r, const Box& b)
{
    EXPECT_NEAR(r.minx, b.minx, 1e-9);
    EXPECT_NEAR(r.maxx, b.maxx, 1e-9);
    EXPECT_NEAR(r.miny, b.miny, 1e-9);
    EXPECT_NEAR(r.maxy, b.maxy, 1e-9);
    EXPECT_NEAR(r.minz, b.minz, 1e-9);
    EXPECT_NEAR(r.maxz, b.maxz, 1e-9);
}

TEST(ScaleRotate, LinearMoveScaledTurnedAndFeedScaled)
{
    G_Code_Reader reader;
    // With both factors 2 and a turn of 90 degrees, (1, 0) lands on (0, 2) and (2, 0) on (0, 4).
    // The fourth factor belongs to the feed, 10 * 0.5 = 5, while the spindle speed stays.
    const auto r = reader.scale_rotate_code(
        {CommentRecord{"(c)"}, LinearMove{pt(1, 0, 0), pt(2, 0, 0), 10.0, 1000.0},
         RapidMove{pt(2, 0, 0), pt(2, 0, 3)}},
        {2.0, 2.0, 1.0, 0.5}, 90.0);
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_EQ(std::get<CommentRecord>(r.records[0]).text, "(c)");
    const auto& moved = std::get<LinearMove>(r.records[1]);
    expect_point(moved.start, 0, 2, 0);
    expect_point(moved.end, 0, 4, 0);
    EXPECT_EQ(moved.feed, 5.0);
    EXPECT_EQ(moved.spindle, 1000.0);
    expect_point(std::get<RapidMove>(r.records[2]).end, 0, 4, 3);
    // Z reaches 3 only through the rapid, so rapids count for the box.
    expect_box(r, {0, 0, 2, 4, 0, 3});
    EXPECT_EQ(reader.scaled_trans, r.records);
}

TEST(ScaleRotate, ArcBoxTakesTheExtremesItPasses)
{
    struct Case {
        const char* name;
        ArcMove arc;
        std::array<double, 4> scale;
        double angle;
        int kind;  // kind after the transform
        Box box;
    };
    const std::array<double, 4> one{1, 1, 1, 1};
    const double h = std::sqrt(0.5);
    // An arc's box takes in its ends and those of the circle's four axis points that it passes.
    // From 45 to 135 degrees it passes the top, so Y runs from 0.707 at the ends to 1. For the
    // turned circle the centre (2, 2) goes to (sqrt 3 - 1, sqrt 3 + 1), and the box reaches 1 to
    // each side of it. Two mirrors cancel out and keep the direction.
    const std::vector<Case> cases = {
        {"full circle ccw",
         {3, pt(1, 0, 0), pt(1, 0, 0), pt(0, 0, 0)},
         one,
         0,
         3,
         {-1, 1, -1, 1, 0, 0}},
        {"full circle cw",
         {2, pt(1, 0, 0), pt(1, 0, 0), pt(0, 0, 0)},
         one,
         0,
         2,
         {-1, 1, -1, 1, 0, 0}},
        {"full circle turned",
         {3, pt(3, 2, 0), pt(3, 2, 0), pt(2, 2, 0)},
         one,
         30,
         3,
         {std::sqrt(3.0) - 2, std::sqrt(3.0), std::sqrt(3.0), std::sqrt(3.0) + 2, 0, 0}},
        {"quarter ccw passes nothing",
         {3, pt(1, 0, 0), pt(0, 1, 0), pt(0, 0, 0)},
         one,
         0,
         3,
         {0, 1, 0, 1, 0, 0}},
        {"half ccw through -x",
         {3, pt(0, 1, 0), pt(0, -1, 0), pt(0, 0, 0)},
         one,
         0,
         3,
         {-1, 0, -1, 1, 0, 0}},
        {"half cw through +x",
         {2, pt(0, 1, 0), pt(0, -1, 0), pt(0, 0, 0)},
         one,
         0,
         2,
         {0, 1, -1, 1, 0, 0}},
        {"ccw across +y",
         {3, pt(h, h, 0), pt(-h, h, -1), pt(0, 0, 0)},
         one,
         0,
         3,
         {-h, h, h, 1, -1, 0}},
        {"cw three quarters",
         {2, pt(0, 1, 0), pt(-1, 0, 0), pt(0, 0, 0)},
         one,
         0,
         2,
         {-1, 1, -1, 1, 0, 0}},
        // A mirror reverses the direction of travel: the clockwise quarter through the first
        // quadrant becomes a counter-clockwise quarter through the second.
        {"mirrored in x",
         {2, pt(0, 1, 0), pt(1, 0, 0), pt(0, 0, 0)},
         {-1, 1, 1, 1},
         0,
         3,
         {-1, 0, 0, 1, 0, 0}},
        {"mirrored in both",
         {2, pt(0, 1, 0), pt(1, 0, 0), pt(0, 0, 0)},
         {-1, -1, 1, 1},
         0,
         2,
         {-1, 0, -1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G_Code_Reader reader;
        ArcMove arc = c.arc;
        // The feed factor is 1 in all rows, so a feed of 8 must come out as 8.
        arc.feed = 8.0;
        const auto r = reader.scale_rotate_code({arc}, c.scale, c.angle);
        ASSERT_EQ(r.records.size(), 1u);
        const auto& out = std::get<ArcMove>(r.records[0]);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.feed, 8.0);
        expect_box(r, c.box);
    }
}

TEST(ScaleRotate, EmptyListsBoxesAndUnsetCoordinates)
{
    G_Code_Reader reader;
    // An empty list gives a box of zeros, but a list without moves leaves the start values 99999
    // and -99999, with the minimum above the maximum. A caller that takes a width from such a box
    // gets a negative one.
    expect_box(reader.scale_rotate_code({}), {0, 0, 0, 0, 0, 0});
    expect_box(reader.scale_rotate_code({CommentRecord{"(x)"}}),
               {99999, -99999, 99999, -99999, 99999, -99999});

    // An unset Y leaves the turned X unset too, even without a turn; its box axis is skipped.
    const GPoint half{GCoord::of(1), GCoord::unset(0.5), GCoord::of(2)};
    // The turned X is X * cos - Y * sin, so it depends on Y even where the sine is 0. The stored
    // numbers are still worked out, 1 * 2 and 0.5 * 2, and Z with 2 * 2 = 4 is the one axis that
    // enters the box.
    const auto r = reader.scale_rotate_code({RapidMove{half, half}}, {2, 2, 2, 1}, 0.0);
    const auto& out = std::get<RapidMove>(r.records[0]);
    EXPECT_FALSE(out.end.x.is_set());
    EXPECT_FALSE(out.end.y.is_set());
    EXPECT_EQ(out.end.x.number(), 2.0);
    EXPECT_EQ(out.end.y.number(), 1.0);
    expect_box(r, {99999, -99999, 99999, -99999, 4, 4});

    const GPoint no_x{GCoord::unset(), GCoord::of(0), GCoord::of(0)};
    // An arc can't do with an unset X, since the points it passes are found from its angles.
    EXPECT_THROW(reader.scale_rotate_code({ArcMove{2, no_x, pt(1, 0, 0), pt(0, 0, 0)}}),
                 GCodeError);
}

TEST(ScaleTranslate, SubtractsTheNewOrigin)
{
    G_Code_Reader reader;
    const GCodeRecordList records = {
        CommentRecord{"(c)"},
        LinearMove{pt(1, 2, 3), pt(2, 2, 3), 7.0, 100.0},
        ArcMove{3, pt(2, 2, 3), pt(1, 3, 3), pt(1, 2, 3), false, 6.0, 0.0},
        RapidMove{{GCoord::of(1), GCoord::of(2), GCoord::unset(0.25)}, pt(0, 0, 0)},
    };
    // The arc's centre is an absolute position and must move with the ends, or the radius would
    // change.
    const auto out = reader.scale_translate(records, {1, 2, 0});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], records[0]);
    const auto& linear = std::get<LinearMove>(out[1]);
    expect_point(linear.start, 0, 0, 3);
    expect_point(linear.end, 1, 0, 3);
    EXPECT_EQ(linear.feed, 7.0);
    EXPECT_EQ(linear.spindle, 100.0);
    const auto& arc = std::get<ArcMove>(out[2]);
    expect_point(arc.centre, 0, 0, 3);
    expect_point(arc.end, 0, 1, 3);
    EXPECT_EQ(arc.kind, 3);
    const auto& rapid = std::get<RapidMove>(out[3]);
    EXPECT_FALSE(rapid.start.z.is_set());
    EXPECT_EQ(rapid.start.z.number(), 0.25);
    expect_point(rapid.end, -1, -2, 0);

    // The default origin is zero, so the list comes back equal, including the unset Z.
    EXPECT_EQ(reader.scale_translate(records), records);
    EXPECT_EQ(reader.scale_trans_coords(pt(1, 2, 3), {1, 2, 0}), pt(0, 0, 3));
}

}  // namespace
}  // namespace tessik
