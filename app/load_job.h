#pragma once
// Reading a design file on a worker thread while the window keeps answering.
//
// The window starts one read at a time (Application::run_read) and waits for it in a local event
// loop, so a load still runs from start to end inside the handler that began it and keeps the
// designed order of its events (view cleared, unit question, boxes, statuses), while input,
// redraws and the progress on the status bar go on. The worker shares only this job with the
// window: it never touches a widget; what it reads it keeps in storage the read function owns.
// A cancelled read is abandoned: the window goes on at once and whatever the worker still
// delivers is dropped.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>

namespace tessik {

struct LoadJob {
    // Share of the work done, 0 to 100; -1 while unknown.
    std::atomic<int> percent{-1};
    // Set by the window (Esc, Cancel); a read may look at it to stop early.
    std::atomic<bool> cancelled{false};
    // Set by the worker when the read function has returned or thrown.
    std::atomic<bool> finished{false};
    // What the read function threw; written before `finished` is set.
    std::exception_ptr failure;

    // Sets percent to `from` + done/total of the span up to `to`.
    void report(std::size_t done, std::size_t total, int from, int to)
    {
        const double share = total == 0 ? 1.0 : std::min(1.0, double(done) / double(total));
        percent.store(from + static_cast<int>(share * (to - from)), std::memory_order_relaxed);
    }
};

}  // namespace tessik
