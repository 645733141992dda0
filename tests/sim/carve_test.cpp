// Carving against geometry worked out by hand: the groove each tool leaves, a V-bit's width, a
// circular pocket's volume, a rapid into the stock; the stock chosen; and the same field however
// many threads or steps carve it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "gcode/g_code_reader.h"
#include "sim/simulation.h"

namespace tessik::sim {
namespace {

std::unique_ptr<Simulation> simulation(std::string_view text, const char* tool,
                                       const StockBounds& stock, const GridOptions& grid = {})
{
    SimProgram program = read_program_text(text);
    EXPECT_EQ(program.outcome.end, ReadEnd::complete) << program.outcome.error.value_or("");
    SimulationSetup setup;
    setup.tools.default_tool = parse_tool(tool, "in");
    setup.stock = stock;
    setup.grid = grid;
    return std::make_unique<Simulation>(std::move(program), setup);
}

StockBounds box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return {x0, y0, z0, x1, y1, z1};
}

// A straight slot along x from 0 to 2 at depth `depth`: across its middle, each cell's height is
// the tool's profile at the cell's side distance, up to the stock's top, within half a height
// step.
TEST(Carve, StraightSlotsLeaveTheToolsProfile)
{
    struct Case {
        const char* tool;
        double depth;
    };
    const Case cases[] = {
        {"ball 0.5in", 0.25},  // a semicircular groove of the tool's radius
        {"flat 0.5in", 0.1},        {"vbit 1in 90", 0.1},  // 2·d·tan(45°) = 0.2 wide
        {"vbit 1in 60", 0.1},                              // 2·d·tan(30°) = 0.1155 wide
        {"bull 0.5in 0.1in", 0.15},
    };
    for (const Case& c : cases) {
        const std::string program =
            "G20\nG0 X0 Y0 Z0.1\nG1 Z-" + std::to_string(c.depth) + " F10\nG1 X2\nG0 Z0.1\n";
        auto sim =
            simulation(program, c.tool, box(-0.6, -0.6, -0.5, 2.6, 0.6, 0.0), {.cell_size = 0.005});
        ASSERT_TRUE(sim->carve_to(sim->program().moves.size()));
        const Tool tool = parse_tool(c.tool, "in");
        const Grid& grid = sim->grid();
        const double tolerance = grid.step() / 2 + 1e-7;
        int cut = 0;
        for (std::int32_t j = 0; j < grid.ny; ++j) {
            const double w = std::abs(grid.y(j));
            const double expected =
                w <= tool.radius() ? std::min(0.0, -c.depth + tool.profile(w)) : 0.0;
            for (std::int32_t i = 0; i < grid.nx; ++i) {
                if (grid.x(i) < 0.3 || grid.x(i) > 1.7) continue;
                ASSERT_NEAR(sim->field().z(i, j), expected, tolerance)
                    << c.tool << " at " << grid.x(i) << " " << grid.y(j);
                cut += expected < 0.0;
            }
        }
        EXPECT_GT(cut, 1000) << c.tool;
        if (tool.shape == ToolShape::vbit) {
            // The groove's width at the top: the cells cut lie within d·tan(angle / 2) of the
            // line, and all those further in than a cell are cut.
            const double half = c.depth * std::tan(tool.angle * std::numbers::pi / 360.0);
            const std::int32_t i = (grid.nx - 1) / 2;
            for (std::int32_t j = 0; j < grid.ny; ++j) {
                const double w = std::abs(grid.y(j));
                if (w < half - grid.dy) {
                    EXPECT_LT(sim->field().z(i, j), 0.0) << w;
                }
                if (w > half + grid.dy) {
                    EXPECT_EQ(sim->field().z(i, j), 0.0) << w;
                }
            }
        }
    }
}

TEST(Carve, FullDepthCircularPocketRemovesItsVolume)
{
    // A flat end mill of radius 0.125 plunges at the centre and cuts full circles 0.125 apart:
    // a pocket of radius 0.5, 0.2 deep.
    const std::string program =
        "G20\nG0 X0 Y0 Z0.1\nG1 Z-0.2 F10\nG1 X0.125\nG2 I-0.125\nG1 X0.25\nG2 I-0.25\n"
        "G1 X0.375\nG2 I-0.375\nG0 Z0.1\n";
    for (const double cell : {0.01, 0.004}) {
        auto sim = simulation(program, "flat 0.25in", box(-0.6, -0.6, -0.5, 0.6, 0.6, 0.0),
                              {.cell_size = cell});
        ASSERT_TRUE(sim->carve_to(sim->program().moves.size()));
        const double radius = 0.5;
        const double depth = 0.2;
        const double expected = std::numbers::pi * radius * radius * depth;
        // One cell's volume for each cell along the pocket's edge.
        const double boundary_cells = 2.0 * std::numbers::pi * radius / cell;
        EXPECT_NEAR(sim->removed_volume(), expected, boundary_cells * cell * cell * depth)
            << "cells " << cell << " apart";
        // Inside, the floor; outside, the top.
        const Grid& grid = sim->grid();
        for (std::int32_t j = 0; j < grid.ny; ++j) {
            for (std::int32_t i = 0; i < grid.nx; ++i) {
                const double r = std::hypot(grid.x(i), grid.y(j));
                if (r < radius - 2 * cell) {
                    ASSERT_NEAR(sim->field().z(i, j), -depth, 1e-5);
                }
                if (r > radius + 2 * cell) {
                    ASSERT_EQ(sim->field().z(i, j), 0.0);
                }
            }
        }
        EXPECT_TRUE(sim->crashes().empty());
    }
}

TEST(Carve, RapidsIntoTheStockAreCrashes)
{
    // Line 4 cuts a slot; line 6 drops fast into it (no crash: nothing left to cut); line 7
    // rapids through the stock beside it; line 9 is a rapid well above it.
    const std::string program =
        "G20\nG0 X0 Y0 Z0.1\nG1 Z-0.1 F10\nG1 X1\nG0 Z0.1\nG0 X0.5 Z-0.05\nG0 Y0.5\nG0 Z0.1\n"
        "G0 X0 Y0\n";
    auto sim = simulation(program, "flat 0.25in", box(-0.5, -0.5, -0.5, 1.5, 1.0, 0.0),
                          {.cell_size = 0.01});
    ASSERT_TRUE(sim->carve_to(sim->program().moves.size()));
    ASSERT_EQ(sim->crashes().size(), 1u);
    EXPECT_EQ(sim->crashes()[0].line, 7u);
    EXPECT_TRUE(sim->program().moves[sim->crashes()[0].move].rapid);
    // The crash cut the stock like any move.
    EXPECT_NEAR(sim->field().z(100, 80), -0.05, 1e-5);  // x 0.5, y 0.3
}

TEST(Carve, ClimbingAndPlungingMoves)
{
    // A ramp with a flat end mill from (0, 0, 0) down to (1, 0, -0.2): along the middle the
    // floor follows the ramp ahead of the tool's leading edge, the lowest point its disc reaches.
    const std::string program = "G20\nG0 X0 Y0 Z0.1\nG1 Z0 F10\nG1 X1 Z-0.2\nG1 Z0.1\n";
    auto sim = simulation(program, "flat 0.5in", box(-0.5, -0.5, -0.5, 1.5, 0.5, 0.0),
                          {.cell_size = 0.01});
    ASSERT_TRUE(sim->carve_to(sim->program().moves.size()));
    const Grid& grid = sim->grid();
    const std::int32_t j = 50;  // y = 0
    ASSERT_NEAR(grid.y(j), 0.0, 1e-12);
    for (std::int32_t i = 0; i < grid.nx; ++i) {
        const double x = grid.x(i);
        // The tip reaches over x from t - 0.25 to t + 0.25 at height -0.2 t.
        const double t = std::clamp(x + 0.25, 0.0, 1.0);
        const double expected = x < -0.25 || x > 1.25 ? 0.0 : -0.2 * t;
        EXPECT_NEAR(sim->field().z(i, j), expected, 1e-5) << x;
    }
}

TEST(Carve, StockFromTheProgram)
{
    const Tool quarter = parse_tool("flat 0.25in", "in");
    const ToolTable table{{{1, parse_tool("ball 1in", "in")}}, quarter};
    struct Case {
        const char* program;
        StockBox stock;
    };
    const Case cases[] = {
        // Cuts below 0: from the lowest cut up to 0, x and y widened by the largest radius of
        // the tools used (T1, 0.5).
        {"G20\nG0 X0 Y0 Z1\nG1 Z-0.3 F1\nT1\nG1 X2 Y1 Z-0.1\nG1 Z2\n",
         {{-0.5, -0.5, -0.3}, {2.5, 1.5, 0.0}}},
        // Only above 0: up to the highest feed move.
        {"G20\nG0 X0 Y0 Z1\nG1 Z0.5 F1\nG1 X1 Z0.2\n",
         {{-0.125, -0.125, 0.2}, {1.125, 0.125, 1.0}}},
        // At one height: a tool diameter deep.
        {"G20\nG0 X0 Y0 Z0.5\nG1 X1\n", {{-0.125, -0.125, 0.25}, {1.125, 0.125, 0.5}}},
    };
    for (const Case& c : cases) {
        const SimProgram program = read_program_text(c.program);
        const StockBox stock = choose_stock(program, program_tools(program, table));
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(stock.min[axis], c.stock.min[axis], 1e-7) << c.program << axis;
            EXPECT_NEAR(stock.max[axis], c.stock.max[axis], 1e-7) << c.program << axis;
        }
    }
    // Every bound may be given; an empty box or a program without feed moves is refused.
    const SimProgram cuts = read_program_text(cases[0].program);
    const StockBox given =
        choose_stock(cuts, program_tools(cuts, table), {std::nullopt, -2.0, std::nullopt, 9.0});
    EXPECT_EQ(given.min[1], -2.0);
    EXPECT_EQ(given.max[0], 9.0);
    EXPECT_EQ(given.max[2], 0.0);
    EXPECT_THROW(choose_stock(cuts, program_tools(cuts, table), {std::nullopt, 5.0}), SimError);
    const SimProgram rapids = read_program_text("G20\nG0 X0 Y0 Z1\nG0 X1\n");
    EXPECT_THROW(choose_stock(rapids, program_tools(rapids, table)), SimError);
    EXPECT_NO_THROW(choose_stock(rapids, program_tools(rapids, table), {0, 0, -1, 1, 1, 0}));
}

