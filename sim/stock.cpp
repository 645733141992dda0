/*
 * Works out the block of material a program is cut from and lays a grid of height cells over it.
 * The tools come first, looked up from the program's tool numbers; choose_stock then needs them to
 * widen the feed moves' extent by the largest radius. The resulting box goes to make_grid, which
 * turns it into cell counts, spacings and a height range. Nothing is kept between calls, and input
 * that gives no usable box or grid ends in a SimError whose message quotes the numbers through the
 * two text helpers.
 */
#include "sim/stock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tessik::sim {

namespace {

// Keeps at most six significant digits, so 1234567 gives "1.23457e+06"; for messages, not for
// values that are read back.
std::string number_text(double value)
{
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Takes a double because a refused cell count can lie far beyond the integer types; one too long
// for the buffer shows as "?".
std::string count_text(double count)
{
    // Grouped by thousands: 2500000000 gives "2,500,000,000".
    char buffer[40];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, count, std::chars_format::fixed, 0);
    const std::string digits = error == std::errc() ? std::string(buffer, end) : "?";
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: with ten digits, before
        // those at index 1, 4 and 7.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

// Cells along a side of `length` with cells at most `spacing` apart.
double cells_along(double length, double spacing)
{
    // A length that is a whole number of spacings up to rounding gets no extra cell.
    return std::ceil(length / spacing * (1.0 - 1e-12)) + 1.0;
}

}  // namespace

// Keeps the order and any repeats of tool_numbers, so an index into that list is also an index
// into the result. A number the table lacks gets its default tool.
std::vector<Tool> program_tools(const SimProgram& program, const ToolTable& table)
{
    std::vector<Tool> tools;
    tools.reserve(program.tool_numbers.size());
    for (const std::int32_t number : program.tool_numbers) tools.push_back(table.tool_for(number));
    return tools;
}

StockBox choose_stock(const SimProgram& program, const std::vector<Tool>& tools,
                      const StockBounds& given)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The box starts inside out, so the first feed move sets every bound. An axis that nothing
    // sets stays infinite, which the check further down relies on.
    StockBox box{{inf, inf, inf}, {-inf, -inf, -inf}};
    bool feed = false;
    for (const SimMove& move : program.moves) {
        // Rapid moves are left out, otherwise their clearance heights and travel would enlarge the
        // stock.
        if (move.rapid) continue;
        feed = true;
        for (int axis = 0; axis < 3; ++axis) {
            box.min[axis] =
                std::min({box.min[axis], double(move.start[axis]), double(move.end[axis])});
            box.max[axis] =
                std::max({box.max[axis], double(move.start[axis]), double(move.end[axis])});
        }
    }
    double radius = 0.0;
    for (const Tool& tool : tools) radius = std::max(radius, tool.radius());
    if (feed) {
        for (int axis = 0; axis < 2; ++axis) {
            box.min[axis] -= radius;
            box.max[axis] += radius;
        }
        const double lowest = box.min[2];
        // Feed moves from z = 5 down to -3 give a top of 0, not 5, since a plunge often starts
        // above the material. Feeds between 2 and 8 keep 8 as the top.
        box.max[2] = lowest < 0.0 ? 0.0 : box.max[2];
        // Only reached with a lowest z of 0 or more and all feeds at one height. Feeds at z = 0
        // with a tool of radius 3 give a stock from -6 to 0.
        if (!(box.max[2] > box.min[2])) {
            box.min[2] = box.max[2] - 2.0 * radius;
        }
    }
    for (int k = 0; k < 6; ++k) {
        // Index k runs through the three lowest bounds, then the three highest: k = 4 is Y1, so it
        // sets max[1]. This comes after the widening, so a given bound is used exactly as it
        // stands.
        if (!given[k]) continue;
        (k < 3 ? box.min : box.max)[k % 3] = *given[k];
    }
    static constexpr const char* kAxes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        // Tested after the given bounds are in place, so a program without feed moves still passes
        // when all six are given.
        if (!std::isfinite(box.min[axis]) || !std::isfinite(box.max[axis])) {
            throw SimError(
                "the program makes no feed moves, so the stock has no default: give all of it "
                "(X0, Y0, Z0, X1, Y1, Z1)");
        }
        // A given bound can cross a default one, such as an X0 of 50 against a default X1 of 40.
        if (!(box.min[axis] < box.max[axis])) {
            throw SimError(std::string("the stock is empty along ") + kAxes[axis] + ": " +
                           kAxes[axis] + "0 " + number_text(box.min[axis]) + " is not below " +
                           kAxes[axis] + "1 " + number_text(box.max[axis]));
        }
    }
    return box;
}

