#pragma once
// A simulation of a 3-axis milling program: a box of stock carved by the program's moves, for the
// window and for `tessik simulate`.
//
// The steps, each of which may run on a worker thread (one thread at a time per Simulation):
//   SimProgram program = read_program(path, {units, ...});   // reading progress and cancel
//   Simulation simulation(std::move(program), setup);         // the stock and its grid
//   simulation.carve_to(n, {threads, progress});              // the first n moves; cancel
//   StockMesh mesh = simulation.mesh();                       // what the view draws
// Playback carves up to the slider's move with carve_to: onward from what is carved, or afresh
// when the slider went back. Nothing of the simulation knows the window.
//
// What it is: the stock as a height field (one height per cell), cut by the tool's exact swept
// shape for each straight move of the tool tip, with the tool's axis along Z. What it is not: no
// 4- or 5-axis or lathe programs, no material (spindle speed, feed, chip load, deflection), no
// collision of the tool holder or shank, no undercuts (a height field holds one height per
// place).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/carve.h"
#include "sim/height_field.h"
#include "sim/program.h"
#include "sim/stock.h"
#include "sim/stock_mesh.h"
#include "sim/tool.h"

namespace tessik::sim {

struct SimulationSetup {
    ToolTable tools;    // by T number, with the default tool
    StockBounds stock;  // bounds the user gave; the others are chosen (choose_stock)
    GridOptions grid;
};

// A rapid that cut into the stock.
struct Crash {
    std::uint32_t move = 0;  // its number among the program's moves
    std::uint32_t line = 0;  // its program line
    friend bool operator==(const Crash&, const Crash&) = default;
};

class Simulation {
  public:
    // Chooses the stock and the grid. Throws SimError when they cannot be had (see choose_stock
    // and make_grid), std::bad_alloc when the cells do not fit in memory.
    Simulation(SimProgram program, const SimulationSetup& setup);
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    const SimProgram& program() const { return m_program; }
    // The tool of each tool index of the program.
    const std::vector<Tool>& tools() const { return m_carver.tools(); }
    const StockBox& stock() const { return m_stock; }
    const Grid& grid() const { return m_field.grid(); }
    const HeightField& field() const { return m_field; }

    // How many of the program's moves (from the first) the field shows carved.
    std::size_t carved() const { return m_carved; }
    // How many of the program's moves run up to and including its `feed_moves`-th feed move
    // (all of them when it has fewer): what carve_to takes when playback stands after that many
    // cutting moves (the viewer's path rows are made from the same feed moves). A walk over the
    // moves.
    std::size_t moves_through_feed(std::size_t feed_moves) const;
    // Carves the field to show the first `moves` moves (at most all of them): onward from
    // carved() when that is not more, else afresh from the uncut stock. False when the
    // progress hook asked to stop: the field is then uncut again (carved() 0). Throws what
    // Carver::carve throws (the field then uncut too).
    bool carve_to(std::size_t moves, const CarveOptions& options = {});
    // The rapids among the carved moves that cut into the stock, in program order.
    const std::vector<Crash>& crashes() const { return m_crashes; }
    // The volume the carved moves removed (HeightField::removed_volume).
    double removed_volume() const { return m_field.removed_volume(); }
    // The carved stock as a closed mesh.
    StockMesh mesh(const MeshOptions& options = {}) const { return stock_mesh(m_field, options); }

  private:
    void start_over();

    SimProgram m_program;
    StockBox m_stock;
    HeightField m_field;
    Carver m_carver;
    std::size_t m_carved = 0;
    std::vector<Crash> m_crashes;
};

}  // namespace tessik::sim
