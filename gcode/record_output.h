#pragma once
// The inside of a reading, shared by the record-list reader (read_g_code.cpp) and the streamed
// path reader (path_stream.cpp). Internal to the G-code library.
//
// The modal reader hands each record it makes to a RecordOutput: the record-list output keeps
// them all in g_code_data; the path output turns moves into the viewer's rows at once and keeps
// nothing else. Lines come from a LineSplitter, which cuts a program held whole or read in chunks
// at LF, CR or CR LF alike.

#include "gcode/g_code_reader.h"
#include "gcode/run_time.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tessik::reading {

class RecordOutput {
  public:
    virtual ~RecordOutput() = default;
    virtual void add(GCodeRecord&& record) = 0;
    // The same for a linear move, the most common record, without making a GCodeRecord first.
    virtual void add_linear(const LinearMove& move) { add(GCodeRecord(move)); }
    // A line piece of an arc (G2, G3): a linear move to every output but the viewer's rows,
    // which remember which rows are arcs.
    virtual void add_arc_piece(const LinearMove& move) { add_linear(move); }
    // The end of a reading: `complete` when the whole program was read, so the unset coordinates
    // of the first moves are resolved (only then).
    virtual void finish(bool complete) = 0;
};

// The place of the first LF or CR in `text`, or its size when there is none. Eight bytes are
// looked at a time: a byte equal to LF or CR becomes zero after the exclusive or, and the lowest
// zero byte of a word is found exactly by the borrow trick (a false mark can only sit above a true
// one).
inline std::size_t find_line_end(std::string_view text)
{
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHighs = 0x8080808080808080u;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + i, 8);
            const std::uint64_t lf = word ^ (kOnes * '\n');
            const std::uint64_t cr = word ^ (kOnes * '\r');
            const std::uint64_t zero = ((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr);
            const std::uint64_t found = zero & kHighs;
            if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
    }
    for (; i < size; ++i) {
        if (data[i] == '\n' || data[i] == '\r') return i;
    }
    return size;
}

// The most a line may hold outside its comments (the line budget), in bytes. A longer line is
// refused with its number (line_cleaning.cpp); a comment may be any length, but past the budget
// only its start is kept.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
// Of a line longer than the budget, the comments keep at most this many bytes in all.
inline constexpr std::size_t kMaxKeptCommentBytes = std::size_t{64} << 10;

// Cuts bytes into lines without their ends, across the edges of chunks. A line is held whole
// while it fits the line budget. Past it, only its text outside comments is kept (to one byte
// over the budget, enough for the line to be refused) and the first kMaxKeptCommentBytes of its
// comments, so that a comment of any length is skipped without being held: memory stays within
// about twice the budget whatever the line.
class LineSplitter {
  public:
    // Calls on_line(line) for each line completed by `chunk`; stops and returns false as soon as
    // on_line returns false.
    template <typename OnLine>
    bool feed(std::string_view chunk, OnLine&& on_line)
    {
        std::size_t pos = 0;
        if (m_skip_lf && !chunk.empty()) {
            if (chunk.front() == '\n') pos = 1;
            m_skip_lf = false;
        }
        while (pos < chunk.size()) {
            const std::size_t end = pos + find_line_end(chunk.substr(pos));
            if (end == chunk.size()) {
                keep(chunk.substr(pos));
                return true;
            }
            bool go_on = true;
            if (m_partial.empty() && !m_squeezing && end - pos <= kMaxLineBytes) {
                go_on = on_line(chunk.substr(pos, end - pos));
            } else {
                keep(chunk.substr(pos, end - pos));
                go_on = on_line(std::string_view(m_partial));
                clear();
            }
            pos = end + 1;
            if (chunk[end] == '\r') {
                if (pos < chunk.size()) {
                    if (chunk[pos] == '\n') ++pos;
                } else {
                    m_skip_lf = true;
                }
            }
            if (!go_on) return false;
        }
        return true;
    }

    // The last line, when the program does not end with a line end.
    template <typename OnLine>
    bool finish(OnLine&& on_line)
    {
        if (m_partial.empty() && !m_squeezing) return true;
        const bool go_on = on_line(std::string_view(m_partial));
        clear();
        return go_on;
    }

  private:
    // Where a byte of an overlong line stands: outside comments, in a "(" comment (to the first
    // ")"), or after a ";" outside parentheses (to the end of the line), as the cleaner reads it.
    enum class Place { text, parenthesis, semicolon };

