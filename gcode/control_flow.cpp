// The O-word flow: subroutines, loops and conditions, run over the lines kept for them.

#include "gcode/control_flow.h"

#include "gcode/message_text.h"
#include "gcode/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessik::reading {

namespace {

using Kind = ControlFlow::Kind;

// Parameters a call sets (#1 to #30) and keeps local to it.
constexpr int kCallParameters = 30;

// The texts are in upper case without blanks because parse compares them with a line it has
// already cleaned that way.
struct Keyword {
    std::string_view text;
    Kind kind;
};
constexpr Keyword kKeywords[] = {
    {"SUB", Kind::sub},
    {"ENDSUB", Kind::endsub},
    {"RETURN", Kind::return_},
    {"CALL", Kind::call},
    {"WHILE", Kind::while_},
    {"ENDWHILE", Kind::endwhile},
    {"DO", Kind::do_},
    {"IF", Kind::if_},
    {"ELSEIF", Kind::elseif},
    {"ELSE", Kind::else_},
    {"ENDIF", Kind::endif},
    {"REPEAT", Kind::repeat},
    {"ENDREPEAT", Kind::endrepeat},
    {"BREAK", Kind::break_},
    {"CONTINUE", Kind::continue_},
};

// These helpers compare plain ASCII ranges, so the result doesn't depend on the locale and a byte
// above 127 is simply no letter or digit.
bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
char to_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char to_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name under which the cleaner holds a numbered parameter: 7 gives "#7".
std::string parameter_name(int n)
{
    return "#" + std::to_string(n);
}

}  // namespace

// Splits an O-word line into label, kind and rest; any other line comes back with the word as it
// was default-built. For example "/N10 o<Loop> while [#1 LT 3]" is cleaned to
// "/N10O<LOOP>WHILE[#1LT3]", which gives the text "O<LOOP>WHILE[#1LT3]", the label "<loop>", the
// kind while_ and the rest "[#1LT3]".
ControlFlow::OWord ControlFlow::parse(std::string_view raw)
{
    OWord word;
    // A line without the letter in either case leaves here, before any string is built for it.
    if (std::memchr(raw.data(), 'O', raw.size()) == nullptr &&
        std::memchr(raw.data(), 'o', raw.size()) == nullptr) {
        return word;
    }
    // Most lines with an O have it in a comment or after other words: only a line whose first
    // word (after blanks, a block delete and a line number) is an O word, or that begins with a
    // comment, is looked at whole.
    std::size_t first = 0;
    const auto skip_blanks = [&] {
        while (first < raw.size() && (raw[first] == ' ' || raw[first] == '\t')) ++first;
    };
    skip_blanks();
    if (first < raw.size() && raw[first] == '/') ++first;
    skip_blanks();
    if (first < raw.size() && (raw[first] == 'N' || raw[first] == 'n')) {
        ++first;
        while (first < raw.size() && (is_digit(raw[first]) || raw[first] == '.' ||
                                      raw[first] == ' ' || raw[first] == '\t')) {
            ++first;
        }
    }
    // An opening bracket passes too, as an O word may follow a leading comment; the cleaned copy
    // below settles it.
    if (first >= raw.size() || (raw[first] != 'O' && raw[first] != 'o' && raw[first] != '(')) {
        return word;
    }
    // Comments out, upper case, blanks out (as the line's cleaning does).
    std::string line;
    line.reserve(raw.size());
    // A comment that is not closed takes the rest of the line with it, as a semicolon does. A
    // closed one is jumped over, so an O word after it still counts.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '(') {
            const std::size_t close = raw.find(')', i);
            if (close == std::string_view::npos) break;
            i = close;
            continue;
        }
        if (c == ';') break;
        if (c == ' ' || c == '\t') continue;
        line.push_back(to_upper(c));
    }
    std::size_t i = 0;
    if (i < line.size() && line[i] == '/') ++i;
    if (i < line.size() && line[i] == 'N') {
        ++i;
        while (i < line.size() && (is_digit(line[i]) || line[i] == '.')) ++i;
    }
    if (i >= line.size() || line[i] != 'O') return word;
    word.text = line.substr(i);
    ++i;
    // A named label keeps its angle brackets, so "<1>" and the number 1 stay different labels. It
    // is put back in lower case, which makes o<Loop> and O<LOOP> the same one.
    if (i < line.size() && line[i] == '<') {
        const std::size_t close = line.find('>', i);
        if (close == std::string::npos) {
            word.kind = Kind::unsupported;
            return word;
        }
        for (; i <= close; ++i) word.label.push_back(to_lower(line[i]));
    } else {
        // Leading zeros go, but the last digit stays: "0100" becomes "100" and "000" becomes "0".
        // Labels are compared as text, so without this O0100 and O100 would not match.
        while (i < line.size() && line[i] == '0' && i + 1 < line.size() && is_digit(line[i + 1])) {
            ++i;
        }
        while (i < line.size() && is_digit(line[i])) word.label.push_back(line[i++]);
        if (word.label.empty()) {
            word.kind = Kind::unsupported;  // a label made by an expression
            return word;
        }
    }
    // The whole run of letters is taken before the table is asked, so ELSEIF is not mistaken for
    // ELSE followed by something.
    std::size_t keyword_end = i;
    while (keyword_end < line.size() && is_upper(line[keyword_end])) ++keyword_end;
    const std::string_view keyword = std::string_view(line).substr(i, keyword_end - i);
    word.rest = line.substr(keyword_end);
    if (keyword.empty()) {
        word.kind = word.rest.empty() ? Kind::program_number : Kind::unsupported;
        return word;
    }
    // This kind stands unless the table knows the keyword; act then warns about the line and steps
    // over it.
    word.kind = Kind::unsupported;
    for (const Keyword& known : kKeywords) {
        if (known.text == keyword) word.kind = known.kind;
    }
    return word;
}

