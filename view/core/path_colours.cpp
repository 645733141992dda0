#include "view/core/path_colours.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "view/core/scene.h"

namespace tessik {

namespace {

using Rgba = std::array<float, 4>;

// Bits above the low 24 are masked off and alpha is set to 1: 0xFF8000 gives about (1, 0.502, 0,
// 1).
Rgba rgba(std::uint32_t rgb)
{
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
            1.0f};
}

// Distinct colours for things without an order (tools), each easy to tell from the others on a
// dark and on a light background.
constexpr std::uint32_t kDistinct[] = {0xE6194B, 0x3CB44B, 0x4363D8, 0xF58231, 0x911EB4, 0x42D4F4,
                                       0xF032E6, 0xBFEF45, 0x469990, 0x9A6324, 0xFABED4, 0xDCBEFF};

// The ramp from the lowest value (at 0) to the highest (at 1): blue, cyan, green, yellow, red.
Rgba ramp(double at)
{
    constexpr std::array<std::array<float, 3>, 5> stops{{{40.0f, 90.0f, 255.0f},
                                                         {0.0f, 200.0f, 255.0f},
                                                         {0.0f, 220.0f, 70.0f},
                                                         {255.0f, 215.0f, 0.0f},
                                                         {255.0f, 45.0f, 45.0f}}};
    // Five stops bound four equal stretches: at = 0.6 gives t = 2.4, so k = 2 and f = 0.4, two
    // fifths of the way from green to yellow.
    const double t = std::clamp(at, 0.0, 1.0) * 4.0;
    // The cap at 3 is for at = 1, where t is 4 and stops[k + 1] would lie past the array; k = 3
    // with f = 1 lands on the last stop instead.
    const auto k = std::min<std::size_t>(static_cast<std::size_t>(t), 3);
    const float f = static_cast<float>(t - static_cast<double>(k));
    Rgba c{0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        c[i] = (stops[k][i] + (stops[k + 1][i] - stops[k][i]) * f) / 255.0f;
    }
    return c;
}

// The motion classes: feed (G1), arc (pieces of G2, G3) and plunge (a feed move going down,
// more in Z than across).
enum Motion : std::uint8_t { kFeed, kArc, kPlunge };
// Indexed by Motion, as is kMotionNames, so the three must keep one order; by_motion also stores
// the Motion value itself as the palette index.
constexpr std::uint32_t kMotionColours[] = {0x3C8CFF, 0x00D25A, 0xFF4646};
constexpr const char* kMotionNames[] = {"Feed (G1)", "Arc (G2, G3)", "Plunge"};

// Calls visit(row, run) for every row with the run (an element of `runs`, nullptr before the
// first) it lies in.
template <typename Run, typename Visit>
void for_rows_in_runs(std::size_t rows, const std::vector<Run>& runs, Visit&& visit)
{
    // Rows and runs are walked once together, which needs `runs` in ascending first_row. Several
    // runs can be passed at one row and the last of them wins: with runs starting at 0, 5 and 5,
    // row 5 gets the third.
    std::size_t next = 0;
    const Run* current = nullptr;
    for (std::size_t row = 0; row < rows; ++row) {
        while (next < runs.size() && runs[next].first_row <= row) current = &runs[next++];
        visit(row, current);
    }
}

// Feed rates or heights: a colour for each of a few values, or the ramp in kPaletteSize steps.
template <typename Value>
PathColours by_value(const PathPointList& rows, Value&& value, std::string title)
{
    PathColours out;
    out.legend.title = std::move(title);
    std::vector<double> distinct;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const PathPoint& row : rows) {
        const double v = value(row);
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // The list may grow to kDistinctValues + 1 and no further: an eleventh value is enough to
        // show that the ramp steps are needed, and the search per row stays short however many
        // values there are.
        if (distinct.size() <= kDistinctValues &&
            std::find(distinct.begin(), distinct.end(), v) == distinct.end()) {
            distinct.push_back(v);
        }
    }
    out.row_class.resize(rows.size());
    // Without a finite value every row gets class 0, and the palette needs this one entry for that
    // index to be valid. The legend keeps its title but has no items.
    if (distinct.empty()) {
        out.palette.push_back(ramp(0.0));
        std::fill(out.row_class.begin(), out.row_class.end(), std::uint8_t{0});
        return out;
    }
    if (distinct.size() <= kDistinctValues) {
        std::sort(distinct.begin(), distinct.end());
        const std::size_t n = distinct.size();
        for (std::size_t k = 0; k < n; ++k) {
            // Three values land at 0, 0.5 and 1, that is blue, green and red. A lone value is put
            // at 0, since k / (n - 1) would be 0 / 0.
            out.palette.push_back(ramp(n == 1 ? 0.0 : double(k) / double(n - 1)));
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double v = value(rows[i]);
            // A finite value is found exactly. Positive infinity ends past the list, while NaN and
            // negative infinity stop at its start; all three get class 0 and share the lowest
            // value's colour.
            const auto at = std::lower_bound(distinct.begin(), distinct.end(), v);
            out.row_class[i] =
                static_cast<std::uint8_t>(at == distinct.end() ? 0 : at - distinct.begin());
        }
        // Counts down to put the highest value at the top; k is compared before it is decremented,
        // so the unsigned counter still handles 0 and then stops.
        for (std::size_t k = n; k-- > 0;) {
            out.legend.items.push_back({out.palette[k], legend_number(distinct[k])});
        }
        return out;
    }
    const double span = hi - lo;
    for (std::size_t k = 0; k < kPaletteSize; ++k) {
        out.palette.push_back(ramp(double(k) / double(kPaletteSize - 1)));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double v = value(rows[i]);
        // The share of the range that lies below v; a non-finite v goes to entry 0. With lo = 0
        // and hi = 200, v = 50 gives 0.25 and entry 16, while v = 200 gives 64, which the clamp
        // brings back to 63.
        const double at = std::isfinite(v) && span > 0.0 ? (v - lo) / span : 0.0;
        out.row_class[i] = static_cast<std::uint8_t>(
            std::clamp(at * double(kPaletteSize), 0.0, double(kPaletteSize - 1)));
    }
    // Five labelled steps of the ramp, the highest first.
    for (int k = 4; k >= 0; --k) {
        // The entry is worked out by the same formula as for the rows, so a label shows the colour
        // that its value gets in the view: 0.75 picks entry 48.
        const double at = k / 4.0;
        const auto entry = static_cast<std::size_t>(
            std::clamp(at * double(kPaletteSize), 0.0, double(kPaletteSize - 1)));
        out.legend.items.push_back({out.palette[entry], legend_number(lo + span * at)});
    }
    return out;
}

