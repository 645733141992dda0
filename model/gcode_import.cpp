// The G-code import: a program read as the viewer reads it, into the rows of its feed moves and
// of its rapids.

#include "model/design_import.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "gcode/g_code_reader.h"

namespace tessik {

namespace {

// What an error of the reading says: running out of memory says so in words.
std::string error_text(const std::exception& error)
{
    return dynamic_cast<const std::bad_alloc*>(&error) != nullptr ? "out of memory"
                                                                  : std::string(error.what());
}

// How the import ended, from the reader's ending: an error of the import counts as a failure
// unless the reading was cancelled. The reader's reason goes with a file it could not open or a
// reading it stopped early; for a file it could not open, its message when it gave no reason.
void take_end(const G_Code_Reader& reader, GCodeImport& result)
{
    const ReadEnd end = reader.read_end;
    const bool reason = end == ReadEnd::unreadable || end == ReadEnd::stopped_early;
    if (reason) result.stop_message = reader.stop_message;
    if (end == ReadEnd::unreadable && result.stop_message.empty() && !result.messages.empty()) {
        result.stop_message = result.messages.front();
    }
    if (end == ReadEnd::cancelled) {
        result.end = ReadEnd::cancelled;
    } else if (result.error) {
        result.end = ReadEnd::failed;
    } else {
        result.end = reason ? end : ReadEnd::complete;
    }
}

// Counts, paths and the reader's ending, after a reading of rows only.
void collect_paths(const G_Code_Reader& reader, GCodePaths paths, GCodeImport& result)
{
    if (reader.read_end == ReadEnd::failed) {
        result.error = reader.stop_message;
    } else {
        result.messages = reader.messages;
    }
    take_end(reader, result);
    result.record_count = paths.records;
    result.move_count = paths.moves;
    result.ecoords = std::move(paths.tool_paths);
    result.rapids = std::move(paths.rapid_paths);
    result.move_runs = std::move(paths.move_runs);
    result.figures = paths.tool_figures;
    // A program that could not be opened has no run time.
    if (reader.read_end != ReadEnd::unreadable) result.run_seconds = paths.run_seconds;
    result.line_times = std::move(paths.line_times);
}

// Counts, paths and the reader's ending, after a reading into a record list.
void collect_records(G_Code_Reader& reader, GCodeImport& result)
{
    result.record_count = reader.g_code_data.size();
    result.move_count = static_cast<std::size_t>(
        std::count_if(reader.g_code_data.begin(), reader.g_code_data.end(),
                      [](const GCodeRecord& record) { return move_kind(record) >= 0; }));
    try {
        result.ecoords = reader.generate_tool_paths(reader.g_code_data);
        result.rapids = reader.generate_rapid_paths(reader.g_code_data);
    } catch (const std::exception& error) {
        if (!result.error) result.error = error_text(error);
    }
    take_end(reader, result);
}

// Reads `source` (a path or a program in memory) as `settings` say.
template <typename ReadPaths, typename ReadRecords>
GCodeImport import_program(const GCodeReadSettings& settings, ReadPaths read_paths,
                           ReadRecords read_records)
{
    GCodeImport result;
    G_Code_Reader reader;
    reader.default_units = settings.default_units;
    reader.run_time = settings.run_time;
    if (settings.message_sink) reader.set_message_sink(settings.message_sink);
    if (settings.XYarc2line) {
        // The rows alone, made while the file is read: no record list.
        GCodePaths paths;
        try {
            paths = read_paths(reader);
        } catch (const std::exception& error) {
            result.error = error_text(error);
            result.end = ReadEnd::failed;
            return result;
        }
        collect_paths(reader, std::move(paths), result);
        result.units_note = reader.units_note();
        result.program_units = reader.program_units;
        return result;
    }
    try {
        result.messages = read_records(reader);
    } catch (const std::exception& error) {
        result.error = error_text(error);
    }
    collect_records(reader, result);
    result.units_note = reader.units_note();
    result.program_units = reader.program_units;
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

}  // namespace tessik
