/*
 * Reads a whole file into memory in pieces, so that between pieces it can publish a percentage and
 * notice a cancel.
 */
#include "app/load_job.h"

#include "base/open_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tessik {

void LoadJob::report(std::size_t done, std::size_t total, int from, int to)
{
    const double share = total == 0 ? 1.0 : std::min(1.0, double(done) / double(total));
    percent.store(from + static_cast<int>(share * (to - from)), std::memory_order_relaxed);
}

bool read_file_with_progress(const std::string& path, LoadJob& job, int from, int to,
                             std::string& bytes)
{
    const OpenedFile opened = open_regular_file(path);
    if (!opened.file) return false;
    const int fd = opened.file.get();
    const auto total = static_cast<std::size_t>(opened.size);
    bytes.clear();
    try {
        bytes.resize(total);
    } catch (...) {
        return false;
    }
    // With 8 MiB pieces, a 32 MiB file mapped to 0 to 50 stores 12 after the first full read (12.5
    // truncated).
    constexpr std::size_t piece = std::size_t{8} << 20;
    std::size_t done = 0;
    while (done < total) {
        if (job.cancelled.load(std::memory_order_relaxed)) break;
        // Capped at the size found on opening, so a growing file cannot overrun the buffer.
        const ssize_t got = ::read(fd, bytes.data() + done, std::min(piece, total - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // an error, or the file became shorter
        done += static_cast<std::size_t>(got);
        job.report(done, total, from, to);
    }
    // On false, bytes may still have its full length, with zeros after the part read.
    return done == total;
}

}  // namespace tessik