// Takes the next program line. It is either run at once or put on the tape, from which run goes on
// where it last stopped. While the flow waits, m_pc stays on the waiting line, short of the tape's
// end, so plain lines are kept then too.
LineOutcome ControlFlow::line(std::string_view raw)
{
    // Counted for each line, kept or not, and stored with a kept one, so a line run again from a
    // loop still reports its own place in the program.
    ++m_number;
    OWord word = parse(raw);
    if (word.kind == Kind::none && m_pc == m_tape.size() && m_controls.empty() &&
        m_frames.empty()) {
        // Nothing may come back to this line: it runs now and is not kept.
        return m_program.read_line_at(raw, m_number);
    }
    // While the flow waits for the other end of a construct, only an O-word line can bring it.
    const bool can_end_wait = word.kind != Kind::none;
    keep(raw, m_number, std::move(word));
    if (m_waiting && !can_end_wait) return LineOutcome::go_on;
    return run(false);
}

// Called when no more lines will come. Running with `last` set turns every wait for a missing end
// or subroutine into an error, so a return from run other than stop means the tape was used up.
// What is still open then, such as a repeat without its endrepeat, is reported at the innermost
// construct's first line.
LineOutcome ControlFlow::finish()
{
    if (m_tape.empty()) return LineOutcome::go_on;
    const LineOutcome outcome = run(true);
    if (outcome == LineOutcome::stop) return outcome;
    if (!m_controls.empty()) {
        const Control& open = m_controls.back();
        fail(m_tape[open.start], "is not closed before the end of the program");
    }
    return LineOutcome::go_on;
}

