// Reading a G-code program into records.
//
// Each line goes through the same steps: comments out (parentheses first, then ';'), upper case
// and blanks out, '#' variables worked from the right, bracketed expressions, the unsupported
// letters, then the words in line order acting on the modal state, and finally the line's records.
// Every step is linear in the length of the line, so a hostile line cannot make the reading hang.

#include "gcode/g_code_reader.h"

#include "gcode/huge_pages.h"
#include "gcode/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <unordered_map>

namespace tessik {

int move_kind(const GCodeRecord& record)
{
    switch (record.index()) {
        case 3:
            return 0;
        case 4:
            return 1;
        case 5:
            return std::get<ArcMove>(record).kind;
        default:
            return -1;
    }
}

G_Code_Reader::G_Code_Reader() = default;

void G_Code_Reader::fmessage(std::string_view text, bool newline)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (newline) std::fputc('\n', stdout);
}

std::string G_Code_Reader::rm_text(std::string_view line, long s, long e)
{
    const long n = static_cast<long>(line.size());
    if (e == -1 || e >= n) e = n - 1;
    if (s < 0) s = 0;
    if (s > e || s >= n) return std::string(line);
    std::string out(line.substr(0, static_cast<std::size_t>(s)));
    out.append(line.substr(static_cast<std::size_t>(e + 1)));
    return out;
}

std::string G_Code_Reader::insert_text(std::string_view line, std::string_view itext, long s)
{
    const std::size_t at = s < 0 ? 0 : std::min(static_cast<std::size_t>(s), line.size());
    std::string out(line.substr(0, at));
    out.append(itext);
    out.append(line.substr(at));
    return out;
}

namespace {

constexpr double mm_per_inch = 25.4;
constexpr double inch_per_mm = 0.03937007874015748;  // multiplied, not a division by 25.4
// Longest a line may grow when its variables are put in. Each use of a variable (3 characters
// such as "#1+") may bring a value text of up to 314 characters, so without a bound 100 KB of
// uses became 10 MB of line and 200 MB of work.
constexpr std::size_t max_line_chars = std::size_t{1} << 20;
// Longest piece of a word's value quoted in an error message.
constexpr std::size_t max_quoted_chars = 60;

std::string quoted_value(std::string_view value)
{
    if (value.size() <= max_quoted_chars) return std::string(value);
    return std::string(value.substr(0, max_quoted_chars)) + "...";
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_letter(char c)
{
    return c >= 'A' && c <= 'Z';
}
char to_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char to_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The line's text to the right of the '#' being worked on, held reversed so that taking a name
// off its front and putting a value in its place cost only their own length. Each character
// also knows how far the next digit is and how long the digit run starting at it is, which
// answers "the first run of digits after the '#'" without scanning.
class Tail {
  public:
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

    bool empty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    // Character i from the front.
    char at(std::size_t i) const { return m_items[m_items.size() - 1 - i].c; }
    char front() const { return m_items.back().c; }
    void pop_front() { m_items.pop_back(); }

    void push_front(char c)
    {
        Item item{c, none, 0};
        const Item* next = m_items.empty() ? nullptr : &m_items.back();
        if (is_digit(c)) {
            item.digit_distance = 0;
            item.run = 1 + ((next != nullptr && next->digit_distance == 0) ? next->run : 0);
        } else if (next != nullptr && next->digit_distance != none) {
            item.digit_distance = next->digit_distance + 1;
        }
        m_items.push_back(item);
    }
    void push_front(std::string_view text)
    {
        for (auto it = text.rbegin(); it != text.rend(); ++it) push_front(*it);
    }

    // Distance from the front to the first digit, or `none`.
    std::uint32_t first_digit() const { return empty() ? none : m_items.back().digit_distance; }
    // Length of the digit run at distance d (d must be a digit).
    std::uint32_t run_at(std::size_t d) const { return m_items[m_items.size() - 1 - d].run; }

    std::string forward(std::size_t from = 0) const
    {
        std::string out;
        out.reserve(size() - std::min(from, size()));
        for (std::size_t i = from; i < size(); ++i) out.push_back(at(i));
        return out;
    }

  private:
    struct Item {
        char c;
        std::uint32_t digit_distance;
        std::uint32_t run;
    };
    std::vector<Item> m_items;
};

enum class LineOutcome { go_on, stop };

class ProgramReader {
  public:
    ProgramReader(G_Code_Reader& reader, bool xy_arc_to_line)
        : m_reader(reader), m_xy_arc_to_line(xy_arc_to_line)
    {
    }

    std::vector<std::string> messages;

    // Reads one line (without its line end). Returns stop when the reading has to end here.
    LineOutcome read_line(std::string_view raw);
    void resolve_unset();

  private:
    [[noreturn]] void fail_value(char letter, std::string_view value) const
    {
        throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                         ": the value of word " + std::string(1, letter) + " '" +
                         quoted_value(value) + "' is not a number");
    }
    double word_number(char letter, std::string_view value) const
    {
        const auto v = parse_gcode_number(value);
        if (!v) fail_value(letter, value);
        return *v;
    }
    // A length word converted by the unit factor; a value that overflows on the way is an error
    // rather than an infinite coordinate.
    [[noreturn]] void fail_range(char letter, std::string_view value) const
    {
        throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                         ": the value of word " + std::string(1, letter) + " '" +
                         quoted_value(value) + "' is out of range");
    }
    double length_value(char letter, std::string_view value) const
    {
        const double v = word_number(letter, value) * m_factor;
        if (!std::isfinite(v)) fail_range(letter, value);
        return v;
    }
    // A coordinate made from a word: an incremental move can overflow although its word did not.
    GCoord checked_coordinate(GCoord c, char letter, std::string_view value) const
    {
        if (!std::isfinite(c.number())) fail_range(letter, value);
        return c;
    }

