// Reading a program straight into the viewer's rows: no record list is kept.
//
// The file is read through one reused buffer; each move becomes its rows as soon as the reader
// makes it. The rows of the first moves are not final: until every axis has met a set
// coordinate, an unset coordinate of a feed move stands for the first value its axis will take,
// and a complete reading draws it there (the record list resolves it so), while a reading that
// fails or stops keeps it at its offset. Those moves are drawn at once as a failed reading has
// them, and a log of about two bytes a move says how to draw them again resolved from their own
// rows; the rows after them are drawn as a complete reading has them. At the end one of the two
// is mended: a complete reading redraws the first moves resolved, a failed one joins the rows
// after them to their unresolved end. The rows are the same, bit for bit, as
// generate_tool_paths and generate_rapid_paths give for the record list.

#include "gcode/g_code_reader.h"

#include "gcode/huge_pages.h"
#include "gcode/path_chain.h"
#include "gcode/program_file.h"
#include "gcode/record_output.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <memory>
#include <optional>
#include <string_view>

namespace tessik {

namespace {

struct Xyz {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

Xyz numbers(const GPoint& p)
{
    return {p.x.number(), p.y.number(), p.z.number()};
}

// The path lists' own test: exact comparison, so 0 and -0 are the same place.
bool differ(const Xyz& a, const Xyz& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

bool same_bits(const Xyz& a, const Xyz& b)
{
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

// A move as its rows see it: the rows of its start and end (their loop set by chain_move).
struct MoveRows {
    PathPoint start;
    PathPoint end;
};

MoveRows move_rows(const Xyz& start, const Xyz& end, std::uint32_t line, double feed = 0.0,
                   double spindle = 0.0)
{
    return {PathPoint{start.x, start.y, start.z, 0, line, feed, spindle},
            PathPoint{end.x, end.y, end.z, 0, line, feed, spindle}};
}

Xyz place(const PathPoint& row)
{
    return {row.x, row.y, row.z};
}

Xyz place(const ChainEnd& chain)
{
    return {chain.x, chain.y, chain.z};
}

// A feed move of the first ones, given back by HeldLog::replay.
struct HeldMove {
    GPoint start;
    GPoint end;
    std::uint32_t line = 0;
    double feed = 0.0;
    double spindle = 0.0;
};

// The feed moves read before every axis has met a set coordinate, kept as what it takes to give
// them back from the rows they were drawn as (unset coordinates at their offsets): per move,
// which coordinates were set and which rows it made. A point that made no row is the chain's end
// or the move's start again; only where it differs from that in the sign of a zero, and for a
// move that made no row at all (its line, feed and spindle), numbers go to a side list.
class HeldLog {
  public:
    // Notes `move`, about to be drawn after a chain that ends at `chain`.
    void add(const LinearMove& move, const ChainEnd& chain)
    {
        const Xyz start = numbers(move.start);
        const Xyz end = numbers(move.end);
        std::uint16_t bits = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (move.start[axis].is_set()) bits |= std::uint16_t(kStartSet << axis);
            if (move.end[axis].is_set()) bits |= std::uint16_t(kEndSet << axis);
        }
        const bool start_row = differ(start, place(chain));
        const bool end_row = differ(end, start);
        if (start_row) {
            bits |= kStartRow;
        } else if (!same_bits(start, place(chain))) {
            bits |= kStartExtra;
            m_extra.insert(m_extra.end(), {start.x, start.y, start.z});
        }
        if (end_row) {
            bits |= kEndRow;
        } else if (!same_bits(end, start)) {
            bits |= kEndExtra;
            m_extra.insert(m_extra.end(), {end.x, end.y, end.z});
        }
        if (!start_row && !end_row) {
            m_extra.insert(m_extra.end(),
                           {static_cast<double>(move.line), move.feed, move.spindle});
        }
        m_moves.push_back(bits);
    }

    // Calls visit(move, rows_read) for each noted move in order, `rows` being the rows they were
    // drawn as from its first; rows_read counts the rows given back so far. visit may overwrite
    // the rows already read.
    template <typename Visit>
    void replay(const PathPointList& rows, Visit&& visit) const
    {
        std::size_t r = 0;
        std::size_t e = 0;
        Xyz previous = place(ChainEnd{});
        for (const std::uint16_t bits : m_moves) {
            HeldMove move;
            Xyz start = previous;
            Xyz end;
            bool info = false;
            const auto take_row = [&](Xyz& point) {
                // The rows given are those the noted moves made, from the first: one per row bit.
                assert(r < rows.size());
                const PathPoint& row = rows[r++];
                point = {row.x, row.y, row.z};
                move.line = row.line;
                move.feed = row.feed;
                move.spindle = row.spindle;
                info = true;
            };
            const auto take_extra = [&](Xyz& point) {
                // add() wrote three numbers for each extra bit, in the order read back here.
                assert(e + 3 <= m_extra.size());
                point = {m_extra[e], m_extra[e + 1], m_extra[e + 2]};
                e += 3;
            };
            if ((bits & kStartRow) != 0) {
                take_row(start);
            } else if ((bits & kStartExtra) != 0) {
                take_extra(start);
            }
            end = start;
            if ((bits & kEndRow) != 0) {
                take_row(end);
            } else if ((bits & kEndExtra) != 0) {
                take_extra(end);
            }
            if (!info) {
                assert(e + 3 <= m_extra.size());
                move.line = static_cast<std::uint32_t>(m_extra[e]);
                move.feed = m_extra[e + 1];
                move.spindle = m_extra[e + 2];
                e += 3;
            }
            const double s[3] = {start.x, start.y, start.z};
            const double t[3] = {end.x, end.y, end.z};
            for (int axis = 0; axis < 3; ++axis) {
                move.start[axis] = {s[axis], (bits & (kStartSet << axis)) != 0};
                move.end[axis] = {t[axis], (bits & (kEndSet << axis)) != 0};
            }
            previous = end;
            visit(move, r);
        }
        assert(e == m_extra.size());  // every number noted was given back
    }

    void clear()
    {
        m_moves = {};
        m_extra = {};
    }

  private:
    static constexpr std::uint16_t kStartSet = 1;  // and 2, 4 for Y and Z
    static constexpr std::uint16_t kEndSet = 8;    // and 16, 32
    static constexpr std::uint16_t kStartRow = 64;
    static constexpr std::uint16_t kEndRow = 128;
    static constexpr std::uint16_t kStartExtra = 256;
    static constexpr std::uint16_t kEndExtra = 512;

    std::vector<std::uint16_t> m_moves;
    std::vector<double> m_extra;
};

// Turns the moves into the rows of the view. When the rows are not kept, only the first moves'
// rows are held (they change when the reading ends, see above) and the two after them (the
// first of which a failed reading may drop, and a row may go before it); every later row only
// adds to the figures, which no ending of the reading changes: the loop numbers after the
// first moves all move by one amount, which keeps every segment.
class PathOutput final : public reading::RecordOutput {
  public:
    PathOutput(GCodePaths& paths, bool keep_rows) : m_paths(paths), m_keep_rows(keep_rows) {}

    void add(GCodeRecord&& record) override
    {
        ++m_paths.records;
        if (const auto* move = std::get_if<LinearMove>(&record)) {
            ++m_paths.moves;
            cut(*move);
            note_end(move->end);
        } else if (const auto* rapid = std::get_if<RapidMove>(&record)) {
            ++m_paths.moves;
            // Rapids are never resolved; one that starts where the program has not named an
            // axis it goes on to name is left out.
            if (m_keep_rows && rapid_is_placed(*rapid)) {
                const MoveRows rows =
                    move_rows(numbers(rapid->start), numbers(rapid->end), rapid->line);
                chain_move(m_rapids, rows.start, rows.end,
                           [&](const PathPoint& row) { m_paths.rapid_paths.push_back(row); });
            }
            note_end(rapid->end);
        } else if (const auto* arc = std::get_if<ArcMove>(&record)) {
            ++m_paths.moves;  // drawn by neither list, as in the record list
            note_end(arc->end);
        }
    }

    void add_linear(const LinearMove& move) override
    {
        ++m_paths.records;
        ++m_paths.moves;
        cut(move);
        note_end(move.end);
    }

    void add_arc_piece(const LinearMove& move) override
    {
        m_arc = true;
        add_linear(move);
        m_arc = false;
    }

    void finish(bool complete) override
    {
        if (m_finished) return;
        m_finished = true;
        m_rows_before_finish = m_paths.tool_paths.size();
        if (complete) {
            if (!m_all_found) {
                // Axes never set resolve to the last move's end, as in the record list.
                m_held_rows = m_paths.tool_paths.size();
                m_plan = plan_resolved();
            }
            // The first moves' rows are drawn again, maybe more or fewer of them: their runs are
            // made again move by move, and the later ones move along.
            const std::size_t held = m_held_rows;
            std::vector<MoveRun> later;
            for (const MoveRun& run : m_paths.move_runs) {
                if (run.first_row >= held) later.push_back(run);
            }
            m_paths.move_runs.clear();
            redraw_resolved();
            const std::size_t now = held + m_paths.tool_paths.size() - m_rows_before_finish;
            for (MoveRun run : later) {
                run.first_row = static_cast<std::uint32_t>(run.first_row - held + now);
                add_run(run);
            }
        } else if (m_all_found) {
            rejoin_unresolved();
        }
        // A run begun by moves that made no row at the end holds no row.
        std::vector<MoveRun>& runs = m_paths.move_runs;
        while (!runs.empty() && runs.back().first_row >= m_paths.tool_paths.size()) runs.pop_back();
        m_held.clear();
        if (!m_keep_rows) {
            FigureGatherer held;
            for (const PathPoint& row : m_paths.tool_paths) held.add(row);
            m_paths.tool_figures = held.then(m_later.figures());
            PathPointList().swap(m_paths.tool_paths);
        }
    }

  private:
    // The resolved rows of the first moves: where their chain ends, how many rows, and whether
    // they can be written over the rows they are read from (never more rows than read so far).
    struct Plan {
        ChainEnd end;
        std::size_t rows = 0;
        bool in_place = true;
    };

    MoveRows resolved(const HeldMove& move) const
    {
        GPoint start = move.start;
        GPoint end = move.end;
        for (int axis = 0; axis < 3; ++axis) {
            if (!start[axis].is_set()) start[axis] = m_first[axis];
            if (!end[axis].is_set()) end[axis] = m_first[axis];
        }
        return move_rows(numbers(start), numbers(end), move.line, move.feed, move.spindle);
    }

    Plan plan_resolved() const
    {
        Plan plan;
        m_held.replay(m_paths.tool_paths, [&](const HeldMove& move, std::size_t rows_read) {
            const MoveRows rows = resolved(move);
            chain_move(plan.end, rows.start, rows.end, [&](const PathPoint&) { ++plan.rows; });
            plan.in_place = plan.in_place && plan.rows <= rows_read;
        });
        return plan;
    }

    void cut(const LinearMove& move)
    {
        // The tool the move cuts with, by the reader's one rule (G_Code_Reader's `tool`); a move
        // before any tool counts as tool 0.
        m_tool = move.tool == kNoTool ? 0u : static_cast<std::uint32_t>(move.tool);
        PathPointList& rows = m_paths.tool_paths;
        const auto put = [&](const PathPoint& row) {
            if (rows.size() < m_rows_held) {
                rows.push_back(row);
            } else {
                if (!m_later_begun) {
                    m_later.follow(rows.back().loop);
                    m_later_begun = true;
                }
                m_later.add(row);
            }
        };
        const MoveRows these =
            move_rows(numbers(move.start), numbers(move.end), move.line, move.feed, move.spindle);
        if (m_keep_rows) note_move_run(rows.size());
        if (!m_all_found) {
            if (m_keep_rows) note_held_run(m_held_moves);
            ++m_held_moves;
            m_held.add(move, m_cuts);
        } else if (!m_boundary_seen) {
            // The first feed move after the first moves: whether it begins a polyline depends
            // on how they end, resolved or not.
            m_boundary_seen = true;
            m_boundary = these;
            m_boundary_started_chain = differ(place(these.start), place(m_cuts));
        }
        chain_move(m_cuts, these.start, these.end, put);
    }

    // Follows the first value of each axis: the end coordinates of the moves until every axis
    // has met a set one.
    void note_end(const GPoint& end)
    {
        if (m_all_found) return;
        for (int axis = 0; axis < 3; ++axis) {
            if (!m_found[axis]) {
                m_first[axis] = end[axis];
                m_found[axis] = m_first[axis].is_set();
            }
        }
        if (!(m_found[0] && m_found[1] && m_found[2])) return;
        // From here on the rows are drawn after the first moves' resolved end.
        m_all_found = true;
        m_held_rows = m_paths.tool_paths.size();
        m_unresolved_end = m_cuts;
        m_plan = plan_resolved();
        m_cuts = m_plan.end;
        if (!m_keep_rows) m_rows_held = m_held_rows + 2;
    }

    // The reading is complete: the first moves' rows are drawn again resolved, in place where
    // they fit; the rows after them already follow the resolved end.
    void redraw_resolved()
    {
        PathPointList& rows = m_paths.tool_paths;
        const auto held = static_cast<std::ptrdiff_t>(m_held_rows);
        ChainEnd chain;
        if (m_plan.in_place) {
            std::size_t w = 0;
            std::size_t k = 0;
            m_held.replay(rows, [&](const HeldMove& move, std::size_t) {
                held_runs_at(k++, w);
                const MoveRows resolved_rows = resolved(move);
                chain_move(chain, resolved_rows.start, resolved_rows.end,
                           [&](const PathPoint& row) { rows[w++] = row; });
            });
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(w), rows.begin() + held);
            return;
        }
        PathPointList redrawn;
        redrawn.reserve(m_plan.rows);
        std::size_t k = 0;
        m_held.replay(rows, [&](const HeldMove& move, std::size_t) {
            held_runs_at(k++, redrawn.size());
            const MoveRows resolved_rows = resolved(move);
            chain_move(chain, resolved_rows.start, resolved_rows.end,
                       [&](const PathPoint& row) { redrawn.push_back(row); });
        });
        rows.erase(rows.begin(), rows.begin() + held);
        rows.insert(rows.begin(), redrawn.begin(), redrawn.end());
    }

    // The reading failed or stopped after every axis was found: the first moves keep their
    // unresolved rows, and the rows after them are joined to that end instead: the first
    // polyline after them joined or cut anew as the new end decides, every loop number moved
    // along.
    void rejoin_unresolved()
    {
        if (!m_boundary_seen) return;
        PathPointList& rows = m_paths.tool_paths;
        const auto held = static_cast<std::ptrdiff_t>(m_held_rows);
        const bool was_new = m_boundary_started_chain;
        const bool is_new = differ(place(m_boundary.start), place(m_unresolved_end));
        std::int32_t shift = m_unresolved_end.loop - m_plan.end.loop;
        std::size_t from = m_held_rows;
        if (was_new && !is_new) {
            rows.erase(rows.begin() + held);  // its first row now continues the last polyline
            shift_runs(m_held_rows + 1, -1);
            shift -= 1;
        } else if (!was_new && is_new) {
            PathPoint start = m_boundary.start;
            start.loop = m_unresolved_end.loop + 1;
            rows.insert(rows.begin() + held, start);
            shift_runs(m_held_rows + 1, 1);
            ++from;
            shift += 1;
        }
        if (shift == 0) return;
        for (std::size_t i = from; i < rows.size(); ++i) rows[i].loop += shift;
    }

    // The rows from `first` on come from a move of the current tool and kind: a new run unless
    // the last one says so already.
    void note_move_run(std::size_t first)
    {
        add_run({static_cast<std::uint32_t>(first), m_tool, m_arc});
    }

    // Adds `run` to the move runs unless the last one says the same.
    void add_run(const MoveRun& run) { add_run_to(m_paths.move_runs, run); }
    static void add_run_to(std::vector<MoveRun>& runs, const MoveRun& run)
    {
        const bool same = runs.empty() ? (run.tool == 0 && !run.arc)
                                       : runs.back().tool == run.tool && runs.back().arc == run.arc;
        if (same) return;
        if (!runs.empty() && runs.back().first_row == run.first_row) {
            runs.back() = run;  // the last run made no row
        } else {
            runs.push_back(run);
        }
    }

    // The first moves' runs counted in moves (first_row the move's number among them): their
    // rows change when they are resolved.
    void note_held_run(std::size_t move)
    {
        add_run_to(m_held_runs, {static_cast<std::uint32_t>(move), m_tool, m_arc});
    }

    // The first moves drawn again: move `move` begins at row `row`.
    void held_runs_at(std::size_t move, std::size_t row)
    {
        while (m_next_held_run < m_held_runs.size() &&
               m_held_runs[m_next_held_run].first_row <= move) {
            MoveRun run = m_held_runs[m_next_held_run++];
            run.first_row = static_cast<std::uint32_t>(row);
            add_run(run);
        }
    }

    // The rows from `from` on moved by `by` (a row taken out or put in before them).
    void shift_runs(std::size_t from, std::ptrdiff_t by)
    {
        std::vector<MoveRun>& runs = m_paths.move_runs;
        for (MoveRun& run : runs) {
            if (run.first_row < from) continue;
            run.first_row =
                static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(run.first_row) + by);
        }
        // Of runs that now start at one row the last holds; none starts past the rows.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (k + 1 < runs.size() && runs[k + 1].first_row <= runs[k].first_row) continue;
            if (runs[k].first_row >= m_paths.tool_paths.size()) continue;
            runs[kept++] = runs[k];
        }
        runs.resize(kept);
    }