TEST(Carve, GridWithinItsCells)
{
    const StockBox stock{{0, 0, -1}, {10, 0.001, 0}};
    for (const std::size_t most : {std::size_t{4}, std::size_t{100}, std::size_t{4'000'000}}) {
        const Grid grid = make_grid(stock, {most, std::nullopt});
        EXPECT_LE(grid.cells(), most);
        EXPECT_GE(grid.nx, 2);
        EXPECT_GE(grid.ny, 2);
        EXPECT_NEAR(grid.x(grid.nx - 1), 10.0, 1e-12);
        EXPECT_NEAR(grid.y(grid.ny - 1), 0.001, 1e-15);
    }
    // A square stock gets about as many cells as allowed.
    const Grid square = make_grid({{0, 0, -1}, {1, 1, 0}}, {1'000'000, std::nullopt});
    EXPECT_GT(square.cells(), 990'000u);
    const Grid sized = make_grid({{0, 0, -1}, {1, 0.5, 0}}, {4, 0.1});
    EXPECT_EQ(sized.nx, 11);
    EXPECT_EQ(sized.ny, 6);
    EXPECT_THROW(make_grid(stock, {4, 1e-6}), SimError);
    EXPECT_THROW(make_grid(stock, {3, std::nullopt}), SimError);
}

TEST(Carve, MoveMarksTellTheirMoves)
{
    for (const std::size_t moves : {std::size_t{1}, std::size_t{1000}, std::size_t{65535},
                                    std::size_t{65536}, std::size_t{5'000'000}}) {
        for (std::size_t k : {std::size_t{0}, moves / 3, moves / 2, moves - 1}) {
            const std::uint16_t mark = move_mark(k, moves);
            ASSERT_GE(mark, 1);
            const MoveRange range = move_marks(mark, moves);
            EXPECT_LE(range.first, k) << moves;
            EXPECT_LT(k, range.end) << moves;
        }
        EXPECT_EQ(move_marks(move_mark(moves - 1, moves), moves).end, moves);
    }
}

// A program of many short moves of several tools, climbing, descending, level, rapids among them.
std::string busy_program(unsigned seed, int moves)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(0.0, 2.0);
    std::uniform_real_distribution<double> depth(-0.3, 0.05);
    std::string text = "G20\nG0 X1 Y1 Z0.2\n";
    for (int k = 0; k < moves; ++k) {
        if (k % 97 == 0) text += "T" + std::to_string(k % 4 + 1) + "\n";
        text += k % 13 == 0 ? "G0" : "G1";
        text += " X" + std::to_string(place(random)) + " Y" + std::to_string(place(random)) + " Z" +
                std::to_string(depth(random)) + " F10\n";
    }
    return text;
}

