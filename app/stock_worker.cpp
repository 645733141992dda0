/*
 * Carves the stock on one background thread, started by the first request and joined by the
 * destructor. A request goes into a single pending slot; run() takes it, and work() reads the
 * program if its serial is new, carves in steps to the move asked for and posts a result that
 * waits for take_result(). The mutex guards the two slots and the stop and working flags, while
 * halt, cancel count and percentage are atomics that can be read in the midst of a step. The
 * simulation is changed on the worker thread, so a cancel from outside only raises a count that
 * the work checks.
 */
#include "app/stock_worker.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "model/load_design.h"
#include "view/core/stock_picture.h"

namespace tessik {

namespace {

// The shares of the work in hand its stages take, in percent: reading the program, carving, and
// making the picture.
constexpr int kReadEnd = 30;
// Making the picture has what is left up to 100.
constexpr int kCarveEnd = 90;

// Maps progress within one stage to its part of the whole, rounding down: 50 of 200 between 0 and
// 30 gives 7. A total of 0 counts as done, and progress beyond the total is held at the stage's
// end.
int share(std::uint64_t done, std::uint64_t total, int from, int to)
{
    const double part = total == 0 ? 1.0 : std::min(1.0, double(done) / double(total));
    return from + static_cast<int>(part * (to - from));
}

}  // namespace

// m_stop ends the wait in run(), and m_halt makes work in hand give up at its next check. Both are
// set before the join, which would otherwise last until the carving is finished.
StockWorker::~StockWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_pending.reset();
    }
    m_halt.store(true);
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

// Replaces a request that has not been taken yet, so quick playback steps do not queue up. The
// first call starts the thread, which cannot look at the slot until the lock is released.
void StockWorker::request(std::shared_ptr<const StockInput> input, unsigned long serial,
                          std::size_t feed_moves)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending = Request{std::move(input), serial, feed_moves};
        if (!m_thread.joinable()) m_thread = std::thread([this]() { run(); });
    }
    m_wake.notify_one();
}

// Returns without waiting for the work to stop. Raising the count under the lock keeps order with
// run(): a request made after this call is taken with the new count and is not seen as cancelled.
void StockWorker::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_pending.reset();
    m_result.reset();
    m_cancelled.fetch_add(1);
    m_percent.store(-1, std::memory_order_relaxed);
}

// A result not yet taken counts as busy, so that the caller goes on polling until it has fetched
// it.
bool StockWorker::busy() const
{
    const std::lock_guard lock(m_mutex);
    return m_working || m_pending.has_value() || m_result.has_value();
}

std::optional<StockResult> StockWorker::take_result()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_result, std::nullopt);
}

void StockWorker::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        // The condition also covers a request that arrived during work, when nobody was waiting to
        // be notified.
        m_wake.wait(lock, [this]() { return m_stop || m_pending.has_value(); });
        if (m_stop) break;
        Request request = std::move(*m_pending);
        m_pending.reset();
        // Set under the same lock that empties the slot, so busy() sees no gap between the two.
        m_working = true;
        const unsigned long cancels = m_cancelled.load();
        const unsigned long serial = request.serial;
        // The work runs unlocked, so the window can go on asking and polling meanwhile.
        lock.unlock();
        try {
            work(std::move(request), cancels);
        } catch (const std::exception& error) {
            // What the stages do not word themselves (memory for the program, a thread).
            m_simulation.reset();
            StockResult failed;
            failed.serial = serial;
            failed.failure = dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                                 ? std::string("out of memory")
                                 : std::string(error.what());
            post(std::move(failed), cancels);
        }
        lock.lock();
        m_working = false;
        // The cancelled simulation is released here, by the thread that uses it.
        if (m_cancelled.load() != cancels) m_simulation.reset();
    }
    m_simulation.reset();
}

// Tells whether work on this serial, standing at `carved` moves, has become pointless; the
// progress callbacks stop on it. With 5000 moves carved, a waiting request that ends at move 3000
// stops the step, while one for 8000 lets it finish. Takes the mutex, so callers must not hold it.
bool StockWorker::superseded(unsigned long serial, std::size_t carved, unsigned long cancels) const
{
    if (m_halt.load() || m_cancelled.load() != cancels) return true;
    const std::lock_guard lock(m_mutex);
    if (!m_pending) return false;
    if (m_pending->serial != serial) return true;
    // Fewer moves than carved: the field starts over anyway.
    return m_pending->feed_moves != kAllFeedMoves && m_simulation &&
           moves_through_feed(m_pending->feed_moves) < carved;
}

