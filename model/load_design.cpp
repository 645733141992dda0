/*
 * Reads one design file into a LoadedDesign and turns its figures into readout text. load_design
 * passes a single design object through a fixed order of steps: the loader of its kind fills it,
 * the file's stamp is compared with the one from before the read, the size check may empty it, and
 * path rows nobody asked for are dropped. The loaders must set the bounds, because the size check
 * works from them. failure_text turns the way a reading ended into the failure shown. From the
 * finished design, readout_figures picks the figures that design_readout writes out.
 */
#include "model/load_design.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/open_file.h"

namespace tessik {

namespace {

// Splits at line feeds only, so a carriage return stays on its line, and a final line feed adds no
// empty line: "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> lines_of(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::size_t count_nonempty_lines(std::string_view text)
{
    std::size_t count = 0;
    for (const std::string& line : lines_of(text)) {
        if (!line.empty()) ++count;
    }
    return count;
}

void load_stl(const std::string& path, const LoadOptions& options, LoadedDesign& design)
{
    // Remembers the hook's last answer. A stopped read and a bad file both arrive below as an
    // exception, and only this flag tells them apart. The hook refers to locals, so it must not be
    // kept after the read.
    bool stopped = false;
    ReadProgress progress;
    if (options.progress) {
        progress = [&options, &stopped](std::uint64_t done, std::uint64_t total) {
            stopped = !options.progress(done, total);
            return !stopped;
        };
    }
    try {
        design.mesh = read_stl_welded(path, progress);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        // The STL reader reads all or nothing: a file it cannot read leaves no mesh. Its
        // reason is kept without the file name, which every caller shows its own way.
        design.mesh = WeldedMesh{};
        if (stopped) {
            design.end = ReadEnd::cancelled;
        } else {
            design.end = ReadEnd::unreadable;
            const auto* stl_error = dynamic_cast<const StlError*>(&error);
            const std::string reason =
                stl_error != nullptr ? stl_error->reason() : std::string(error.what());
            design.failure = failure_text(DesignKind::stl, ReadOutcome{design.end, reason, {}});
        }
    }
    design.triangles = design.mesh.triangle_count();
    design.bounds = mesh_bounds(design.mesh);
}

void load_dxf(const std::string& path, const LoadOptions& options, LoadedDesign& design)
{
    // The fallback always answers with a unit, the caller's dxf_units or else the preset, so
    // without ask_unit the unit question cannot cancel the load.
    const AskUnit ask = options.ask_unit ? options.ask_unit : [&options](std::string_view preset) {
        return std::optional<std::string>(options.dxf_units.value_or(std::string(preset)));
    };
    DxfImportOptions kept;
    // Only the segment count is used below, so the segments themselves are not asked for.
    kept.keep_segments = false;
    kept.keep_rows = options.keep_rows;
    DxfImport result = import_dxf(path, ask, options.progress, kept);
    design.file_unit = result.file_units;
    design.unit = result.units;
    design.segments = result.segment_count;
    design.bounds = result.bounds;
    if (!result.messages.empty()) {
        design.dxf_summary = dxf_message_summary(result.messages);
        // The list shows the summary's lines, while the count is taken from the raw messages with
        // their repeats, so the two can differ.
        design.messages = lines_of(*design.dxf_summary);
        design.message_count = count_nonempty_lines(result.messages);
    }
    design.ecoords = std::move(result.ecoords);
    design.layers = std::move(result.layers);
    design.layer_rows = std::move(result.layer_rows);
    design.end = result.end;
    // The rows and layers have been moved out of the result by now, but its end and messages were
    // only copied or read, so they still hold here.
    design.failure = failure_text(DesignKind::dxf, result, result.messages);
}

void load_gcode(const std::string& path, const LoadOptions& options, LoadedDesign& design)
{
    GCodeImport result = import_gcode(path, options.gcode, options.progress, options.keep_rows);
    design.unit = options.gcode.units;
    design.program_unit = result.program_units;
    design.run_seconds = result.run_seconds;
    design.line_times = std::move(result.line_times);
    design.moves = result.move_count;
    // Counted before the failure is taken out of the list and the units note is added. With three
    // messages, one of them equal to the failure text, the count stays 3 while two are listed.
    design.message_count = result.messages.size();
    design.end = result.end;
    design.failure = failure_text(DesignKind::gcode, result);
    if (design.failure) std::erase(result.messages, *design.failure);
    design.messages = std::move(result.messages);
    // Which units a program that said none was read in: shown with the messages, not counted
    // among the warnings.
    if (!result.units_note.empty()) design.messages.push_back(std::move(result.units_note));
    // Must come before the figures are worked out: path_figures reads design.ecoords and would
    // find no rows there.
    design.ecoords = std::move(result.ecoords);
    design.rapids = std::move(result.rapids);
    design.move_runs = std::move(result.move_runs);
    // Gathered while reading when no rows were kept: the same figures as the rows would give.
    const PathFigures figures = result.figures ? *result.figures : path_figures(design.ecoords);
    design.segments = figures.segments;
    design.bounds = figure_bounds(figures);
}

// A design that reaches beyond kMaxShownCoordinate cannot be shown: it is refused, and nothing of
// it is kept.
void refuse_unshowable(LoadedDesign& design)
{
    // A load that has already failed keeps its own failure text and whatever was read.
    if (design.bounds.empty || design.failure) return;
    double reach = 0.0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        for (const double value : {design.bounds.min[axis], design.bounds.max[axis]}) {
            // std::max would pass over a NaN, since comparing with it is false, so any value that
            // is not finite becomes infinity. Once reach is infinite, later finite values cannot
            // lower it.
            reach = std::isfinite(value) ? std::max(reach, std::fabs(value))
                                         : std::numeric_limits<double>::infinity();
        }
    }
    // Compared as the view holds them: a mesh's 1e30 is a float a little above the double 1e30.
    if (static_cast<float>(reach) <= static_cast<float>(kMaxShownCoordinate)) return;
    // Written with three significant digits, so a reach of 2.9996e38 becomes "3e+38".
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, reach, std::chars_format::general, 3);
    const std::string reached = error == std::errc() ? std::string(text, end) : "inf";
    design.failure = "too large to show: the design reaches " + reached +
                     ", beyond the largest coordinate shown (1e30)";
    design.end = ReadEnd::failed;
    // Empty bounds also make readout_figures leave out the size.
    design.bounds = DesignBounds{};
    design.mesh = WeldedMesh{};
    // Swapping with an empty temporary gives the memory back, where clear() would keep it as
    // capacity.
    PathPointList().swap(design.ecoords);
    PathPointList().swap(design.rapids);
    std::vector<PathLayerRun>().swap(design.layer_rows);
    std::vector<MoveRun>().swap(design.move_runs);
}

}  // namespace

