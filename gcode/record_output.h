#pragma once
// The inside of a reading, shared by the record-list reader (read_g_code.cpp) and the streamed
// path reader (path_stream.cpp). Internal to the G-code library.
//
// The modal reader hands each record it makes to a RecordOutput: the record-list output keeps
// them all in g_code_data; the path output turns moves into the viewer's rows at once and keeps
// nothing else. Lines come from a LineSplitter, which cuts a program held whole or read in chunks
// at LF, CR or CR LF alike.

#include "gcode/g_code_reader.h"

#include <memory>
#include <string>
#include <string_view>

namespace tessik::reading {

class RecordOutput {
  public:
    virtual ~RecordOutput() = default;
    virtual void add(GCodeRecord&& record) = 0;
    // The end of a reading: `complete` when the whole program was read, so the unset coordinates
    // of the first moves are resolved (only then).
    virtual void finish(bool complete) = 0;
};

// Cuts bytes into lines without their ends, across the edges of chunks.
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
            std::size_t end = pos;
            while (end < chunk.size() && chunk[end] != '\n' && chunk[end] != '\r') ++end;
            if (end == chunk.size()) {
                m_partial.append(chunk.substr(pos));
                return true;
            }
            bool go_on = true;
            if (m_partial.empty()) {
                go_on = on_line(chunk.substr(pos, end - pos));
            } else {
                m_partial.append(chunk.substr(pos, end - pos));
                go_on = on_line(std::string_view(m_partial));
                m_partial.clear();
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
        if (m_partial.empty()) return true;
        const bool go_on = on_line(std::string_view(m_partial));
        m_partial.clear();
        return go_on;
    }

  private:
    std::string m_partial;
    bool m_skip_lf = false;
};

class ProgramReader;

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
    // After the last line: resolves the unset coordinates and marks the reading complete.
    void complete();
    // Marks the reading failed with `message` (a read error of the file).
    void fail(const std::string& message);
    // Ends the reading where it is, at the caller's request: read_end `cancelled`.
    void cancel();

  private:
    G_Code_Reader& m_reader;
    RecordOutput& m_output;
    std::unique_ptr<ProgramReader> m_program;
};

}  // namespace tessik::reading
