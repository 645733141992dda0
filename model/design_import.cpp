#include "model/design_import.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

#include "dxf/dxf_class.h"
#include "gcode/g_code_reader.h"
#include "gcode/path_chain.h"
#include "model/file_bytes.h"

namespace tessik {

namespace {

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

}  // namespace

std::string dxf_message_summary(std::string_view dxf_messages)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = dxf_messages.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(dxf_messages.substr(start));
            break;
        }
        lines.push_back(dxf_messages.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    lines.emplace_back();
    std::string summary;
    long count = 1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i - 1] == lines[i]) {
            ++count;
            continue;
        }
        if (!lines[i - 1].empty()) {
            summary.append(lines[i - 1]);
            summary.append(" (");
            summary.append(std::to_string(count));
            summary.append(" places)\n");
        }
        count = 1;
    }
    return summary;
}

DesignKind design_kind(std::string_view path)
{
    // The extension is taken from the last path component only.
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Points at the start of a name (".stl", "..stl") begin no extension.
    const std::size_t start = name.find_first_not_of('.');
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || start == std::string_view::npos || dot < start) {
        return DesignKind::gcode;
    }
    const std::string_view extension = name.substr(dot);
    if (equal_ignoring_case(extension, ".stl")) return DesignKind::stl;
    if (equal_ignoring_case(extension, ".dxf")) return DesignKind::dxf;
    return DesignKind::gcode;
}

const std::size_t dxf_max_file_bytes = static_cast<std::size_t>(DXF_CLASS::kMaxFileBytes);

std::vector<std::array<std::size_t, 2>> shown_layer_rows(const std::vector<PathLayerRun>& runs,
                                                         std::size_t row_count,
                                                         const std::vector<bool>& shown)
{
    std::vector<std::array<std::size_t, 2>> ranges;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::size_t begin = std::min(runs[k].first_row, row_count);
        const std::size_t end =
            k + 1 < runs.size() ? std::min(runs[k + 1].first_row, row_count) : row_count;
        const bool visible = runs[k].layer >= shown.size() || shown[runs[k].layer];
        if (!visible || begin >= end) continue;
        if (!ranges.empty() && ranges.back()[1] == begin) {
            ranges.back()[1] = end;
        } else {
            ranges.push_back({begin, end});
        }
    }
    return ranges;
}

namespace {

// The progress of a DXF import, told to the caller's hook: each step (reading the file, a pass
// of the reader) covers a span of the whole, from/to in thousandths, and what is told never goes
// back (a second pass starts again at the top of the text). Once the hook has asked to stop,
// `stopped` stays set and every step is told to stop.
class ImportProgress {
  public:
    ImportProgress(const ReadProgress& hook, std::uint64_t total) : m_hook(hook), m_total(total) {}

    bool active() const { return static_cast<bool>(m_hook); }
    bool stopped() const { return m_stopped; }

    // A hook for a step spanning `from` to `to` thousandths of the whole; none without a hook.
    ReadProgress step(int from, int to)
    {
        if (!m_hook) return {};
        return [this, from, to](std::uint64_t done, std::uint64_t total) {
            const double share = total == 0 ? 1.0 : std::min(1.0, double(done) / double(total));
            return tell((from + (to - from) * share) / 1000.0);
        };
    }

    // The import has ended complete.
    void finish()
    {
        if (m_hook && !m_stopped) tell(1.0);
    }

  private:
    bool tell(double share)
    {
        if (m_stopped) return false;
        const auto done = static_cast<std::uint64_t>(share * double(m_total));
        m_done = std::max(m_done, std::min(done, m_total));
        if (!m_hook(m_done, m_total)) m_stopped = true;
        return !m_stopped;
    }

    const ReadProgress& m_hook;
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
    bool m_stopped = false;
};

// Path rows gathered in blocks that are never moved while the drawing is read, then moved into
// one list of their exact size block by block, each block freed once it is copied: the peak is
// the final list and one block, instead of a doubling list's copy at its biggest size.
class RowBlocks {
  public:
    std::size_t size() const { return m_size; }

