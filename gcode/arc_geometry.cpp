// Plane geometry of circular arcs: directions, rotations, centres from a radius, and arcs cut
// into straight pieces.
//
// An arc lies in one plane and the work is done in that plane's first and second axes, carrying
// the normal axis along: plane 17 is (X, Y | Z), 18 is (Z, X | Y), 19 is (Y, Z | X). Motion mode 2
// is clockwise and 3 counter-clockwise, seen in the plane's own (first, second) coordinates.

#include "gcode/g_code_reader.h"

#include "gcode/number_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessik {

namespace {

constexpr double kToRadians = std::numbers::pi / 180.0;
constexpr double kToDegrees = 180.0 / std::numbers::pi;

// The smallest arc_angle accepted: finer pieces than this are invisible, and a smaller step would
// let a single circle produce hundreds of millions of pieces (or stall the angle sum).
constexpr double kMinArcAngle = 0.001;

struct PlaneAxes {
    int first;
    int second;
    int normal;
};

PlaneAxes plane_axes(int plane)
{
    switch (plane) {
        case 17:
            return {0, 1, 2};
        case 18:
            return {2, 0, 1};
        case 19:
            return {1, 2, 0};
        default:
            throw GCodeError("ERROR: unknown arc plane G" + std::to_string(plane));
    }
}

// The two coordinates of `p` in the arc's plane; throws when a program line has not set both.
Vec2 in_plane(const GPoint& p, const PlaneAxes& axes, std::string_view what)
{
    if (!p[axes.first].is_set() || !p[axes.second].is_set()) {
        throw GCodeError("ERROR: the " + std::string(what) +
                         " of an arc has a coordinate that no program line has set yet");
    }
    return {p[axes.first].number(), p[axes.second].number()};
}

}  // namespace

void check_arc_angle(double arc_angle)
{
    if (!std::isfinite(arc_angle) || arc_angle <= 0.0) {
        throw GCodeError("ERROR: arc_angle must be a number above 0 (degrees per line piece)");
    }
    if (arc_angle < kMinArcAngle) {
        throw GCodeError("ERROR: arc_angle must be at least " + format_short(kMinArcAngle) +
                         " degrees per line piece");
    }
}

Vec2 G_Code_Reader::Transform(double x, double y, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {x * c - y * s, x * s + y * c};
}

std::array<GCoord, 2> G_Code_Reader::Transform(GCoord x, GCoord y, double angle)
{
    const Vec2 v = Transform(x.number(), y.number(), angle);
    const bool set = x.is_set() && y.is_set();
    return {GCoord{v.x, set}, GCoord{v.y, set}};
}

double G_Code_Reader::Get_Angle2(double x, double y, std::string_view code)
{
    double angle = 90.0 - std::atan2(x, y) * kToDegrees;
    if (angle < 0.0) angle += 360.0;
    if (code == "G2") angle = 360.0 - angle;
    return angle;
}

std::optional<GPoint> G_Code_Reader::get_center(const GPoint& POS, const GPoint& POS_LAST,
                                                double Rin, int mvtype, int plane) const
{
    if (mvtype != 2 && mvtype != 3) return std::nullopt;  // "Center Error"
    const PlaneAxes axes = plane_axes(plane);
    const Vec2 start = in_plane(POS_LAST, axes, "start point");
    const Vec2 end = in_plane(POS, axes, "end point");
    const double x1 = start.x;
    const double y1 = start.y;
    const double dx = end.x - x1;
    const double dy = end.y - y1;
    const double h = std::sqrt(dx * dx + dy * dy) / 2.0;
    // A radius too short for the chord puts the centre at the chord's midpoint.
    const double d = std::sqrt(std::max(0.0, Rin * Rin - h * h));
    const double theta = Get_Angle2(dx, dy);
    // A negative radius puts the centre on the other side of the chord: the arc over 180 degrees.
    const double side = (mvtype == 3 ? -d : d) * (Rin < 0.0 ? -1.0 : 1.0);
    const Vec2 offset = Transform(side, h, (theta - 90.0) * kToRadians);
    GPoint centre = POS_LAST;
    centre[axes.first] = GCoord::of(x1 + offset.x);
    centre[axes.second] = GCoord::of(y1 + offset.y);
    return centre;
}

