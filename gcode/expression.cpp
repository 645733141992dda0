// Bracketed expressions of G-code values: "[2*#1+0.5]" once the variables are in.
//
// The operator set is the interpreter's own, each operator on a level of its own (loosest first):
//   1 XOR "|"   2 AND "&"   3 LE "l"   4 LT "<"   5 GE "g"   6 GT ">"   7 NE "!"   8 EQ "="
//   9 "+" (from the right)   10 "-"   11 "*"   12 "/"   13 "%" (floored, from the right)
//   14 "^" (also "**")
// A group is cut at its level-1 operator, each piece at the level-2 operator and so on; the pieces
// of level 14 are operands: one number, or a function name followed by its argument values.
// Every result passes back into the line as a text with four decimals.

#include "gcode/g_code_reader.h"

#include "gcode/message_text.h"
#include "gcode/number_text.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tessik {

namespace {

// A token of an expression: a text (an operator character, a number text or a function name)
// viewing into the normalised expression, or the value of a bracket group already computed.
struct Token {
    bool is_number = false;
    std::string_view text;
    double value = 0.0;

    bool is(char op) const { return !is_number && text.size() == 1 && text[0] == op; }
};

constexpr std::string_view kCutCharacters = "[]^*/%+-|&l<g>!=,";

bool is_cut(char c)
{
    return kCutCharacters.find(c) != std::string_view::npos;
}

// The budget of an expression: its text is at most a line's (the line budget), so its tokens,
// and the brackets it can nest, are bounded too (about 90 bytes of memory per byte of text).
constexpr std::size_t kMaxExpressionBytes = std::size_t{1} << 20;

// Operators by level, loosest first; level 14 ("^") is the last.
constexpr char kLevelOperator[] = {'|', '&', 'l', '<', 'g', '>', '!',
                                   '=', '+', '-', '*', '/', '%', '^'};
constexpr int kLevelCount = 14;

class Evaluator {
  public:
    Evaluator(const G_Code_Reader& reader, std::string_view input)
        : m_reader(reader), m_input(input)
    {
    }

    std::string run();

  private:
    [[noreturn]] void fail(std::string_view why) const
    {
        throw GCodeError("ERROR: Unable to evaluate expression: " + printable(m_input) + " (" +
                         std::string(why) + ")");
    }
    [[noreturn]] void fail_code(int code) const
    {
        throw GCodeError("ERROR EXP-" + std::to_string(code) +
                         ": Unable to evaluate expression: " + printable(m_input));
    }

    double checked(double value) const
    {
        if (!std::isfinite(value)) fail("the value is not a finite number");
        return value;
    }

    double number_of(const Token& token) const
    {
        if (token.is_number) return token.value;
        const auto value = parse_gcode_number(token.text);
        if (!value && is_out_of_range_number(token.text)) {
            fail("'" + message_text::quoted(token.text) + "' is out of range");
        }
        if (!value) fail("'" + message_text::quoted(token.text) + "' is not a number");
        return *value;
    }

    double group_value(std::vector<Token>& group);
    double level_value(std::span<Token> tokens, int level);
    double operand_value(std::span<Token> part);

    const G_Code_Reader& m_reader;
    std::string_view m_input;
};

// The pieces of `tokens` cut at every operator `op`, empty pieces kept (list_split).
std::vector<std::span<Token>> split_at(std::span<Token> tokens, char op)
{
    std::vector<std::span<Token>> pieces;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].is(op)) {
            pieces.push_back(tokens.subspan(begin, i - begin));
            begin = i + 1;
        }
    }
    pieces.push_back(tokens.subspan(begin));
    return pieces;
}

double floored_remainder(double a, double b)
{
    double r = std::fmod(a, b);
    if (r != 0.0 && ((r < 0.0) != (b < 0.0))) r += b;
    return r;
}

double Evaluator::operand_value(std::span<Token> part)
{
    if (part.empty()) fail_code(3);
    if (part.size() == 1) return number_of(part[0]);
    if (part[0].is_number) fail("a number cannot be followed by a value");
    std::vector<double> args;
    args.reserve(part.size() - 1);
    for (std::size_t i = 1; i < part.size(); ++i) args.push_back(number_of(part[i]));
    return checked(m_reader.FUNCTION_EVAL(part[0].text, args));
}