SimulationSetup busy_setup()
{
    SimulationSetup setup;
    setup.tools.default_tool = parse_tool("flat 0.1in", "in");
    setup.tools.tools = {{1, parse_tool("ball 0.2in", "in")},
                         {2, parse_tool("vbit 0.3in 60", "in")},
                         {3, parse_tool("bull 0.25in 0.05in", "in")},
                         {4, parse_tool("flat 0.15in", "in")}};
    setup.grid.max_cells = 100'000;
    return setup;
}

TEST(Carve, SameFieldWhateverTheThreadsAndSteps)
{
    const std::string text = busy_program(7, 1500);
    const SimulationSetup setup = busy_setup();
    Simulation one(read_program_text(text), setup);
    const std::size_t all = one.program().moves.size();
    ASSERT_TRUE(one.carve_to(all, {1, {}}));
    EXPECT_FALSE(one.crashes().empty());
    for (const unsigned threads : {2u, 3u, 8u}) {
        Simulation many(read_program_text(text), setup);
        ASSERT_TRUE(many.carve_to(all, {threads, {}}));
        EXPECT_TRUE(std::equal(one.field().cells().begin(), one.field().cells().end(),
                               many.field().cells().begin()))
            << threads << " threads";
        EXPECT_EQ(one.crashes(), many.crashes());
    }
    // In steps, and back again: the same as at once.
    Simulation steps(read_program_text(text), setup);
    ASSERT_TRUE(steps.carve_to(all / 3, {3, {}}));
    ASSERT_TRUE(steps.carve_to(all / 2, {2, {}}));
    ASSERT_TRUE(steps.carve_to(all / 5, {2, {}}));  // back: carved afresh
    EXPECT_EQ(steps.carved(), all / 5);
    ASSERT_TRUE(steps.carve_to(all, {4, {}}));
    EXPECT_TRUE(std::equal(one.field().cells().begin(), one.field().cells().end(),
                           steps.field().cells().begin()));
    EXPECT_EQ(one.crashes(), steps.crashes());
}

