// Cleaning one program line: comments, case and blanks, variables, bracketed expressions.

#include "gcode/line_cleaning.h"

#include "gcode/message_text.h"
#include "gcode/number_text.h"
#include "gcode/record_output.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tessik::line_cleaning {

namespace {

// Longest a line may grow when its variables are put in. Each use of a variable (3 characters
// such as "#1+") may bring a value text of up to 314 characters, so without a bound 100 KB of
// uses became 10 MB of line and 200 MB of work.
constexpr std::size_t kMaxLineChars = std::size_t{1} << 20;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
constexpr char to_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char to_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The kinds of characters a line is cleaned by: those of a comment, a variable, an expression,
// and the letters the reader looks for (either case).
constexpr unsigned kComment = 1;
constexpr unsigned kHash = 2;
constexpr unsigned kBracket = 4;
constexpr unsigned kLetterO = 8;
constexpr unsigned kLetterG = 16;
constexpr unsigned kAllKinds = 31;

struct CharKinds {
    unsigned char of[256] = {};
    constexpr CharKinds()
    {
        of[static_cast<unsigned char>('(')] = kComment;
        of[static_cast<unsigned char>(';')] = kComment;
        of[static_cast<unsigned char>('#')] = kHash;
        of[static_cast<unsigned char>('[')] = kBracket;
        of[static_cast<unsigned char>('O')] = kLetterO;
        of[static_cast<unsigned char>('o')] = kLetterO;
        of[static_cast<unsigned char>('G')] = kLetterG;
        of[static_cast<unsigned char>('g')] = kLetterG;
    }
};
constexpr CharKinds kCharKinds;

struct UpperCase {
    char of[256] = {};
    constexpr UpperCase()
    {
        for (int c = 0; c < 256; ++c) of[c] = to_upper(static_cast<char>(c));
    }
};
constexpr UpperCase kUpperCase;

// The line's text to the right of the '#' being worked on, held reversed so that taking a name
// off its front and putting a value in its place cost only their own length. Each character
// also knows how far the next digit is and how long the digit run starting at it is, which
// answers "the first run of digits after the '#'" without scanning.
class Tail {
  public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    bool empty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    // Character i from the front.
    char at(std::size_t i) const { return m_items[m_items.size() - 1 - i].c; }
    char front() const { return m_items.back().c; }
    void pop_front() { m_items.pop_back(); }

    void push_front(char c)
    {
        Item item{c, kNone, 0};
        const Item* next = m_items.empty() ? nullptr : &m_items.back();
        if (is_digit(c)) {
            item.digit_distance = 0;
            item.run = 1 + ((next != nullptr && next->digit_distance == 0) ? next->run : 0);
        } else if (next != nullptr && next->digit_distance != kNone) {
            item.digit_distance = next->digit_distance + 1;
        }
        m_items.push_back(item);
    }
    void push_front(std::string_view text)
    {
        for (auto it = text.rbegin(); it != text.rend(); ++it) push_front(*it);
    }

    // Distance from the front to the first digit, or `kNone`.
    std::uint32_t first_digit() const { return empty() ? kNone : m_items.back().digit_distance; }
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

}  // namespace

const std::string* LineCleaner::variable(const std::string& name) const
{
    const auto found = m_variables.find(name);
    return found == m_variables.end() ? nullptr : &found->second;
}

void LineCleaner::set_variable(const std::string& name, std::string value)
{
    m_variables[name] = std::move(value);
}

void LineCleaner::erase_variable(const std::string& name)
{
    m_variables.erase(name);
}

double LineCleaner::evaluate(std::string_view text, long line_number) const
{
    const std::string place = message_text::line_place(line_number);
    std::string expression;
    expression.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '#') {
            expression.push_back(text[i++]);
            continue;
        }
        std::string name = "#";
        ++i;
        if (i < text.size() && text[i] == '<') {
            const std::size_t close = text.find('>', i);
            if (close == std::string_view::npos) {
                throw GCodeError("ERROR: " + place + ": a \"#<\" has no \">\"");
            }
            for (; i <= close; ++i) name.push_back(to_lower(text[i]));
        } else {
            while (i < text.size() && is_digit(text[i])) name.push_back(text[i++]);
            if (name.size() == 1)
                throw GCodeError("ERROR: " + place + ": a \"#\" has no digits after it");
        }
        if (const std::string* value = variable(name)) {
            expression += *value;
        } else if (name[1] != '<') {
            expression += "0.0000";
        } else {
            throw GCodeError("ERROR: " + place + ": variable " + message_text::quoted(name) +
                             " is used but has no value");
        }
        if (expression.size() > kMaxLineChars) {
            throw GCodeError("ERROR: " + place + ": the expression grows longer than " +
                             std::to_string(kMaxLineChars) + " characters");
        }
    }
    std::string value;
    try {
        value = m_reader.EXPRESSION_EVAL(expression);
    } catch (const GCodeError& e) {
        throw GCodeError(std::string(e.what()) + " (" + place + ")");
    }
    const auto number = parse_gcode_number(value);
    if (!number)
        throw GCodeError("ERROR: " + place + ": '" + message_text::quoted(text) + "' has no value");
    return *number;
}

std::string LineCleaner::at_line() const
{
    return " (" + message_text::line_place(m_line_number) + ")";
}

