#pragma once
// How long a machine takes to run a program, estimated from its moves as they are read.
//
// The model, motion by motion (a straight move, a whole arc with all its line pieces, each move
// of a canned cycle, a dwell):
//   - a feed motion runs at its F: units per minute (G94), units per spindle turn times the
//     spindle speed (G95), or, in inverse time (G93), in 1 / F minutes whatever its length;
//   - a rapid runs at the rapid rate of RunTimeOptions;
//   - a dwell (G4 P, the P of the drilling cycles G82, G86 and G89) waits P seconds;
//   - with accelerations given, a motion other than an inverse-time one starts and ends at rest
//     and follows a trapezoid: it speeds up at the acceleration the path allows, cruises at its
//     rate and slows down again, or speeds up and slows down without cruising when it is too
//     short (a triangle). The path allows, of each moving axis, its acceleration divided by the
//     share of the path's length that axis travels; an axis at 0 sets no limit.
// An axis whose place is not known at one end of a motion (the program has not set it yet)
// travels nothing in it. A feed motion without a rate (F0) takes no time. Lengths are those of
// the reading's output units.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessik {

struct RunTimeOptions {
    // Rapid rate, inches per minute, along the move.
    double rapid_rate = 200.0;
    // Acceleration of X, Y and Z, inches per second squared; 0 leaves the axis's out.
    std::array<double, 3> acceleration{0.0, 0.0, 0.0};
};

// The elapsed time at each program line: when the line's moves have run, the first time it
// runs (a line of a loop or a subroutine keeps the time of its first pass). 4 bytes a line, in
// blocks that never move; no memory until a line is noted.
class LineTimes {
  public:
    // Notes that line `line` (1-based) has ended `seconds` into the program; a line noted
    // before keeps its time.
    void note(std::size_t line, float seconds);
    // The seconds noted for `line`; NaN for a line that never ran (or was never read).
    float at(std::size_t line) const;
    bool empty() const { return m_blocks.empty(); }
    // Bytes held.
    std::size_t bytes() const;

  private:
    static constexpr std::size_t kBlockShift = 16;
    static constexpr std::size_t kBlockLines = std::size_t{1} << kBlockShift;
    std::vector<std::unique_ptr<float[]>> m_blocks;
};

// The distance a motion covers: along each axis (X, Y, Z, all travel counted, never negative)
// and along its path.
struct Travel {
    std::array<double, 3> axis{0.0, 0.0, 0.0};
    double length = 0.0;

    Travel& operator+=(const Travel& other)
    {
        for (std::size_t i = 0; i < 3; ++i) axis[i] += other.axis[i];
        length += other.length;
        return *this;
    }
};

// Adds up the time of a program's motions, and notes it at each line's end.
class RunTimer {
  public:
    // `units_per_inch`: output length units in an inch (1 or 25.4), for the options' rates.
    // `lines`, when given, hears of each line's end.
    RunTimer(const RunTimeOptions& options, double units_per_inch, LineTimes* lines = nullptr);

    void rapid(const Travel& travel) { feed(travel, m_rapid_rate); }
    // A feed motion at `units_per_minute` (none when not above 0).
    void feed(const Travel& travel, double units_per_minute)
    {
        // Most programs are timed without accelerations: a division per motion (lengths and
        // rates read are finite; an infinite rate takes no time).
        if (!m_accelerates) {
            if (travel.length > 0.0 && units_per_minute > 0.0) {
                m_seconds += 60.0 * travel.length / units_per_minute;
            }
            return;
        }
        m_seconds += motion_seconds(travel, units_per_minute / 60.0);
    }
    // An inverse-time motion: `per_minute` is its F, so it takes 1 / F minutes (none for F0).
    void inverse_time(double per_minute);
    // Waits `seconds` (none when not above 0).
    void dwell(double seconds);
    // Line `line` has been read to its end.
    void line_done(std::size_t line)
    {
        if (m_lines != nullptr) m_lines->note(line, static_cast<float>(m_seconds));
    }

    double seconds() const { return m_seconds; }

  private:
    // Seconds to cover `travel` at up to `speed` (units per second).
    double motion_seconds(const Travel& travel, double speed) const;

    double m_rapid_rate;                   // units per minute
    std::array<double, 3> m_acceleration;  // units per second squared
    bool m_accelerates = false;            // an axis has an acceleration
    LineTimes* m_lines;
    double m_seconds = 0.0;
};

}  // namespace tessik
