// Reading a program straight into the viewer's rows: no record list is kept.
//
// The file is read through one reused buffer; each move becomes its rows as soon as the reader
// makes it. Only the first moves wait: until every axis has met a set coordinate, the moves are
// held so that their unset coordinates can be resolved as the record list's are (a program that
// never sets an axis holds its moves to the end). They are then drawn resolved, as a complete
// reading has them; should the reading fail or stop later, the record list keeps them unresolved,
// so their rows are drawn again that way and the rows after them follow. The rows are the same,
// bit for bit, as generate_tool_paths and generate_rapid_paths give for the record list.

#include "gcode/g_code_reader.h"

#include "gcode/huge_pages.h"
#include "gcode/program_file.h"
#include "gcode/record_output.h"

#include <algorithm>
#include <memory>

namespace tessik {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// Chains of rows, as generate_tool_paths (linear moves) and generate_rapid_paths (rapids) make.
class RowChain {
  public:
    explicit RowChain(PathPointList& rows) : m_rows(rows) {}

    void add(const GPoint& start, const GPoint& end, std::uint32_t line, double feed,
             double spindle)
    {
        const double x1 = start.x.number();
        const double y1 = start.y.number();
        const double z1 = start.z.number();
        const double x2 = end.x.number();
        const double y2 = end.y.number();
        const double z2 = end.z.number();
        if (x1 != m_x || y1 != m_y || z1 != m_z) {
            ++m_loop;
            m_rows.push_back({x1, y1, z1, m_loop, line, feed, spindle});
        }
        if (x2 != x1 || y2 != y1 || z2 != z1) {
            m_rows.push_back({x2, y2, z2, m_loop, line, feed, spindle});
        }
        m_x = x2;
        m_y = y2;
        m_z = z2;
    }

    std::int32_t loop() const { return m_loop; }
    // True when a move starting at `start` would begin a new polyline.
    bool breaks_at(const GPoint& start) const
    {
        return start.x.number() != m_x || start.y.number() != m_y || start.z.number() != m_z;
    }

  private:
    PathPointList& m_rows;
    double m_x = -99999.0;
    double m_y = -99999.0;
    double m_z = -99999.0;
    std::int32_t m_loop = 1;
};

bool all_set(const GPoint& p)
{
    return p.x.is_set() && p.y.is_set() && p.z.is_set();
}

class PathOutput final : public reading::RecordOutput {
  public:
    explicit PathOutput(GCodePaths& paths)
        : m_paths(paths), m_cuts(paths.tool_paths), m_rapids(paths.rapid_paths)
    {
    }

    void add(GCodeRecord&& record) override
    {
        ++m_paths.records;
        const int kind = move_kind(record);
        if (kind < 0) return;  // comments, pass-through text and program ends draw nothing
        ++m_paths.moves;
        if (m_resolved) {
            draw(record);
            return;
        }
        const GPoint& end =
            kind == 0 ? std::get<RapidMove>(record).end : std::get<LinearMove>(record).end;
        for (int axis = 0; axis < 3; ++axis) {
            if (!m_found[axis]) {
                m_first[axis] = end[axis];
                m_found[axis] = m_first[axis].is_set();
            }
        }
        m_waiting.push_back(std::move(record));
        if (m_found[0] && m_found[1] && m_found[2]) {
            // Drawn resolved, as a complete reading has them; kept in case it fails after all.
            m_resolved = true;
            for (const GCodeRecord& waiting : m_waiting) draw(resolved(waiting));
            m_rows_after_first = m_paths.tool_paths.size();
            m_loop_after_first = m_cuts.loop();
            m_first_drawn = true;
        }
    }

    void finish(bool complete) override
    {
        if (m_resolved) {
            if (!complete && !m_waiting.empty()) redraw_unresolved();
            return;
        }
        m_resolved = true;
        for (const GCodeRecord& record : m_waiting) draw(complete ? resolved(record) : record);
        m_waiting.clear();
    }

  private:
    GCodeRecord resolved(const GCodeRecord& record) const
    {
        GCodeRecord copy = record;
        if (auto* move = std::get_if<LinearMove>(&copy)) {
            for (GPoint* p : {&move->start, &move->end}) {
                for (int axis = 0; axis < 3; ++axis) {
                    if (!(*p)[axis].is_set()) (*p)[axis] = m_first[axis];
                }
            }
        }
        return copy;
    }

    // The reading failed after the first moves were drawn resolved: draw them as they are, then
    // the rows after them, their first polyline joined or cut anew as the new end decides and
    // every loop number moved along.
    void redraw_unresolved()
    {
        PathPointList first_rows;
        RowChain first(first_rows);
        for (const GCodeRecord& record : m_waiting) {
            if (const auto* move = std::get_if<LinearMove>(&record)) {
                first.add(move->start, move->end, move->line, move->feed, move->spindle);
            }
        }
        std::size_t replaced = m_rows_after_first;
        std::int32_t shift = first.loop() - m_loop_after_first;
        if (m_next_cut) {
            const bool was_new = m_next_cut_started_chain;
            const bool is_new = first.breaks_at(m_next_cut_start);
            if (was_new && !is_new) {
                ++replaced;  // its first row now continues the last polyline
                shift -= 1;
            } else if (!was_new && is_new) {
                PathPoint row = m_next_cut_row;
                row.x = m_next_cut_start.x.number();
                row.y = m_next_cut_start.y.number();
                row.z = m_next_cut_start.z.number();
                row.loop = first.loop() + 1;
                first_rows.push_back(row);
                shift += 1;
            }
        }
        // In place: the rows after the first moves are moved along once, never copied whole.
        PathPointList& rows = m_paths.tool_paths;
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(replaced));
        rows.insert(rows.begin(), first_rows.begin(), first_rows.end());
        for (std::size_t i = first_rows.size(); i < rows.size(); ++i) rows[i].loop += shift;
        m_waiting.clear();
    }

