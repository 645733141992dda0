/*
 * Links path segments to program lines and to pixels of the window. segment_lines lists the line
 * behind each segment, and line_segments searches that list for one line. For picking,
 * nearest_segment and nearest_path_segment differ only in where the segment ends come from, packed
 * floats or rows walked by run; both leave the projection and the distance test to nearest_of.
 * Pixels are measured from the top left corner, with y downwards.
 */
#include "view/core/path_lines.h"

#include "view/core/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessik {

std::vector<std::uint32_t> segment_lines(const PathPointList& rows)
{
    // One pass: a reserve for every row (a segment at most per row) costs less than counting.
    std::vector<std::uint32_t> lines;
    // The test for no rows keeps the unsigned size() - 1 from wrapping round to a huge reserve.
    lines.reserve(rows.empty() ? 0 : rows.size() - 1);
    // A segment belongs to the line of the row it ends at, and entry k of the result is the k-th
    // segment for_each_segment visits.
    for_each_segment(rows, [&](const PathPoint&, const PathPoint& b) { lines.push_back(b.line); });
    return lines;
}

std::vector<SegmentRange> line_segments(const std::vector<std::uint32_t>& lines, std::uint32_t line)
{
    std::vector<SegmentRange> ranges;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k] != line) continue;
        if (!ranges.empty() && ranges.back().first + ranges.back().count == k) {
            ++ranges.back().count;
        } else {
            ranges.push_back({k, 1});
        }
    }
    return ranges;
}

std::optional<std::array<double, 3>> tool_position_after(const PathPointList& feeds,
                                                         const PathPointList& rapids,
                                                         std::uint32_t line)
{
    std::optional<std::array<double, 3>> at;
    std::uint32_t best = 0;
    for (const PathPointList* rows : {&feeds, &rapids}) {
        for (const PathPoint& row : *rows) {
            // The later row of the same line wins: it is where that line ended.
            if (row.line != 0 && row.line <= line && row.line >= best) {
                best = row.line;
                at = std::array<double, 3>{row.x, row.y, row.z};
            }
        }
    }
    return at;
}

std::optional<std::array<double, 2>> project_to_pixel(const Mat4& mvp, int width, int height,
                                                      float x, float y, float z)
{
    const Vec4 clip = transform(mvp, {x, y, z, 1.0f});
    // Written as a negation so that a NaN is turned away along with zero and negative w, before
    // the divisions.
    if (!(clip[3] > 0.0f)) return std::nullopt;
    const double nx = double(clip[0]) / clip[3];
    const double ny = double(clip[1]) / clip[3];
    // Normalised y points up and pixel y down, hence 1 - ny. In an 800 by 600 window (0, 0) lands
    // on (400, 300) and (-1, 1) on (0, 0); points outside the view give pixels outside the window.
    return std::array<double, 2>{(nx + 1.0) * 0.5 * width, (1.0 - ny) * 0.5 * height};
}

namespace {

// The nearest of the segments `segment(k, a, b)` gives (k < segments; false: k is not drawn),
// by the rule of nearest_segment.
template <typename Segment>
std::optional<std::size_t> nearest_of(std::size_t segments, Segment&& segment, const Mat4& mvp,
                                      int width, int height, double px, double py,
                                      double max_pixels)
{
    std::optional<std::size_t> nearest;
    double best = max_pixels * max_pixels;
    float p[6];
    for (std::size_t k = 0; k < segments; ++k) {
        segment(k, p);
        const Vec4 ca = transform(mvp, {p[0], p[1], p[2], 1.0f});
        const Vec4 cb = transform(mvp, {p[3], p[4], p[5], 1.0f});
        if (!(ca[3] > 0.0f) || !(cb[3] > 0.0f)) continue;
        // Clipped away by the near or far plane at both ends: not drawn.
        const double za = double(ca[2]) / ca[3], zb = double(cb[2]) / cb[3];
        // Both ends must lie beyond the same plane; a segment that crosses the depth range from
        // one side to the other is kept.
        if ((za < -1.0 && zb < -1.0) || (za > 1.0 && zb > 1.0)) continue;
        const double ax = (double(ca[0]) / ca[3] + 1.0) * 0.5 * width;
        const double ay = (1.0 - double(ca[1]) / ca[3]) * 0.5 * height;
        const double bx = (double(cb[0]) / cb[3] + 1.0) * 0.5 * width;
        const double by = (1.0 - double(cb[1]) / cb[3]) * 0.5 * height;
        const double dx = bx - ax, dy = by - ay;
        const double length2 = dx * dx + dy * dy;
        double t = 0.0;
        // t is the foot of the perpendicular, held within the segment. From (0, 0) to (10, 0) with
        // the pointer at (4, 3), t is 0.4 and the squared distance 9. A segment seen end on has
        // length 0 and keeps t = 0, so it is measured as a point.
        if (length2 > 0.0) t = std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0);
        const double ex = ax + t * dx - px, ey = ay + t * dy - py;
        const double distance2 = ex * ex + ey * ey;
        // The first hit may lie exactly max_pixels away; after that only a strictly nearer one
        // replaces it, so the lowest k wins a tie.
        if (distance2 <= best && (!nearest || distance2 < best)) {
            best = distance2;
            nearest = k;
        }
    }
    return nearest;
}

}  // namespace

std::optional<std::size_t> nearest_segment(const float* pairs, std::size_t segments,
                                           const Mat4& mvp, int width, int height, double px,
                                           double py, double max_pixels)
{
    return nearest_of(
        segments, [pairs](std::size_t k, float* p) { std::copy_n(pairs + 6 * k, 6, p); }, mvp,
        width, height, px, py, max_pixels);
}

std::optional<std::size_t> nearest_path_segment(const PathPointList& rows, const PathRuns& runs,
                                                const std::array<float, 3>& offset, const Mat4& mvp,
                                                int width, int height, double px, double py,
                                                double max_pixels)
{
    // Walked run by run: segment k of run r ends at row first[r] + (k - before[r]) + 1.
    std::size_t run = 0;
    // `run` only moves forward, so this works only because nearest_of asks for k in ascending
    // order. With segments_before {0, 3, 5} and first {0, 4}, k = 3 moves on to run 1 and ends at
    // row 5.
    const auto segment = [&](std::size_t k, float* p) {
        while (runs.segments_before[run + 1] <= k) ++run;
        const std::size_t row =
            static_cast<std::size_t>(runs.first[run]) + (k - runs.segments_before[run]) + 1;
        const PathPoint& a = rows[row - 1];
        const PathPoint& b = rows[row];
        const double xyz[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
        // Both ends are shifted by the offset, so `mvp` has to be the matrix for shifted
        // positions.
        for (int i = 0; i < 6; ++i) p[i] = static_cast<float>(xyz[i]) - offset[i % 3];
    };
    return nearest_of(runs.segments(), segment, mvp, width, height, px, py, max_pixels);
}

}  // namespace tessik