TEST(Carve, HeightsNeverRise)
{
    const std::string text = busy_program(11, 300);
    SimulationSetup setup = busy_setup();
    setup.grid.max_cells = 20'000;
    Simulation sim(read_program_text(text), setup);
    std::vector<Cell> before(sim.field().cells().begin(), sim.field().cells().end());
    for (std::size_t k = 1; k <= sim.program().moves.size(); ++k) {
        ASSERT_TRUE(sim.carve_to(k, {2, {}}));
        const auto cells = sim.field().cells();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            ASSERT_LE(cells[c].height, before[c].height) << "move " << k;
            if (cells[c].height < before[c].height) {
                ASSERT_EQ(cells[c].last_cut, move_mark(k - 1, sim.program().moves.size()));
            }
        }
        before.assign(cells.begin(), cells.end());
    }
}

TEST(Carve, ProgressAndCancel)
{
    const std::string text = busy_program(3, 1500);
    Simulation sim(read_program_text(text), busy_setup());
    std::uint64_t last = 0;
    std::uint64_t total = 0;
    int calls = 0;
    ASSERT_TRUE(
        sim.carve_to(sim.program().moves.size(), {2, [&](std::uint64_t done, std::uint64_t of) {
                                                      EXPECT_GE(done, last);
                                                      EXPECT_LE(done, of);
                                                      last = done;
                                                      total = of;
                                                      ++calls;
                                                      return true;
                                                  }}));
    EXPECT_GE(calls, 1);
    EXPECT_EQ(last, total);
    // Asked to stop (at once, so that the test does not race the carving): the field is uncut
    // again.
    for (const int stop_at : {0}) {
        Simulation again(read_program_text(text), busy_setup());
        ASSERT_TRUE(again.carve_to(100));
        int told = 0;
        EXPECT_FALSE(
            again.carve_to(again.program().moves.size(),
                           {2, [&](std::uint64_t, std::uint64_t) { return told++ < stop_at; }}));
        EXPECT_EQ(again.carved(), 0u);
        EXPECT_TRUE(again.crashes().empty());
        for (const Cell& cell : again.field().cells()) ASSERT_EQ(cell, Cell{});
    }
}

TEST(Carve, PlaybackCountsFeedMoves)
{
    auto sim = simulation("G20\nG0 X0 Y0 Z0.1\nG1 Z-0.1 F1\nG0 Z0.1\nG0 X1\nG1 Z-0.1\nG1 X2\n",
                          "flat 0.25in", box(-1, -1, -1, 3, 1, 0), {1000, std::nullopt});
    // Moves: feed, rapid, rapid, feed, feed (the first rapid is from a place not set yet).
    ASSERT_EQ(sim->program().moves.size(), 5u);
    EXPECT_EQ(sim->moves_through_feed(0), 0u);
    EXPECT_EQ(sim->moves_through_feed(1), 1u);
    EXPECT_EQ(sim->moves_through_feed(2), 4u);
    EXPECT_EQ(sim->moves_through_feed(3), 5u);
    EXPECT_EQ(sim->moves_through_feed(9), 5u);
}

TEST(Carve, ToolsFollowTheProgramsTWords)
{
    const SimProgram program = read_program_text(
        "G20\nG1 X1 Y0 Z0\nT2\nG1 X2\nT3 M6\nG1 X3\nT4\nG1 X4\nM6\nG1 X5\nG0 X6 T7\n");
    ASSERT_EQ(program.moves.size(), 6u);
    // T7 after the program's first M6 only selects the next tool.
    const std::int32_t expected[] = {kNoTool, 2, 3, 3, 4, 4};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(program.tool_numbers[program.moves[k].tool], expected[k]) << k;
    }
}

}  // namespace
}  // namespace tessik::sim
