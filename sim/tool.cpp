/*
 * Reads cutting tools from short texts such as "ball 1/16in" and gives the height of their cutting
 * surface at a distance from the axis. A description is cut into words that are consumed strictly
 * from the front, each step checking its own word and throwing a SimError that quotes the whole
 * description. Lengths pass through millimetres for checking and come out in the caller's units.
 * The settings reader applies this parser line by line, turning each error into an entry in a list
 * of problems so that one bad line does not lose the others. Looking up a number in the resulting
 * table falls back to its default tool.
 */
#include "sim/tool.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <system_error>

#include "base/printable.h"
#include "base/text_pieces.h"

namespace tessik::sim {

namespace {

constexpr double kMmPerInch = 25.4;
// Above this a "diameter" is surely a typing error (and its footprint would cover any grid).
constexpr double kMaxDiameterMm = 10000.0;

// The range from tab to carriage return also covers line feed, vertical tab and form feed. The
// test does not depend on the locale.
bool is_separator(char c)
{
    return c == ' ' || c == ',' || (c >= '\t' && c <= '\r');
}

// The words are views into `text`, which must outlive them. Runs of separators yield no empty
// words, so "flat,  6mm" gives two.
std::vector<std::string_view> words_of(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_separator(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_separator(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Changes ASCII letters only; the bytes of any UTF-8 character pass through as they are.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_word(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Also true when the text is nothing but the suffix, so a caller that needs something in front of
// it must check the size.
bool ends_with_word(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() &&
           same_word(text.substr(text.size() - suffix.size()), suffix);
}

// A finite decimal number, the whole text (one leading '+' allowed).
std::optional<double> decimal(std::string_view text)
{
    // from_chars accepts a minus sign but no plus sign, so one plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0.0;
    // from_chars does not take ".25": a leading point gets its zero.
    std::string with_zero;
    if (text.front() == '.' || (text.size() > 1 && text[0] == '-' && text[1] == '.')) {
        // The string is declared outside this block because `text` views it until from_chars has
        // finished.
        with_zero = std::string(text);
        with_zero.insert(with_zero.front() == '-' ? 1 : 0, "0");
        text = with_zero;
    }
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The fixed format stops at an exponent, so "1e3" fails the test for the end of the text. The
    // finite test is needed because from_chars also reads "inf" and "nan".
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A number or a fraction of two numbers ("1/16").
std::optional<double> number_or_fraction(std::string_view text)
{
    // Splits at the first slash, so "1/2/3" fails: its second part "2/3" is not a decimal.
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return decimal(text);
    const std::optional<double> top = decimal(text.substr(0, slash));
    const std::optional<double> bottom = decimal(text.substr(slash + 1));
    // A lower part above 0 rules out division by zero. A negative upper part passes here and is
    // refused by length().
    if (!top || !bottom || !(*bottom > 0.0)) return std::nullopt;
    const double value = *top / *bottom;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// The words of one description, read from the front.
class ToolWords {
  public:
    // Both members view the caller's text, so the description must outlive this object.
    ToolWords(std::string_view description) : m_text(description), m_words(words_of(description)) {}

    // Because this does not return, the callers can use an optional's value straight after a
    // failed check has called it.
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw SimError("tool '" + printable(m_text, 200) + "': " + reason);
    }
    bool done() const { return m_next >= m_words.size(); }
    // Neither this nor peek() checks for the end; done() must be false before either is called.
    std::string_view next() { return m_words[m_next++]; }
    std::string_view peek() const { return m_words[m_next]; }

    // A length with its unit, in `units`; `what` names it in messages.
    double length(std::string_view what, std::string_view example, std::string_view units)
    {
        if (done())
            fail("the " + std::string(what) + " is missing (e.g. '" + std::string(example) + "')");
        std::string_view word = next();
        // Copied before the unit is stripped, so that messages show the word as it was written.
        const std::string shown = printable(word, 60);
        std::string_view unit;
        // Strips a unit attached to the number, as in "6mm". A bare "mm" is left whole by the size
        // test and then fails as a number.
        for (std::string_view name : {std::string_view("in"), std::string_view("mm")}) {
            if (ends_with_word(word, name) && word.size() > name.size()) {
                unit = name;
                word.remove_suffix(name.size());
            }
        }
        const std::optional<double> value = number_or_fraction(word);
        if (!value) {
            fail("the " + std::string(what) + " '" + shown +
                 "' is not a number with its unit (e.g. '0.25in', '1/16in' or '6mm')");
        }
        // The unit may also be a word of its own, as in "6 mm". It is only peeked at first, so any
        // other word stays in place for the next step.
        if (unit.empty() && !done() && (same_word(peek(), "in") || same_word(peek(), "mm"))) {
            unit = next();
        }
        if (unit.empty()) {
            fail("the " + std::string(what) + " '" + shown + "' needs its unit, in or mm (e.g. '" +
                 shown + "in')");
        }
        // Converting first lets one pair of limits serve both units: 0.25in is checked as 6.35 mm.
        const double mm = same_word(unit, "in") ? *value * kMmPerInch : *value;
        if (!(mm > 0.0)) fail("the " + std::string(what) + " must be above 0");
        if (mm > kMaxDiameterMm) fail("the " + std::string(what) + " must be at most 10 m");
        // Any `units` other than exactly "mm" means inches, so "6mm" then gives about 0.2362.
        return units == "mm" ? mm : mm / kMmPerInch;
    }

    double angle()
    {
        if (done()) fail("the included angle is missing (e.g. 'vbit 0.5in 60')");
        std::string_view word = next();
        const std::string shown = printable(word, 60);
        // The degree mark is optional: "60", "60deg", "60 deg" and the degree sign all give 60.
        // Fractions are not taken here, unlike for lengths.
        if (ends_with_word(word, "deg")) {
            word.remove_suffix(3);
        } else if (word.ends_with("\xc2\xb0")) {  // the degree sign
            word.remove_suffix(2);
        } else if (!done() && same_word(peek(), "deg")) {
            next();
        }
        const std::optional<double> value = decimal(word);
        if (!value) fail("the included angle '" + shown + "' is not a number of degrees");
        // Both ends are excluded because profile() divides by the tangent of half the angle, which
        // is 0 at 0 degrees and grows without bound towards 180.
        if (!(*value > 0.0 && *value < 180.0)) {
            fail("the included angle must be above 0 and below 180 degrees");
        }
        return *value;
    }

  private:
    std::string_view m_text;
    std::vector<std::string_view> m_words;
    std::size_t m_next = 0;
};

// The shortest text of a number that reads back exactly, locale-free.
std::string number_text(double value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace

// The height of the cutting surface above the tool's lowest point, in the same unit as the tool's
// lengths.
double Tool::profile(double distance) const
{
    const double r = radius();
    // The sign of the distance does not matter, and beyond the rim the height stays that of the
    // rim; a caller that must know whether the tool reaches that far has to compare with radius()
    // itself.
    const double d = std::min(std::abs(distance), r);
    switch (shape) {
        case ToolShape::flat:
            return 0.0;
        case ToolShape::ball:
            // With radius 5 at distance 3 this is 5 - 4 = 1. The max keeps a rounding error at the
            // rim from putting a negative number under the root.
            return r - std::sqrt(std::max(0.0, r * r - d * d));
        case ToolShape::vbit:
            // Dividing by 360 rather than 180 halves the included angle on the way to radians: 60
            // degrees at distance 1 gives 1 / tan 30° = 1.732.
            return d / std::tan(angle * std::numbers::pi / 360.0);
        case ToolShape::bull: {
            // Flat in the middle, then a quarter circle: radius 5 with corner radius 2 is flat up
            // to 3 and rises to 2 at the rim. A corner radius equal to the radius leaves no flat
            // and gives the ball's curve.
            const double flat = r - corner_radius;
            if (d <= flat) return 0.0;
            const double e = d - flat;
            return corner_radius - std::sqrt(std::max(0.0, corner_radius * corner_radius - e * e));
        }
    }
    return 0.0;
}

// Throws SimError for anything it cannot read in full. The tool's lengths are in `units` whatever
// units the text uses; the angle is in degrees.
Tool parse_tool(std::string_view description, std::string_view units)
{
    ToolWords words(description);
    if (words.done()) words.fail("empty; expected a kind and a diameter (e.g. 'ball 1/16in')");
    const std::string_view kind = words.next();
    Tool tool;
    std::string_view name;
    if (same_word(kind, "flat")) {
        tool.shape = ToolShape::flat;
        name = "flat end mill";
    } else if (same_word(kind, "ball")) {
        tool.shape = ToolShape::ball;
        name = "ball end mill";
    } else if (same_word(kind, "vbit")) {
        tool.shape = ToolShape::vbit;
        name = "V-bit";
    } else if (same_word(kind, "bull")) {
        tool.shape = ToolShape::bull;
        name = "bull nose";
    } else {
        words.fail("unknown kind '" + printable(kind, 60) + "' (flat, ball, vbit or bull)");
    }
    // Repeats the kind as the user typed it, so the hint for a missing diameter fits their own
    // text.
    const std::string example = std::string(kind) + " 0.25in";
    tool.diameter = words.length("diameter", example, units);
    // The diameter must already be read here, since the words are taken in order and the corner
    // radius is compared with it.
    if (tool.shape == ToolShape::vbit) tool.angle = words.angle();
    if (tool.shape == ToolShape::bull) {
        tool.corner_radius = words.length("corner radius", "bull 0.5in 0.0625in", units);
        // Equality is allowed. Anything larger would make the flat width in profile() negative.
        if (tool.corner_radius > tool.radius()) {
            words.fail("the corner radius must be above 0 and at most half the diameter");
        }
    }
    // Leftover words are an error rather than ignored: "flat 6mm 60" is refused.
    if (!words.done()) {
        words.fail("'" + printable(words.next(), 60) + "' is more than a " + std::string(name) +
                   " takes");
    }
    return tool;
}

// Writes the words in the order parse_tool reads them, such as "bull 0.5in 0.0625in". Nothing is
// converted: `units` must be the unit the tool's lengths are already in.
std::string describe_tool(const Tool& tool, std::string_view units)
{
    const std::string unit(units == "mm" ? "mm" : "in");
    std::string text;
    switch (tool.shape) {
        case ToolShape::flat:
            text = "flat";
            break;
        case ToolShape::ball:
            text = "ball";
            break;
        case ToolShape::vbit:
            text = "vbit";
            break;
        case ToolShape::bull:
            text = "bull";
            break;
    }
    text += " " + number_text(tool.diameter) + unit;
    if (tool.shape == ToolShape::vbit) text += " " + number_text(tool.angle);
    if (tool.shape == ToolShape::bull) text += " " + number_text(tool.corner_radius) + unit;
    return text;
}

// The result refers into this table, so it must not be used after the table is gone.
const Tool& ToolTable::tool_for(std::int32_t number) const
{
    const auto found = tools.find(number);
    return found == tools.end() ? default_tool : found->second;
}

std::optional<std::int32_t> parse_tool_number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits, so "T5" and "5a" are refused while "007" gives 7. Reading
    // into 64 bits lets 2147483648 parse and then fail the range test.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

ToolTable tool_table_from_settings(std::string_view entries, std::string_view units,
                                   std::vector<std::string>& problems)
{
    ToolTable table;
    // Set before any line is read, so the table has a default even without a "default" line. It
    // stands outside the try below, so an error here goes to the caller.
    table.default_tool = parse_tool(kDefaultToolText, units);
    for (const std::string_view line : split_pieces(entries, '\n')) {
        const std::vector<std::string_view> words = words_of(line);
        if (words.empty()) continue;
        // Only separators can precede the first word, so find() hits the word itself. In "1 ball
        // 1/16in" the name ends at 1 and the description is "ball 1/16in".
        const std::size_t name_end = line.find(words.front()) + words.front().size();
        std::string_view description = line.substr(name_end);
        while (!description.empty() && is_separator(description.front()))
            description.remove_prefix(1);
        const std::string shown = "TOOL " + printable(line, 200);
        try {
            if (same_word(words.front(), "default")) {
                table.default_tool = parse_tool(description, units);
            } else if (const std::optional<std::int32_t> number =
                           parse_tool_number(words.front())) {
                // The last valid line for a number wins. The parse runs before the entry is made,
                // so a failed line adds no entry and leaves an earlier one as it was.
                table.tools[*number] = parse_tool(description, units);
            } else {
                problems.push_back(shown + ": '" + printable(words.front(), 60) +
                                   "' is neither a T number nor 'default'");
            }
        } catch (const SimError& error) {
            // Caught inside the loop, so the lines after a bad one are still read.
            problems.push_back(shown + ": " + error.what());
        }
    }
    return table;
}

}  // namespace tessik::sim
