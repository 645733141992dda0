#pragma once
// The carved stock: one height per cell of the grid, lowered move by move, and for each cell the
// move that lowered it last. 4 bytes a cell.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/stock.h"

namespace tessik::sim {

struct Cell {
    // Steps above the stock's bottom (Grid::z): 65535 is the top, uncut.
    std::uint16_t height = 65535;
    // Which moves cut the cell last: 0 never cut, else the mark of the move (move_mark), which
    // move_marks turns back into its moves.
    std::uint16_t last_cut = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 4, "a cell takes 4 bytes");

// The mark of move `move` of a program of `moves` moves: the moves are shared out in program
// order among the marks 1 to 65535, as evenly as they go (a program of up to 65,535 moves gives
// each its own).
inline std::uint16_t move_mark(std::size_t move, std::size_t moves)
{
    if (moves <= 65535) return static_cast<std::uint16_t>(move + 1);
    return static_cast<std::uint16_t>(1 + std::uint64_t(move) * 65535 / std::uint64_t(moves));
}

// The moves of mark `mark` (1 to 65535) in a program of `moves` moves: first and one past last.
struct MoveRange {
    std::size_t first = 0;
    std::size_t end = 0;
};
MoveRange move_marks(std::uint16_t mark, std::size_t moves);

class HeightField {
  public:
    explicit HeightField(const Grid& grid);

    const Grid& grid() const { return m_grid; }
    // Row by row: cell (i, j) is cells()[j * nx + i].
    std::span<Cell> cells() { return m_cells; }
    std::span<const Cell> cells() const { return m_cells; }
    Cell& at(std::int32_t i, std::int32_t j) { return m_cells[index(i, j)]; }
    const Cell& at(std::int32_t i, std::int32_t j) const { return m_cells[index(i, j)]; }
    double z(std::int32_t i, std::int32_t j) const { return m_grid.z(at(i, j).height); }

    // Every cell back at the top, uncut.
    void reset();
    // The volume removed: each cell's depth below the top times its area (a cell on a side of
    // the grid has half a cell's area, a corner cell a quarter).
    double removed_volume() const;

  private:
    std::size_t index(std::int32_t i, std::int32_t j) const
    {
        return std::size_t(j) * std::size_t(m_grid.nx) + std::size_t(i);
    }

    Grid m_grid;
    std::vector<Cell> m_cells;
};

// The stock of `field` on a coarser grid of at most `max_cells` cells (at least 4) over the same
// box, for a quick picture of it: each coarse cell holds the lowest of the cells of `field`
// nearest to it (those within half a coarse cell on each axis) and that cell's mark, so a groove
// narrower than a coarse cell still shows. A field within max_cells comes back as it is.
HeightField coarse_field(const HeightField& field, std::size_t max_cells);

}  // namespace tessik::sim