std::optional<std::string> failure_text(DesignKind kind, const ReadOutcome& outcome,
                                        std::string_view reader_messages)
{
    // Tested first, so that an error text left by a cancelled read is not shown as a failure. The
    // error comes next and wins whatever the end says.
    if (outcome.end == ReadEnd::cancelled) return std::nullopt;
    if (outcome.error) return *outcome.error;
    if (outcome.end != ReadEnd::unreadable && outcome.end != ReadEnd::stopped_early) {
        return std::nullopt;
    }
    if (!outcome.stop_message.empty()) return outcome.stop_message;
    for (const std::string& line : lines_of(reader_messages)) {
        // Lines of blanks only are passed over and leading blanks are cut: "\n \t\n  bad group"
        // gives "bad group".
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos) return line.substr(first);
    }
    return std::string(kind == DesignKind::dxf ? "not a readable DXF drawing"
                                               : "reading stopped early");
}

ShownLengths shown_lengths(const LoadedDesign& design, UnitChoice units)
{
    return shown_lengths(design.kind, design.unit, design.program_unit, units);
}

ReadoutFigures readout_figures(const LoadedDesign& design, UnitChoice units)
{
    // The conversion and the unit name come from the same ShownLengths, so the numbers always
    // match the unit written after them.
    const ShownLengths lengths = shown_lengths(design, units);
    ReadoutFigures figures;
    figures.drawn = !design.bounds.empty;
    if (figures.drawn) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            figures.size[axis] = lengths(design.bounds.max[axis] - design.bounds.min[axis]);
        }
    }
    figures.unit = lengths.unit;
    figures.messages = design.message_count;
    figures.run_seconds = design.run_seconds;
    // counted is only a view, but it points at string literals here, so the figures may outlive
    // the design.
    switch (design.kind) {
        case DesignKind::stl:
            figures.counted = "triangles";
            figures.count = design.triangles;
            break;
        case DesignKind::dxf:
            figures.counted = "segments";
            figures.count = design.segments;
            break;
        case DesignKind::gcode:
            figures.counted = "moves";
            figures.count = design.moves;
            break;
    }
    return figures;
}