    void push_back(const PathPoint& row)
    {
        if (m_blocks.empty() || m_blocks.back().size() == m_blocks.back().capacity()) {
            // Blocks grow up to 1 Mi rows (48 MiB): past the size where the allocator maps
            // each block on its own, so a freed block goes back to the system at once.
            const std::size_t rows = m_blocks.empty()
                                         ? kFirstBlock
                                         : std::min(kLastBlock, 2 * m_blocks.back().capacity());
            m_blocks.emplace_back().reserve(rows);
        }
        m_blocks.back().push_back(row);
        ++m_size;
    }

    // Gathers the rows into one block with room for `rows` in all, when that is more than
    // there are: from a good guess of the final count the rows end in one list, handed over
    // without a copy (room beyond the last row is never written, so it takes no memory).
    void expect(std::size_t rows)
    {
        if (rows <= m_size) return;
        std::vector<PathPoint> all;
        try {
            all.reserve(rows);
        } catch (const std::bad_alloc&) {
            return;  // a guess too big to hold: the blocks carry on
        } catch (const std::length_error&) {
            return;
        }
        for (const std::vector<PathPoint>& block : m_blocks) {
            all.insert(all.end(), block.begin(), block.end());
        }
        m_blocks.clear();
        m_blocks.push_back(std::move(all));
    }

    // Keeps the first `count` rows.
    void truncate(std::size_t count)
    {
        while (m_size > count) {
            std::vector<PathPoint>& last = m_blocks.back();
            const std::size_t drop = std::min(last.size(), m_size - count);
            last.resize(last.size() - drop);
            m_size -= drop;
            if (last.empty()) m_blocks.pop_back();
        }
    }

    PathPointList take()
    {
        if (m_blocks.size() == 1) return release(std::move(m_blocks.front()));
        PathPointList rows;
        rows.reserve(m_size);
        for (std::vector<PathPoint>& block : m_blocks) {
            rows.insert(rows.end(), block.begin(), block.end());
            std::vector<PathPoint>().swap(block);
        }
        return release(std::move(rows));
    }

  private:
    static constexpr std::size_t kFirstBlock = 4096;
    static constexpr std::size_t kLastBlock = std::size_t{1} << 20;

    PathPointList release(PathPointList rows)
    {
        m_blocks.clear();
        m_size = 0;
        return rows;
    }

    std::vector<std::vector<PathPoint>> m_blocks;
    std::size_t m_size = 0;
};

// Chains the reader's segments into path rows as they are made (make_ecoords), and keeps beside
// them what the import reports: the layer runs of the rows (a row is on the layer of the segment
// that makes it: its end row, and the start row of a new polyline), the segments on each layer,
// the segment count and the figures of the rows (path_figures). Without `keep_rows` the rows and
// their layer runs are counted and measured, not kept.
class RowBuilder final : public DXF_CLASS::SegmentSink {
  public:
    explicit RowBuilder(bool keep_rows) : m_keep_rows(keep_rows) {}

    void segment(const DxfSegment& line, std::uint32_t layer) override
    {
        State& s = m_state;
        make_ecoords(s.chain, line, [&](const PathPoint& row) { add_row(row, layer); });
        ++s.segments;
        if (layer >= m_counts.size()) m_counts.resize(std::size_t{layer} + 1, 0);
        ++m_counts[layer];
    }