// Turns a count of feed moves into a count of moves, rapids included, that ends with that feed
// move. With m_feeds_before {0, 50, 110}, feed move 60 is sought in block 1: the walk starts at
// move 64 with 50 feeds counted and stops at the tenth one there. A count beyond the program's
// feed moves gives all its moves.
std::size_t StockWorker::moves_through_feed(std::size_t feed_moves) const
{
    const std::vector<sim::SimMove>& moves = m_simulation->program().moves;
    if (feed_moves == 0 || m_feeds_before.empty()) return 0;
    // The last block with fewer feed moves before it, then a walk through it.
    const auto block =
        std::lower_bound(
            m_feeds_before.begin(), m_feeds_before.end(),
            static_cast<std::uint32_t>(std::min<std::size_t>(feed_moves, 0xFFFFFFFFu))) -
        m_feeds_before.begin() - 1;
    std::size_t feeds = m_feeds_before[std::size_t(std::max<std::ptrdiff_t>(block, 0))];
    for (std::size_t k = std::size_t(std::max<std::ptrdiff_t>(block, 0)) * 64; k < moves.size();
         ++k) {
        if (!moves[k].rapid && ++feeds == feed_moves) return k + 1;
    }
    return moves.size();
}

// Checks the cancel count under the lock that cancel() takes, so a result of cancelled work cannot
// appear after the cancel.
void StockWorker::post(StockResult result, unsigned long cancels)
{
    const std::lock_guard lock(m_mutex);
    if (m_stop || m_cancelled.load() != cancels) return;
    m_result = std::move(result);
    m_working = false;  // this work's last step: busy() now waits for the result to be taken
}