DesignBounds mesh_bounds(const WeldedMesh& mesh)
{
    DesignBounds bounds;
    // Without triangles the default bounds go back as they are, and the mesh's min and max are not
    // read.
    if (mesh.triangle_count() == 0) return bounds;
    bounds.empty = false;
    for (int i = 0; i < 3; ++i) {
        bounds.min[i] = mesh.min[i];
        bounds.max[i] = mesh.max[i];
    }
    return bounds;
}

LoadedDesign load_design(const std::string& path, const LoadOptions& options)
{
    return load_design(design_kind(path), path, options);
}

LoadedDesign load_design(DesignKind kind, const std::string& path, const LoadOptions& options)
{
    LoadedDesign design;
    design.kind = kind;
    // A file rewritten while it is read (a CAM program exporting again, a copy still running)
    // gives a mix of two versions, or a number cut in half by a truncation: the stamps before
    // and after tell.
    const std::optional<FileStamp> before = stamp_of_path(path);
    switch (design.kind) {
        case DesignKind::stl:
            load_stl(path, options, design);
            break;
        case DesignKind::dxf:
            load_dxf(path, options, design);
            break;
        case DesignKind::gcode:
            load_gcode(path, options, design);
            break;
    }
    // Skipped when there was no first stamp to compare with, or when the user stopped the read. A
    // file that has no stamp afterwards differs from one that had, so it counts as changed.
    if (before && design.end != ReadEnd::cancelled && stamp_of_path(path) != before) {
        design.changed_while_read = changed_while_read_message(path);
    }
    // Judged from the bounds alone, so the same designs are refused whether or not rows are kept.
    refuse_unshowable(design);
    // Each kind's bounds and counts come with its load, also when its rows are not kept.
    if (design.kind != DesignKind::stl && !options.keep_rows) {
        // The readers were told keep_rows already; emptying the lists here makes it hold whatever
        // they returned.
        PathPointList().swap(design.ecoords);
        PathPointList().swap(design.rapids);
        std::vector<PathLayerRun>().swap(design.layer_rows);
        std::vector<MoveRun>().swap(design.move_runs);
    }
    return design;
}

// --- The size readout ------------------------------------------------------------------------

namespace {

// Three decimals, locale-free; a size is never negative, but -0.000 would read oddly.
std::string fixed3(double value)
{
    // -0.0 compares equal to 0.0, so this assignment drops the sign.
    if (value == 0.0) value = 0.0;
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    // Fixed notation writes out every digit: a value near 1e70 does not fit the buffer and gives
    // "?".
    if (error != std::errc()) return "?";
    return std::string(text, end);
}

}  // namespace