    // Told where the reader is in its text: once a thirty-second of the text has made enough
    // rows, the rows of the whole text are guessed from them, with a quarter more to spare (at
    // most two a segment the reader may make of this text), and gathered in one list of that size;
    // room for the layer runs is guessed the same way.
    void at_text(std::uint64_t done, std::uint64_t total)
    {
        if (!m_keep_rows || m_guessed || done == 0 || done < total / 32 ||
            m_state.rows < kRowsBeforeGuess) {
            return;
        }
        m_guessed = true;
        const double guess = 1.25 * double(m_state.rows) * (double(total) / double(done));
        const std::size_t segments =
            DXF_CLASS::work_budget(DXF_CLASS::kMaxSegments, static_cast<std::size_t>(total));
        const double most = 2.0 * double(segments) + 1.0;
        m_rows.expect(static_cast<std::size_t>(std::min(guess, most)));
        // The layer runs likewise (a drawing may change its layer at every entity).
        const double runs = 1.25 * double(m_runs.size()) * (double(total) / double(done));
        try {
            m_runs.reserve(static_cast<std::size_t>(std::min(runs, most)));
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }

    void mark() override
    {
        m_mark = m_state;
        m_mark_counts = m_counts;
    }

    void rewind() override
    {
        m_state = m_mark;
        m_counts = m_mark_counts;
        m_rows.truncate(m_state.rows);
        m_runs.resize(std::min(m_runs.size(), m_state.runs));
    }

    // Hands over what was gathered, with the reader's layers; the builder is left empty.
    void finish(DXF_CLASS& reader, DxfImport& result)
    {
        const State& s = m_state;
        result.segment_count = s.segments;
        result.bounds = figure_bounds(s.figures.figures());
        result.layers.reserve(reader.layers.size());
        for (std::size_t k = 0; k < reader.layers.size(); ++k) {
            result.layers.push_back(
                {std::move(reader.layers[k]), k < m_counts.size() ? m_counts[k] : 0});
        }
        result.layer_rows = std::move(m_runs);
        result.ecoords = m_rows.take();
    }

  private:
    struct State {
        std::size_t segments = 0;
        std::size_t rows = 0;
        std::size_t runs = 0;
        EcoordsChain chain;
        FigureGatherer figures;
    };

    void add_row(const PathPoint& row, std::uint32_t layer)
    {
        State& s = m_state;
        s.figures.add(row);
        if (m_keep_rows) {
            if (m_runs.empty() || m_runs.back().layer != layer) {
                m_runs.push_back({s.rows, layer});
                s.runs = m_runs.size();
            }
            m_rows.push_back(row);
        }
        ++s.rows;
    }

    static constexpr std::size_t kRowsBeforeGuess = 4096;

    bool m_keep_rows;
    bool m_guessed = false;
    State m_state;
    State m_mark;
    std::vector<std::size_t> m_counts;
    std::vector<std::size_t> m_mark_counts;
    RowBlocks m_rows;
    std::vector<PathLayerRun> m_runs;
};

// What the reader made, into `result`: its messages, segments (when kept), and what `rows`
// gathered. `owner`, when given, holds the bytes read: they are freed first, as nothing refers
// to them any more, to make room for the path rows' final list.
void take_reader_output(DXF_CLASS& reader, RowBuilder& rows, DxfImport& result, std::string* owner)
{
    if (owner != nullptr) std::string().swap(*owner);
    result.messages = reader.dxf_messages;
    result.segments = std::move(reader.coords);
    rows.finish(reader, result);
}

// A reader whose segments go to `rows`, and to its own list only when `options` keeps them.
void attach(DXF_CLASS& reader, RowBuilder& rows, const DxfImportOptions& options)
{
    reader.split_by_type = false;  // only the segment list is used: each segment kept once
    reader.keep_coords = options.keep_segments;
    reader.segment_sink = &rows;
}

// The reader's progress for a step of the import: told to `hook` (when there is one) and to
// `rows`, which guess their final count from it.
ReadProgress reading_progress(RowBuilder& rows, ReadProgress hook)
{
    return [&rows, hook = std::move(hook)](std::uint64_t done, std::uint64_t total) {
        rows.at_text(done, total);
        return !hook || hook(done, total);
    };
}

// A drawing that names no unit is read whole before its unit is asked for, so that a drawing
// that cannot be read fails without a question; then a second pass flattens it.
DxfImport import_unitless(std::string_view bytes, const AskUnit& ask_unit,
                          const DxfImportOptions& options, std::string* owner,
                          ImportProgress& progress)
{
    DxfImport result;
    DXF_CLASS reader;
    RowBuilder rows(options.keep_rows);
    attach(reader, rows, options);
    const DxfBytes text{bytes};
    try {
        reader.progress = reading_progress(rows, progress.step(300, 650));
        if (reader.GET_DXF_DATA(text, dxf_base_tolerance, true) == 3) {
            result.cancelled = true;
            return result;
        }
        result.file_units = reader.units;
        std::string units = reader.units;
        if (units == dxf_unitless) {
            std::optional<std::string> chosen = ask_unit ? ask_unit() : std::nullopt;
            units = chosen ? *chosen : std::string();
        }
        const std::optional<double> tolerance = dxf_tolerance(units);
        if (!tolerance) {
            // Not a drawing the reader can read, or no unit chosen: the import ends here.
            result.messages = reader.dxf_messages;
            return result;
        }
        result.read = true;
        result.units = units;
        result.tolerance = *tolerance;
        reader.progress = reading_progress(rows, progress.step(650, 1000));
        result.cancelled = reader.GET_DXF_DATA(text, *tolerance, false) == 3;
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    if (result.cancelled) return result;  // no rows: nobody will look at them
    take_reader_output(reader, rows, result, owner);
    return result;
}

// import_dxf_bytes; `owner`, when given, holds `bytes` and is freed once they have been read.
DxfImport import_text(std::string_view bytes, const AskUnit& ask_unit,
                      const DxfImportOptions& options, std::string* owner, ImportProgress& progress)
{
    // A drawing that names its unit is read once: the HEADER comes before the ENTITIES section,
    // so the tolerance is known as the entities begin, and each one is flattened as it is read.
    DxfImport result;
    DXF_CLASS reader;
    RowBuilder rows(options.keep_rows);
    attach(reader, rows, options);
    reader.progress = reading_progress(rows, progress.step(300, 1000));
    bool unitless = false;
    try {
        const int read = reader.read_and_flatten(
            DxfBytes{bytes}, [&](const std::string& units) -> std::optional<double> {
                result.file_units = units;
                if (units == dxf_unitless) {
                    unitless = true;  // the reading stops here, before any entity
                    return std::nullopt;
                }
                const std::optional<double> tolerance = dxf_tolerance(units);
                if (tolerance) {
                    result.read = true;
                    result.units = units;
                    result.tolerance = *tolerance;
                }
                return tolerance;
            });
        if (unitless) return import_unitless(bytes, ask_unit, options, owner, progress);
        if (read == 3) {
            // No rows: chaining millions of segments nobody will look at would delay the stop.
            result.cancelled = true;
            return result;
        }
        if (read != 0) {
            // Not a DXF text the reader can read.
            result.messages = reader.dxf_messages;
            return result;
        }
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    take_reader_output(reader, rows, result, owner);
    return result;
}

}  // namespace

DxfImport import_dxf_bytes(std::string_view bytes, const AskUnit& ask_unit,
                           const DxfImportOptions& options)
{
    const ReadProgress none;
    ImportProgress progress(none, bytes.size());
    return import_text(bytes, ask_unit, options, nullptr, progress);
}

DxfImport import_dxf(const std::string& path, const AskUnit& ask_unit,
                     const ReadProgress& progress_hook, const DxfImportOptions& options)
{
    std::string bytes;
    std::uint64_t size = 0;
    bool stopped = false;
    // Reading is the first 30 %; the hook's total is the file's size, known once the read has
    // begun.
    ReadProgress read_progress;
    if (progress_hook) {
        read_progress = [&](std::uint64_t done, std::uint64_t total) {
            size = total;
            stopped = !progress_hook(done * 3 / 10, total);
            return !stopped;
        };
    }
    try {
        bytes = read_file_bytes(path, dxf_max_file_bytes, "DXF", read_progress);
    } catch (const FileReadError& error) {
        DxfImport result;
        result.error = error.what();
        return result;
    }
    ImportProgress progress(progress_hook, std::max<std::uint64_t>(size, bytes.size()));
    if (stopped) {
        DxfImport result;
        result.cancelled = true;
        return result;
    }
    DxfImport result = import_text(bytes, ask_unit, options, &bytes, progress);
    if (!result.cancelled && !result.error && result.read) progress.finish();
    return result;
}

namespace {

// Counts, paths and the reader's ending, after a reading of rows only.
void collect_paths(const G_Code_Reader& reader, GCodePaths paths, GCodeImport& result)
{
    if (reader.read_end == ReadEnd::failed) {
        result.error = reader.stop_message;
    } else {
        result.messages = reader.messages;
    }
    result.open_failed = reader.read_end == ReadEnd::open_failed;
    result.stopped_early = reader.read_end == ReadEnd::stopped_early;
    result.cancelled = reader.read_end == ReadEnd::cancelled;
    if (result.open_failed || result.stopped_early) result.stop_message = reader.stop_message;
    result.record_count = paths.records;
    result.move_count = paths.moves;
    result.ecoords = std::move(paths.tool_paths);
    result.rapids = std::move(paths.rapid_paths);
    result.figures = paths.tool_figures;
}

// Counts, paths and the reader's ending, after a reading into a record list.
void collect_records(G_Code_Reader& reader, GCodeImport& result)
{
    result.open_failed = reader.read_end == ReadEnd::open_failed;
    result.stopped_early = reader.read_end == ReadEnd::stopped_early;
    if (result.open_failed || result.stopped_early) result.stop_message = reader.stop_message;
    result.record_count = reader.g_code_data.size();
    result.move_count = static_cast<std::size_t>(
        std::count_if(reader.g_code_data.begin(), reader.g_code_data.end(),
                      [](const GCodeRecord& record) { return move_kind(record) >= 0; }));
    try {
        result.ecoords = reader.generate_tool_paths(reader.g_code_data);
        result.rapids = reader.generate_rapid_paths(reader.g_code_data);
    } catch (const std::exception& error) {
        if (!result.error) result.error = error.what();
    }
}

// Reads `source` (a path or a program in memory) as `settings` say.
template <typename ReadPaths, typename ReadRecords>
GCodeImport import_program(const GCodeReadSettings& settings, ReadPaths read_paths,
                           ReadRecords read_records)
{
    GCodeImport result;
    G_Code_Reader reader;
    if (settings.message_sink) reader.set_message_sink(settings.message_sink);
    if (settings.XYarc2line) {
        // The rows alone, made while the file is read: no record list.
        GCodePaths paths;
        try {
            paths = read_paths(reader);
        } catch (const std::exception& error) {
            result.error = error.what();
            return result;
        }
        collect_paths(reader, std::move(paths), result);
        return result;
    }
    try {
        result.messages = read_records(reader);
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    collect_records(reader, result);
    return result;
}

}  // namespace

GCodeImport import_gcode(const std::string& path, const GCodeReadSettings& settings,
                         const ReadProgress& progress, bool keep_rows)
{
    return import_program(
        settings,
        [&](G_Code_Reader& reader) {
            reader.progress = progress;
            reader.keep_rows = keep_rows;
            return reader.read_g_code_paths(path, settings.arc_angle, settings.units,
                                            settings.Accuracy);
        },
        [&](G_Code_Reader& reader) {
            return reader.Read_G_Code(path, settings.XYarc2line, settings.arc_angle, settings.units,
                                      settings.Accuracy);
        });
}

GCodeImport import_gcode_text(std::string_view program, const GCodeReadSettings& settings)
{
    return import_program(
        settings,
        [&](G_Code_Reader& reader) {
            return reader.read_g_code_paths_buffer(program, settings.arc_angle, settings.units,
                                                   settings.Accuracy);
        },
        [&](G_Code_Reader& reader) {
            return reader.read_g_code_buffer(program, settings.XYarc2line, settings.arc_angle,
                                             settings.units, settings.Accuracy);
        });
}

}  // namespace tessik
