/*
 * Carves onward from the moves already applied, and resets field, crash list and count together
 * when that cannot go on, since a lowered cell keeps no earlier height to return to.
 */
#include "sim/simulation.h"

#include <algorithm>
#include <utility>

namespace tessik::sim {

namespace {

StockBox stock_of(const SimProgram& program, const SimulationSetup& setup)
{
    return choose_stock(program, program_tools(program, setup.tools), setup.stock);
}

}  // namespace

// Members initialise in declaration order: the stock reads the moved-in m_program, the grid needs
// the stock, and the carver keeps a reference to m_program.
Simulation::Simulation(SimProgram program, const SimulationSetup& setup)
    : m_program(std::move(program)),
      m_stock(stock_of(m_program, setup)),
      m_field(make_grid(m_stock, setup.grid)),
      m_carver(m_program, program_tools(m_program, setup.tools), m_field.grid())
{
}

void Simulation::start_over()
{
    m_field.reset();
    m_crashes.clear();
    m_carved = 0;
}

std::size_t Simulation::moves_through_feed(std::size_t feed_moves) const
{
    const std::vector<SimMove>& moves = m_program.moves;
    if (feed_moves == 0) return 0;
    std::size_t feeds = 0;
    for (std::size_t k = 0; k < moves.size(); ++k) {
        // For feed, rapid, feed, a feed_moves of 2 returns 3, and trailing rapids stay out.
        if (!moves[k].rapid && ++feeds == feed_moves) return k + 1;
    }
    return moves.size();
}

bool Simulation::carve_to(std::size_t moves, const CarveOptions& options)
{
    moves = std::min(moves, m_program.moves.size());
    if (moves < m_carved) start_over();
    std::optional<std::vector<std::uint32_t>> crashed;
    try {
        crashed = m_carver.carve(m_field, m_carved, moves, options);
    } catch (...) {
        start_over();
        throw;
    }
    if (!crashed) {
        start_over();
        return false;
    }
    // The carved range began at m_carved, so appending keeps program order without duplicates.
    for (const std::uint32_t move : *crashed)
        m_crashes.push_back({move, m_program.moves[move].line});
    m_carved = moves;
    return true;
}

}  // namespace tessik::sim