    void strip_comments(std::string_view raw, std::string& line);
    bool substitute_variables(std::string& line);
    void evaluate_expressions(std::string& line);
    bool act_on_words(std::string_view line);
    void make_move_records(const GPoint& start, const GPoint& centre, bool centre_error);
    // Throws when `records` more would pass the reading's record limit.
    void make_room(std::size_t records) const;

    G_Code_Reader& m_reader;
    bool m_xy_arc_to_line;
    long m_line_number = 0;

    int m_motion = 1;
    int m_plane = 17;
    double m_factor = 1.0;
    bool m_absolute = true;
    bool m_arc_centre_absolute = false;
    double m_feed = 0.0;
    double m_spindle = 0.0;
    GPoint m_position;  // all unset, offsets 0
    std::unordered_map<std::string, std::string> m_variables;
    std::string m_line;  // the line being read, its storage reused from line to line
};

void ProgramReader::strip_comments(std::string_view raw, std::string& line)
{
    line.clear();
    // Most lines hold no comment at all.
    bool plain = true;
    for (char c : raw) plain = plain && c != '(' && c != ';';
    if (plain) {
        for (char c : raw) {
            if (c != ' ') line.push_back(to_upper(c));
        }
        return;
    }
    // Parentheses first: each runs from the first "(" to the first ")" after it (or to the end
    // of the line); then a ";" runs to the end of what is left.
    std::string rest;
    rest.reserve(raw.size());
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t open = raw.find('(', pos);
        if (open == std::string_view::npos) {
            rest.append(raw.substr(pos));
            break;
        }
        rest.append(raw.substr(pos, open - pos));
        const std::size_t close = raw.find(')', open);
        const std::size_t end = close == std::string_view::npos ? raw.size() : close + 1;
        m_reader.g_code_data.emplace_back(CommentRecord{std::string(raw.substr(open, end - open))});
        pos = end;
    }
    const std::size_t semi = rest.find(';');
    if (semi != std::string::npos) {
        m_reader.g_code_data.emplace_back(CommentRecord{rest.substr(semi)});
        rest.erase(semi);
    }
    // Upper case, blanks out; other white space stays and is trimmed around values.
    for (char c : rest) {
        if (c != ' ') line.push_back(to_upper(c));
    }
}

