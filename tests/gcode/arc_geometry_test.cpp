/*
 * Checks the arc arithmetic of G_Code_Reader: directions in degrees, centres worked out from a
 * radius, and the cutting of arcs into straight pieces. The expected values come from plain
 * geometry on small coordinates, so a failing row can be redone by hand. In arc2lines, mode 2 is
 * clockwise and 3 counter-clockwise, and the number of pieces follows from the sweep divided by
 * the reader's arc_angle. Tests that don't set arc_angle rely on a default of 2 degrees. Each test
 * builds its own reader, so a changed step can't reach another test.
 */
#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessik {
namespace {

TEST(ArcGeometry, GetAngle2)
{
    // The third argument can change the answer: (0, 1) is at 90 degrees without it and at 270 with
    // "G2". The origin has no direction of its own, so its 90 is a convention held here.
    const struct {
        double x, y;
        const char* code;
        double degrees;
    } rows[] = {
        {1, 0, "", 0},  {0, 1, "", 90},    {-1, 0, "", 180}, {0, -1, "", 270},
        {0, 0, "", 90}, {0, 1, "G2", 270}, {1, 1, "", 45},   {1, -1, "", 315},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + r.code);
        EXPECT_NEAR(G_Code_Reader::Get_Angle2(r.x, r.y, r.code), r.degrees, 1e-12);
    }
    // The angle is in radians and a positive one turns counter-clockwise: (1, 0) turned by pi / 2
    // lands on (0, 1).
    const Vec2 v = G_Code_Reader::Transform(1.0, 0.0, std::acos(-1.0) / 2);
    EXPECT_NEAR(v.x, 0.0, 1e-15);
    EXPECT_NEAR(v.y, 1.0, 1e-15);
}

TEST(ArcGeometry, CentreFromRadius)
{
    G_Code_Reader reader;
    const GPoint start = GPoint::of(0, 0, 5);
    const GPoint end = GPoint::of(2, 0, 5);
    const double r2 = std::sqrt(2.0);
    // The chord from (0, 0) to (2, 0) has its middle at (1, 0) and half length 1. Radius sqrt(2)
    // puts the centre sqrt(2 - 1) = 1 to one side of that middle, hence Y of -1 or 1; the mode and
    // the radius's sign choose the side. Radius 0.5 can't span the chord, so the centre falls on
    // the middle itself.
    const struct {
        const char* name;
        double radius;
        int mode;
        double cx, cy;
    } rows[] = {
        {"G2", r2, 2, 1, -1},
        {"G3", r2, 3, 1, 1},
        {"G2 negative radius: the arc over 180 degrees", -r2, 2, 1, 1},
        {"G3 negative radius: the arc over 180 degrees", -r2, 3, 1, -1},
        {"short radius G2", 0.5, 2, 1, 0},
        {"short radius G3", 0.5, 3, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The end point comes before the start point in this call. Swapping them would put the
        // centre on the other side of the chord.
        const auto c = reader.get_center(end, start, r.radius, r.mode);
        ASSERT_TRUE(c.has_value());
        EXPECT_NEAR(c->x.number(), r.cx, 1e-12);
        EXPECT_NEAR(c->y.number(), r.cy, 1e-12);
        EXPECT_EQ(c->z, GCoord::of(5));
    }
    // Mode 1 is a straight move, which has no centre: the result is empty and nothing is thrown.
    EXPECT_FALSE(reader.get_center(end, start, 1.0, 1).has_value());
    GPoint unset_start = start;
    unset_start.x = GCoord::unset();
    // X lies in the arc's plane, so the centre can't be found without it. Radius 1 is exactly half
    // the chord and does reach, which leaves the unset X as the reason for the error.
    EXPECT_THROW(reader.get_center(end, unset_start, 1.0, 2), GCodeError);
    // An unset normal coordinate is no obstacle.
    unset_start = GPoint{GCoord::of(0), GCoord::of(0), GCoord::unset()};
    EXPECT_NO_THROW(reader.get_center(end, unset_start, 1.0, 2));
}

void expect_point(const GPoint& p, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(p.x.number(), x, tol);
    EXPECT_NEAR(p.y.number(), y, tol);
    EXPECT_NEAR(p.z.number(), z, tol);
}

TEST(ArcGeometry, ClockwiseQuarterIn45Pieces)
{
    G_Code_Reader reader;
    const auto pieces =
        reader.arc2lines(GPoint::of(0, 1, 0), GPoint::of(1, 0, 0), GPoint::of(0, 0, 0), 2);
    ASSERT_EQ(pieces.size(), 45u);
    expect_point(pieces.front().start, 0, 1, 0);
    EXPECT_EQ(pieces.back().end, GPoint::of(1, 0, 0));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            // Neighbouring pieces must share their point under ==, not merely within a tolerance,
            // so the path has no gaps.
            EXPECT_EQ(pieces[i].start, pieces[i - 1].end);
        }
        // Clockwise: the direction of each end falls by 2 degrees.
        const double a =
            G_Code_Reader::Get_Angle2(pieces[i].end.x.number(), pieces[i].end.y.number());
        // The first piece ends at 90 - 2 = 88 degrees and the last at 90 - 2 * 45 = 0.
        EXPECT_NEAR(a, 90.0 - 2.0 * static_cast<double>(i + 1), 1e-9);
    }
}