void StockWorker::work(Request request, unsigned long cancels)
{
    const auto halted = [this, cancels]() {
        return m_halt.load() || m_cancelled.load() != cancels;
    };
    const StockInput& input = *request.input;
    const bool fresh = !m_simulation || m_serial != request.serial;
    // Without a program to read there is no share to tell until carving reports one.
    m_percent.store(fresh ? 0 : -1, std::memory_order_relaxed);
    if (fresh) {
        m_simulation.reset();  // its memory back before the next is read
        sim::ProgramOptions reading = input.reading;
        const unsigned long serial = request.serial;
        reading.progress = [this, serial, cancels](std::uint64_t done, std::uint64_t total) {
            m_percent.store(share(done, total, 0, kReadEnd), std::memory_order_relaxed);
            return !superseded(serial, 0, cancels);
        };
        sim::SimProgram program = sim::read_program(input.path, reading);
        // A read that was stopped yields no result, not a failure; run() goes on to the waiting
        // request.
        if (superseded(serial, 0, cancels)) return;
        StockResult failed;
        failed.serial = serial;
        if (const std::optional<std::string> failure =
                failure_text(DesignKind::gcode, program.outcome)) {
            failed.failure = *failure;
            post(std::move(failed), cancels);
            return;
        }
        try {
            const std::vector<sim::Tool> tools = sim::program_tools(program, input.setup.tools);
            m_has_default_stock = false;
            try {
                // Worked out before the program is moved into the simulation below.
                m_default_stock = sim::choose_stock(program, tools);
                m_has_default_stock = true;
            } catch (const sim::SimError&) {
                // A program without feed moves has none; the given bounds may still make one.
            }
            m_simulation = std::make_unique<sim::Simulation>(std::move(program), input.setup);
        } catch (const sim::SimError& error) {
            failed.failure = error.what();
            post(std::move(failed), cancels);
            return;
        }
        // Set only once the simulation exists, so a failed attempt is not taken for one that can
        // be carved on.
        m_serial = serial;
        m_step_moves = kFirstStepMoves;
        const std::vector<sim::SimMove>& moves = m_simulation->program().moves;
        // One entry for every 64 moves, rounded up: 130 moves make 3 blocks. Each entry holds the
        // feed moves before its block, which keeps the walk in moves_through_feed() short.
        m_feeds_before.assign((moves.size() + 63) / 64, 0);
        std::uint32_t feeds = 0;
        for (std::size_t k = 0; k < moves.size(); ++k) {
            if (k % 64 == 0) m_feeds_before[k / 64] = feeds;
            feeds += moves[k].rapid ? 0 : 1;
        }
    }
    sim::Simulation& simulation = *m_simulation;
    const int carve_from = fresh ? kReadEnd : 0;
    const auto moves_for = [this, &simulation](std::size_t feed_moves) {
        return feed_moves == kAllFeedMoves ? simulation.program().moves.size()
                                           : moves_through_feed(feed_moves);
    };
    std::size_t target = moves_for(request.feed_moves);
    while (true) {
        {
            // A newer request for the same simulation takes over here; one for another waits
            // for the loop in run().
            const std::lock_guard lock(m_mutex);
            if (m_pending) {
                if (m_pending->serial != request.serial) return;
                request = std::move(*m_pending);
                m_pending.reset();
                target = moves_for(request.feed_moves);
            }
        }
        if (halted()) return;
        if (simulation.carved() == target) break;
        if (target < simulation.carved()) simulation.carve_to(0);  // back: from the uncut stock
        const std::size_t from = simulation.carved();
        const std::size_t end = std::min(target, from + m_step_moves);
        const auto started = std::chrono::steady_clock::now();
        const unsigned long serial = request.serial;
        sim::CarveOptions options;
        // Places the progress of one step within the whole target: for a step from 1000 to 3000 of
        // 4000 moves, half done means move 2000, which is 60 percent when carving runs from 30 to
        // 90.
        options.progress = [&, serial](std::uint64_t done, std::uint64_t total) {
            const double part = total == 0 ? 1.0 : double(done) / double(total);
            const auto at = static_cast<std::uint64_t>(double(from) + double(end - from) * part);
            m_percent.store(share(at, target, carve_from, kCarveEnd), std::memory_order_relaxed);
            return !superseded(serial, from, cancels);
        };
        bool carved = false;
        try {
            carved = simulation.carve_to(end, options);
        } catch (const sim::SimError& error) {
            StockResult failed;
            failed.serial = request.serial;
            failed.failure = error.what();
            // Ends the life of what `simulation` refers to, so the method must return without
            // touching it again. The next request reads the program anew.
            m_simulation.reset();
            post(std::move(failed), cancels);
            return;
        }
        if (!carved) continue;  // stopped for a newer request (or a cancel): looked at above
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        // Sizes the next step by the speed of this one, so that steps take about kStepMilliseconds
        // and a newer request is looked at soon. The time counts as at least 1 ms, which avoids a
        // division by zero.
        const double rate = double(end - from) / std::max(ms, 1.0);
        m_step_moves = static_cast<std::size_t>(
            std::clamp(rate * kStepMilliseconds, 1024.0, double(std::size_t(1) << 24)));
        m_percent.store(share(simulation.carved(), target, carve_from, kCarveEnd),
                        std::memory_order_relaxed);
    }

    StockResult result;
    result.serial = request.serial;
    result.feed_moves = request.feed_moves;
    result.moves = simulation.carved();
    result.program_moves = simulation.program().moves.size();
    result.crashes = simulation.crashes();
    result.removed_volume = simulation.removed_volume();
    result.stock = simulation.stock();
    result.default_stock = m_default_stock;
    result.has_default_stock = m_has_default_stock;
    result.grid = simulation.grid();
    result.tool_numbers = simulation.program().tool_numbers;
    try {
        // Running out of memory here becomes this result's failure, and the result then has no
        // picture, so the failure must be looked at first.
        result.picture = stock_picture(simulation.field(), simulation.program().moves.size());
    } catch (const std::bad_alloc&) {
        result.failure = "out of memory for the stock's picture";
    } catch (const std::length_error& error) {
        result.failure = error.what();
    }
    m_percent.store(100, std::memory_order_relaxed);
    if (halted()) return;
    post(std::move(result), cancels);
}

}  // namespace tessik
