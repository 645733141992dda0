#pragma once
// The block of stock a program is carved from, and the grid of cells its height field is kept on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/program.h"
#include "sim/tool.h"

namespace tessik::sim {

// A box: x, y, z of its lowest and its highest corner.
struct StockBox {
    std::array<double, 3> min{0.0, 0.0, 0.0};
    std::array<double, 3> max{0.0, 0.0, 0.0};
    friend bool operator==(const StockBox&, const StockBox&) = default;
};

// Bounds given by the user, in the order X0, Y0, Z0, X1, Y1, Z1 (lowest x, y, z, then highest);
// the others keep their default.
using StockBounds = std::array<std::optional<double>, 6>;

// The tools of a program's tool indices, from its table.
std::vector<Tool> program_tools(const SimProgram& program, const ToolTable& table);

// The default stock of a program: its feed moves' x and y bounds widened on every side by the
// largest radius of the tools its moves use, from the lowest z of its feed moves up to z = 0 when
// that lies below 0 (the usual convention of CAM programs), else up to the highest z of its feed
// moves; a program that cuts at one height only gets a stock one tool diameter deep below it.
// Then `given` replaces the bounds it holds. Throws SimError when a bound is missing (a program
// without feed moves whose stock is not given whole) or the box is empty on an axis.
StockBox choose_stock(const SimProgram& program, const std::vector<Tool>& tools,
                      const StockBounds& given = {});

// The most cells a grid may have, and the default.
inline constexpr std::size_t kDefaultMaxCells = 4'000'000;
inline constexpr std::size_t kMaxCells = 50'000'000;

struct GridOptions {
    // At most this many cells (4 to kMaxCells) when `cell_size` is not given.
    std::size_t max_cells = kDefaultMaxCells;
    // The largest distance between neighbouring cells, in the simulation's units; overrides
    // max_cells.
    std::optional<double> cell_size;
};

// The grid: nx × ny cells, one height each. The cells' centres are the grid's points, x0 + i·dx
// and y0 + j·dy, the outermost on the stock's sides, so a cell on a side has half a cell's area
// (a corner a quarter). Heights are kept in 65,535 steps from the stock's bottom (0) to its top
// (65535).
struct Grid {
    double x0 = 0.0;
    double y0 = 0.0;
    double dx = 1.0;
    double dy = 1.0;
    std::int32_t nx = 2;
    std::int32_t ny = 2;
    double z_bottom = 0.0;
    double z_top = 1.0;

    std::size_t cells() const { return std::size_t(nx) * std::size_t(ny); }
    double x(std::int32_t i) const { return x0 + double(i) * dx; }
    double y(std::int32_t j) const { return y0 + double(j) * dy; }
    // The height of a height step, and of a quantized height.
    double step() const { return (z_top - z_bottom) / 65535.0; }
    double z(std::uint16_t height) const
    {
        return height == 65535 ? z_top : z_bottom + double(height) * step();
    }
    StockBox box() const { return {{x0, y0, z_bottom}, {x(nx - 1), y(ny - 1), z_top}}; }
};

// The grid over `stock` as `options` ask: cells spaced at most cell_size apart on each axis (a
// side of W then gets ceil(W / cell_size) + 1 cells), else as finely as max_cells allows. At
// least 2 cells on each axis. Throws SimError for a cell size or count out of range ("--cell-size
// 0.0001 makes 2,500,000,000 cells, more than 50,000,000").
Grid make_grid(const StockBox& stock, const GridOptions& options = {});

}  // namespace tessik::sim