// Adds a line to the tape, throwing before anything is changed when the budget would be passed.
// The fixed size of a TapeLine is counted as well, so a long run of empty lines also uses the
// budget up.
void ControlFlow::keep(std::string_view raw, long number, OWord word)
{
    if (m_tape_bytes + raw.size() + sizeof(TapeLine) > kMaxTapeBytes) {
        throw GCodeError("ERROR: " + message_text::line_place(number) +
                         ": the program's subroutines and loops need more than " +
                         std::to_string(kMaxTapeBytes >> 20) +
                         " MiB of program lines kept; reading stopped");
    }
    m_tape_bytes += raw.size() + sizeof(TapeLine);
    // The index is taken before the push, so it is that of the line being added. try_emplace
    // leaves an existing entry alone: when a label is defined twice, calls go to the first
    // definition.
    if (word.kind == Kind::sub) m_subs.try_emplace(word.label, m_tape.size());
    m_tape.push_back(TapeLine{std::string(raw), number, std::move(word)});
}

// Runs the tape from m_pc until it ends, a line stops the program, or a construct has to wait for
// lines still to come. m_pc outlives the call, so the next line that arrives resumes the flow
// here.
LineOutcome ControlFlow::run(bool last)
{
    m_waiting = false;
    while (m_pc < m_tape.size()) {
        const TapeLine& line = m_tape[m_pc];
        if (line.word.kind == Kind::none) {
            // The position moves on before the line is read; for O-word lines, act sets the
            // position itself.
            const std::size_t at = m_pc++;
            if (m_program.read_line_at(m_tape[at].text, m_tape[at].number) == LineOutcome::stop) {
                return LineOutcome::stop;
            }
            continue;
        }
        switch (act(line, last)) {
            case Step::next:
                break;
            case Step::wait:
                m_waiting = true;
                return LineOutcome::go_on;
            case Step::stop:
                return LineOutcome::stop;
        }
    }
    return LineOutcome::go_on;
}

// Looks forward from `from`, not counting that line, for the first O word with this label and one
// of these kinds. Nesting is not counted: the label alone ties a construct's lines together.
// Nothing found means an empty result while lines may still come, and an error placed at `line`
// once `last` is set.
std::optional<std::size_t> ControlFlow::find(std::size_t from, const std::string& label,
                                             std::initializer_list<Kind> kinds,
                                             const TapeLine& line, bool last,
                                             std::string_view wanted) const
{
    for (std::size_t i = from + 1; i < m_tape.size(); ++i) {
        const OWord& word = m_tape[i].word;
        if (word.kind == Kind::none || word.label != label) continue;
        if (std::find(kinds.begin(), kinds.end(), word.kind) != kinds.end()) return i;
    }
    if (last) fail(line, "has no o" + label + " " + std::string(wanted) + " after it");
    return std::nullopt;
}

// Evaluates the bracketed rest of the line. Callers take anything but 0 as true, and repeat takes
// the number as its count. Only the outer brackets are checked here; what lies between them is
// left to the evaluator.
double ControlFlow::condition(const TapeLine& line) const
{
    const std::string& rest = line.word.rest;
    if (rest.size() < 2 || rest.front() != '[' || rest.back() != ']') {
        fail(line, "needs its condition in brackets");
    }
    return m_program.cleaner().evaluate(rest, line.number);
}

// Call this for each jump back to a loop's body. The total is shared by all loops, nested ones
// included, and the first pass through a body is not counted: with a limit of 2000, the 2001st
// jump back throws.
void ControlFlow::count_pass(const TapeLine& line)
{
    if (++m_passes > m_max_passes) {
        fail(line,
             "loops more than " + std::to_string(m_max_passes) + " times in all; reading stopped");
    }
}

void ControlFlow::warn(const TapeLine& line, std::string_view what)
{
    m_program.messages.push_back("Warning: " + std::string(what) +
                                 " ( G-Code File Line: " + std::to_string(line.number) + " )");
}

// Does not return: callers go on after it as if the condition they tested could not hold.
void ControlFlow::fail(const TapeLine& line, std::string_view what) const
{
    throw GCodeError("ERROR: " + message_text::line_place(line.number) + ": " +
                     message_text::quoted(line.word.text) + " " + std::string(what));
}

