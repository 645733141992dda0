// Splitting a record list along a straight line into two lists.
//
// The split frame: subtract `shift`, then turn X and Y by `angle` degrees. In it the split line is
// x = 0; moves on the positive side go to left_side, moves on the negative side to right_side.
// A move that crosses the line is cut at the crossing; every record that is not a cutting move
// (rapid moves included) goes to both lists.

#include "gcode/g_code_reader.h"
#include "gcode/number_text.h"
#include "gcode/record_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace tessik {

namespace {

using record_geometry::radians;
using record_geometry::xy_set;

double xy_distance(const GPoint& a, const GPoint& b)
{
    return std::hypot(a.x.number() - b.x.number(), a.y.number() - b.y.number());
}

void require_xy(const GPoint& point)
{
    if (!xy_set(point)) {
        throw GCodeError(
            "Split Error: a cutting move has an unknown X or Y, so its side of the "
            "split line can't be decided");
    }
}

// The side of the split line that a move's start `a` (in the split frame) lies on, when it lies
// more than `zero` off the line (true: the positive side); none when it lies on the line.
std::optional<bool> side_off_line(const GPoint& a, double zero)
{
    if (a.x.number() > zero) return true;
    if (a.x.number() < -zero) return false;
    return std::nullopt;
}

}  // namespace

// Into the split frame: minus `offset`, then (x, y) turned by `rot` degrees.
GPoint G_Code_Reader::coordop(const GPoint& coords, const std::array<double, 3>& offset,
                              double rot) const
{
    const auto turned = Transform(coords.x - offset[0], coords.y - offset[1], radians(rot));
    return {turned[0], turned[1], coords.z - offset[2]};
}

// Out of the split frame: (x, y) turned by -`rot` degrees, then plus `offset`.
GPoint G_Code_Reader::coordunop(const GPoint& coords, const std::array<double, 3>& offset,
                                double rot) const
{
    const auto turned = Transform(coords.x, coords.y, radians(-rot));
    return {turned[0] + offset[0], turned[1] + offset[1], coords.z + offset[2]};
}

// The crossing of the piece p1-p2 with x = xsplit, when xsplit lies more than Zero inside both
// ends; else none.
std::vector<GPoint> G_Code_Reader::get_line_intersect(const GPoint& p1, const GPoint& p2,
                                                      double xsplit) const
{
    const double x1 = p1.x.number();
    const double x2 = p2.x.number();
    // Strictly inside: a piece that starts or ends on the line is not cut.
    if (!(xsplit > std::min(x1, x2) + Zero && xsplit < std::max(x1, x2) - Zero)) return {};
    const double t = (xsplit - x1) / (x2 - x1);
    return {GPoint{GCoord::of(xsplit), p1.y + (p2.y - p1.y) * t, p1.z + (p2.z - p1.z) * t}};
}

// The crossings of the arc p1-p2 around `cent` ("G2" clockwise, else counter-clockwise) with
// x = xsplit, in the order the arc meets them, its ends excluded; heights follow the angle.
std::vector<GPoint> G_Code_Reader::get_arc_intersects(const GPoint& p1, const GPoint& p2,
                                                      double xsplit, const GPoint& cent,
                                                      std::string_view code) const
{
    const double cx = cent.x.number();
    const double cy = cent.y.number();
    const double radius = std::hypot(p1.x.number() - cx, p1.y.number() - cy);
    const double radius_end = std::hypot(p2.x.number() - cx, p2.y.number() - cy);
    if (std::fabs(radius - radius_end) > accuracy) {
        fmessage("Radius Warning: R1=" + format_fixed(radius, 6) +
                 " R2=" + format_fixed(radius_end, 6));
    }
    const double reach = radius * radius - (xsplit - cx) * (xsplit - cx);
    if (reach < 0.0) return {};
    const double root = std::sqrt(reach);

    // Angles are measured from the start, in the arc's own direction ("G2": clockwise).
    const double theta = Get_Angle2(p1.x.number() - cx, p1.y.number() - cy);
    const auto angle_from_start = [&](double x, double y) {
        const Vec2 turned = Transform(x - cx, y - cy, radians(-theta));
        return Get_Angle2(turned.x, turned.y, code);
    };
    double sweep = angle_from_start(p2.x.number(), p2.y.number());
    if (std::fabs(sweep) <= Zero) sweep = 360.0;

    std::array<std::pair<double, double>, 2> candidates{
        {{angle_from_start(xsplit, cy - root), cy - root},
         {angle_from_start(xsplit, cy + root), cy + root}}};
    if (candidates[1].first < candidates[0].first) std::swap(candidates[0], candidates[1]);

    std::vector<GPoint> crossings;
    for (const auto& [gamma, y] : candidates) {
        if (!(gamma > Zero && gamma < sweep - Zero)) continue;
        crossings.push_back(
            GPoint{GCoord::of(xsplit), GCoord::of(y), p1.z + (p2.z - p1.z) * (gamma / sweep)});
    }
    return crossings;
}