TEST(ArcGeometry, PieceCounts)
{
    G_Code_Reader reader;
    const GPoint o = GPoint::of(0, 0, 0);
    const GPoint p = GPoint::of(1, 0, 0);
    // Equal start and end points mean a full circle in both directions, not an empty arc: 360 / 2
    // = 180 pieces.
    EXPECT_EQ(reader.arc2lines(p, p, o, 2).size(), 180u);
    EXPECT_EQ(reader.arc2lines(p, p, o, 3).size(), 180u);
    EXPECT_EQ(reader.arc2lines(p, GPoint::of(-1, 0, 0), o, 3).size(), 90u);
    const double a91 = 91.0 * std::acos(-1.0) / 180.0;
    const auto sweep91 = reader.arc2lines(p, GPoint::of(std::cos(a91), std::sin(a91), 0), o, 3);
    // A sweep that doesn't divide evenly is rounded up: 91 / 2 = 45.5 gives 46 pieces, so no piece
    // turns by more than arc_angle.
    EXPECT_EQ(sweep91.size(), 46u);
    reader.arc_angle = 45.0;
    EXPECT_EQ(reader.arc2lines(p, GPoint::of(0, 1, 0), o, 3).size(), 2u);
    reader.arc_angle = 100.0;
    // A step wider than the whole sweep still leaves one piece, from start to end.
    EXPECT_EQ(reader.arc2lines(p, GPoint::of(0, 1, 0), o, 3).size(), 1u);
    reader.arc_angle = 0.0;
    // The step must be above zero. Assigning a bad value passes unnoticed; the error comes from
    // the arc2lines call that uses it.
    EXPECT_THROW(reader.arc2lines(p, p, o, 3), GCodeError);
    reader.arc_angle = -1.0;
    EXPECT_THROW(reader.arc2lines(p, p, o, 3), GCodeError);
}

TEST(ArcGeometry, FullCircleOfHugeRadiusStaysBoundedAndOnItsRadius)
{
    G_Code_Reader reader;
    const double r = 1e12;
    const auto pieces =
        reader.arc2lines(GPoint::of(r, 0, 0), GPoint::of(r, 0, 0), GPoint::of(0, 0, 0), 3);
    // The count depends on the angle alone, so a radius of 1e12 needs no more pieces than a radius
    // of 1.
    EXPECT_EQ(pieces.size(), 180u);
    for (const auto& piece : pieces) {
        // The tolerance grows with the radius, since doubles near 1e12 are about 0.0001 apart and
        // a fixed 1e-12 could not be met.
        EXPECT_NEAR(std::hypot(piece.end.x.number(), piece.end.y.number()), r, r * 1e-12);
    }
}

TEST(ArcGeometry, Helix)
{
    G_Code_Reader reader;
    const auto pieces =
        reader.arc2lines(GPoint::of(1, 0, 0), GPoint::of(0, 1, -1), GPoint::of(0, 0, 0), 3);
    ASSERT_EQ(pieces.size(), 45u);
    EXPECT_NEAR(pieces.front().end.z.number(), -1.0 / 45.0, 1e-12);
    EXPECT_NEAR(pieces.back().end.z.number(), -1.0, 1e-12);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Height is shared out evenly over the pieces: the drop of 1 over 45 pieces lowers each
        // end by a further 1/45.
        EXPECT_NEAR(pieces[i].end.z.number(), -static_cast<double>(i + 1) / 45.0, 1e-12);
    }
    // An unset height passes through as unset.
    const GPoint s{GCoord::of(1), GCoord::of(0), GCoord::unset(0.5)};
    const auto flat = reader.arc2lines(s, GPoint::of(0, 1, 0), GPoint::of(0, 0, 0), 3);
    EXPECT_FALSE(flat.front().end.z.is_set());
    // Unlike the height, X is needed for the start's direction and radius, so leaving it unset is
    // an error.
    EXPECT_THROW(reader.arc2lines(GPoint{GCoord::unset(), GCoord::of(0), GCoord::of(0)},
                                  GPoint::of(0, 1, 0), GPoint::of(0, 0, 0), 3),
                 GCodeError);
}