// Carries out one O-word line and sets m_pc to the line that follows in the flow. A wait must be
// returned before m_pc, the open controls or the frames are changed, because the same line is
// acted on again from its start when more of the program has arrived. Conditions are then
// evaluated again as well.
ControlFlow::Step ControlFlow::act(const TapeLine& line, bool last)
{
    const OWord& word = line.word;
    const std::size_t here = m_pc;
    // Both kind and label must match, and only the innermost open construct is looked at.
    const auto top_is = [&](Kind kind) {
        return !m_controls.empty() && m_controls.back().kind == kind &&
               m_controls.back().label == word.label;
    };
    switch (word.kind) {
        case Kind::none:
            break;
        case Kind::program_number:
            warn(line, "O" + word.label + " alone (a program number) is ignored");
            ++m_pc;
            return Step::next;
        case Kind::unsupported:
            warn(line, "O-word '" + message_text::quoted(word.text) + "' is not supported");
            ++m_pc;
            return Step::next;
        case Kind::sub: {
            // A definition met in the flow is skipped; a call runs it.
            const auto end = find(here, word.label, {Kind::endsub}, line, last, "endsub");
            if (!end) return Step::wait;
            m_pc = *end + 1;
            return Step::next;
        }
        case Kind::endsub:
        case Kind::return_: {
            if (m_frames.empty()) {
                ++m_pc;  // the end of a definition met outside a call
                return Step::next;
            }
            Frame& frame = m_frames.back();
            line_cleaning::LineCleaner& cleaner = m_program.cleaner();
            // All 30 parameters go back to what they were before the call. One that was unset is
            // erased, so a value the subroutine gave it does not reach the caller; parameters
            // above #30 are left as the subroutine set them.
            for (int n = 1; n <= kCallParameters; ++n) {
                const auto& saved = frame.saved[static_cast<std::size_t>(n - 1)];
                if (saved) {
                    cleaner.set_variable(parameter_name(n), *saved);
                } else {
                    cleaner.erase_variable(parameter_name(n));
                }
            }
            // A return may leave from inside loops or conditions of the subroutine; cutting the
            // list to its length at the call drops those and keeps the caller's.
            m_controls.resize(frame.controls);
            m_pc = frame.return_to;
            m_frames.pop_back();
            return Step::next;
        }
        case Kind::call: {
            const auto sub = m_subs.find(word.label);
            if (sub == m_subs.end()) {
                // Defined further on: wait for it.
                if (last) fail(line, "calls a subroutine that the program does not define");
                return Step::wait;
            }
            // `last` is passed as false so that a missing endsub gives an empty result here, and
            // the error is placed at the subroutine's own line instead of at the call.
            if (!find(sub->second, word.label, {Kind::endsub}, line, false, "endsub")) {
                if (last) fail(m_tape[sub->second], "has no endsub");
                return Step::wait;  // its body has not arrived yet
            }
            if (m_frames.size() >= kMaxCallDepth) {
                fail(line, "calls nested deeper than " + std::to_string(kMaxCallDepth) +
                               "; reading stopped");
            }
            // The arguments: bracketed expressions, one after another.
            std::vector<double> arguments;
            const std::string& rest = word.rest;
            // Each pass takes one argument by counting brackets. In "[1][2+[3]]" the first ends at
            // index 2; the second starts at 3 and ends at 9, where the depth is back to 0, so its
            // inner brackets stay part of it. A call without arguments skips the loop.
            for (std::size_t i = 0; i < rest.size();) {
                if (rest[i] != '[') fail(line, "has an argument that is not in brackets");
                int depth = 0;
                std::size_t close = i;
                for (; close < rest.size(); ++close) {
                    if (rest[close] == '[') ++depth;
                    if (rest[close] == ']' && --depth == 0) break;
                }
                if (close >= rest.size()) fail(line, "has a \"[\" without its \"]\"");
                if (arguments.size() == kCallParameters) {
                    fail(line, "has more than " + std::to_string(kCallParameters) + " arguments");
                }
                // The arguments are evaluated before any parameter is replaced, so #1 in an
                // argument is still the caller's.
                arguments.push_back(m_program.cleaner().evaluate(
                    std::string_view(rest).substr(i, close - i + 1), line.number));
                i = close + 1;
            }
            // The frame holds the line after the call and the number of controls open now. That
            // number is what the subroutine's end cuts back to, and the limit break and continue
            // may not search beyond.
            Frame frame{word.label, here + 1, m_controls.size(), {}};
            line_cleaning::LineCleaner& cleaner = m_program.cleaner();
            frame.saved.reserve(kCallParameters);
            for (int n = 1; n <= kCallParameters; ++n) {
                const std::string name = parameter_name(n);
                const std::string* value = cleaner.variable(name);
                // The old text is copied before the parameter is set or erased below. An empty
                // optional records that it was unset, which is not the same as holding 0.
                frame.saved.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
                if (static_cast<std::size_t>(n) <= arguments.size()) {
                    // Values are handed over as text with 4 decimals, so an argument of 1/3
                    // arrives as 0.3333.
                    cleaner.set_variable(
                        name, format_fixed(arguments[static_cast<std::size_t>(n - 1)], 4));
                } else {
                    cleaner.erase_variable(name);  // reads as 0
                }
            }
            m_frames.push_back(std::move(frame));
            m_pc = sub->second + 1;
            return Step::next;
        }
        case Kind::do_:
            m_controls.push_back({Kind::do_, word.label, here, 0.0});
            ++m_pc;
            return Step::next;
        case Kind::while_: {
            if (top_is(Kind::do_)) {
                // The end of a do loop: back to its first line while the condition holds.
                if (condition(line) != 0.0) {
                    count_pass(line);
                    // The body starts after the do line; going back to the line itself would open
                    // a second control for the same loop.
                    m_pc = m_controls.back().start + 1;
                } else {
                    m_controls.pop_back();
                    ++m_pc;
                }
                return Step::next;
            }
            // Tells a return from endwhile, where this very line's control is still open, from a
            // first arrival. Without it each pass would open one more control.
            const bool again = !m_controls.empty() && m_controls.back().kind == Kind::while_ &&
                               m_controls.back().start == here;
            if (condition(line) != 0.0) {
                if (again) {
                    count_pass(line);
                } else {
                    m_controls.push_back({Kind::while_, word.label, here, 0.0});
                }
                ++m_pc;
                return Step::next;
            }
            // The control is closed only once the end is found, so that a wait leaves it as it
            // was.
            const auto end = find(here, word.label, {Kind::endwhile}, line, last, "endwhile");
            if (!end) return Step::wait;
            if (again) m_controls.pop_back();
            m_pc = *end + 1;
            return Step::next;
        }
        case Kind::endwhile:
            if (!top_is(Kind::while_)) fail(line, "has no open o" + word.label + " while");
            // The control stays open on purpose: the while line recognises it and either counts a
            // pass or closes it.
            m_pc = m_controls.back().start;  // the condition is asked again
            return Step::next;
        case Kind::repeat: {
            if (word.rest.empty()) fail(line, "needs its count in brackets");
            const double count = std::floor(condition(line));
            if (count >= 1.0) {
                // The first pass is already taken off. A count of 3.7 is floored to 3 and stored
                // as 2: endrepeat jumps back at 2 and at 1, then closes the loop at 0, which makes
                // three passes. A count below 1 skips the body.
                m_controls.push_back({Kind::repeat, word.label, here, count - 1.0});
                ++m_pc;
                return Step::next;
            }
            const auto end = find(here, word.label, {Kind::endrepeat}, line, last, "endrepeat");
            if (!end) return Step::wait;
            m_pc = *end + 1;
            return Step::next;
        }
        case Kind::endrepeat: {
            if (!top_is(Kind::repeat)) fail(line, "has no open o" + word.label + " repeat");
            Control& loop = m_controls.back();
            if (loop.remaining >= 1.0) {
                count_pass(line);
                loop.remaining -= 1.0;
                m_pc = loop.start + 1;
            } else {
                m_controls.pop_back();
                ++m_pc;
            }
            return Step::next;
        }
        case Kind::if_: {
            // The first branch whose condition holds runs; the others are skipped.
            std::size_t at = here;
            if (condition(line) != 0.0) {
                // The open control marks that a branch has been chosen, so an elseif or else met
                // later leads to the endif and its condition is not evaluated.
                m_controls.push_back({Kind::if_, word.label, here, 0.0});
                ++m_pc;
                return Step::next;
            }
            // Goes from branch to branch until one is taken or the endif is reached. The endif
            // need not have arrived for a branch to run: an elseif that holds is entered as soon
            // as it is on the tape.
            while (true) {
                const auto branch = find(at, word.label, {Kind::elseif, Kind::else_, Kind::endif},
                                         line, last, "endif");
                if (!branch) return Step::wait;
                const TapeLine& other = m_tape[*branch];
                if (other.word.kind == Kind::endif) {
                    m_pc = *branch + 1;
                    return Step::next;
                }
                // An else is taken without asking for a condition, as it has none to evaluate.
                if (other.word.kind == Kind::else_ || condition(other) != 0.0) {
                    m_controls.push_back({Kind::if_, word.label, here, 0.0});
                    m_pc = *branch + 1;
                    return Step::next;
                }
                at = *branch;
            }
        }
        case Kind::elseif:
        case Kind::else_: {
            // Met after the branch that ran: on to the end of the condition.
            if (!top_is(Kind::if_)) fail(line, "has no open o" + word.label + " if");
            const auto end = find(here, word.label, {Kind::endif}, line, last, "endif");
            if (!end) return Step::wait;
            m_controls.pop_back();
            m_pc = *end + 1;
            return Step::next;
        }
        case Kind::endif:
            // A control is open only if the flow came through a branch. An endif met with no
            // matching one is simply passed.
            if (top_is(Kind::if_)) m_controls.pop_back();
            ++m_pc;
            return Step::next;
        case Kind::break_:
        case Kind::continue_: {
            // The innermost open loop of that label, within the current call.
            const std::size_t floor = m_frames.empty() ? 0 : m_frames.back().controls;
            std::size_t k = m_controls.size();
            // k ends one past the loop's index, which is also the length to cut the list to; k
            // equal to `floor` means no loop was found. Conditions are passed over even when they
            // carry the same label.
            while (k > floor) {
                const Control& c = m_controls[k - 1];
                if (c.kind != Kind::if_ && c.label == word.label) break;
                --k;
            }
            if (k == floor) fail(line, "is not inside an o" + word.label + " loop");
            const Control loop = m_controls[k - 1];
            // A do loop ends at a while line with its label, so that is the kind to look for.
            const Kind end_kind = loop.kind == Kind::while_ ? Kind::endwhile
                                  : loop.kind == Kind::do_  ? Kind::while_
                                                            : Kind::endrepeat;
            const std::string_view end_name = loop.kind == Kind::while_ ? "endwhile"
                                              : loop.kind == Kind::do_  ? "while"
                                                                        : "endrepeat";
            const auto end = find(loop.start, word.label, {end_kind}, line, last, end_name);
            if (!end) return Step::wait;
            // This also puts the loop innermost again, which the while and endrepeat lines check
            // when continue leads the flow to them.
            m_controls.resize(k);  // conditions opened inside the loop are left
            if (word.kind == Kind::break_) {
                m_controls.pop_back();
                m_pc = *end + 1;
            } else if (loop.kind == Kind::while_) {
                m_pc = loop.start;  // the condition is asked again
            } else {
                m_pc = *end;  // the do's condition, or the repeat's count
            }
            return Step::next;
        }
    }
    // Of the cases above only Kind::none comes here, and run reads such lines without calling act.
    ++m_pc;
    return Step::next;
}

}  // namespace tessik::reading