// Works the '#' words of the line from right to left. Returns false when a definition failed:
// its message is in `messages` and the reading ends.
bool ProgramReader::substitute_variables(std::string& line)
{
    std::size_t p = line.find('#') == std::string::npos ? 0 : line.size();
    if (p == 0) return true;
    Tail tail;
    while (true) {
        const std::size_t hash = p == 0 ? std::string::npos : line.rfind('#', p - 1);
        if (hash == std::string::npos) break;
        tail.push_front(std::string_view(line).substr(hash + 1, p - hash - 1));
        p = hash;

        std::string name = "#";
        if (!tail.empty() && tail.front() == '<') {
            // '#<Depth>': through the next '>', in lower case.
            while (!tail.empty() && tail.front() != '>') {
                name.push_back(to_lower(tail.front()));
                tail.pop_front();
            }
            if (tail.empty()) {
                throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                                 ": a \"#<\" has no \">\"");
            }
            name.push_back('>');
            tail.pop_front();
        } else {
            // The length of the first run of digits after the '#' (with a sign right before
            // it) gives the number of characters of the name.
            const std::uint32_t d = tail.first_digit();
            if (d == Tail::none) {
                throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                                 ": a \"#\" has no digits after it");
            }
            std::size_t k = tail.run_at(d);
            if (d > 0 && (tail.at(d - 1) == '+' || tail.at(d - 1) == '-')) ++k;
            for (std::size_t i = 0; i < k; ++i) {
                name.push_back(tail.front());
                tail.pop_front();
            }
        }

        if (!tail.empty() && tail.front() == '=') {
            // A definition: the whole rest of the line is its value, and nothing else on the
            // line takes effect.
            const std::string value = tail.forward(1);
            std::string text;
            if (const auto number = parse_gcode_number(value)) {
                text = format_fixed(*number, 4);
            } else {
                try {
                    text = m_reader.EXPRESSION_EVAL(value);
                } catch (const GCodeError& e) {
                    messages.emplace_back(e.what());
                    return false;
                }
            }
            m_variables[name] = std::move(text);
            line.clear();
            return true;
        }
        const auto found = m_variables.find(name);
        if (found != m_variables.end()) {
            if (hash + tail.size() + found->second.size() > max_line_chars) {
                throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                                 ": the line grows longer than " + std::to_string(max_line_chars) +
                                 " characters when its variables are put in");
            }
            tail.push_front(found->second);
        }
    }
    line.resize(p);
    line.append(tail.forward());
    return true;
}

void ProgramReader::evaluate_expressions(std::string& line)
{
    if (line.empty() || line.front() == '[' || line.find('[') == std::string::npos) return;
    std::string out;
    out.reserve(line.size());
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t open = line.find('[', pos);
        if (open == std::string::npos) {
            out.append(line, pos);
            break;
        }
        out.append(line, pos, open - pos);
        int depth = 0;
        std::size_t close = open;
        for (; close < line.size(); ++close) {
            if (line[close] == '[') ++depth;
            if (line[close] == ']' && --depth == 0) break;
        }
        if (close >= line.size()) {
            throw GCodeError("ERROR: Unable to evaluate expression: G-Code Line " +
                             std::to_string(m_line_number));
        }
        out.append(m_reader.EXPRESSION_EVAL(std::string_view(line).substr(open, close - open + 1)));
        pos = close + 1;
    }
    line = std::move(out);
}

