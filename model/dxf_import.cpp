// The DXF import: a drawing read once into memory, flattened in one pass (two for a drawing
// without a unit) and chained into path rows as its segments are made.

#include "model/design_import.h"

#include <algorithm>
#include <exception>
#include <string>

#include "base/text_pieces.h"
#include "dxf/dxf_class.h"
#include "model/file_bytes.h"
#include "model/layer_rows.h"

namespace tessik {

std::string dxf_message_summary(std::string_view dxf_messages)
{
    std::vector<std::string_view> lines = split_pieces(dxf_messages, '\n');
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

const std::size_t dxf_max_file_bytes = static_cast<std::size_t>(DXF_CLASS::kMaxFileBytes);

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

// What the reader made, into `result`: its messages, segments (when kept), and what `rows`
// gathered. `owner`, when given, holds the bytes read: they are freed first, as nothing refers
// to them any more, to make room for the path rows' final list.
void take_reader_output(DXF_CLASS& reader, RowBuilder& rows, DxfImport& result, std::string* owner)
{
    if (owner != nullptr) std::string().swap(*owner);
    result.messages = reader.dxf_messages;
    result.segments = std::move(reader.coords);
    result.segment_layers.reserve(reader.layer_runs.size());
    for (const auto& run : reader.layer_runs)
        result.segment_layers.push_back({run.first, run.layer});
    std::vector<DXF_CLASS::LayerRun>().swap(reader.layer_runs);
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

// `result` with how its import ended: `read` when a unit was found and the flattening began,
// `cancelled` when the progress hook asked to stop. A drawing without a unit that was given
// none is cancelled too; one that could not be read to its unit is unreadable.
DxfImport ended(DxfImport result, bool read, bool cancelled)
{
    if (cancelled) {
        result.end = ReadEnd::cancelled;
    } else if (result.error) {
        result.end = ReadEnd::failed;
    } else if (!read) {
        result.end = result.file_units == dxf_unitless ? ReadEnd::cancelled : ReadEnd::unreadable;
    } else {
        result.end = ReadEnd::complete;
    }
    return result;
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
    bool read = false;
    bool cancelled = false;
    try {
        reader.progress = reading_progress(rows, progress.step(300, 650));
        if (reader.GET_DXF_DATA(text, dxf_base_tolerance, true) == DXF_CLASS::kReadCancelled) {
            return ended(std::move(result), read, true);
        }
        result.file_units = reader.units;
        std::string units = reader.units;
        if (units == dxf_unitless) {
            const std::string_view preset = dxf_default_unit_for(reader.measurement);
            std::optional<std::string> chosen = ask_unit ? ask_unit(preset) : std::nullopt;
            units = chosen ? *chosen : std::string();
        }
        const std::optional<double> tolerance = dxf_tolerance(units);
        if (!tolerance) {
            // Not a drawing the reader can read, or no unit chosen: the import ends here.
            result.messages = reader.dxf_messages;
            return ended(std::move(result), read, cancelled);
        }
        read = true;
        result.units = units;
        result.tolerance = *tolerance;
        reader.progress = reading_progress(rows, progress.step(650, 1000));
        cancelled = reader.GET_DXF_DATA(text, *tolerance, false) == DXF_CLASS::kReadCancelled;
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    // No rows after a stop: nobody will look at them.
    if (!cancelled) take_reader_output(reader, rows, result, owner);
    return ended(std::move(result), read, cancelled);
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
    bool read = false;
    try {
        const int code = reader.read_and_flatten(
            DxfBytes{bytes}, [&](const std::string& units) -> std::optional<double> {
                result.file_units = units;
                if (units == dxf_unitless) {
                    unitless = true;  // the reading stops here, before any entity
                    return std::nullopt;
                }
                const std::optional<double> tolerance = dxf_tolerance(units);
                if (tolerance) {
                    read = true;
                    result.units = units;
                    result.tolerance = *tolerance;
                }
                return tolerance;
            });
        if (unitless) return import_unitless(bytes, ask_unit, options, owner, progress);
        if (code == DXF_CLASS::kReadCancelled) {
            // No rows: chaining millions of segments nobody will look at would delay the stop.
            return ended(std::move(result), read, true);
        }
        if (code != DXF_CLASS::kDataRead) {
            // Not a DXF text the reader can read.
            result.messages = reader.dxf_messages;
            return ended(std::move(result), read, false);
        }
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    take_reader_output(reader, rows, result, owner);
    return ended(std::move(result), read, false);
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
        return ended(std::move(result), false, false);
    }
    ImportProgress progress(progress_hook, std::max<std::uint64_t>(size, bytes.size()));
    if (stopped) return ended(DxfImport{}, false, true);
    DxfImport result = import_text(bytes, ask_unit, options, &bytes, progress);
    if (result.end == ReadEnd::complete) progress.finish();
    return result;
}

}  // namespace tessik
