#pragma once
// Carving: each move lowers the height field to the lowest surface of its tool swept along it.
//
// A move's tool tip runs in a straight line from its start to its end (arcs are already line
// pieces). For each cell the tool covers, the height the move leaves there is the lowest point
// of the tool's surface above the cell's centre over the whole move, worked out exactly for each
// shape: for the flat end mill, the ball end mill and the V-bit in closed form (the ball as the
// capsule its sphere sweeps, the V-bit's cone at the one place along the move where the cone's
// slope balances the move's), for the bull nose on a move that climbs or descends as the one
// lowest point of a convex function of the place along the move, found by Newton steps kept
// inside a bracket (its closed form is a quartic). Nothing is sampled along the move. A height
// is rounded to the field's step and never rises; one below the stock's bottom stays at the
// bottom (the tool has cut through).
//
// Rapids cut as feed moves do; a rapid that lowers any cell is a crash.
//
// Work is shared by tiles of the grid: every tile applies, in program order, the moves whose
// tool reaches into it, so the field comes out the same, bit for bit, however it is cut into
// tiles and whatever the number of threads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/reading.h"
#include "sim/height_field.h"
#include "sim/program.h"
#include "sim/tool.h"

namespace tessik::sim {

// The lowest point of `tool`'s surface above (x, y) as its tip runs from `start` to `end`, or
// +infinity when the tool does not pass over (x, y).
double swept_height(const Tool& tool, const float start[3], const float end[3], double x, double y);

// The number of processor cores this process may run on (at least 1).
unsigned available_cores();

struct CarveOptions {
    unsigned threads = 0;  // 0: available_cores()
    // Told how far the carving has come (done of total, never going back), about every 20 ms
    // from the thread that called carve; false stops it (the field is then carved part-way).
    ReadProgress progress;
};

// What one carving of a program over one grid shares: the program, its tools and where the
// moves that can cut lie. The program must outlive the carver.
class Carver {
  public:
    // `tools` holds the tool of each tool index of the program (program_tools).
    Carver(const SimProgram& program, std::vector<Tool> tools, const Grid& grid);

    const Grid& grid() const { return m_grid; }
    const SimProgram& program() const { return m_program; }
    const std::vector<Tool>& tools() const { return m_tools; }

    // Lowers `field` (made on this carver's grid) by the moves first to last - 1. Returns the
    // rapids among them that cut (their move numbers, in program order), or nullopt when the
    // progress hook asked to stop. Throws std::bad_alloc, and SimError when the work would pass
    // a bound (a tool far larger than the cells, so that every move visits millions of them).
    std::optional<std::vector<std::uint32_t>> carve(HeightField& field, std::size_t first,
                                                    std::size_t last,
                                                    const CarveOptions& options = {}) const;

    // The cells the moves first to last - 1 would visit at most: what carve's bound counts.
    double cell_visits(std::size_t first, std::size_t last) const;
    // carve refuses work above this many cell visits (minutes of work on one core).
    static constexpr double kMaxCellVisits = 4e10;

  private:
    struct ChunkBox {
        float x0, y0, x1, y1;  // where the chunk's moves that can cut reach; empty when x0 > x1
    };
    static constexpr std::size_t kChunk = 64;

    const SimProgram& m_program;
    std::vector<Tool> m_tools;
    Grid m_grid;
    std::vector<ChunkBox> m_chunks;
};

}  // namespace tessik::sim
