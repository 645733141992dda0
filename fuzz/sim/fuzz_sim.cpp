// Fuzz target: the simulation on any tool table and program. The input's first line is a tool
// table as the settings file gives it, its entries separated by ';' ("default ball 1/16in;1 vbit
// 0.5in 60"); the rest is the program, read as the simulation reads it. Besides not crashing:
// a cell's height never rises from one move to the next, and a lowered cell carries the mark of
// the move that lowered it; the field is the same carved on one thread or on three; the carved
// stock's mesh is closed (every edge of a triangle is an edge of one other, run the other way);
// its binary STL has the size its triangles make. A failed check aborts, which libFuzzer reports.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/simulation.h"
#include "stl/stl_writer.h"

namespace {

using namespace tessik::sim;

void require(bool holds)
{
    if (!holds) std::abort();
}

void require_closed(const tessik::WeldedMesh& mesh)
{
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t a = mesh.indices[3 * t + c];
            const std::uint32_t b = mesh.indices[3 * t + (c + 1) % 3];
            require(a < mesh.vertex_count() && a != b);
            require(++edges[{a, b}] == 1);
        }
    }
    for (const auto& [edge, count] : edges) require(edges.contains({edge.second, edge.first}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = std::min(input.find('\n'), input.size());
    std::string entries(input.substr(0, line_end));
    std::replace(entries.begin(), entries.end(), ';', '\n');
    const std::string_view text = input.substr(std::min(line_end + 1, input.size()));

    std::vector<std::string> problems;
    SimulationSetup setup;
    setup.tools = tool_table_from_settings(entries, "in", problems);
    // Few cells and moves, so that a run stays short whatever the tools and moves.
    setup.grid.max_cells = 1024;
    ProgramOptions options;
    // A few bytes may ask for a million line pieces: lower budgets keep each run short.
    options.max_records = 20'000;
    options.max_loop_passes = 2'000;
    SimProgram program = read_program_text(text, options);
    const SimProgram copy = program;
    std::unique_ptr<Simulation> one;
    try {
        one = std::make_unique<Simulation>(std::move(program), setup);
    } catch (const SimError&) {
        // No stock to be had (no feed moves, or an empty box): a stock of our own.
        setup.stock = {-1.0, -1.0, -1.0, 1.0, 1.0, 0.0};
        try {
            one = std::make_unique<Simulation>(SimProgram(copy), setup);
        } catch (const SimError&) {
            return 0;  // a program reaching beyond what a grid can span
        }
    }
    const std::size_t moves = std::min<std::size_t>(one->program().moves.size(), 2000);
    const std::size_t all = one->program().moves.size();
    try {
        // Move by move for the first ones: heights never rise.
        std::vector<Cell> before(one->field().cells().begin(), one->field().cells().end());
        const std::size_t stepped = std::min<std::size_t>(moves, 64);
        for (std::size_t k = 1; k <= stepped; ++k) {
            require(one->carve_to(k, {1, {}}));
            const auto cells = one->field().cells();
            for (std::size_t c = 0; c < cells.size(); ++c) {
                require(cells[c].height <= before[c].height);
                if (cells[c].height < before[c].height) {
                    require(cells[c].last_cut == move_mark(k - 1, all));
                }
            }
            before.assign(cells.begin(), cells.end());
        }
        require(one->carve_to(moves, {1, {}}));
        Simulation three(SimProgram(copy), setup);
        require(three.carve_to(moves, {3, {}}));
        require(std::equal(one->field().cells().begin(), one->field().cells().end(),
                           three.field().cells().begin()));
        require(one->crashes() == three.crashes());
    } catch (const SimError&) {
        return 0;  // more work than a carving takes
    }
    for (const bool by_move : {true, false}) {
        const StockMesh stock = one->mesh({by_move});
        require(stock.last_cut.size() == stock.mesh.vertex_count());
        require_closed(stock.mesh);
        std::uint64_t written = 0;
        tessik::write_binary_stl(stock.mesh, "binary STL",
                                 [&](std::string_view bytes) { written += bytes.size(); });
        require(written == tessik::binary_stl_size(stock.mesh));
    }
    return 0;
}