    void keep(std::string_view piece)
    {
        if (!m_squeezing && m_partial.size() + piece.size() <= kMaxLineBytes) {
            m_partial.append(piece);
            return;
        }
        if (!m_squeezing) {
            // The line outgrows the budget: what is held so far is squeezed as the rest will be.
            m_squeezing = true;
            std::string held;
            held.swap(m_partial);
            squeeze(held);
        }
        squeeze(piece);
    }

    void squeeze(std::string_view piece)
    {
        for (const char c : piece) {
            switch (m_place) {
                case Place::text:
                    if (c == '(' || c == ';') {
                        m_place = c == '(' ? Place::parenthesis : Place::semicolon;
                        m_comment_kept = m_comment_bytes < kMaxKeptCommentBytes;
                        if (m_comment_kept) keep_comment(c);
                    } else if (m_text_bytes <= kMaxLineBytes) {
                        ++m_text_bytes;
                        m_partial.push_back(c);
                    }
                    break;
                case Place::parenthesis:
                    if (c == ')') {
                        // A kept comment keeps its end, so the text after it stays outside.
                        if (m_comment_kept) m_partial.push_back(c);
                        m_place = Place::text;
                    } else if (m_comment_kept && m_comment_bytes < kMaxKeptCommentBytes) {
                        keep_comment(c);
                    }
                    break;
                case Place::semicolon:
                    if (m_comment_kept && m_comment_bytes < kMaxKeptCommentBytes) keep_comment(c);
                    break;
            }
        }
    }

    void keep_comment(char c)
    {
        ++m_comment_bytes;
        m_partial.push_back(c);
    }

    void clear()
    {
        m_partial.clear();
        if (m_partial.capacity() > 2 * kMaxLineBytes) std::string().swap(m_partial);
        m_squeezing = false;
        m_place = Place::text;
        m_text_bytes = 0;
        m_comment_bytes = 0;
        m_comment_kept = false;
    }

    std::string m_partial;
    bool m_skip_lf = false;
    // Of a line longer than the budget:
    bool m_squeezing = false;
    Place m_place = Place::text;
    std::size_t m_text_bytes = 0;     // kept outside comments
    std::size_t m_comment_bytes = 0;  // kept inside comments
    bool m_comment_kept = false;      // whether the comment being read is kept
};

// The unset coordinates of the first moves become the first values of their axes, as a complete
// reading leaves its record list.
void resolve_unset_coordinates(GCodeRecordList& data);

class ProgramReader;
class ControlFlow;

// One reading of a program by `reader` into `output`. The reader's read_end, stop_message and
// messages follow it.
class Reading {
  public:
    // `budget`: the most records the reading may make (G_Code_Reader::record_budget).
    Reading(G_Code_Reader& reader, RecordOutput& output, bool xy_arc_to_line, std::size_t budget);
    ~Reading();

    // Reads one line. False when the reading stopped early (a failed definition). Throws
    // GCodeError for input it cannot read past, after marking the reading failed.
    bool line(std::string_view raw);
    // After the last line: runs what the O-word flow has left, resolves the unset coordinates
    // and marks the reading complete. Throws GCodeError, after marking the reading failed, for a
    // construct left open.
    void complete();
    // Marks the reading failed with `message` (a read error of the file).
    void fail(const std::string& message);
    // Ends the reading where it is, at the caller's request: read_end `cancelled`.
    void cancel();
    // Times the program's motions with `timer` (gcode/run_time.h) as they are read.
    void time_with(RunTimer* timer);

  private:
    G_Code_Reader& m_reader;
    RecordOutput& m_output;
    // Ends the reading early: read_end `stopped_early`, with the last message.
    void stop();

    std::unique_ptr<ProgramReader> m_program;
    std::unique_ptr<ControlFlow> m_flow;
    long m_lines = 0;  // lines read, for the message of a line that ran out of memory
};

// How feed_file ended.
enum class FeedEnd {
    read,         // the file was read to its end, or the reading stopped on one of its lines
    cancelled,    // `progress` asked to stop: the reading is cancelled
    file_failed,  // the file grew past kMaxFileBytes or could not be read: the reading failed
};

// Feeds the program `file` (named `filename`) to `reading` line by line, through a buffer small
// enough to stay in the processor's cache, whose few pages are touched once, and completes the
// reading at the file's end; an empty file is said to be empty. `progress`, when set, hears of
// the reading about once per MiB and when the file's size is reached. Throws what
// Reading::line and Reading::complete throw.
FeedEnd feed_file(program_file::ProgramFile& file, const std::string& filename, Reading& reading,
                  G_Code_Reader& reader, const ReadProgress& progress = {});

}  // namespace tessik::reading
