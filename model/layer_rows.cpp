// The rows of a drawing's shown layers.

#include "model/design_import.h"

#include <algorithm>

namespace tessik {

// Each run ends where the next begins, the last at `row_count`; ranges are half-open. Runs
// starting at 0, 10 and 25 of 40 rows, the middle one hidden, give {0, 10} and {25, 40}; with all
// shown they join into {0, 40}.
std::vector<std::array<std::size_t, 2>> shown_layer_rows(const std::vector<PathLayerRun>& runs,
                                                         std::size_t row_count,
                                                         const std::vector<bool>& shown)
{
    std::vector<std::array<std::size_t, 2>> ranges;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::size_t begin = std::min(runs[k].first_row, row_count);
        const std::size_t end =
            k + 1 < runs.size() ? std::min(runs[k + 1].first_row, row_count) : row_count;
        // A layer that `shown` has no entry for counts as visible.
        const bool visible = runs[k].layer >= shown.size() || shown[runs[k].layer];
        if (!visible || begin >= end) continue;
        if (!ranges.empty() && ranges.back()[1] == begin) {
            ranges.back()[1] = end;
        } else {
            ranges.push_back({begin, end});
        }
    }
    return ranges;
}

}  // namespace tessik
