#include "app/program_text.h"

#include "base/open_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tessik {

namespace {

std::string open_failure(const std::string& path, const std::string& reason)
{
    return "Unable to open file: " + path + " (" + reason + ")";
}

}  // namespace

ProgramText::ProgramText(const std::string& path, const std::atomic<bool>* cancel,
                         std::size_t line_limit)
    : m_path(path)
{
    OpenedFile opened = open_regular_file(path);
    if (opened.refusal == OpenRefusal::open_failed) {
        throw ProgramTextError(open_failure(path, std::strerror(opened.error)));
    }
    if (opened.refusal != OpenRefusal::none) {
        throw ProgramTextError(open_failure(path, "not a regular file"));
    }
    if (opened.size > max_bytes) {
        throw ProgramTextError("Program too large to list (over 512 MiB): " + path);
    }
    m_fd = std::move(opened.file);
    m_size = static_cast<std::size_t>(opened.size);
    m_stamp = stamp_of_descriptor(m_fd.get());

    // One pass in large pieces through a reused buffer; a start is recorded after each line end,
    // a CR LF pair counting as one.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<char> buffer(kChunk);
    // Lines of programs run 10 to 40 bytes: one reserve for most, a doubling or two for the rest.
    m_starts.reserve(m_size / 32 + 2);
    m_starts.push_back(0);
    std::size_t offset = 0;
    bool after_cr = false;
    while (offset < m_size) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) break;
        const ssize_t got =
            ::pread(m_fd.get(), buffer.data(), std::min(kChunk, m_size - offset), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const std::string reason = std::strerror(errno);
            throw ProgramTextError("Unable to read file: " + path + " (" + reason + ")");
        }
        if (got == 0) break;  // shorter than it was: index what there is
        const char* bytes = buffer.data();
        for (std::size_t i = 0; i < std::size_t(got); ++i) {
            const char c = bytes[i];
            if (c == '\n') {
                if (after_cr) {
                    // The LF of a CR LF: the line began after the CR; move its start past the LF.
                    m_starts.back() = std::uint32_t(offset + i + 1);
                } else {
                    m_starts.push_back(std::uint32_t(offset + i + 1));
                }
                after_cr = false;
            } else if (c == '\r') {
                m_starts.push_back(std::uint32_t(offset + i + 1));
                after_cr = true;
            } else {
                after_cr = false;
            }
        }
        offset += std::size_t(got);
        // Line limit + 1 has ended: more lines than are listed, and nothing later is read.
        if (m_starts.size() > line_limit + 1) break;
    }
    m_size = offset;
    // A last line without its end is a line; a start at the very end is not.
    if (m_starts.back() == m_size) {
        m_line_count = m_starts.size() - 1;
    } else {
        m_line_count = m_starts.size();
        m_starts.push_back(std::uint32_t(m_size));
    }
    if (m_line_count > line_limit) {
        // The start after the last listed line ends it.
        m_starts.resize(line_limit + 1);
        m_line_count = line_limit;
        m_cut_short = true;
    }
}

std::string ProgramText::line(std::size_t number) const
{
    if (number == 0 || number > m_line_count || !m_fd) return {};
    const std::size_t begin = m_starts[number - 1];
    const std::size_t end = m_starts[number];
    std::string text(std::min(end - begin, max_line_bytes), '\0');
    ssize_t got = -1;
    do {
        got = ::pread(m_fd.get(), text.data(), text.size(), off_t(begin));
    } while (got < 0 && errno == EINTR);
    text.resize(got > 0 ? std::size_t(got) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

namespace {

char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads `size` bytes at `offset` of `fd` into `into`; the bytes read (fewer at the end).
std::size_t read_at(int fd, char* into, std::size_t size, std::size_t offset)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    return got;
}

}  // namespace

std::optional<std::size_t> ProgramText::find_bytes(std::size_t begin, std::size_t end,
                                                   std::string_view needle, bool match_case,
                                                   bool last) const
{
    if (end <= begin || end - begin < needle.size()) return std::nullopt;
    // Pieces overlap by the needle's length less one, so a match across their edge is found in
    // the one it starts in.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::size_t overlap = needle.size() - 1;
    std::vector<char> buffer(kPiece + overlap);
    const auto search = [&](std::size_t at, std::size_t starts) -> std::optional<std::size_t> {
        // Matches starting in [at, at + starts), read to at + starts + overlap.
        const std::size_t want = std::min(starts + overlap, end - at);
        const std::size_t got = read_at(m_fd.get(), buffer.data(), want, at);
        if (!match_case) {
            for (std::size_t i = 0; i < got; ++i) buffer[i] = folded(buffer[i]);
        }
        const std::string_view piece(buffer.data(), got);
        std::optional<std::size_t> found;
        for (std::size_t p = piece.find(needle); p != std::string_view::npos && p < starts;
             p = piece.find(needle, p + 1)) {
            found = at + p;
            if (!last) break;
        }
        return found;
    };
    const std::size_t first_start = begin;
    const std::size_t last_start = end - needle.size();  // the last place a match may start
    if (!last) {
        for (std::size_t at = first_start; at <= last_start; at += kPiece) {
            const std::size_t starts = std::min(kPiece, last_start - at + 1);
            if (const auto found = search(at, starts)) return found;
        }
        return std::nullopt;
    }
    for (std::size_t stop = last_start + 1; stop > first_start;) {
        const std::size_t at = stop - first_start > kPiece ? stop - kPiece : first_start;
        if (const auto found = search(at, stop - at)) return found;
        stop = at;
    }
    return std::nullopt;
}

std::size_t ProgramText::line_at(std::size_t offset) const
{
    // The last start at or before the offset; m_starts[n - 1] starts line n.
    const auto after =
        std::upper_bound(m_starts.begin(), m_starts.begin() + m_line_count, std::uint32_t(offset));
    return std::size_t(after - m_starts.begin());
}

std::optional<std::size_t> ProgramText::find(std::string_view needle, std::size_t from,
                                             bool forward, bool match_case) const
{
    if (needle.empty() || needle.find_first_of("\r\n") != std::string_view::npos ||
        m_line_count == 0 || !m_fd || changed_on_disk()) {
        return std::nullopt;
    }
    std::string wanted(needle);
    if (!match_case) {
        for (char& c : wanted) c = folded(c);
    }
    const std::size_t end = m_starts[m_line_count];
    if (from > m_line_count) from = forward ? m_line_count : 0;
    // Line `from` spans [from_begin, from_end); line 0 is empty, before the first.
    const std::size_t from_begin = from == 0 ? 0 : m_starts[from - 1];
    const std::size_t from_end = from == 0 ? 0 : m_starts[from];
    std::optional<std::size_t> found;
    if (forward) {
        found = find_bytes(from_end, end, wanted, match_case, false);
        if (!found) found = find_bytes(0, std::min(from_end, end), wanted, match_case, false);
    } else {
        const std::size_t before = from == 0 ? end : from_begin;
        found = find_bytes(0, before, wanted, match_case, true);
        if (!found) found = find_bytes(before, end, wanted, match_case, true);
    }
    if (!found) return std::nullopt;
    return line_at(*found);
}

bool ProgramText::changed_on_disk() const
{
    if (!m_stamp || stamp_of_descriptor(m_fd.get()) != m_stamp) return true;
    const std::optional<FileStamp> named = stamp_of_path(m_path);
    return !named || named->device != m_stamp->device || named->inode != m_stamp->inode;
}

}  // namespace tessik