PathColours by_tool(const PathPointList& rows, const PathFacts& facts)
{
    PathColours out;
    out.legend.title = "Tool";
    std::vector<std::uint32_t> tools;
    // Rows before the first run are of tool 0.
    if (facts.moves.empty() || facts.moves.front().first_row > 0) tools.push_back(0);
    for (const MoveRun& run : facts.moves) {
        // A run that starts past the last row colours nothing, so its tool stays out of the
        // palette and the legend.
        if (run.first_row < rows.size()) tools.push_back(run.tool);
    }
    // Entries follow the tool numbers, not the order of use: tools used as 7, 2, 7 become entry 0
    // for 2 and entry 1 for 7. The binary search in entry_of depends on this order.
    std::sort(tools.begin(), tools.end());
    tools.erase(std::unique(tools.begin(), tools.end()), tools.end());
    // The tool must be in `tools`; that holds for each run the row walk can reach, and for 0 when
    // rows come before the first run. Beyond kPaletteSize tools the entries are shared: the 65th
    // wraps round to entry 0.
    const auto entry_of = [&tools](std::uint32_t tool) {
        const auto at = std::lower_bound(tools.begin(), tools.end(), tool) - tools.begin();
        return static_cast<std::size_t>(at) % kPaletteSize;
    };
    for (std::size_t k = 0; k < std::min(tools.size(), kPaletteSize); ++k) {
        // The thirteenth tool repeats the first one's colour but still has an entry of its own.
        out.palette.push_back(rgba(kDistinct[k % std::size(kDistinct)]));
    }
    out.row_class.resize(rows.size());
    for_rows_in_runs(rows.size(), facts.moves, [&](std::size_t row, const MoveRun* run) {
        out.row_class[row] = static_cast<std::uint8_t>(entry_of(run != nullptr ? run->tool : 0));
    });
    for (const std::uint32_t tool : tools) {
        out.legend.items.push_back({out.palette[entry_of(tool)], "T" + std::to_string(tool)});
    }
    return out;
}

