#pragma once
// The simulated stock of the program shown, carved on a worker thread the window owns.
//
// The window asks for the stock of a program carved up to a number of its feed moves (the
// playback slider's position, or all of them); the worker reads the program, sets up the
// simulation and carves it in short steps, so that a newer request takes over at the next step
// (the newest wins: requests never queue up), then makes the stock's picture for the view
// (view/core/stock_picture.h) and leaves it for the window to take. Carving onward reuses what
// is carved; going back starts over from the uncut stock; a request for another program or set-up
// reads the file again. The worker touches no widget: the window polls for the result.
//
// One thread, made at the first request and joined when the worker goes (its carving's own
// threads are joined by each step). cancel() stops the work at once (within a step's progress
// call) and drops the simulation.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/simulation.h"
#include "view/core/ramped_mesh.h"

namespace tessik {

// What a simulation is of: a change of any of it starts over from the file.
struct StockInput {
    std::string path;
    sim::SimulationSetup setup;
    sim::ProgramOptions reading;
};

// Carve every move.
inline constexpr std::size_t kAllFeedMoves = static_cast<std::size_t>(-1);

struct StockResult {
    unsigned long serial = 0;    // of the request's input
    std::size_t feed_moves = 0;  // as asked
    std::size_t moves = 0;       // of the program's moves carved
    std::size_t program_moves = 0;
    // The picture for the view (empty when `failure` is set).
    std::optional<RampedMesh> picture;
    std::vector<sim::Crash> crashes;
    double removed_volume = 0.0;
    sim::StockBox stock;          // the stock simulated
    sim::StockBox default_stock;  // the one chosen without given bounds (for the dialog)
    bool has_default_stock = false;
    sim::Grid grid;
    std::vector<std::int32_t> tool_numbers;  // the T numbers the program uses
    std::optional<std::string> failure;      // why there is no stock
};

class StockWorker {
  public:
    StockWorker() = default;
    ~StockWorker();
    StockWorker(const StockWorker&) = delete;
    StockWorker& operator=(const StockWorker&) = delete;

    // The stock of `input` (numbered `serial`: a new number for a new input) carved through its
    // first `feed_moves` feed moves. Replaces a request not yet taken up.
    void request(std::shared_ptr<const StockInput> input, unsigned long serial,
                 std::size_t feed_moves);
    // Stops whatever runs or waits and drops the simulation; a result not yet taken is dropped.
    void cancel();
    // The latest result, once.
    std::optional<StockResult> take_result();
    // True from a request until its result has been taken (or it is cancelled).
    bool busy() const;
    // How far the work in hand has come, 0 to 100; -1 while unknown.
    int percent() const { return m_percent.load(std::memory_order_relaxed); }

    // Moves carved per step at first; then as many as take about kStepMilliseconds.
    static constexpr std::size_t kFirstStepMoves = 4096;
    static constexpr double kStepMilliseconds = 60.0;

  private:
    struct Request {
        std::shared_ptr<const StockInput> input;
        unsigned long serial = 0;
        std::size_t feed_moves = 0;
    };
    void run();
    // Works on `request` until its result is posted or a newer request takes over; `cancels`
    // is the count of cancels when it began (a cancel since stops it).
    void work(Request request, unsigned long cancels);
    // True when the work on `serial` should stop: the worker goes, the work is cancelled, or a
    // newer request asks for another input or for fewer moves than `carved`, the moves carved
    // when the step began (the field starts over anyway).
    bool superseded(unsigned long serial, std::size_t carved, unsigned long cancels) const;
    // Leaves the result for the window, unless the work was cancelled meanwhile.
    void post(StockResult result, unsigned long cancels);
    // The moves through the first `feed_moves` feed moves of the simulation's program
    // (Simulation::moves_through_feed) from an index of every 64th move.
    std::size_t moves_through_feed(std::size_t feed_moves) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    std::optional<StockResult> m_result;
    bool m_stop = false;
    bool m_working = false;
    std::atomic<bool> m_halt{false};            // the worker goes
    std::atomic<unsigned long> m_cancelled{0};  // counts cancels
    std::atomic<int> m_percent{-1};
    std::thread m_thread;

    // The worker thread's own.
    std::unique_ptr<sim::Simulation> m_simulation;
    unsigned long m_serial = 0;  // of m_simulation
    std::size_t m_step_moves = kFirstStepMoves;
    sim::StockBox m_default_stock;
    bool m_has_default_stock = false;
    // The feed moves before every 64th move of the program.
    std::vector<std::uint32_t> m_feeds_before;
};

}  // namespace tessik
