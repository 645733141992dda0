// The simulation's stages timed: reading the program, carving the stock, making its mesh (with
// the marks of the moves, as the view takes it, and bare, as the STL file takes it). Wall and
// CPU time of each stage; run under /usr/bin/time -v for the peak memory, under taskset for a
// given number of cores:
//
//   taskset -c 0,1 build/test/bin/sim_bench                      # stellabee1, 1/16 in ball
//   python3 bench/cli/make_big_gcode.py /tmp/big5m.ngc 5000000
//   taskset -c 0,1 build/test/bin/sim_bench /tmp/big5m.ngc
//   sim_bench PROGRAM [TOOL] [CELLS] [RUNS] [--no-mesh]
//
// The carving runs RUNS times (default 3) on a fresh field; each run's times are printed. With
// --no-mesh no mesh is made, so that the peak memory is that of the program and the cells.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "sim/simulation.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Runs `stage` and prints its wall and CPU seconds.
template <typename Stage>
void timed(const char* name, Stage&& stage)
{
    const Clock::time_point wall = Clock::now();
    const double cpu = cpu_seconds();
    stage();
    std::printf("%-16s wall %7.3f s   cpu %7.3f s\n", name,
                std::chrono::duration<double>(Clock::now() - wall).count(), cpu_seconds() - cpu);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace tessik::sim;
    const std::string path =
        argc > 1 ? argv[1] : std::string(TESSIK_CORPUS_DIR) + "/gcode/stellabee1.ngc";
    const std::string description = argc > 2 ? argv[2] : "ball 1/16in";
    const std::size_t cells = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : kDefaultMaxCells;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
    const bool meshes = !(argc > 5 && std::string(argv[5]) == "--no-mesh");
    try {
        SimProgram program;
        timed("read", [&] { program = read_program(path); });
        if (program.outcome.end != tessik::ReadEnd::complete) {
            std::fprintf(stderr, "%s: not read whole\n", path.c_str());
            return 1;
        }
        SimulationSetup setup;
        setup.tools.default_tool = parse_tool(description, "in");
        setup.grid.max_cells = cells;
        Simulation simulation(std::move(program), setup);
        const Grid& grid = simulation.grid();
        std::printf("%s: %zu moves, %d x %d cells, %u cores\n", path.c_str(),
                    simulation.program().moves.size(), grid.nx, grid.ny, available_cores());
        for (int run = 0; run < runs; ++run) {
            simulation.carve_to(0);
            timed("carve", [&] { simulation.carve_to(simulation.program().moves.size()); });
        }
        std::printf("removed %.6g in^3, %zu crashes\n", simulation.removed_volume(),
                    simulation.crashes().size());
        if (!meshes) return 0;
        StockMesh mesh;
        timed("mesh by move", [&] { mesh = simulation.mesh(); });
        std::printf("  %zu points, %zu triangles\n", mesh.mesh.vertex_count(),
                    mesh.mesh.triangle_count());
        timed("mesh bare", [&] { mesh = simulation.mesh({false}); });
        std::printf("  %zu points, %zu triangles\n", mesh.mesh.vertex_count(),
                    mesh.mesh.triangle_count());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
