// The rows of a drawing's shown layers.

#include "model/design_import.h"

#include <algorithm>

#include "dxf/dxf_colours.h"

namespace tessik {

// Each run lasts until the next run's first_row, and the last until row_count, so the runs must
// come in rising row order. The ranges are half-open and ascending, as shown_rows_bounds walks
// them.
std::vector<std::array<std::size_t, 2>> shown_layer_rows(const std::vector<PathLayerRun>& runs,
                                                         std::size_t row_count,
                                                         const std::vector<bool>& shown)
{
    std::vector<std::array<std::size_t, 2>> ranges;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        // Clamping turns a run that starts past row_count into an empty range, which is skipped
        // below.
        const std::size_t begin = std::min(runs[k].first_row, row_count);
        const std::size_t end =
            k + 1 < runs.size() ? std::min(runs[k + 1].first_row, row_count) : row_count;
        // A layer beyond the end of `shown` counts as visible, so an empty list shows every layer.
        const bool visible = runs[k].layer >= shown.size() || shown[runs[k].layer];
        if (!visible || begin >= end) continue;
        // With 12 rows and runs starting at 0, 4 and 9, all shown, this gives {0, 12}; hiding the
        // middle layer gives {0, 4} and {9, 12}.
        if (!ranges.empty() && ranges.back()[1] == begin) {
            ranges.back()[1] = end;
        } else {
            ranges.push_back({begin, end});
        }
    }
    return ranges;
}

DesignBounds shown_rows_bounds(const PathPointList& rows,
                               const std::vector<std::array<std::size_t, 2>>& ranges)
{
    DesignBounds bounds;
    const auto take = [&bounds](const PathPoint& row) {
        const double p[3] = {row.x, row.y, row.z};
        // The first row sets both corners, so the origin is not drawn into the box.
        if (bounds.empty) {
            bounds.empty = false;
            bounds.min = {p[0], p[1], p[2]};
            bounds.max = bounds.min;
            return;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            bounds.min[i] = std::min(bounds.min[i], p[i]);
            bounds.max[i] = std::max(bounds.max[i], p[i]);
        }
    };
    for (const auto& [begin, end] : ranges) {
        for (std::size_t r = begin; r < end && r < rows.size(); ++r) {
            // The segment that ends here reaches back to the row before, whatever its layer.
            if (r > 0 && makes_segment(rows[r - 1], rows[r])) take(rows[r - 1]);
            take(rows[r]);
        }
    }
    return bounds;
}

std::uint32_t drawing_rgb(std::uint32_t code)
{
    const CadColour colour = cad_colour(code);
    return colour.foreground ? kForegroundColour : colour.rgb;
}

std::vector<ColourRun> drawing_colour_runs(const std::vector<PathLayerRun>& runs,
                                           const std::vector<DesignLayer>& layers)
{
    std::vector<ColourRun> colours;
    for (const PathLayerRun& run : runs) {
        // A run's colour 0 defers to its layer's colour; a layer missing from the list leaves code
        // 0.
        const std::uint32_t code =
            run.colour != 0 ? run.colour
                            : (run.layer < layers.size() ? layers[run.layer].colour : 0u);
        const std::uint32_t rgb = drawing_rgb(code);
        // Compared after resolving, so runs that differ only in layer or code share one entry,
        // which holds until the next entry's row.
        if (!colours.empty() && colours.back().rgb == rgb) continue;
        colours.push_back({static_cast<std::uint32_t>(run.first_row), rgb});
    }
    return colours;
}

}  // namespace tessik