void G_Code_Reader::apleft(const GCodeRecord& gtext)
{
    left_side.push_back(gtext);
}

void G_Code_Reader::apright(const GCodeRecord& gtext)
{
    right_side.push_back(gtext);
}

void G_Code_Reader::apboth(const GCodeRecord& gtext)
{
    left_side.push_back(gtext);
    right_side.push_back(gtext);
}

// Fills left_side (the positive side of the split line) and right_side; records that are not
// linear or arc moves go to both. Throws GCodeError for a cutting move with an unset X or Y or an
// arc without a centre; the lists keep what was appended before.
void G_Code_Reader::split_code(const GCodeRecordList& code2split,
                               const std::array<double, 3>& shift, double angle)
{
    left_side.clear();
    right_side.clear();
    // Appends to the side found (`positive`: left_side) or to the other side.
    const auto append = [this](bool to_left, GCodeRecord record) {
        if (to_left) {
            apleft(record);
        } else {
            apright(record);
        }
    };

    for (const GCodeRecord& record : code2split) {
        if (const auto* linear = std::get_if<LinearMove>(&record)) {
            require_xy(linear->start);
            require_xy(linear->end);
            const GPoint a = coordop(linear->start, shift, angle);
            const GPoint c = coordop(linear->end, shift, angle);
            // A start on the line takes the side of the end.
            const bool positive = side_off_line(a, Zero).value_or(c.x.number() >= 0.0);
            const std::vector<GPoint> crossing = get_line_intersect(a, c, 0.0);
            if (crossing.empty()) {
                append(positive, record);
                continue;
            }
            const GPoint b = coordunop(crossing.front(), shift, angle);
            append(positive, LinearMove{linear->start, b, linear->feed, linear->spindle});
            append(!positive, LinearMove{b, linear->end, linear->feed, linear->spindle});
        } else if (const auto* arc = std::get_if<ArcMove>(&record)) {
            if (arc->centre_error) {
                throw GCodeError("Split Error: an arc move has no centre (R word before G2/G3)");
            }
            require_xy(arc->start);
            require_xy(arc->end);
            require_xy(arc->centre);
            const GPoint a = coordop(arc->start, shift, angle);
            const GPoint c = coordop(arc->end, shift, angle);
            const GPoint centre = coordop(arc->centre, shift, angle);
            bool positive = false;
            if (const std::optional<bool> side = side_off_line(a, Zero)) {
                positive = *side;
            } else if (std::fabs(a.y.number() - centre.y.number()) <= Zero) {
                positive = centre.x.number() > 0.0;
            } else if (arc->kind == 2) {
                positive = a.y.number() >= centre.y.number();
            } else {
                positive = a.y.number() < centre.y.number();
            }
            const std::vector<GPoint> crossings =
                get_arc_intersects(a, c, 0.0, centre, arc->kind == 2 ? "G2" : "G3");
            if (crossings.empty()) {
                append(positive, record);
                continue;
            }
            const auto piece = [&](const GPoint& from, const GPoint& to) {
                ArcMove out = *arc;
                out.start = from;
                out.end = to;
                return out;
            };
            const GPoint b = coordunop(crossings[0], shift, angle);
            if (xy_distance(arc->start, b) > accuracy) append(positive, piece(arc->start, b));
            if (crossings.size() == 1) {
                if (xy_distance(b, arc->end) > accuracy) append(!positive, piece(b, arc->end));
                continue;
            }
            const GPoint e = coordunop(crossings[1], shift, angle);
            if (xy_distance(b, e) > accuracy) append(!positive, piece(b, e));
            if (xy_distance(e, arc->end) > accuracy) append(positive, piece(e, arc->end));
        } else {
            apboth(record);
        }
    }
}

}  // namespace tessik