// Acts on the words of a cleaned line and makes its records. Returns false when the reading has
// to stop (a P word on an arc).
bool ProgramReader::act_on_words(std::string_view line)
{
    const GPoint start = m_position;
    GPoint centre = start;
    bool centre_error = false;
    bool move = false;
    std::string pass_through;
    auto& data = m_reader.g_code_data;

    std::size_t pos = 0;
    while (pos < line.size() && !is_letter(line[pos]) && line[pos] != '=') ++pos;
    while (pos < line.size()) {
        const char letter = line[pos];
        std::size_t end = pos + 1;
        while (end < line.size() && !is_letter(line[end]) && line[end] != '=') ++end;
        const std::string_view value = line.substr(pos + 1, end - pos - 1);
        pos = end;
        auto pass = [&] {
            pass_through.push_back(letter);
            pass_through.append(value);
            pass_through.push_back(' ');
        };
        switch (letter) {
            case 'G': {
                const std::string g = format_short(word_number(letter, value));
                if (g == "0" || g == "1" || g == "2" || g == "3") {
                    m_motion = g[0] - '0';
                } else if (g == "17" || g == "18" || g == "19") {
                    m_plane = std::stoi(g);
                } else if (g == "20") {
                    m_factor = m_reader.units == "in" ? 1.0 : mm_per_inch;
                } else if (g == "21") {
                    m_factor = m_reader.units == "mm" ? 1.0 : inch_per_mm;
                } else if (g == "90") {
                    m_absolute = true;
                } else if (g == "91") {
                    m_absolute = false;
                } else if (g == "90.1") {
                    m_arc_centre_absolute = true;
                } else if (g == "91.1") {
                    m_arc_centre_absolute = false;
                } else if (g == "38.2" || g == "81" || g == "92") {
                    messages.push_back("Warning: G" + g +
                                       " Codes are not supported ( G-Code File Line: " +
                                       std::to_string(m_line_number) + " )");
                } else {
                    pass();
                }
                break;
            }
            case 'X':
            case 'Y':
            case 'Z': {
                const int axis = letter - 'X';
                const double v = length_value(letter, value);
                m_position[axis] =
                    checked_coordinate(m_absolute ? GCoord::of(v) : start[axis] + v, letter, value);
                move = true;
                break;
            }
            case 'I':
            case 'J':
            case 'K': {
                const int axis = letter - 'I';
                const double v = length_value(letter, value);
                centre[axis] = checked_coordinate(
                    m_arc_centre_absolute ? GCoord::of(v) : start[axis] + v, letter, value);
                if (m_motion == 2 || m_motion == 3) move = true;
                break;
            }
            case 'R': {
                const double radius = length_value(letter, value);
                const auto c = m_reader.get_center(m_position, start, radius, m_motion, m_plane);
                centre_error = !c.has_value();
                if (c) {
                    for (int axis = 0; axis < 3; ++axis) {
                        centre[axis] = checked_coordinate((*c)[axis], letter, value);
                    }
                }
                break;
            }
            case 'F':
                m_feed = length_value(letter, value);
                break;
            case 'S':
                m_spindle = word_number(letter, value);
                break;
            case 'N':
                break;
            case 'P':
                if (move && (m_motion == 2 || m_motion == 3)) {
                    messages.emplace_back(
                        "Aborting G-Code Reading: P word specifying the number of "
                        "full or partial turns of arc are not supported");
                    return false;
                }
                pass();
                break;
            case 'M':
                if (format_short(word_number(letter, value)) == "2") {
                    data.emplace_back(ProgramEndRecord{});
                }
                pass();
                break;
            default:
                pass();
                break;  // H, T, '='
        }
    }

    if (!pass_through.empty()) data.emplace_back(PassThroughRecord{std::move(pass_through)});
    if (move) make_move_records(start, centre, centre_error);
    return true;
}

void ProgramReader::make_room(std::size_t records) const
{
    if (records > m_reader.max_records ||
        m_reader.g_code_data.size() > m_reader.max_records - records) {
        throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                         ": the program makes more than " + std::to_string(m_reader.max_records) +
                         " moves; reading stopped");
    }
}