// Ends at different distances from the centre: a spiral whose radius runs evenly with the angle,
// from (1, 0) at radius 1 to (0, 2) at radius 2; half way round, at 45 degrees, the radius is 1.5.
// (Drawn before as a quarter circle of radius 1 ending at (0, 1), 1 short of the end point.)
TEST(ArcGeometry, EndsAtDifferentRadiiMakeAnEvenSpiral)
{
    G_Code_Reader reader;
    reader.set_message_sink([](std::string_view) {});
    // A step of 45 degrees cuts the quarter turn in two, which puts the first piece's end exactly
    // at the half-way point.
    reader.arc_angle = 45.0;
    const double half = 1.5 * std::sqrt(0.5);
    const GPoint o = GPoint::of(0, 0, 0);
    const auto ccw = reader.arc2lines(GPoint::of(1, 0, 0), GPoint::of(0, 2, 0), o, 3);
    ASSERT_EQ(ccw.size(), 2u);
    EXPECT_EQ(ccw[0].start, GPoint::of(1, 0, 0));
    EXPECT_NEAR(ccw[0].end.x.number(), half, 1e-12);
    EXPECT_NEAR(ccw[0].end.y.number(), half, 1e-12);
    EXPECT_NEAR(ccw[1].end.x.number(), 0.0, 1e-12);
    EXPECT_NEAR(ccw[1].end.y.number(), 2.0, 1e-12);
    // The same spiral walked clockwise, from the outer end to the inner one.
    const auto cw = reader.arc2lines(GPoint::of(0, 2, 0), GPoint::of(1, 0, 0), o, 2);
    ASSERT_EQ(cw.size(), 2u);
    EXPECT_NEAR(cw[0].start.x.number(), 0.0, 1e-12);
    EXPECT_NEAR(cw[0].start.y.number(), 2.0, 1e-12);
    EXPECT_NEAR(cw[0].end.x.number(), half, 1e-12);
    EXPECT_NEAR(cw[0].end.y.number(), half, 1e-12);
    // Which end is compared with == depends on the direction: the start for the counter-clockwise
    // spiral, the end for the clockwise one. The opposite end only has to agree within 1e-12.
    EXPECT_EQ(cw[1].end, GPoint::of(1, 0, 0));
}

TEST(ArcGeometry, OtherPlanesWalkTheirOwnAxes)
{
    G_Code_Reader reader;
    // Plane 18: first axis Z, second X, normal Y. Counter-clockwise in (Z, X) from Z=1 to X=1.
    const auto zx =
        reader.arc2lines(GPoint::of(0, 7, 1), GPoint::of(1, 7, 0), GPoint::of(0, 7, 0), 3, 18);
    ASSERT_EQ(zx.size(), 45u);
    for (const auto& piece : zx) {
        EXPECT_NEAR(piece.end.y.number(), 7.0, 1e-12);
        EXPECT_NEAR(std::hypot(piece.end.z.number(), piece.end.x.number()), 1.0, 1e-12);
    }
    EXPECT_NEAR(zx[0].end.z.number(), std::cos(2 * std::acos(-1.0) / 180), 1e-12);
    // X above zero proves the direction, as a clockwise walk from +Z would begin towards -X.
    EXPECT_GT(zx[0].end.x.number(), 0.0);
    // Plane 19: first axis Y, second Z, normal X; a clockwise half circle ends exactly at p2.
    const auto yz =
        reader.arc2lines(GPoint::of(3, 1, 0), GPoint::of(3, -1, 0), GPoint::of(3, 0, 0), 2, 19);
    ASSERT_EQ(yz.size(), 90u);
    EXPECT_EQ(yz.back().end, GPoint::of(3, -1, 0));
    EXPECT_LT(yz[0].end.z.number(), 0.0);  // clockwise in (Y, Z) from +Y goes through -Z
}

}  // namespace
}  // namespace tessik
