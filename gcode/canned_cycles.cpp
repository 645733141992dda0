// Canned cycles: the moves of a drilling cycle (G73, G81 to G89) at each hole of a line.

#include "gcode/modal_reader.h"

#include <algorithm>
#include <cmath>

namespace tessik::reading {

namespace {

// Most repeats of a canned cycle's L word.
constexpr long kMaxCycleRepeats = 100000;

}  // namespace

// The moves of a canned cycle at each hole of the line: rapid up to the R level when below it,
// rapid to the hole's X and Y, rapid down to R, feed to the bottom Z, then back out: a rapid to
// the clear level (R after G99, the higher of R and the Z before the line after G98), or for the
// cycles that feed out (G84, G85, G89) a feed up to R first. Pecking and dwells change no
// geometry. In G91 the R level is taken from the Z before the line, the bottom from R, and each
// of L repeats moves on by the X and Y words, to the same depth.
void ProgramReader::make_cycle_moves(const GPoint& start, const LineWords& words)
{
    if (!is_supported_cycle(m_motion)) {
        m_position = start;  // warned where the cycle began; its holes are skipped
        return;
    }
    if (!m_cycle_r.given || !m_cycle_z.given) {
        messages.push_back("Warning: G" + std::to_string(m_motion) +
                           " cycle without an R or a Z word is skipped ( G-Code File Line: " +
                           std::to_string(m_line_number) + " )");
        m_position = start;
        return;
    }
    long repeats = 1;
    if (words.l.given) {
        repeats = whole_word(words.l, 0, kMaxCycleRepeats,
                             "L word of a canned cycle must be a whole number");
    }
    // Absolute X and Y put every repeat on the same hole: one is drawn.
    const bool moves_on = (words.axis[0].given && !words.axis[0].absolute) ||
                          (words.axis[1].given && !words.axis[1].absolute);
    if (!moves_on) repeats = std::min(repeats, 1L);

    const auto line = static_cast<std::uint32_t>(m_line_number);
    const bool feed_out = m_motion == 84 || m_motion == 85 || m_motion == 89;
    GPoint at = start;
    auto rapid = [&](GPoint to) {
        if (to == at) return;
        make_room(1);
        emit(RapidMove{at, to, line, m_tool});
        time_rapid(at, to);
        at = to;
    };
    auto feed = [&](GPoint to) {
        make_room(1);
        emit_linear(LinearMove{at, to, m_feed, m_spindle, line, m_tool});
        time_feed(at, to);
        at = to;
    };
    // G82, G86 and G89 wait P seconds at the bottom of each hole.
    const bool dwells = m_motion == 82 || m_motion == 86 || m_motion == 89;
    // The levels are worked out once, from the Z where the line's cycle starts: every repeat
    // drills to the same depth and clears to the same height.
    const GCoord old_z = start.z;
    const GCoord r_level = checked_coordinate(
        m_cycle_r.absolute ? GCoord::of(m_cycle_r.value) : old_z + m_cycle_r.value, 'R',
        m_cycle_r.text);
    const GCoord bottom = checked_coordinate(
        m_cycle_z.absolute ? GCoord::of(m_cycle_z.value) : r_level + m_cycle_z.value, 'Z',
        m_cycle_z.text);
    GCoord clear = r_level;
    if (!m_retract_to_r && old_z.is_set() && old_z.number() > r_level.number()) clear = old_z;
    for (long hole = 0; hole < repeats; ++hole) {
        GPoint to = at;
        if (at.z.number() < r_level.number()) {
            to.z = r_level;
            rapid(to);
        }
        for (int axis = 0; axis < 2; ++axis) {
            const AxisWord& word = words.axis[axis];
            if (!word.given) continue;
            to[axis] = word_coordinate(word, at[axis], "XY"[axis]);
        }
        rapid(to);
        to.z = r_level;
        rapid(to);
        to.z = bottom;
        feed(to);
        if (dwells && words.p.given && m_timer != nullptr) m_timer->dwell(words.p.value);
        if (feed_out) {
            to.z = r_level;
            feed(to);
        }
        to.z = clear;
        rapid(to);
    }
    m_position = at;
}

}  // namespace tessik::reading
