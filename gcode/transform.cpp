// Scaling, rotation and translation of a record list.
//
// Moves get new points; every other record passes through as it is. Unset coordinates stay unset
// and their offsets are transformed like values; a rotation mixes X and Y, so an unset X or Y
// leaves both rotated coordinates unset.

#include "gcode/g_code_reader.h"
#include "gcode/record_geometry.h"

#include <algorithm>
#include <cmath>

namespace tessik {

namespace {

using record_geometry::radians;
using record_geometry::xy_set;

// The bounding box of the transformed moves, starting empty at +-99999.
struct Box {
    std::array<double, 3> min{99999.0, 99999.0, 99999.0};
    std::array<double, 3> max{-99999.0, -99999.0, -99999.0};

    void take_move(const GPoint& start, const GPoint& end)
    {
        for (int axis = 0; axis < 3; ++axis) {
            if (!start[axis].is_set() || !end[axis].is_set()) continue;
            const double a = start[axis].number();
            const double b = end[axis].number();
            min[axis] = std::min(min[axis], std::min(a, b));
            max[axis] = std::max(max[axis], std::max(a, b));
        }
    }

    // The extreme points of the circle that the arc passes (the directions 90, 180, 270 and 360
    // degrees from its centre).
    void take_arc_extremes(const ArcMove& arc, double zero)
    {
        const double cx = arc.centre.x.number();
        const double cy = arc.centre.y.number();
        const GPoint& first = arc.kind == 3 ? arc.start : arc.end;
        const GPoint& other = arc.kind == 3 ? arc.end : arc.start;
        const double a1 = G_Code_Reader::Get_Angle2(first.x.number() - cx, first.y.number() - cy);
        const Vec2 swept =
            G_Code_Reader::Transform(other.x.number() - cx, other.y.number() - cy, radians(-a1));
        double a2 = G_Code_Reader::Get_Angle2(swept.x, swept.y);
        // Ends that meet make a full circle. Within the angle tolerance, not only exactly: a
        // rotated full circle measures a sweep of about 1e-14 degrees instead of 0.
        if (std::fabs(a2) <= zero) a2 = 359.999;
        const double radius = std::hypot(arc.end.x.number() - cx, arc.end.y.number() - cy);
        double da = 0.0;
        if (a1 > 270.0) {
            da = 270.0;
        } else if (a1 > 180.0) {
            da = 180.0;
        } else if (a1 > 90.0) {
            da = 90.0;
        }
        for (double s : {90.0, 180.0, 270.0, 360.0}) {
            double p = s + da;
            if (!(a2 > p - a1)) continue;
            if (p > 360.0) p -= 360.0;
            if (p == 90.0) {
                max[1] = std::max(max[1], cy + radius);
            } else if (p == 180.0) {
                min[0] = std::min(min[0], cx - radius);
            } else if (p == 270.0) {
                min[1] = std::min(min[1], cy - radius);
            } else {
                max[0] = std::max(max[0], cx + radius);
            }
        }
    }
};

}  // namespace

// [x sx, y sy, z sz], then (x, y) turned counter-clockwise by `rot` degrees.
GPoint G_Code_Reader::scale_rot_coords(const GPoint& coords, const std::array<double, 4>& scale,
                                       double rot) const
{
    const auto turned = Transform(coords.x * scale[0], coords.y * scale[1], radians(rot));
    return {turned[0], turned[1], coords.z * scale[2]};
}

// [x - tx, y - ty, z - tz]: `trans` becomes the new origin.
GPoint G_Code_Reader::scale_trans_coords(const GPoint& coords,
                                         const std::array<double, 3>& trans) const
{
    return {coords.x - trans[0], coords.y - trans[1], coords.z - trans[2]};
}

// The records with every move scaled by scale[0..2], its feed by scale[3], then turned by `angle`
// degrees about the origin, and the box of the moves (+-99999 when there are none; zeros for an
// empty list). Also kept in scaled_trans. Throws GCodeError for an arc with an unset X or Y or no
// centre.
ScaleRotateResult G_Code_Reader::scale_rotate_code(const GCodeRecordList& code2scale,
                                                   const std::array<double, 4>& scale, double angle)
{
    ScaleRotateResult result;
    if (code2scale.empty()) {
        result.records = code2scale;
        scaled_trans = result.records;
        return result;
    }
    // A mirror (one of the X and Y factors negative) turns a clockwise arc into a
    // counter-clockwise one; keeping the kind would cut the other part of the circle.
    const bool mirrored = scale[0] * scale[1] < 0.0;
    Box box;
    result.records.reserve(code2scale.size());
    for (const GCodeRecord& record : code2scale) {
        if (const auto* rapid = std::get_if<RapidMove>(&record)) {
            RapidMove out{scale_rot_coords(rapid->start, scale, angle),
                          scale_rot_coords(rapid->end, scale, angle)};
            box.take_move(out.start, out.end);
            result.records.emplace_back(std::move(out));
        } else if (const auto* linear = std::get_if<LinearMove>(&record)) {
            LinearMove out{scale_rot_coords(linear->start, scale, angle),
                           scale_rot_coords(linear->end, scale, angle), linear->feed * scale[3],
                           linear->spindle};
            box.take_move(out.start, out.end);
            result.records.emplace_back(std::move(out));
        } else if (const auto* arc = std::get_if<ArcMove>(&record)) {
            if (arc->centre_error || !xy_set(arc->start) || !xy_set(arc->end) ||
                !xy_set(arc->centre)) {
                throw GCodeError(
                    "Scale Error: an arc move needs a known X and Y for its start, "
                    "end and centre");
            }
            ArcMove out = *arc;
            out.start = scale_rot_coords(arc->start, scale, angle);
            out.end = scale_rot_coords(arc->end, scale, angle);
            out.centre = scale_rot_coords(arc->centre, scale, angle);
            out.feed = arc->feed * scale[3];
            if (mirrored) out.kind = arc->kind == 2 ? 3 : 2;
            box.take_move(out.start, out.end);
            box.take_arc_extremes(out, Zero);
            result.records.emplace_back(std::move(out));
        } else {
            result.records.push_back(record);
        }
    }
    result.minx = box.min[0];
    result.maxx = box.max[0];
    result.miny = box.min[1];
    result.maxy = box.max[1];
    result.minz = box.min[2];
    result.maxz = box.max[2];
    scaled_trans = result.records;
    return result;
}

// The records with `translate` subtracted from every point (the same list when all three are 0).
// Also kept in scaled_trans.
GCodeRecordList G_Code_Reader::scale_translate(const GCodeRecordList& code2translate,
                                               const std::array<double, 3>& translate)
{
    if (translate[0] == 0.0 && translate[1] == 0.0 && translate[2] == 0.0) {
        scaled_trans = code2translate;
        return code2translate;
    }
    GCodeRecordList out;
    out.reserve(code2translate.size());
    for (const GCodeRecord& record : code2translate) {
        if (const auto* rapid = std::get_if<RapidMove>(&record)) {
            out.emplace_back(RapidMove{scale_trans_coords(rapid->start, translate),
                                       scale_trans_coords(rapid->end, translate)});
        } else if (const auto* linear = std::get_if<LinearMove>(&record)) {
            out.emplace_back(LinearMove{scale_trans_coords(linear->start, translate),
                                        scale_trans_coords(linear->end, translate), linear->feed,
                                        linear->spindle});
        } else if (const auto* arc = std::get_if<ArcMove>(&record)) {
            ArcMove moved = *arc;
            moved.start = scale_trans_coords(arc->start, translate);
            moved.end = scale_trans_coords(arc->end, translate);
            moved.centre = scale_trans_coords(arc->centre, translate);
            out.emplace_back(std::move(moved));
        } else {
            out.push_back(record);
        }
    }
    scaled_trans = out;
    return out;
}

}  // namespace tessik