    void draw(const GCodeRecord& record)
    {
        if (const auto* move = std::get_if<LinearMove>(&record)) {
            if (m_first_drawn && !m_next_cut) {
                // The first cut after the first moves: whether it began a polyline depends on
                // how they end, resolved or not.
                m_next_cut = true;
                m_next_cut_start = move->start;
                m_next_cut_row = {0, 0, 0, 0, move->line, move->feed, move->spindle};
                m_next_cut_started_chain = m_cuts.breaks_at(move->start);
            }
            m_cuts.add(move->start, move->end, move->line, move->feed, move->spindle);
        } else if (const auto* rapid = std::get_if<RapidMove>(&record)) {
            // Where a rapid starts or ends before the program has named an axis is not known.
            if (all_set(rapid->start) && all_set(rapid->end)) {
                m_rapids.add(rapid->start, rapid->end, rapid->line, 0.0, 0.0);
            }
        }
    }

    GCodePaths& m_paths;
    RowChain m_cuts;
    RowChain m_rapids;
    bool m_resolved = false;
    GCoord m_first[3];
    bool m_found[3] = {false, false, false};
    GCodeRecordList m_waiting;  // the first moves, until every axis is known (and after)
    std::size_t m_rows_after_first = 0;
    std::int32_t m_loop_after_first = 0;
    bool m_first_drawn = false;
    bool m_next_cut = false;
    GPoint m_next_cut_start;
    PathPoint m_next_cut_row;
    bool m_next_cut_started_chain = false;
};

// Room for the rows of a program of `bytes` bytes: pages of the reserve that are never written
// cost nothing, while growing the list would copy it.
void reserve_rows(GCodePaths& paths, std::size_t bytes, std::size_t budget)
{
    paths.tool_paths.reserve(std::min(budget, bytes / 2 + 1024));
    paths.rapid_paths.reserve(std::min(budget, bytes / 8 + 1024));
    advise_huge_pages(paths.tool_paths.data(), paths.tool_paths.capacity() * sizeof(PathPoint));
    advise_huge_pages(paths.rapid_paths.data(), paths.rapid_paths.capacity() * sizeof(PathPoint));
}

// Feeds `reading` line by line; a GCodeError of the input ends it (the reading is marked failed).
template <typename Body>
void guarded(Body&& body)
{
    try {
        body();
    } catch (const GCodeError&) {
        // read_end, stop_message and messages already say what happened
    }
}

}  // namespace

GCodePaths G_Code_Reader::read_g_code_paths_buffer(std::string_view program, double arc_angle_in,
                                                   const std::string& units_in,
                                                   const std::string& Accuracy)
{
    start_reading(arc_angle_in, units_in, Accuracy);
    GCodePaths paths;
    reserve_rows(paths, program.size(), record_budget(program.size(), kMaxStreamedMoves));
    PathOutput output(paths);
    reading::Reading reading(*this, output, true, record_budget(program.size(), kMaxStreamedMoves));
    reading::LineSplitter lines;
    const auto on_line = [&](std::string_view line) { return reading.line(line); };
    guarded([&] {
        if (lines.feed(program, on_line) && lines.finish(on_line)) reading.complete();
    });
    return paths;
}

GCodePaths G_Code_Reader::read_g_code_paths(const std::string& filename, double arc_angle_in,
                                            const std::string& units_in,
                                            const std::string& Accuracy)
{
    start_reading(arc_angle_in, units_in, Accuracy);
    GCodePaths paths;
    program_file::ProgramFile file(filename);
    if (!file.is_open() || file.size() > kMaxFileBytes) {
        read_end = ReadEnd::open_failed;
        stop_message = file.is_open() ? program_file::too_large_message(filename, kMaxFileBytes)
                                      : file.error();
        messages = {stop_message};
        return paths;
    }
    reserve_rows(paths, file.size(), record_budget(file.size(), kMaxStreamedMoves));
    PathOutput output(paths);
    reading::Reading reading(*this, output, true, record_budget(file.size(), kMaxStreamedMoves));
    reading::LineSplitter lines;
    const auto on_line = [&](std::string_view line) { return reading.line(line); };
    const auto buffer = std::make_unique_for_overwrite<char[]>(
        kChunkBytes);  // not zeroed: untouched pages cost nothing
    std::size_t total = 0;
    guarded([&] {
        while (true) {
            const std::size_t got = file.read(buffer.get(), kChunkBytes);
            if (got == 0) break;
            total += got;
            if (total > kMaxFileBytes) {
                reading.fail(program_file::too_large_message(filename, kMaxFileBytes));
                return;
            }
            if (!lines.feed(std::string_view(buffer.get(), got), on_line)) return;
        }
        if (!file.error().empty()) {
            reading.fail(file.error());
            return;
        }
        if (lines.finish(on_line)) reading.complete();
    });
    return paths;
}

}  // namespace tessik
