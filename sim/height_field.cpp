#include "sim/height_field.h"

#include <algorithm>
#include <array>
#include <cmath>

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

HeightField coarse_field(const HeightField& field, std::size_t max_cells)
{
    const Grid& fine = field.grid();
    max_cells = std::max<std::size_t>(max_cells, 4);
    if (fine.cells() <= max_cells) return field;
    // The smallest whole stride between coarse points (in fine cells) that keeps within the
    // budget; the coarse points then spread evenly over the same sides.
    const auto points = [](std::int32_t n, std::int32_t stride) {
        return std::max<std::int32_t>(2, (n - 1 + stride - 1) / stride + 1);
    };
    std::int32_t stride = std::max<std::int32_t>(
        1, static_cast<std::int32_t>(std::sqrt(double(fine.cells()) / double(max_cells))));
    while (std::size_t(points(fine.nx, stride)) * std::size_t(points(fine.ny, stride)) >
           max_cells) {
        ++stride;
    }
    Grid grid = fine;
    grid.nx = points(fine.nx, stride);
    grid.ny = points(fine.ny, stride);
    grid.dx = (fine.x(fine.nx - 1) - fine.x0) / double(grid.nx - 1);
    grid.dy = (fine.y(fine.ny - 1) - fine.y0) / double(grid.ny - 1);
    HeightField coarse(grid);
    // The fine cells of coarse point k of n on an axis of `fine_n` cells: those within half a
    // coarse cell of it.
    const auto span = [](std::int32_t k, std::int32_t n, std::int32_t fine_n) {
        const double ratio = double(fine_n - 1) / double(n - 1);
        const auto lo = static_cast<std::int32_t>(std::ceil((double(k) - 0.5) * ratio));
        const auto hi = static_cast<std::int32_t>(std::floor((double(k) + 0.5) * ratio));
        return std::array<std::int32_t, 2>{std::clamp(lo, 0, fine_n - 1),
                                           std::clamp(std::max(hi, lo), 0, fine_n - 1)};
    };
    for (std::int32_t j = 0; j < grid.ny; ++j) {
        const auto [j0, j1] = span(j, grid.ny, fine.ny);
        for (std::int32_t i = 0; i < grid.nx; ++i) {
            const auto [i0, i1] = span(i, grid.nx, fine.nx);
            Cell lowest = field.at(i0, j0);
            for (std::int32_t fj = j0; fj <= j1; ++fj) {
                for (std::int32_t fi = i0; fi <= i1; ++fi) {
                    const Cell& c = field.at(fi, fj);
                    if (c.height < lowest.height) lowest = c;
                }
            }
            coarse.at(i, j) = lowest;
        }
    }
    return coarse;
}

}  // namespace tessik::sim