std::string_view short_unit(std::string_view unit)
{
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"", "mm"},
        {"in", "in"},
        {"Inches", "in"},
        {"Feet", "ft"},
        {"Miles", "mi"},
        {"Millimeters", "mm"},
        {"Centimeters", "cm"},
        {"Meters", "m"},
        {"Kilometers", "km"},
        {"Microinches", "\u00b5in"},
        {"Mils", "mil"},
    };
    for (const auto& [name, short_name] : names) {
        // Names must match exactly, including case. An unknown name returns the caller's own view,
        // so the result is valid only as long as the string behind `unit`.
        if (name == unit) return short_name;
    }
    return unit;
}

std::string grouped_count(std::size_t count)
{
    const std::string digits = std::to_string(count);
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in 1234567 before the 2
        // (six left) and the 5 (three left). The test on i keeps 295 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string design_readout(const ReadoutFigures& figures)
{
    static constexpr std::string_view times = " \u00d7 ";
    static constexpr std::string_view dot = " \u00b7 ";
    std::string text;
    if (figures.drawn) {
        text += fixed3(figures.size[0]);
        text += times;
        text += fixed3(figures.size[1]);
        text += times;
        text += fixed3(figures.size[2]);
        text += ' ';
        text += short_unit(figures.unit);
        // The size ends with the separator because a count always follows; the optional parts
        // below each begin with it.
        text += dot;
    }
    text += grouped_count(figures.count);
    text += ' ';
    std::string_view counted = figures.counted;
    if (figures.count == 1 && counted.ends_with('s')) counted.remove_suffix(1);
    text += counted;
    if (figures.messages > 0) {
        text += dot;
        text += grouped_count(figures.messages);
        text += figures.messages == 1 ? " warning" : " warnings";
    }
    if (figures.run_seconds) {
        text += dot;
        text += run_time_text(*figures.run_seconds);
    }
    return text;
}

std::string run_time_text(double seconds)
{
    // The cap keeps rounding well inside long long: even the tenths in seconds_text reach only
    // 1e16. Negative times pass this test and become 0.
    if (!std::isfinite(seconds) || seconds > 1e15) return "?";
    seconds = std::max(seconds, 0.0);
    // Rounded first, so 59.96 s is "1 min 0 s" and 3599.6 s "1 h 0 min".
    if (std::round(seconds * 10.0) < 600.0) {
        char text[32];
        const auto [end, error] =
            std::to_chars(text, text + sizeof text, std::round(seconds * 10.0) / 10.0,
                          std::chars_format::fixed, 1);
        return error == std::errc() ? std::string(text, end) + " s" : "?";
    }
    const auto whole = static_cast<long long>(std::llround(seconds));
    if (whole < 3600) {
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    }
    // Rounded to the nearest minute, not cut: 5399 s is 89.98 minutes, so it gives "1 h 30 min".
    const long long minutes = std::llround(seconds / 60.0);
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

std::string clock_text(double seconds)
{
    if (!std::isfinite(seconds) || seconds > 1e15) return "?";
    // Rounded once before splitting, so the carry reaches the minutes: 59.6 s gives "0:01:00", not
    // sixty seconds.
    const long long whole = std::llround(std::max(seconds, 0.0));
    const long long minutes = whole / 60 % 60;
    const long long secs = whole % 60;
    return std::to_string(whole / 3600) + (minutes < 10 ? ":0" : ":") + std::to_string(minutes) +
           (secs < 10 ? ":0" : ":") + std::to_string(secs);
}

std::string seconds_text(double seconds)
{
    if (!std::isfinite(seconds) || seconds > 1e15) return "?";
    // Held as whole tenths so that rounding carries over: 1999.97 s is 20000 tenths and gives
    // "2,000.0 s".
    const long long tenths = std::llround(std::max(seconds, 0.0) * 10.0);
    return grouped_count(static_cast<std::size_t>(tenths / 10)) + "." +
           std::to_string(tenths % 10) + " s";
}

}  // namespace tessik