std::string LineCleaner::unset_variable_message(std::string_view name) const
{
    return "ERROR: " + message_text::line_place(m_line_number) + ": variable " +
           message_text::quoted(name) + " is used but has no value";
}

Cleaned LineCleaner::clean(std::string_view raw, long line_number, std::string& line,
                           std::vector<std::string>& comments)
{
    m_line_number = line_number;
    const unsigned kinds = strip_comments(raw, line, comments);
    if (m_text_bytes > reading::kMaxLineBytes) {
        throw GCodeError("ERROR: " + message_text::line_place(m_line_number) +
                         ": the line is longer than " + std::to_string(reading::kMaxLineBytes) +
                         " bytes (its comments not counted)");
    }
    if ((kinds & (kComment | kHash)) != 0 && line.find('#') != std::string::npos) {
        const Cleaned outcome = substitute_variables(line);
        if (outcome != Cleaned::words) return outcome;
    }
    if ((kinds & (kComment | kHash | kBracket)) == 0) {
        m_marks = static_cast<std::uint8_t>(((kinds & kLetterO) != 0 ? kMayHoldO : 0) |
                                            ((kinds & kLetterG) != 0 ? kMayHoldG : 0));
        return Cleaned::words;
    }
    evaluate_expressions(line);
    // Values put in for variables and expressions may make new words ("G1#1" with #1 = 0 is a
    // G10 word): only the final line tells.
    m_marks = 0;
    for (const char c : line) {
        if (c == 'O') m_marks |= kMayHoldO;
        if (c == 'G') m_marks |= kMayHoldG;
    }
    return Cleaned::words;
}

unsigned LineCleaner::strip_comments(std::string_view raw, std::string& line,
                                     std::vector<std::string>& comments)
{
    line.clear();
    // Most lines hold no comment at all: one pass copies them, upper case and without blanks,
    // and notes the kinds of characters they hold.
    line.resize(raw.size());
    char* out = line.data();
    unsigned kinds = 0;
    for (const char c : raw) {
        kinds |= kCharKinds.of[static_cast<unsigned char>(c)];
        *out = kUpperCase.of[static_cast<unsigned char>(c)];
        out += c != ' ';
    }
    if ((kinds & kComment) == 0) {
        line.resize(static_cast<std::size_t>(out - line.data()));
        m_text_bytes = raw.size();
        return kinds;
    }
    line.clear();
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
        comments.emplace_back(raw.substr(open, end - open));
        pos = end;
    }
    const std::size_t semi = rest.find(';');
    if (semi != std::string::npos) {
        comments.push_back(rest.substr(semi));
        rest.erase(semi);
    }
    m_text_bytes = rest.size();
    // Upper case, blanks out; other white space stays and is trimmed around values.
    for (char c : rest) {
        if (c != ' ') line.push_back(to_upper(c));
    }
    return kAllKinds;
}

// Works the '#' words of the line from right to left. A definition takes the whole line; when
// it fails, its message is kept and the reading ends.
Cleaned LineCleaner::substitute_variables(std::string& line)
{
    std::size_t p = line.find('#') == std::string::npos ? 0 : line.size();
    if (p == 0) return Cleaned::words;
    Tail tail;
    std::string missing;  // the first variable used without a value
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
            if (d == Tail::kNone) {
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
            if (!missing.empty()) {
                m_stop_message = unset_variable_message(missing);
                return Cleaned::stopped;
            }
            std::string text;
            if (const auto number = parse_gcode_number(value)) {
                text = format_fixed(*number, 4);
            } else if (is_out_of_range_number(value)) {
                m_stop_message = "ERROR: " + message_text::line_place(m_line_number) +
                                 ": the value of " + message_text::quoted(name) + " '" +
                                 message_text::quoted(value) + "' is out of range";
                return Cleaned::stopped;
            } else {
                try {
                    text = m_reader.EXPRESSION_EVAL(value);
                } catch (const GCodeError& e) {
                    m_stop_message = std::string(e.what()) + at_line();
                    return Cleaned::stopped;
                }
            }
            m_variables[name] = std::move(text);
            line.clear();
            return Cleaned::defined;
        }
        const auto found = m_variables.find(name);
        // A numbered parameter that was never set reads as 0; a named one must be set first.
        static const std::string kUnsetNumbered = "0.0000";
        const std::string* value = found != m_variables.end() ? &found->second
                                   : name[1] != '<'           ? &kUnsetNumbered
                                                              : nullptr;
        if (value != nullptr) {
            if (hash + tail.size() + value->size() > kMaxLineChars) {
                throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                                 ": the line grows longer than " + std::to_string(kMaxLineChars) +
                                 " characters when its variables are put in");
            }
            tail.push_front(*value);
        } else if (missing.empty()) {
            // An unset named variable: said once the line's definition (if any) is known, as a
            // definition's failure ends the reading with a message while a word's raises.
            missing = name;
        }
    }
    if (!missing.empty()) throw GCodeError(unset_variable_message(missing));
    line.resize(p);
    line.append(tail.forward());
    return Cleaned::words;
}

void LineCleaner::evaluate_expressions(std::string& line) const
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
        try {
            out.append(
                m_reader.EXPRESSION_EVAL(std::string_view(line).substr(open, close - open + 1)));
        } catch (const GCodeError& e) {
            throw GCodeError(std::string(e.what()) + at_line());
        }
        pos = close + 1;
    }
    line = std::move(out);
}

}  // namespace tessik::line_cleaning