    GCodePaths& m_paths;
    bool m_keep_rows;
    std::vector<MoveRun> m_held_runs;  // of the first moves, by move (note_held_run)
    std::size_t m_next_held_run = 0;
    std::size_t m_held_moves = 0;
    std::uint32_t m_tool = 0;  // the tool of the move being drawn
    bool m_arc = false;        // the move being cut is a piece of an arc
    std::size_t m_rows_before_finish = 0;
    // Rows up to this many are kept in tool_paths; the later ones go to m_later.
    std::size_t m_rows_held = SIZE_MAX;
    FigureGatherer m_later;
    bool m_later_begun = false;
    ChainEnd m_cuts;
    ChainEnd m_rapids;
    bool m_finished = false;
    // The first value of each axis, and whether it is known (set) yet.
    GCoord m_first[3];
    bool m_found[3] = {false, false, false};
    bool m_all_found = false;
    HeldLog m_held;
    std::size_t m_held_rows = 0;  // the rows of the first moves, at the front of tool_paths
    ChainEnd m_unresolved_end;    // where the first moves' rows end as drawn
    Plan m_plan;                  // and how they are drawn resolved
    bool m_boundary_seen = false;
    MoveRows m_boundary;
    bool m_boundary_started_chain = false;
};

// Room for the rows of a program of `bytes` bytes: pages of the reserve that are never written
// cost nothing, while growing the list would copy it.
// Without rows kept, a program that never names an axis still holds all of its rows to the end,
// so the same room is reserved for them; rapids are not drawn at all.
void reserve_rows(GCodePaths& paths, std::size_t bytes, std::size_t budget, bool keep_rows)
{
    paths.tool_paths.reserve(std::min(budget, bytes / 2 + 1024));
    advise_huge_pages(paths.tool_paths.data(), paths.tool_paths.capacity() * sizeof(PathPoint));
    if (!keep_rows) return;
    paths.rapid_paths.reserve(std::min(budget, bytes / 8 + 1024));
    advise_huge_pages(paths.rapid_paths.data(), paths.rapid_paths.capacity() * sizeof(PathPoint));
}

// The timer of a streamed reading: the reader's options in its output units; with the rows, the
// time of each line too.
RunTimer paths_timer(const G_Code_Reader& reader, GCodePaths& paths, bool keep_rows)
{
    return RunTimer(reader.run_time, reader.units == "mm" ? 25.4 : 1.0,
                    keep_rows ? &paths.line_times : nullptr);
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
    if (!keep_rows) paths.tool_figures.emplace();
    reserve_rows(paths, program.size(), record_budget(program.size(), kMaxStreamedMoves),
                 keep_rows);
    PathOutput output(paths, keep_rows);
    reading::Reading reading(*this, output, true, record_budget(program.size(), kMaxStreamedMoves));
    RunTimer timer = paths_timer(*this, paths, keep_rows);
    reading.time_with(&timer);
    reading::LineSplitter lines;
    const auto on_line = [&](std::string_view line) { return reading.line(line); };
    guarded([&] {
        if (lines.feed(program, on_line) && lines.finish(on_line)) reading.complete();
    });
    paths.run_seconds = timer.seconds();
    return paths;
}

GCodePaths G_Code_Reader::read_g_code_paths(const std::string& filename, double arc_angle_in,
                                            const std::string& units_in,
                                            const std::string& Accuracy)
{
    start_reading(arc_angle_in, units_in, Accuracy);
    GCodePaths paths;
    if (!keep_rows) paths.tool_figures.emplace();
    program_file::ProgramFile file(filename);
    if (!take_program_file(file, filename)) return paths;
    reserve_rows(paths, file.size(), record_budget(file.size(), kMaxStreamedMoves), keep_rows);
    PathOutput output(paths, keep_rows);
    reading::Reading reading(*this, output, true, record_budget(file.size(), kMaxStreamedMoves));
    RunTimer timer = paths_timer(*this, paths, keep_rows);
    reading.time_with(&timer);
    guarded([&] { reading::feed_file(file, filename, reading, *this, progress); });
    paths.run_seconds = timer.seconds();
    return paths;
}

}  // namespace tessik