PathColours by_motion(const PathPointList& rows, const PathFacts& facts)
{
    PathColours out;
    out.legend.title = "Motion";
    for (const std::uint32_t colour : kMotionColours) out.palette.push_back(rgba(colour));
    out.row_class.resize(rows.size());
    bool seen[3] = {false, false, false};
    for_rows_in_runs(rows.size(), facts.moves, [&](std::size_t i, const MoveRun* run) {
        // Row 0, and a row that ends no segment, still get a class so that row_class stays one per
        // row, but they do not bring their motion into the legend.
        const bool segment = i > 0 && makes_segment(rows[i - 1], rows[i]);
        Motion motion = kFeed;
        // The arc flag is tested first, so a steeply falling piece of an arc counts as arc and not
        // as plunge.
        if (run != nullptr && run->arc) {
            motion = kArc;
        } else if (segment && rows[i].z < rows[i - 1].z) {
            // Down, and more down than across.
            const PathPoint& a = rows[i - 1];
            const PathPoint& b = rows[i];
            const double dx = b.x - a.x, dy = b.y - a.y, dz = a.z - b.z;
            // Squares are compared to spare the root; dz is positive here. Down 3 and across 2
            // gives 9 > 4, a plunge, while down 2 and across 2 is a tie and stays feed.
            if (dz * dz > dx * dx + dy * dy) motion = kPlunge;
        }
        out.row_class[i] = motion;
        if (segment) seen[motion] = true;
    });
    for (std::uint8_t k = 0; k < 3; ++k) {
        if (seen[k]) out.legend.items.push_back({out.palette[k], kMotionNames[k]});
    }
    return out;
}

PathColours by_layer(const PathPointList& rows, const PathFacts& facts, bool dark_background)
{
    PathColours out;
    out.legend.title = "Layers";
    const std::uint32_t foreground = dark_background ? 0xFFFFFF : 0x000000;
    // The foreground marker is compared with the full value, before the mask cuts other colours to
    // 24 bits.
    const auto drawn = [foreground](std::uint32_t rgb) {
        return rgb == kForegroundColour ? foreground : rgb & 0xFFFFFF;
    };
    // The palette: each colour once; past kPaletteSize colours the nearest one stands in.
    std::map<std::uint32_t, std::uint8_t> entries;
    const auto entry_of = [&](std::uint32_t rgb) -> std::uint8_t {
        const auto found = entries.find(rgb);
        if (found != entries.end()) return found->second;
        if (out.palette.size() < kPaletteSize) {
            const auto entry = static_cast<std::uint8_t>(out.palette.size());
            out.palette.push_back(rgba(rgb));
            entries.emplace(rgb, entry);
            return entry;
        }
        // The palette is full, so the entry with the smallest squared distance in red, green and
        // blue is taken; a tie keeps the earlier one. The distance is at most 3, so the starting
        // 1e9 is always beaten.
        const Rgba want = rgba(rgb);
        std::uint8_t best = 0;
        float best_distance = 1e9f;
        for (std::size_t k = 0; k < out.palette.size(); ++k) {
            float d = 0.0f;
            for (std::size_t c = 0; c < 3; ++c) {
                d += (out.palette[k][c] - want[c]) * (out.palette[k][c] - want[c]);
            }
            if (d < best_distance) {
                best_distance = d;
                best = static_cast<std::uint8_t>(k);
            }
        }
        // Stored under the colour asked for, so the search runs once per colour and not once per
        // run.
        entries.emplace(rgb, best);
        return best;
    };
    std::vector<std::uint8_t> run_entry;
    run_entry.reserve(facts.colours.size());
    // Entries are settled per run before the rows are walked. run_entry keeps the order of
    // facts.colours, which lets the distance of `run` from `first` serve as its index below.
    for (const ColourRun& run : facts.colours) run_entry.push_back(entry_of(drawn(run.rgb)));
    // Rows before the first run (there are none when the drawing's runs cover them all).
    const std::uint8_t before =
        facts.colours.empty() || facts.colours.front().first_row > 0 ? entry_of(foreground) : 0;
    out.row_class.resize(rows.size());
    const ColourRun* first = facts.colours.data();
    for_rows_in_runs(rows.size(), facts.colours, [&](std::size_t row, const ColourRun* run) {
        out.row_class[row] =
            run != nullptr ? run_entry[static_cast<std::size_t>(run - first)] : before;
    });
    constexpr std::size_t kListed = 12;
    for (std::size_t k = 0; k < facts.layers.size() && k < kListed; ++k) {
        // The legend takes the layer's own colour, not a palette entry, so it stays exact even
        // where the paths are drawn in a nearest match.
        const std::uint32_t rgb = drawn(facts.layers[k].rgb);
        out.legend.items.push_back({rgba(rgb), facts.layers[k].name});
    }
    // Fifteen layers give twelve named items and a grey "and 3 more".
    if (facts.layers.size() > kListed) {
        out.legend.items.push_back(
            {Rgba{0.5f, 0.5f, 0.5f, 1.0f},
             "and " + std::to_string(facts.layers.size() - kListed) + " more"});
    }
    return out;
}

