/*
 * Reads a whole regular file into one string under a size limit, and puts such a limit into words
 * for the error message. read_file_bytes opens the path once, refuses what it must not read, sizes
 * its buffer from the size found at opening, then reads until the system reports the end. That
 * size is only a first guess, so the buffer grows or is trimmed to what arrived. Refusals and read
 * errors leave as FileReadError, while a stop asked for by the progress callback returns normally.
 */
#include "model/file_bytes.h"

#include "base/open_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <unistd.h>

namespace tessik {

// Takes the largest unit that divides the limit exactly, so nothing is rounded: 1572864 gives
// "1536 KiB", not 1.5 MiB, and 0 falls through to "0 bytes".
std::string byte_size_text(std::size_t limit)
{
    constexpr std::size_t KiB = 1024;
    if (limit >= KiB * KiB * KiB && limit % (KiB * KiB * KiB) == 0) {
        return std::to_string(limit / (KiB * KiB * KiB)) + " GiB";
    }
    if (limit >= KiB * KiB && limit % (KiB * KiB) == 0) {
        return std::to_string(limit / (KiB * KiB)) + " MiB";
    }
    if (limit >= KiB && limit % KiB == 0) return std::to_string(limit / KiB) + " KiB";
    return std::to_string(limit) + " bytes";
}

std::string read_file_bytes(const std::string& path, std::size_t limit, std::string_view kind,
                            const ReadProgress& progress)
{
    constexpr std::size_t piece = std::size_t{4} << 20;
    const std::string kind_text(kind);
    const OpenedFile file = open_regular_file(path);
    if (file.refusal == OpenRefusal::open_failed) {
        throw FileReadError("Unable to open " + kind_text + " file: " + path + ": " +
                            std::strerror(file.error));
    }
    if (file.refusal != OpenRefusal::none) {
        const bool folder = file.refusal == OpenRefusal::folder;
        throw FileReadError("Unable to open " + kind_text + " file: " + path + ": " +
                            (folder ? "is a folder" : "not a regular file"));
    }
    const std::string too_large =
        kind_text + " file too large (over " + byte_size_text(limit) + "): " + path;
    // Checked before the buffer is sized, so an oversized file costs no memory.
    if (file.size > limit) throw FileReadError(too_large);
    // Reads up to `count` bytes at `at`; 0 at the end of the file.
    const auto read_some = [&](char* at, std::size_t count) -> std::size_t {
        for (;;) {
            const ssize_t got = ::read(file.file.get(), at, count);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno == EINTR || errno == EAGAIN) continue;
            // errno is copied first, since building the message may change it.
            const int error = errno;
            throw FileReadError("Unable to read " + kind_text + " file: " + path + ": " +
                                std::strerror(error));
        }
    };
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(file.size));
    std::size_t have = 0;
    // The file may grow or shrink while it is read: read until the end, never past the limit.
    for (;;) {
        if (have == bytes.size()) {
            // Full: a small read finds the usual end of the file without growing the buffer.
            char probe[4096];
            const std::size_t got = read_some(probe, sizeof probe);
            if (got == 0) break;
            if (have + got > limit) throw FileReadError(too_large);
            // One byte beyond the limit has room here, so that an overrun can be seen. With a
            // limit of 100000 and 60000 bytes read, a full probe gives max(64096, min(100001,
            // 120000)) = 100001.
            bytes.resize(std::max(have + got,
                                  std::min(limit + 1, std::max<std::size_t>(have * 2, 1 << 16))));
            std::memcpy(bytes.data() + have, probe, got);
            have += got;
            continue;
        }
        // Never 0, because a full buffer takes the branch above; a read of 0 bytes would look like
        // the end of the file.
        const std::size_t want =
            progress ? std::min(piece, bytes.size() - have) : bytes.size() - have;
        const std::size_t got = read_some(bytes.data() + have, want);
        if (got == 0) break;
        have += got;
        // The count is capped at the size found at opening, so a growing file never reports more
        // than its total.
        if (progress && !progress(std::min<std::uint64_t>(have, file.size), file.size)) {
            break;
        }
    }
    if (have > limit) throw FileReadError(too_large);
    bytes.resize(have);
    return bytes;
}

}  // namespace tessik
