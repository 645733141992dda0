#include "sim/height_field.h"

#include <algorithm>

namespace tessik::sim {

MoveRange move_marks(std::uint16_t mark, std::size_t moves)
{
    if (mark == 0) return {};
    if (moves <= 65535) return {std::size_t(mark) - 1, std::min<std::size_t>(mark, moves)};
    // The first move k with 1 + k * 65535 / moves >= mark: k * 65535 >= (mark - 1) * moves.
    const auto first_of = [moves](std::uint64_t m) {
        return std::size_t(((m - 1) * std::uint64_t(moves) + 65534) / 65535);
    };
    return {first_of(mark), mark == 65535 ? moves : first_of(std::uint64_t(mark) + 1)};
}

HeightField::HeightField(const Grid& grid) : m_grid(grid), m_cells(grid.cells()) {}

void HeightField::reset()
{
    std::fill(m_cells.begin(), m_cells.end(), Cell{});
}

double HeightField::removed_volume() const
{
    const std::int32_t nx = m_grid.nx;
    const std::int32_t ny = m_grid.ny;
    // Sums of whole steps, exact in integers, weighted in quarters of a cell.
    std::uint64_t inner = 0;
    std::uint64_t side = 0;
    std::uint64_t corner = 0;
    for (std::int32_t j = 0; j < ny; ++j) {
        const bool edge_row = j == 0 || j == ny - 1;
        const Cell* row = &m_cells[std::size_t(j) * std::size_t(nx)];
        std::uint64_t row_sum = 0;
        for (std::int32_t i = 1; i + 1 < nx; ++i) row_sum += 65535u - row[i].height;
        const std::uint64_t ends = (65535u - row[0].height) + (65535u - row[nx - 1].height);
        if (edge_row) {
            side += row_sum;
            corner += ends;
        } else {
            inner += row_sum;
            side += ends;
        }
    }
    const double quarters = 4.0 * double(inner) + 2.0 * double(side) + double(corner);
    return quarters / 4.0 * m_grid.step() * m_grid.dx * m_grid.dy;
}

}  // namespace tessik::sim