void ProgramReader::make_move_records(const GPoint& start, const GPoint& centre, bool centre_error)
{
    auto& data = m_reader.g_code_data;
    make_room(1);
    if (m_motion == 0) {
        data.emplace_back(RapidMove{start, m_position});
        return;
    }
    if (m_motion == 1) {
        data.emplace_back(LinearMove{start, m_position, m_feed, m_spindle});
        return;
    }
    if (m_plane == 17 && !m_xy_arc_to_line) {
        data.emplace_back(
            ArcMove{m_motion, start, m_position, centre, centre_error, m_feed, m_spindle});
        return;
    }
    if (centre_error) {
        throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                         ": Center Error: an R word came before the arc's G2 or G3");
    }
    const std::vector<LinePiece> pieces =
        m_reader.arc2lines(start, m_position, centre, m_motion, m_plane);
    make_room(pieces.size());
    for (const LinePiece& piece : pieces) {
        data.emplace_back(LinearMove{piece.start, piece.end, m_feed, m_spindle});
    }
}

LineOutcome ProgramReader::read_line(std::string_view raw)
{
    ++m_line_number;
    std::string& line = m_line;
    strip_comments(raw, line);
    if (line.find('#') != std::string::npos && !substitute_variables(line)) {
        return LineOutcome::stop;
    }
    evaluate_expressions(line);

    static constexpr char unsupported[] = {'A', 'B', 'C', 'D', 'E', 'L', 'O', 'Q', 'U', 'V', 'W'};
    bool present[26] = {};
    for (char c : line) {
        if (is_letter(c)) present[c - 'A'] = true;
    }
    bool skip = false;
    for (char letter : unsupported) {
        if (present[letter - 'A']) {
            messages.push_back("Warning: " + std::string(1, letter) +
                               " Codes are not supported ( G-Code File Line: " +
                               std::to_string(m_line_number) + " )");
            skip = true;
        }
    }
    if (skip) return LineOutcome::go_on;
    return act_on_words(line) ? LineOutcome::go_on : LineOutcome::stop;
}

void ProgramReader::resolve_unset()
{
    // First values: the end coordinates of the first moves, until every axis has met a set one.
    auto& data = m_reader.g_code_data;
    GCoord first[3];
    bool found[3] = {false, false, false};
    std::size_t walked = 0;
    for (const auto& record : data) {
        ++walked;
        const GPoint* end = nullptr;
        if (const auto* r = std::get_if<RapidMove>(&record)) end = &r->end;
        if (const auto* l = std::get_if<LinearMove>(&record)) end = &l->end;
        if (const auto* a = std::get_if<ArcMove>(&record)) end = &a->end;
        if (end == nullptr) continue;
        for (int axis = 0; axis < 3; ++axis) {
            if (!found[axis]) {
                first[axis] = (*end)[axis];
                found[axis] = first[axis].is_set();
            }
        }
        if (found[0] && found[1] && found[2]) break;
    }
    auto resolve = [&](GPoint& p) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!p[axis].is_set()) p[axis] = first[axis];
        }
    };
    for (std::size_t i = 0; i < walked; ++i) {
        if (auto* l = std::get_if<LinearMove>(&data[i])) {
            resolve(l->start);
            resolve(l->end);
        } else if (auto* a = std::get_if<ArcMove>(&data[i])) {
            resolve(a->start);
            resolve(a->end);
        }
    }
}

double accuracy_from_text(const std::string& Accuracy, const std::string& units)
{
    if (Accuracy.empty()) return units == "in" ? 0.001 : 0.025;
    const auto value = parse_gcode_number(Accuracy);
    if (!value) throw GCodeError("ERROR: Accuracy is not a number: " + Accuracy);
    return *value;
}

}  // namespace