double Evaluator::level_value(std::span<Token> tokens, int level)
{
    if (level == kLevelCount) return operand_value(tokens);
    const char op = kLevelOperator[level];
    auto pieces = split_at(tokens, op);
    if (pieces.size() == 1) return level_value(pieces[0], level + 1);

    if (op == '+' || op == '-') {
        // A leading sign leaves an empty piece: drop every empty piece but the last; a dropped
        // "-" piece negates the first token of the piece after it.
        std::vector<std::span<Token>> kept;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].empty() && i + 1 < pieces.size()) {
                if (op == '-') {
                    auto& next = pieces[i + 1];
                    if (!next.empty()) {
                        next[0] = Token{true, {}, -number_of(next[0])};
                    }
                }
                continue;
            }
            kept.push_back(pieces[i]);
        }
        pieces = std::move(kept);
        if (pieces.size() == 1) return level_value(pieces[0], level + 1);
    }

    std::vector<double> values;
    values.reserve(pieces.size());
    for (auto piece : pieces) values.push_back(level_value(piece, level + 1));

    if (op == '+' || op == '%') {
        // These two combine from the right: a + (b + c), a % (b % c).
        double acc = values.back();
        for (std::size_t i = values.size() - 1; i-- > 0;) {
            if (op == '+') {
                acc = checked(values[i] + acc);
            } else {
                if (acc == 0.0) fail("remainder by zero");
                acc = checked(floored_remainder(values[i], acc));
            }
        }
        return acc;
    }

    double acc = values[0];
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double b = values[i];
        switch (op) {
            case '|':
                acc = ((acc != 0.0) != (b != 0.0)) ? 1.0 : 0.0;
                break;
            case '&':
                acc = (acc != 0.0 && b != 0.0) ? 1.0 : 0.0;
                break;
            case 'l':
                acc = acc <= b ? 1.0 : 0.0;
                break;
            case '<':
                acc = acc < b ? 1.0 : 0.0;
                break;
            case 'g':
                acc = acc >= b ? 1.0 : 0.0;
                break;
            case '>':
                acc = acc > b ? 1.0 : 0.0;
                break;
            case '!':
                acc = acc != b ? 1.0 : 0.0;
                break;
            case '=':
                acc = acc == b ? 1.0 : 0.0;
                break;
            case '-':
                acc = checked(acc - b);
                break;
            case '*':
                acc = checked(acc * b);
                break;
            case '/':
                if (b == 0.0) fail("division by zero");
                acc = checked(acc / b);
                break;
            case '^':
                if (acc < 0.0 && b != std::trunc(b)) {
                    fail("a negative number to a fractional power has no real value");
                }
                if (acc == 0.0 && b < 0.0) fail("zero to a negative power");
                acc = checked(std::pow(acc, b));
                break;
            default:
                break;
        }
    }
    return acc;
}

double Evaluator::group_value(std::vector<Token>& group)
{
    // A sign right after "^", "*" or "%" belongs to the number after it. After "/" it is not
    // folded and leaves an empty operand.
    std::vector<Token> folded;
    folded.reserve(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
        folded.push_back(group[i]);
        if ((group[i].is('^') || group[i].is('*') || group[i].is('%')) && i + 1 < group.size() &&
            (group[i + 1].is('-') || group[i + 1].is('+'))) {
            if (i + 2 >= group.size()) fail("a sign with no number after it");
            const double v = number_of(group[i + 2]);
            folded.push_back(Token{true, {}, group[i + 1].is('-') ? -v : v});
            i += 2;
        }
    }
    if (!folded.empty() &&
        (folded.back().is('^') || folded.back().is('*') || folded.back().is('%'))) {
        fail("an operator with nothing after it");
    }
    return level_value(folded, 0);
}