std::vector<LinePiece> G_Code_Reader::arc2lines(const GPoint& p1, const GPoint& p2,
                                                const GPoint& cent, int code, int plane,
                                                int turns) const
{
    check_arc_angle(arc_angle);
    if (turns < 1) throw GCodeError("ERROR: an arc must make at least one turn");
    if (code != 2 && code != 3) {
        throw GCodeError("ERROR: an arc must be G2 or G3, not G" + std::to_string(code));
    }
    const PlaneAxes axes = plane_axes(plane);
    const Vec2 start = in_plane(p1, axes, "start point");
    const Vec2 end = in_plane(p2, axes, "end point");
    const Vec2 centre = in_plane(cent, axes, "centre");

    const double cx = centre.x;
    const double cy = centre.y;
    const double x1 = start.x - cx;
    const double y1 = start.y - cy;
    const double x2 = end.x - cx;
    const double y2 = end.y - cy;
    const double R = std::hypot(x1, y1);
    const double Rt = std::hypot(x2, y2);
    // Every point of the arc lies within R of the centre, and the height runs from one end's to
    // the other's: all of that must stay finite, not only the ends.
    const double rise = p2[axes.normal].number() - p1[axes.normal].number();
    const double reach = std::max(R, Rt);
    if (!std::isfinite(R) || !std::isfinite(Rt) || !std::isfinite(std::fabs(cx) + reach) ||
        !std::isfinite(std::fabs(cy) + reach) || !std::isfinite(rise)) {
        throw GCodeError("ERROR: an arc is too large to be turned into lines");
    }
    if (std::fabs(R - Rt) > accuracy) {
        // The radii in the program's own units, with its line, when a reading made the arc.
        const double per_unit = arc_place.line != 0 ? arc_place.per_unit : 1.0;
        std::string text = "Radius Warning: R1=" + format_fixed(R / per_unit, 6) +
                           " R2=" + format_fixed(Rt / per_unit, 6) + " ";
        if (arc_place.line != 0) {
            text += std::string(arc_place.unit) +
                    " ( G-Code File Line: " + std::to_string(arc_place.line) + " )";
        }
        fmessage(text);
    }

    // The arc is always walked counter-clockwise, from p1 for G3 and from p2 for G2.
    const bool ccw = code == 3;
    const GPoint& first = ccw ? p1 : p2;
    const GCoord h_start = ccw ? p1[axes.normal] : p2[axes.normal];
    const GCoord h_end = ccw ? p2[axes.normal] : p1[axes.normal];
    const double theta = ccw ? Get_Angle2(x1, y1) : Get_Angle2(x2, y2);
    // The radius runs evenly with the angle from the first point's to the last one's: a circle
    // when they are equal, else a spiral that ends on both ends.
    const double r_first = ccw ? R : Rt;
    const double r_last = ccw ? Rt : R;
    const Vec2 sweep_vector =
        ccw ? Transform(x2, y2, -theta * kToRadians) : Transform(x1, y1, -theta * kToRadians);
    double beta = Get_Angle2(sweep_vector.x, sweep_vector.y);
    if (std::fabs(beta) <= Zero) beta = 360.0;  // ends that coincide make a full circle
    beta += 360.0 * (turns - 1);

    // The angles are a running sum, as the pieces of a sweep that is not a whole number of
    // steps end with a shorter piece of their own.
    std::vector<double> angles;
    angles.reserve(static_cast<std::size_t>(beta / arc_angle) + 2);
    for (double a = arc_angle; a < beta; a += arc_angle) angles.push_back(a);
    angles.push_back(beta);

    std::vector<LinePiece> pieces;
    pieces.reserve(angles.size());
    GPoint previous = first;
    for (const double a : angles) {
        const double radius = a == beta ? r_last : r_first + (r_last - r_first) * (a / beta);
        const Vec2 v = Transform(radius, 0.0, (theta + a) * kToRadians);
        GPoint next;
        next[axes.first] = GCoord::of(cx + v.x);
        next[axes.second] = GCoord::of(cy + v.y);
        next[axes.normal] = h_start + (h_end - h_start) * a / beta;
        pieces.push_back({previous, next});
        previous = next;
    }
    if (!ccw) {
        std::reverse(pieces.begin(), pieces.end());
        for (auto& piece : pieces) std::swap(piece.start, piece.end);
    }
    return pieces;
}

}  // namespace tessik