std::string with_unit(std::string title, std::string_view unit)
{
    if (unit.empty()) return title;
    return title + " (" + std::string(unit) + ")";
}

}  // namespace

std::string_view colouring_name(PathColouring colouring)
{
    switch (colouring) {
        case PathColouring::one:
            return "one";
        case PathColouring::feed:
            return "feed";
        case PathColouring::tool:
            return "tool";
        case PathColouring::z:
            return "z";
        case PathColouring::motion:
            return "motion";
        case PathColouring::layer:
            return "layer";
    }
    return "one";
}

std::optional<PathColouring> colouring_named(std::string_view name)
{
    for (const PathColouring c : {PathColouring::one, PathColouring::feed, PathColouring::tool,
                                  PathColouring::z, PathColouring::motion, PathColouring::layer}) {
        // The texts come from colouring_name, so reading and writing a name cannot disagree. Equal
        // length is required first because it also bounds the index into `known`.
        const std::string_view known = colouring_name(c);
        if (known.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            // Folds A to Z only, whatever the locale.
            const char ch = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
            same = ch == known[i];
        }
        if (same) return c;
    }
    return std::nullopt;
}

std::string legend_number(double value)
{
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    // Fixed notation writes out every digit, so a value such as 1e70 does not fit the buffer and
    // reads "?".
    if (error != std::errc()) return "?";
    std::string out(text, end);
    // Zeros are cut only behind a point: 100.000 becomes "100." and then "100", with its own zeros
    // kept.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    // A small negative such as -0.0001 is rounded to -0.000 and cut to "-0"; the sign is dropped.
    if (out == "-0") out = "0";
    return out;
}

PathColours colour_paths(const PathPointList& rows, PathColouring colouring, const PathFacts& facts,
                         std::string_view unit, bool dark_background)
{
    if (rows.empty()) return {};
    switch (colouring) {
        case PathColouring::one:
            return {};
        case PathColouring::feed:
            if (!facts.program) return {};
            // The joined unit is a temporary seen through a string_view. It lasts until the whole
            // return expression is done, and with_unit has copied it into the title by then.
            return by_value(
                rows, [](const PathPoint& row) { return row.feed; },
                with_unit("Feed", unit.empty() ? unit : std::string(unit) + "/min"));
        case PathColouring::z:
            return by_value(
                rows, [](const PathPoint& row) { return row.z; }, with_unit("Z", unit));
        case PathColouring::tool:
            if (!facts.program) return {};
            return by_tool(rows, facts);
        case PathColouring::motion:
            if (!facts.program) return {};
            return by_motion(rows, facts);
        case PathColouring::layer:
            if (facts.program || facts.colours.empty()) return {};
            return by_layer(rows, facts, dark_background);
    }
    return {};
}

std::vector<std::uint8_t> stand_in_classes(const PathColours& colours, const PathStandIn& stand_in,
                                           const PathRuns& runs)
{
    std::vector<std::uint8_t> classes(2 * stand_in.segments(), 0);
    if (colours.empty()) return classes;
    for (std::size_t k = 0; k < stand_in.covered.size(); ++k) {
        const std::uint32_t covered = stand_in.covered[k];
        // `covered` counts from 1: a value of 5 means segment 4, whose end row holds the class.
        // Zero, or a number beyond the runs, leaves the pair at class 0.
        if (covered == 0 || covered > runs.segments()) continue;
        const std::size_t row = runs.end_row(covered - 1);
        if (row >= colours.row_class.size()) continue;
        // Both ends get the same class, so the segment has one colour whichever vertex supplies
        // it.
        classes[2 * k] = classes[2 * k + 1] = colours.row_class[row];
    }
    return classes;
}

}  // namespace tessik