std::string Evaluator::run()
{
    if (m_input.size() < 2) {
        throw GCodeError("ERROR EXP-1: Unable to evaluate expression: " + printable(m_input) +
                         "\n");
    }
    if (m_input.size() > kMaxExpressionBytes) {
        throw GCodeError("ERROR: Unable to evaluate expression: longer than " +
                         std::to_string(kMaxExpressionBytes) + " bytes");
    }
    // Blanks out, then each run of signs folded into one sign (from the second character on).
    std::string text;
    text.reserve(m_input.size());
    for (char c : m_input) {
        if (c != ' ') text.push_back(c);
    }
    std::string signs;
    signs.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i >= 1 && (c == '+' || c == '-')) {
            bool negative = false;
            while (i < text.size() && (text[i] == '+' || text[i] == '-')) {
                negative ^= text[i] == '-';
                ++i;
            }
            --i;
            signs.push_back(negative ? '-' : '+');
        } else {
            signs.push_back(c);
        }
    }
    // Word operators become single characters; "l" and "g" cannot clash with the upper-case
    // input.
    static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
        {"XOR", "|"}, {"AND", "&"}, {"LE", "l"}, {"LT", "<"}, {"GE", "g"},
        {"GT", ">"},  {"NE", "!"},  {"EQ", "="}, {"**", "^"}};
    for (const auto& [word, symbol] : kWords) {
        std::string::size_type at = 0;
        while ((at = signs.find(word, at)) != std::string::npos) {
            signs.replace(at, word.size(), symbol);
            at += symbol.size();
        }
    }

    // Cut into tokens and compute each bracket group as its "]" closes: every group is computed
    // from values alone, so the order in which independent groups are computed does not change
    // the result, and a stack keeps this linear in the length of the text.
    const std::string_view normal = signs;
    std::vector<std::vector<Token>> frames(1);
    bool any_open = false;
    std::size_t begin = 0;
    auto flush = [&](std::size_t end) {
        if (end > begin) frames.back().push_back(Token{false, normal.substr(begin, end - begin)});
    };
    for (std::size_t i = 0; i < normal.size(); ++i) {
        const char c = normal[i];
        if (!is_cut(c)) continue;
        flush(i);
        begin = i + 1;
        if (c == '[') {
            any_open = true;
            frames.emplace_back();
        } else if (c == ']' && frames.size() > 1) {
            std::vector<Token> group = std::move(frames.back());
            frames.pop_back();
            const double value = group_value(group);
            frames.back().push_back(Token{true, {}, value});
        } else {
            frames.back().push_back(Token{false, normal.substr(i, 1)});
        }
    }
    flush(normal.size());
    if (!any_open) fail_code(2);
    if (frames.size() > 1) fail("a \"[\" has no \"]\"");
    const auto& items = frames.front();
    if (items.size() > 1) fail_code(5);
    if (items.empty() || !items[0].is_number) fail_code(3);
    return format_fixed(checked(items[0].value), 4);
}

}  // namespace

std::string G_Code_Reader::EXPRESSION_EVAL(std::string_view line) const
{
    return Evaluator(*this, line).run();
}

double G_Code_Reader::FUNCTION_EVAL(std::string_view name, std::span<const double> args) const
{
    constexpr double kToRadians = std::numbers::pi / 180.0;
    constexpr double kToDegrees = 180.0 / std::numbers::pi;
    auto fail = [&](std::string_view why) -> double {
        throw GCodeError("ERROR: Unable to evaluate function " + std::string(name) + ": " +
                         std::string(why));
    };
    if (name == "ATAN") {
        if (args.size() != 2) return fail("ATAN takes two values, as in ATAN[y][x]");
        return std::atan2(args[0], args[1]) * kToDegrees;
    }
    if (name == "EXISTS") return fail("EXISTS is not supported");
    static constexpr std::string_view kKnown[] = {"ABS", "ACOS",  "ASIN", "COS", "EXP",  "FIX",
                                                  "FUP", "ROUND", "LN",   "SIN", "SQRT", "TAN"};
    bool is_known = false;
    for (auto k : kKnown) is_known = is_known || k == name;
    if (!is_known) return fail("unknown function");
    if (args.size() != 1) return fail("the function takes one value");
    const double x = args[0];
    if (name == "ABS") return std::fabs(x);
    if (name == "ACOS" || name == "ASIN") {
        if (x < -1.0 || x > 1.0) return fail("the value is outside -1 to 1");
        return (name == "ACOS" ? std::acos(x) : std::asin(x)) * kToDegrees;
    }
    if (name == "COS") return std::cos(x * kToRadians);
    if (name == "SIN") return std::sin(x * kToRadians);
    if (name == "TAN") return std::tan(x * kToRadians);
    if (name == "EXP") return std::exp(x);
    if (name == "FIX") return std::floor(x);
    if (name == "FUP") return std::ceil(x);
    if (name == "ROUND") {
        // Half to the even neighbour: 2.5 gives 2, 3.5 gives 4.
        const double lower = std::floor(x);
        const double diff = x - lower;
        if (diff > 0.5) return lower + 1.0;
        if (diff < 0.5) return lower;
        return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
    }
    if (name == "LN") {
        if (x <= 0.0) return fail("the value is not above 0");
        return std::log(x);
    }
    // SQRT
    if (x < 0.0) return fail("the value is below 0");
    return std::sqrt(x);
}

}  // namespace tessik