std::vector<std::string> G_Code_Reader::read_program(std::string_view program, bool XYarc2line)
{
    ProgramReader reader(*this, XYarc2line);
    // Most lines make one record and arcs turned into lines make more: reserving twice the line
    // count (bounded by the size of the program, and capped) spares the copies of a growing list;
    // pages of the reserve that are never written cost nothing.
    const std::size_t line_ends =
        static_cast<std::size_t>(std::count(program.begin(), program.end(), '\n')) + 1;
    constexpr std::size_t reserve_cap = std::size_t{1} << 21;
    g_code_data.reserve(std::min(line_ends * 2, reserve_cap));
    advise_huge_pages(g_code_data.data(), g_code_data.capacity() * sizeof(GCodeRecord));
    try {
        while (!program.empty()) {
            std::size_t end = 0;
            while (end < program.size() && program[end] != '\n' && program[end] != '\r') ++end;
            const std::string_view line = program.substr(0, end);
            if (end == program.size()) {
                program = {};
            } else {
                const std::size_t skip =
                    (program[end] == '\r' && end + 1 < program.size() && program[end + 1] == '\n')
                        ? 2
                        : 1;
                program.remove_prefix(end + skip);
            }
            if (reader.read_line(line) == LineOutcome::stop) {
                read_end = ReadEnd::stopped_early;
                stop_message = reader.messages.empty() ? std::string() : reader.messages.back();
                messages = reader.messages;
                return std::move(reader.messages);
            }
        }
        reader.resolve_unset();
    } catch (const std::exception& e) {
        read_end = ReadEnd::failed;
        stop_message = e.what();
        messages = std::move(reader.messages);
        throw;
    }
    read_end = ReadEnd::complete;
    messages = reader.messages;
    return std::move(reader.messages);
}

namespace {

// Empties the results of earlier calls and sets the reading's parameters; throws for a bad
// Accuracy, arc_angle or units before anything is read.
void start_reading(G_Code_Reader& r, double arc_angle, const std::string& units,
                   const std::string& Accuracy)
{
    r.g_code_data.clear();
    r.scaled_trans.clear();
    r.right_side.clear();
    r.left_side.clear();
    r.probe_gcode.clear();
    r.probe_coords.clear();
    r.read_end = ReadEnd::failed;
    r.stop_message.clear();
    r.messages.clear();
    if (units != "in" && units != "mm") {
        r.stop_message = "ERROR: units must be \"in\" or \"mm\", not \"" + units + "\"";
        throw GCodeError(r.stop_message);
    }
    try {
        check_arc_angle(arc_angle);
        r.accuracy = accuracy_from_text(Accuracy, units);
    } catch (const GCodeError& e) {
        r.stop_message = e.what();
        throw;
    }
    r.arc_angle = arc_angle;
    r.units = units;
}

}  // namespace

std::vector<std::string> G_Code_Reader::read_g_code_buffer(std::string_view program,
                                                           bool XYarc2line, double arc_angle_in,
                                                           const std::string& units_in,
                                                           const std::string& Accuracy)
{
    start_reading(*this, arc_angle_in, units_in, Accuracy);
    return read_program(program, XYarc2line);
}

std::vector<std::string> G_Code_Reader::Read_G_Code(const std::string& filename, bool XYarc2line,
                                                    double arc_angle_in,
                                                    const std::string& units_in,
                                                    const std::string& Accuracy)
{
    start_reading(*this, arc_angle_in, units_in, Accuracy);
    std::string bytes;
    std::FILE* file = std::fopen(filename.c_str(), "rb");
    bool ok = file != nullptr;
    if (ok) {
        char chunk[1 << 16];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
        ok = std::ferror(file) == 0;
        std::fclose(file);
    }
    if (!ok) {
        read_end = ReadEnd::open_failed;
        stop_message = "Unable to open file: " + filename;
        messages = {stop_message};
        return messages;
    }
    return read_program(bytes, XYarc2line);
}

}  // namespace tessik
