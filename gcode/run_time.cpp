#include "gcode/run_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessik {

void LineTimes::note(std::size_t line, float seconds)
{
    const std::size_t block = line >> kBlockShift;
    if (block >= m_blocks.size()) m_blocks.resize(block + 1);
    std::unique_ptr<float[]>& lines = m_blocks[block];
    if (lines == nullptr) {
        lines = std::make_unique_for_overwrite<float[]>(kBlockLines);
        std::fill_n(lines.get(), kBlockLines, std::numeric_limits<float>::quiet_NaN());
    }
    float& slot = lines[line & (kBlockLines - 1)];
    if (std::isnan(slot)) slot = seconds;
}

float LineTimes::at(std::size_t line) const
{
    const std::size_t block = line >> kBlockShift;
    if (block >= m_blocks.size() || m_blocks[block] == nullptr) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return m_blocks[block][line & (kBlockLines - 1)];
}

std::size_t LineTimes::bytes() const
{
    std::size_t held = m_blocks.capacity() * sizeof(m_blocks[0]);
    for (const auto& block : m_blocks) {
        if (block != nullptr) held += kBlockLines * sizeof(float);
    }
    return held;
}

namespace {

// A rate or an acceleration that counts: finite and above 0.
bool counts(double value)
{
    return std::isfinite(value) && value > 0.0;
}

}  // namespace

RunTimer::RunTimer(const RunTimeOptions& options, double units_per_inch, LineTimes* lines)
    : m_rapid_rate(options.rapid_rate * units_per_inch), m_lines(lines)
{
    for (std::size_t i = 0; i < 3; ++i) {
        m_acceleration[i] = options.acceleration[i] * units_per_inch;
        m_accelerates = m_accelerates || counts(m_acceleration[i]);
    }
}

double RunTimer::motion_seconds(const Travel& travel, double speed) const
{
    const double length = travel.length;
    if (!(length > 0.0) || !counts(speed) || !std::isfinite(length)) return 0.0;
    // The acceleration along the path: each moving axis allows its own divided by the share of
    // the path it travels.
    double along = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < 3; ++i) {
        const double share = std::min(1.0, travel.axis[i] / length);
        if (share > 0.0 && counts(m_acceleration[i])) {
            along = std::min(along, m_acceleration[i] / share);
        }
    }
    if (!std::isfinite(along)) return length / speed;
    // Speeding up to `speed` and slowing down again take speed / along seconds each and cover
    // speed^2 / along together.
    if (length >= speed * speed / along) return length / speed + speed / along;
    return 2.0 * std::sqrt(length / along);
}

void RunTimer::inverse_time(double per_minute)
{
    if (counts(per_minute)) m_seconds += 60.0 / per_minute;
}

void RunTimer::dwell(double seconds)
{
    if (counts(seconds)) m_seconds += seconds;
}

}  // namespace tessik
