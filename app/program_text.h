#pragma once
// The text of a program for the Program panel, without holding it: the open file and the offset
// of each line's start (4 bytes a line). A line is fetched from the file when it is shown.
//
// Lines end as the G-code reader ends them: at a line feed, a carriage return, or the pair
// CR LF; so line n here is the reader's program line n. A last line without its end counts; an
// empty file has no line.
//
// A file changed on disk after indexing would show whatever its bytes now are at the old offsets:
// changed_on_disk tells, so that the panel shows a notice instead. Reading never goes past what
// is there.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/open_file.h"

namespace tessik {

class ProgramTextError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ProgramText {
  public:
    // The most bytes indexed: the G-code reader's own limit, so offsets fit 32 bits.
    static constexpr std::size_t max_bytes = std::size_t{512} << 20;
    // The most bytes of one line that are shown.
    static constexpr std::size_t max_line_bytes = 4096;
    // The most lines listed (an index of 256 MiB): a file of nothing but line ends would
    // otherwise take four times its size. Lines after these are not listed.
    static constexpr std::size_t max_lines = std::size_t{64} << 20;

    // Opens `path` (a regular file only) and indexes its lines (at most `line_limit` of them),
    // stopping early when `cancel` becomes true. Throws ProgramTextError ("Unable to open file:
    // PATH (reason)", "Program too large to list (over 512 MiB): PATH") or on a read error.
    explicit ProgramText(const std::string& path, const std::atomic<bool>* cancel = nullptr,
                         std::size_t line_limit = max_lines);
    ProgramText(const ProgramText&) = delete;
    ProgramText& operator=(const ProgramText&) = delete;

    std::size_t line_count() const { return m_line_count; }
    // True when the file has more lines than the limit and only those are listed.
    bool cut_short() const { return m_cut_short; }
    // Line `number` (1-based) without its end, at most max_line_bytes of it; empty for a
    // number out of range.
    std::string line(std::size_t number) const;
    const std::string& path() const { return m_path; }
    // True when the file has changed since it was indexed: written to or truncated (its size or
    // modification time moved), or its name now stands for another file (replaced). Two system
    // calls, no reading.
    bool changed_on_disk() const;
    // Bytes held for the index.
    std::size_t index_bytes() const { return m_starts.capacity() * sizeof(std::uint32_t); }

    // The next line holding `needle` after line `from` (forward), or before it, going round the
    // ends of the text: the whole of each line is searched, and line `from` itself comes last.
    // `from` 0 stands before the first line going forward and after the last going back. ASCII
    // letters match in either case unless `match_case`. Empty when no line holds it, when
    // `needle` is empty or holds a line end, and when the file has changed on disk. Reads the
    // file in large pieces, never more than one of them at a time.
    std::optional<std::size_t> find(std::string_view needle, std::size_t from, bool forward,
                                    bool match_case) const;

  private:
    // The offset of the first (or, with `last`, the last) match of `needle` that lies wholly in
    // bytes [begin, end) of the file; `folded` is the needle in lower case when case is ignored.
    std::optional<std::size_t> find_bytes(std::size_t begin, std::size_t end,
                                          std::string_view needle, bool match_case,
                                          bool last) const;
    // The line (1-based) holding byte `offset`.
    std::size_t line_at(std::size_t offset) const;

    FileDescriptor m_fd;
    std::optional<FileStamp> m_stamp;  // the file as it was indexed
    std::string m_path;
    std::size_t m_size = 0;
    std::size_t m_line_count = 0;
    bool m_cut_short = false;
    // Start of every line and, after the last, the file's size: line n spans
    // [m_starts[n-1], m_starts[n]) with its end.
    std::vector<std::uint32_t> m_starts;
};

}  // namespace tessik
