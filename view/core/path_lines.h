#pragma once
// The program lines behind the drawn path segments, and finding a segment on the screen.
//
// The scene draws one segment for each pair of consecutive path rows of one loop (its
// path_runs); segment k is the k-th such pair, and its move is the one that produced the pair's
// second row, so its program line is that row's `line`. The pieces of an arc share a line and lie
// next to each other, so the segments of one line form a few runs, usually one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "gcode/path_point.h"
#include "view/core/matrix.h"

namespace tessik {

// A run of segments [first, first + count) of the scene's path arrays.
struct SegmentRange {
    std::size_t first = 0;
    std::size_t count = 0;
    friend bool operator==(const SegmentRange&, const SegmentRange&) = default;
};

// The program line of each segment the scene draws from `rows`, in drawing order: 4 bytes a
// segment.
std::vector<std::uint32_t> segment_lines(const PathPointList& rows);

// The runs of segments whose line is `line`, in order; empty when the line made no segment.
std::vector<SegmentRange> line_segments(const std::vector<std::uint32_t>& lines,
                                        std::uint32_t line);

// Where the tool stands once program line `line` has run: the last row (of the feed rows, then
// the rapid rows) with the greatest line not after `line`. Empty when no move comes before it.
// Coordinates as in the rows.
std::optional<std::array<double, 3>> tool_position_after(const PathPointList& feeds,
                                                         const PathPointList& rapids,
                                                         std::uint32_t line);

struct PathRuns;

// The segment of `rows` (their polylines `runs`, as the scene's path_runs, drawn shifted by
// `offset`) nearest to the pixel (px, py) of a width x height view drawn with `mvp`, when it
// comes within `max_pixels`; pixel (0, 0) is the top-left corner. Segments wholly outside the
// depth range are skipped. Ties go to the earlier segment.
std::optional<std::size_t> nearest_path_segment(const PathPointList& rows, const PathRuns& runs,
                                                const std::array<float, 3>& offset, const Mat4& mvp,
                                                int width, int height, double px, double py,
                                                double max_pixels);

// The segment of `pairs` (two points of three floats per segment, shifted for drawing)
// nearest to the pixel (px, py) of a width x height view drawn with `mvp`, when it comes within
// `max_pixels`; pixel (0, 0) is the top-left corner. Segments wholly outside the depth range are
// skipped. Ties go to the earlier segment.
std::optional<std::size_t> nearest_segment(const float* pairs, std::size_t segments,
                                           const Mat4& mvp, int width, int height, double px,
                                           double py, double max_pixels);

// The pixel at which `mvp` puts the point (x, y, z) in a width x height view, top-left origin;
// empty when the point is behind the eye (w <= 0).
std::optional<std::array<double, 2>> project_to_pixel(const Mat4& mvp, int width, int height,
                                                      float x, float y, float z);

}  // namespace tessik
