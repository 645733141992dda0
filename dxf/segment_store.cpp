// The segment store: the work limits of one call, and each segment placed and kept in `coords`,
// its layer run, the engraving and cutting lists and the segment sink.

#include "dxf/flatten_parts.h"

#include <algorithm>
#include <string>

namespace tessik {

// Budgets cover one call, so both counts restart at zero; segments already held in coords and
// flags still pending stay untouched.
void DXF_CLASS::start_work(std::size_t segment_budget, std::size_t evaluation_budget)
{
    m_segments_made = 0;
    m_evaluations = 0;
    m_segment_budget = segment_budget;
    m_evaluation_budget = evaluation_budget;
}

std::size_t DXF_CLASS::segments_left() const
{
    // The min stops the unsigned subtraction from wrapping: a budget of 10 with 12 made gives 0.
    return m_segment_budget - std::min(m_segment_budget, m_segments_made);
}

void DXF_CLASS::evaluation_limit_reached() const
{
    throw DxfError("DXF Import: more than " + std::to_string(m_evaluation_budget) +
                   " entities to evaluate (block insertions); drawing not loaded completely.");
}

// Only checks room and books nothing; store does the counting. A count equal to what is left
// passes.
void DXF_CLASS::reserve_segments(double count)
{
    // Written as a negation so that a NaN count is refused too.
    if (!(count <= static_cast<double>(segments_left()))) {
        throw DxfError("DXF Import: more than " + std::to_string(m_segment_budget) +
                       " segments needed; drawing not loaded completely.");
    }
}

void DXF_CLASS::store(const DxfSegment& line, const dxf::Affine& place, const Style& style)
{
    // With nothing left, this throws before any list or count changes.
    if (m_segments_made >= m_segment_budget) reserve_segments(1.0);
    ++m_segments_made;
    const auto p0 = place.apply(line[0], line[1]);
    const auto p1 = place.apply(line[2], line[3]);
    const DxfSegment placed{p0[0], p0[1], p1[0], p1[1]};
    if (keep_coords) {
        if (split_by_type) {
            // Must precede the push into coords: flag k belongs to coords[m_split_from + k].
            if (m_engrave.empty()) m_split_from = coords.size();
            m_engrave.push_back(style.engrave ? 1 : 0);
        }
        // A run holds its first index and lasts until the next: layers 2, 2, 5 from empty give {0,
        // 2} and {2, 5}.
        if (layer_runs.empty() || layer_runs.back().layer != style.layer) {
            layer_runs.push_back({coords.size(), style.layer});
        }
        coords.push_back(placed);
    }
    // Counted and sent to the sink even when keep_coords is off.
    ++m_stored;
    if (segment_sink != nullptr) segment_sink->segment(placed, style.layer, style.colour);
}

void DXF_CLASS::flush_pending()
{
    if (m_engrave.empty()) return;
    std::size_t engrave = 0;
    for (const auto flag : m_engrave) engrave += flag;
    // At least doubling avoids a reallocation on every small flush: a full list of 100 needing one
    // more reserves 200.
    const auto grow = [](DxfSegmentList& list, std::size_t more) {
        if (list.capacity() < list.size() + more) {
            list.reserve(std::max(list.size() + more, 2 * list.capacity()));
        }
    };
    grow(eng_coords, engrave);
    grow(cut_coords, m_engrave.size() - engrave);
    for (std::size_t k = 0; k < m_engrave.size(); ++k) {
        (m_engrave[k] ? eng_coords : cut_coords).push_back(coords[m_split_from + k]);
    }
    // The swap releases the memory, which clear() would keep, and the emptied list makes the next
    // store set m_split_from anew.
    std::vector<unsigned char>().swap(m_engrave);
}

// Leaves the flags pending; the engraving and cutting lists fill only at flush_pending.
void DXF_CLASS::store_chain(const DxfSegmentList& lines, const dxf::Affine& place,
                            const Style& style)
{
    for (const auto& line : lines) store(line, place, style);
}

void DXF_CLASS::add_coords(const DxfSegment& line, std::array<double, 2> offset,
                           std::array<double, 2> scale, double rotate,
                           std::optional<std::int64_t> color,
                           const std::vector<std::string_view>& layer)
{
    const auto style = style_of(color, layer);
    // Without a style the segment is dropped uncounted.
    if (!style) return;
    store(line, dxf::placement(offset, scale, rotate), *style);
    flush_pending();
}

}  // namespace tessik