Grid make_grid(const StockBox& stock, const GridOptions& options)
{
    const double width = stock.max[0] - stock.min[0];
    const double depth = stock.max[1] - stock.min[1];
    // Written as a negated condition so that NaN fails too. The width and depth are tested as well
    // because the difference of two finite bounds can overflow.
    if (!(width > 0.0 && depth > 0.0 && std::isfinite(width) && std::isfinite(depth) &&
          stock.max[2] > stock.min[2])) {
        throw SimError("the stock is empty or too large to simulate");
    }
    // The counts stay doubles until they are known to fit, since converting a value that is too
    // large to an integer is undefined.
    double nx = 2.0;
    double ny = 2.0;
    if (options.cell_size) {
        const double size = *options.cell_size;
        if (!(size > 0.0) || !std::isfinite(size)) {
            throw SimError("the cell size must be a number above 0");
        }
        // A width of 10 with a size of 3 gives ceil(3.33) + 1 = 5 cells.
        nx = cells_along(width, size);
        ny = cells_along(depth, size);
        if (!(nx * ny <= double(kMaxCells))) {
            throw SimError("cells " + number_text(size) + " apart make " + count_text(nx * ny) +
                           " cells, more than " + count_text(double(kMaxCells)) +
                           "; make them larger");
        }
    } else {
        const double most = double(options.max_cells);
        if (!(most >= 4.0 && most <= double(kMaxCells))) {
            throw SimError("the number of cells must be 4 to " + count_text(double(kMaxCells)));
        }
        // The spacing s at which (width / s + 1) (depth / s + 1) = most, then a little wider
        // until the rounded-up counts fit.
        const double sum = width + depth;
        // Multiplying the equation by s² gives (most - 1) s² - sum s - width depth = 0, and this
        // is its positive root. A stock of 100 by 100 with 121 cells gives 2400 / 240 = 10, hence
        // 11 by 11.
        double size = (sum + std::sqrt(sum * sum + 4.0 * (most - 1.0) * width * depth)) /
                      (2.0 * (most - 1.0));
        // Rounding up matters most on a long thin stock, whose short side still takes 2 cells:
        // 1000 by 0.001 with 4 cells starts near 333 and has to grow to about 1000.
        for (int tries = 0; tries < 100000; ++tries) {
            nx = cells_along(width, size);
            ny = cells_along(depth, size);
            if (nx * ny <= most) break;
            size *= 1.0001;
        }
    }
    Grid grid;
    grid.nx = static_cast<std::int32_t>(nx);
    grid.ny = static_cast<std::int32_t>(ny);
    grid.x0 = stock.min[0];
    grid.y0 = stock.min[1];
    // The spacing is taken again from the whole count so that the last cell's centre lands on the
    // far side: 5 cells over 10 are 2.5 apart, even if 3 was asked for. Each count is at least 2,
    // so the divisor is not zero.
    grid.dx = width / double(grid.nx - 1);
    grid.dy = depth / double(grid.ny - 1);
    grid.z_bottom = stock.min[2];
    grid.z_top = stock.max[2];
    return grid;
}

}  // namespace tessik::sim
