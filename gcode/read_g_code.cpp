// Reading a G-code program into records: the modal reader.
//
// Each line is first cleaned (line_cleaning.h: comments, case and blanks, variables, expressions);
// then the unsupported letters are checked, the words act in line order on the modal state, and
// the line's records are made.

#include "gcode/g_code_reader.h"

#include "gcode/huge_pages.h"
#include "gcode/line_cleaning.h"
#include "gcode/message_text.h"
#include "gcode/number_text.h"
#include "gcode/program_file.h"
#include "gcode/record_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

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

std::size_t G_Code_Reader::record_budget(std::size_t input_bytes, std::size_t cap) const
{
    const std::size_t by_size = input_bytes > SIZE_MAX / kRecordsPerInputByte
                                    ? SIZE_MAX
                                    : input_bytes * kRecordsPerInputByte;
    // A lowered max_records lowers every budget.
    const std::size_t most = max_records < kMaxRecords ? std::min(max_records, cap) : cap;
    return std::min(most, std::max(kMinRecordBudget, by_size));
}

void G_Code_Reader::set_message_sink(MessageSink sink)
{
    m_message_sink = std::move(sink);
}

void G_Code_Reader::fmessage(std::string_view text, bool newline) const
{
    if (m_message_sink) {
        m_message_sink(text);
        return;
    }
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

constexpr double kMmPerInch = 25.4;
constexpr double kInchPerMm = 0.03937007874015748;  // multiplied, not a division by 25.4

using message_text::quoted;

bool is_letter(char c)
{
    return c >= 'A' && c <= 'Z';
}

enum class LineOutcome { go_on, stop };

// `number` when it is a whole number from 0 to 999, whose short form (format_short) is then its
// digits; -1 for any other (-0 among them: its short form is "-0").
int small_whole(double number)
{
    if (!(number >= 0.0 && number < 1000.0) || std::signbit(number)) return -1;
    const int whole = static_cast<int>(number);
    return whole == number ? whole : -1;
}

// True when the short form of `number` is "2" (as for 2.0000001).
bool is_two(double number)
{
    const int whole = small_whole(number);
    return whole >= 0 ? whole == 2 : format_short(number) == "2";
}

// Calls act(letter, value) for each word of a cleaned line in order: every letter and "=" starts
// a word whose value runs to the next one; text before the first is ignored.
struct WordStarts {
    bool at[256] = {};
    constexpr WordStarts()
    {
        for (char c = 'A'; c <= 'Z'; ++c) at[static_cast<unsigned char>(c)] = true;
        at[static_cast<unsigned char>('=')] = true;
    }
};
constexpr WordStarts kWordStarts;

bool starts_word(char c)
{
    return kWordStarts.at[static_cast<unsigned char>(c)];
}

template <typename Act>
void for_each_word(std::string_view line, Act&& act)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p < end && !starts_word(*p)) ++p;
    while (p < end) {
        const char letter = *p;
        const char* value = ++p;
        while (p < end && !starts_word(*p)) ++p;
        act(letter, std::string_view(value, static_cast<std::size_t>(p - value)));
    }
}

// True for a line with a G10 word.
bool is_data_line(std::string_view line)
{
    if (line.find("G10") == std::string_view::npos) return false;
    bool found = false;
    for_each_word(line, [&](char letter, std::string_view value) {
        if (letter != 'G' || found) return;
        const auto number = parse_gcode_number(value);
        found = number && *number == 10.0;
    });
    return found;
}

// Letters the reader does not act on: each is warned about and its word ignored.
constexpr char kUnsupported[] = {'A', 'B', 'C', 'D', 'E', 'L', 'O', 'Q', 'U', 'V', 'W'};
// Most turns an arc's P word may ask for, and most repeats of a canned cycle's L word.
constexpr int kMaxArcTurns = 10000;
constexpr long kMaxCycleRepeats = 100000;

// Canned cycles: motion modes 73, 76 and 81 to 89. G76 (threading), G87 (back boring) and G88
// (boring with a manual stop) are not drawn.
bool is_cycle(int motion)
{
    return motion == 73 || motion == 76 || (motion >= 81 && motion <= 89);
}
bool is_supported_cycle(int motion)
{
    return is_cycle(motion) && motion != 76 && motion != 87 && motion != 88;
}

// A length word as read: its value times the unit factor, and the position mode where it stood.
// Text is std::string_view for a word of the line being read (its text lives in the cleaned
// line), std::string for one kept from line to line.
template <typename Text>
struct WordOf {
    bool given = false;
    bool absolute = true;
    double value = 0.0;
    Text text;  // the word's value as written, for messages
};
using AxisWord = WordOf<std::string_view>;
using ModalWord = WordOf<std::string>;

ModalWord kept_word(const AxisWord& word)
{
    return {word.given, word.absolute, word.value, std::string(word.text)};
}

// The words of one line that act only once the whole line is read.
// Only a given word is ever read, so a line starts by marking them all not given (clear) rather
// than by making them anew.
struct LineWords {
    AxisWord axis[3];    // X, Y, Z
    AxisWord centre[3];  // I, J, K (absolute: arc centre mode G90.1)
    AxisWord r;
    AxisWord p;
    AxisWord l;

    void clear()
    {
        for (AxisWord* word :
             {&axis[0], &axis[1], &axis[2], &centre[0], &centre[1], &centre[2], &r, &p, &l}) {
            word->given = false;
        }
    }
};

}  // namespace

namespace reading {

class ProgramReader {
  public:
    ProgramReader(G_Code_Reader& reader, RecordOutput& output, bool xy_arc_to_line,
                  std::size_t budget)
        : m_reader(reader),
          m_output(output),
          m_xy_arc_to_line(xy_arc_to_line),
          m_budget(budget),
          m_cleaner(reader)
    {
    }

    std::vector<std::string> messages;

    // Reads one line (without its line end). Returns stop when the reading has to end here.
    LineOutcome read_line(std::string_view raw);

  private:
    [[noreturn]] void fail_value(char letter, std::string_view value) const
    {
        throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                         ": the value of word " + std::string(1, letter) + " '" + quoted(value) +
                         "' is not a number");
    }
    double word_number(char letter, std::string_view value) const
    {
        // The common short decimal straight into a register: no optional goes through memory.
        double quick = 0.0;
        if (!value.empty() && number_text_detail::short_decimal(value, quick)) return quick;
        return other_number(letter, value);
    }
    // parse_gcode_number for the rest.
    double other_number(char letter, std::string_view value) const
    {
        const auto v = parse_gcode_number(value);
        if (!v && is_out_of_range_number(value)) fail_range(letter, value);
        if (!v) fail_value(letter, value);
        return *v;
    }
    // A length word converted by the unit factor; a value that overflows on the way is an error
    // rather than an infinite coordinate.
    [[noreturn]] void fail_range(char letter, std::string_view value) const
    {
        throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                         ": the value of word " + std::string(1, letter) + " '" + quoted(value) +
                         "' is out of range");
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

    void act_on_words(std::string_view line);
    bool act_on_g(std::string_view value);
    void warn_unsupported(std::uint32_t letters, bool cycle_mode);
    void make_move_records(const GPoint& start, const LineWords& words);
    void make_cycle_moves(const GPoint& start, const LineWords& words);
    [[noreturn]] void rethrow_at_line(const GCodeError& error) const;
    // Throws when `records` more would pass the reading's record limit.
    void make_room(std::size_t records) const;

    // Hands a record to the output (the record limit already checked for moves).
    void emit(GCodeRecord&& record)
    {
        ++m_records;
        m_output.add(std::move(record));
    }
    void emit_linear(const LinearMove& move)
    {
        ++m_records;
        m_output.add_linear(move);
    }

    G_Code_Reader& m_reader;
    RecordOutput& m_output;
    bool m_xy_arc_to_line;
    std::size_t m_budget;       // most records this reading may make
    std::size_t m_records = 0;  // records made so far
    long m_line_number = 0;

    int m_motion = 1;
    int m_plane = 17;
    double m_factor = 1.0;
    bool m_absolute = true;
    bool m_arc_centre_absolute = false;
    double m_feed = 0.0;
    double m_spindle = 0.0;
    GPoint m_position;  // all unset, offsets 0
    // Canned cycles: the retract mode (G99: to R) and their modal R and Z words.
    bool m_retract_to_r = false;
    ModalWord m_cycle_r;
    ModalWord m_cycle_z;
    line_cleaning::LineCleaner m_cleaner;
    std::string m_line;  // the line being read, its storage reused from line to line
    LineWords m_words;   // the words of the line being read
    std::vector<std::string> m_comments;
};

// Acts on the words of a cleaned line and makes its records. Mode words (G20/G21, G90/G91,
// G90.1/G91.1) act on the words after them, as they always did; everything that needs all of the
// line (the arc's centre from R or I, J, K, its turns, a canned cycle) is worked out once the last
// word is read, so the order of the words does not change the move.
void ProgramReader::act_on_words(std::string_view line)
{
    const GPoint start = m_position;
    LineWords& words = m_words;
    words.clear();
    std::string pass_through;
    // Where a P word's text goes in the pass-through text should it turn out not to be an arc's
    // turns or a cycle's dwell.
    std::size_t p_at = std::string::npos;
    std::string p_text;

    if ((m_cleaner.marks() & line_cleaning::LineCleaner::kMayHoldG) != 0 && is_data_line(line)) {
        // G10 sets tables (offsets, tools): its X, Y, Z, L, P and R words are data, not a move.
        for_each_word(line, [&](char letter, std::string_view value) {
            pass_through.push_back(letter);
            pass_through.append(value);
            pass_through.push_back(' ');
        });
        emit(PassThroughRecord{std::move(pass_through)});
        return;
    }
    std::uint32_t letters = 0;  // the letters of the line's words
    for_each_word(line, [&](char letter, std::string_view value) {
        if (is_letter(letter)) letters |= std::uint32_t{1} << (letter - 'A');
        auto pass = [&] {
            pass_through.push_back(letter);
            pass_through.append(value);
            pass_through.push_back(' ');
        };
        switch (letter) {
            case 'G':
                if (!act_on_g(value)) pass();
                break;
            case 'X':
            case 'Y':
            case 'Z': {
                AxisWord& word = words.axis[letter - 'X'];
                word = {true, m_absolute, length_value(letter, value), value};
                break;
            }
            case 'I':
            case 'J':
            case 'K': {
                AxisWord& word = words.centre[letter - 'I'];
                word = {true, m_arc_centre_absolute, length_value(letter, value), value};
                break;
            }
            case 'R':
                words.r = {true, m_absolute, length_value(letter, value), value};
                break;
            case 'F':
                m_feed = length_value(letter, value);
                break;
            case 'S':
                m_spindle = word_number(letter, value);
                break;
            case 'N':
                break;
            case 'P':
                words.p = {true, true, word_number(letter, value), value};
                p_at = pass_through.size();
                p_text = std::string("P") + std::string(value) + " ";
                break;
            case 'L':
                words.l = {true, true, word_number(letter, value), value};
                break;
            case 'M':
                if (is_two(word_number(letter, value))) {
                    emit(ProgramEndRecord{});
                }
                pass();
                break;
            case 'H':
            case 'T':
            case '=':
                pass();
                break;
            default:
                // A letter the reader does not support: warned about below, its value ignored.
                break;
        }
    });

    const bool cycle_mode = is_cycle(m_motion);
    const bool arc_mode = m_motion == 2 || m_motion == 3;
    const bool axis_word = words.axis[0].given || words.axis[1].given || words.axis[2].given;
    const bool centre_word =
        words.centre[0].given || words.centre[1].given || words.centre[2].given;
    // R, Q, P and L belong to a canned cycle; P is an arc's turns.
    const bool p_used = words.p.given && (cycle_mode || (arc_mode && (axis_word || centre_word)));
    if (words.p.given && !p_used) pass_through.insert(p_at, p_text);
    warn_unsupported(letters, cycle_mode);

    if (!pass_through.empty()) emit(PassThroughRecord{std::move(pass_through)});
    if (cycle_mode) {
        if (words.r.given) m_cycle_r = kept_word(words.r);
        if (words.axis[2].given) m_cycle_z = kept_word(words.axis[2]);
        if (axis_word) make_cycle_moves(start, words);
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const AxisWord& word = words.axis[axis];
        if (!word.given) continue;
        m_position[axis] =
            checked_coordinate(word.absolute ? GCoord::of(word.value) : start[axis] + word.value,
                               "XYZ"[axis], word.text);
    }
    if (axis_word || (arc_mode && centre_word)) make_move_records(start, words);
}

// Acts on a G word; false when the reader does not act on it (it is passed through).
bool ProgramReader::act_on_g(std::string_view value)
{
    const double number = word_number('G', value);
    // The common words are whole numbers, whose short form is their digits: they are told
    // apart without making the text.
    switch (small_whole(number)) {
        case 0:
        case 1:
        case 2:
        case 3:
            m_motion = static_cast<int>(number);
            return true;
        case 17:
        case 18:
        case 19:
            m_plane = static_cast<int>(number);
            return true;
        case 20:
            m_factor = m_reader.units == "in" ? 1.0 : kMmPerInch;
            return true;
        case 21:
            m_factor = m_reader.units == "mm" ? 1.0 : kInchPerMm;
            return true;
        case 80:
            if (is_cycle(m_motion)) m_motion = 0;
            return true;
        case 90:
            m_absolute = true;
            return true;
        case 91:
            m_absolute = false;
            return true;
        case 98:
            m_retract_to_r = false;
            return true;
        case 99:
            m_retract_to_r = true;
            return true;
        case 73:
        case 76:
        case 81:
        case 82:
        case 83:
        case 84:
        case 85:
        case 86:
        case 87:
        case 88:
        case 89:
        case 92:
        case -1:
            break;  // by the text below
        default:
            return false;
    }
    const std::string g = format_short(number);
    if (g == "0" || g == "1" || g == "2" || g == "3") {
        m_motion = g[0] - '0';
    } else if (g == "17" || g == "18" || g == "19") {
        m_plane = std::stoi(g);
    } else if (g == "20") {
        m_factor = m_reader.units == "in" ? 1.0 : kMmPerInch;
    } else if (g == "21") {
        m_factor = m_reader.units == "mm" ? 1.0 : kInchPerMm;
    } else if (g == "90") {
        m_absolute = true;
    } else if (g == "90.1") {
        m_arc_centre_absolute = true;
    } else if (g == "91") {
        m_absolute = false;
    } else if (g == "91.1") {
        m_arc_centre_absolute = false;
    } else if (g == "73" || g == "76" || (number >= 81 && number <= 89 && g.size() == 2)) {
        m_motion = std::stoi(g);
        if (!is_supported_cycle(m_motion)) {
            messages.push_back("Warning: G" + g + " Codes are not supported ( G-Code File Line: " +
                               std::to_string(m_line_number) + " )");
        }
    } else if (g == "80") {
        // The cycle ends; axis words without a new motion word then move at rapid rate.
        if (is_cycle(m_motion)) m_motion = 0;
    } else if (g == "98") {
        m_retract_to_r = false;
    } else if (g == "99") {
        m_retract_to_r = true;
    } else if (g == "38.2" || g == "92") {
        messages.push_back("Warning: G" + g + " Codes are not supported ( G-Code File Line: " +
                           std::to_string(m_line_number) + " )");
    } else {
        return false;
    }
    return true;
}

// One warning per unsupported letter of the line, in a fixed letter order. Q and L are a canned
// cycle's words (peck depth, repeats) while one is active.
void ProgramReader::warn_unsupported(std::uint32_t letters, bool cycle_mode)
{
    constexpr std::uint32_t kAny = [] {
        std::uint32_t mask = 0;
        for (char letter : kUnsupported) mask |= std::uint32_t{1} << (letter - 'A');
        return mask;
    }();
    if ((letters & kAny) == 0) return;
    for (char letter : kUnsupported) {
        if ((letters & (std::uint32_t{1} << (letter - 'A'))) == 0) continue;
        if (cycle_mode && (letter == 'Q' || letter == 'L')) continue;
        messages.push_back(
            "Warning: " + std::string(1, letter) +
            " Codes are not supported ( G-Code File Line: " + std::to_string(m_line_number) + " )");
    }
}

void ProgramReader::make_room(std::size_t records) const
{
    if (records > m_budget || m_records > m_budget - records) {
        throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                         ": the program makes more than " + std::to_string(m_budget) +
                         " moves; reading stopped");
    }
}

// An error of the arc geometry, said with the line it comes from.
void ProgramReader::rethrow_at_line(const GCodeError& error) const
{
    std::string_view text = error.what();
    if (text.starts_with("ERROR: ")) text.remove_prefix(7);
    throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) + ": " +
                     std::string(text));
}

void ProgramReader::make_move_records(const GPoint& start, const LineWords& words)
{
    const auto line = static_cast<std::uint32_t>(m_line_number);
    make_room(1);
    if (m_motion == 0) {
        emit(RapidMove{start, m_position, line});
        return;
    }
    if (m_motion == 1) {
        emit_linear(LinearMove{start, m_position, m_feed, m_spindle, line});
        return;
    }
    GPoint centre = start;
    for (int axis = 0; axis < 3; ++axis) {
        const AxisWord& word = words.centre[axis];
        if (!word.given) continue;
        centre[axis] =
            checked_coordinate(word.absolute ? GCoord::of(word.value) : start[axis] + word.value,
                               "IJK"[axis], word.text);
    }
    int turns = 1;
    if (words.p.given) {
        // P on an arc is its number of turns: P2 adds one full turn, the helix rising over all.
        if (words.p.value < 1.0 || words.p.value > kMaxArcTurns ||
            words.p.value != std::floor(words.p.value)) {
            throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                             ": the P word of an arc must be a whole number of turns from 1 to " +
                             std::to_string(kMaxArcTurns) + ", not '" + quoted(words.p.text) + "'");
        }
        turns = static_cast<int>(words.p.value);
    }
    if (turns > 1) {
        // Each turn is at most 360 / arc_angle pieces: refuse before making them.
        const double most = (360.0 / m_reader.arc_angle + 1.0) * turns;
        make_room(static_cast<std::size_t>(std::min(most, 1e18)));
    }
    std::vector<LinePiece> pieces;
    try {
        if (words.r.given) {
            // A negative R asks for the arc over 180 degrees.
            const auto c = m_reader.get_center(m_position, start, words.r.value, m_motion, m_plane);
            for (int axis = 0; axis < 3; ++axis) {
                centre[axis] = checked_coordinate((*c)[axis], 'R', words.r.text);
            }
        }
        if (m_plane == 17 && !m_xy_arc_to_line && turns == 1) {
            emit(ArcMove{m_motion, start, m_position, centre, false, m_feed, m_spindle, line});
            return;
        }
        pieces = m_reader.arc2lines(start, m_position, centre, m_motion, m_plane, turns);
    } catch (const GCodeError& error) {
        rethrow_at_line(error);
    }
    make_room(pieces.size());
    for (const LinePiece& piece : pieces) {
        emit_linear(LinearMove{piece.start, piece.end, m_feed, m_spindle, line});
    }
}

// The moves of a canned cycle at each hole of the line: rapid up to the R level when below it,
// rapid to the hole's X and Y, rapid down to R, feed to the bottom Z, then back out: a rapid to
// the clear level (R after G99, the higher of R and the Z before the line after G98), or for the
// cycles that feed out (G84, G85, G89) a feed up to R first. Pecking and dwells change no
// geometry. In G91 the R level is taken from the Z before the line, the bottom from R, and each
// of L repeats moves on by the X and Y words.
void ProgramReader::make_cycle_moves(const GPoint& start, const LineWords& words)
{
    if (!is_supported_cycle(m_motion)) {
        m_position = start;  // warned where the cycle began; its holes are skipped
        return;
    }
    if (!m_cycle_r.given || !m_cycle_z.given) {
        messages.push_back("Warning: G" + std::to_string(m_motion) +
                           " cycle without an R or a Z word is skipped ( G-Code File Line: " +
                           std::to_string(m_line_number) + " )");
        m_position = start;
        return;
    }
    long repeats = 1;
    if (words.l.given) {
        if (words.l.value < 0.0 || words.l.value > kMaxCycleRepeats ||
            words.l.value != std::floor(words.l.value)) {
            throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                             ": the L word of a canned cycle must be a whole number from 0 to " +
                             std::to_string(kMaxCycleRepeats) + ", not '" + quoted(words.l.text) +
                             "'");
        }
        repeats = static_cast<long>(words.l.value);
    }
    // Absolute X and Y put every repeat on the same hole: one is drawn.
    const bool moves_on = (words.axis[0].given && !words.axis[0].absolute) ||
                          (words.axis[1].given && !words.axis[1].absolute);
    if (!moves_on) repeats = std::min(repeats, 1L);

    const auto line = static_cast<std::uint32_t>(m_line_number);
    const bool feed_out = m_motion == 84 || m_motion == 85 || m_motion == 89;
    GPoint at = start;
    auto rapid = [&](GPoint to) {
        if (to == at) return;
        make_room(1);
        emit(RapidMove{at, to, line});
        at = to;
    };
    auto feed = [&](GPoint to) {
        make_room(1);
        emit_linear(LinearMove{at, to, m_feed, m_spindle, line});
        at = to;
    };
    for (long hole = 0; hole < repeats; ++hole) {
        const GCoord old_z = at.z;
        const GCoord r_level = checked_coordinate(
            m_cycle_r.absolute ? GCoord::of(m_cycle_r.value) : old_z + m_cycle_r.value, 'R',
            m_cycle_r.text);
        const GCoord bottom = checked_coordinate(
            m_cycle_z.absolute ? GCoord::of(m_cycle_z.value) : r_level + m_cycle_z.value, 'Z',
            m_cycle_z.text);
        GCoord clear = r_level;
        if (!m_retract_to_r && old_z.is_set() && old_z.number() > r_level.number()) clear = old_z;

        GPoint to = at;
        if (at.z.number() < r_level.number()) {
            to.z = r_level;
            rapid(to);
        }
        for (int axis = 0; axis < 2; ++axis) {
            const AxisWord& word = words.axis[axis];
            if (!word.given) continue;
            to[axis] =
                checked_coordinate(word.absolute ? GCoord::of(word.value) : at[axis] + word.value,
                                   "XY"[axis], word.text);
        }
        rapid(to);
        to.z = r_level;
        rapid(to);
        to.z = bottom;
        feed(to);
        if (feed_out) {
            to.z = r_level;
            feed(to);
        }
        to.z = clear;
        rapid(to);
    }
    m_position = at;
}

LineOutcome ProgramReader::read_line(std::string_view raw)
{
    ++m_line_number;
    std::string& line = m_line;
    m_comments.clear();
    const line_cleaning::Cleaned cleaned = m_cleaner.clean(raw, m_line_number, line, m_comments);
    for (std::string& comment : m_comments) {
        emit(CommentRecord{std::move(comment)});
    }
    if (cleaned == line_cleaning::Cleaned::stopped) {
        messages.push_back(m_cleaner.stop_message());
        return LineOutcome::stop;
    }
    if (cleaned == line_cleaning::Cleaned::defined) return LineOutcome::go_on;

    // An O word (subroutines, loops, conditions) steers the program in ways the reader does not
    // follow: its line is skipped whole, with a warning for each unsupported letter on it.
    if ((m_cleaner.marks() & line_cleaning::LineCleaner::kMayHoldO) != 0 &&
        line.find('O') != std::string::npos) {
        std::uint32_t letters = 0;
        for (char c : line) {
            if (is_letter(c)) letters |= std::uint32_t{1} << (c - 'A');
        }
        warn_unsupported(letters, false);
        return LineOutcome::go_on;
    }
    act_on_words(line);
    return LineOutcome::go_on;
}

}  // namespace reading

namespace {

// The unset coordinates of the first moves become the first values of their axes: the end
// coordinates of the first moves, until every axis has met a set one (rapid moves keep theirs).
void resolve_unset(GCodeRecordList& data)
{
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

namespace reading {

Reading::Reading(G_Code_Reader& reader, RecordOutput& output, bool xy_arc_to_line,
                 std::size_t budget)
    : m_reader(reader),
      m_output(output),
      m_program(std::make_unique<ProgramReader>(reader, output, xy_arc_to_line, budget))
{
}

Reading::~Reading() = default;

bool Reading::line(std::string_view raw)
{
    try {
        if (m_program->read_line(raw) == LineOutcome::go_on) return true;
    } catch (const std::exception& e) {
        fail(e.what());
        throw;
    }
    m_reader.read_end = ReadEnd::stopped_early;
    m_reader.stop_message =
        m_program->messages.empty() ? std::string() : m_program->messages.back();
    m_reader.messages = m_program->messages;
    m_output.finish(false);
    return false;
}

void Reading::complete()
{
    m_output.finish(true);
    m_reader.read_end = ReadEnd::complete;
    m_reader.messages = m_program->messages;
}

void Reading::fail(const std::string& message)
{
    m_output.finish(false);
    m_reader.read_end = ReadEnd::failed;
    m_reader.stop_message = message;
    m_reader.messages = m_program->messages;
}

void Reading::cancel()
{
    m_output.finish(false);
    m_reader.read_end = ReadEnd::cancelled;
    m_reader.stop_message.clear();
    m_reader.messages = m_program->messages;
}

}  // namespace reading

namespace {

// Keeps every record in g_code_data.
class RecordListOutput final : public reading::RecordOutput {
  public:
    explicit RecordListOutput(GCodeRecordList& data) : m_data(data) {}
    void add(GCodeRecord&& record) override { m_data.push_back(std::move(record)); }
    void add_linear(const LinearMove& move) override
    {
        m_data.emplace_back(std::in_place_type<LinearMove>, move);
    }
    void finish(bool complete) override
    {
        if (complete) resolve_unset(m_data);
    }

  private:
    GCodeRecordList& m_data;
};

}  // namespace

std::vector<std::string> G_Code_Reader::read_program(std::string_view program, bool XYarc2line)
{
    // Most lines make one record and arcs turned into lines make more: reserving twice the line
    // count (bounded by the size of the program, and capped) spares the copies of a growing list;
    // pages of the reserve that are never written cost nothing.
    const std::size_t line_ends =
        static_cast<std::size_t>(std::count(program.begin(), program.end(), '\n')) + 1;
    constexpr std::size_t kReserveCap = std::size_t{1} << 21;
    g_code_data.reserve(std::min(line_ends * 2, kReserveCap));
    advise_huge_pages(g_code_data.data(), g_code_data.capacity() * sizeof(GCodeRecord));

    RecordListOutput output(g_code_data);
    reading::Reading reading(*this, output, XYarc2line, record_budget(program.size(), kMaxRecords));
    reading::LineSplitter lines;
    const auto on_line = [&](std::string_view line) { return reading.line(line); };
    if (lines.feed(program, on_line) && lines.finish(on_line)) reading.complete();
    return messages;
}

// Empties the results of earlier calls and sets the reading's parameters; throws for a bad
// Accuracy, arc_angle or units before anything is read.
void G_Code_Reader::start_reading(double arc_angle_in, const std::string& units_in,
                                  const std::string& Accuracy)
{
    G_Code_Reader& r = *this;
    r.g_code_data.clear();
    r.scaled_trans.clear();
    r.right_side.clear();
    r.left_side.clear();
    r.probe_gcode.clear();
    r.probe_coords.clear();
    r.read_end = ReadEnd::failed;
    r.stop_message.clear();
    r.messages.clear();
    if (units_in != "in" && units_in != "mm") {
        r.stop_message = "ERROR: units must be \"in\" or \"mm\", not \"" + units_in + "\"";
        throw GCodeError(r.stop_message);
    }
    try {
        check_arc_angle(arc_angle_in);
        r.accuracy = accuracy_from_text(Accuracy, units_in);
    } catch (const GCodeError& e) {
        r.stop_message = e.what();
        throw;
    }
    r.arc_angle = arc_angle_in;
    r.units = units_in;
}

std::vector<std::string> G_Code_Reader::read_g_code_buffer(std::string_view program,
                                                           bool XYarc2line, double arc_angle_in,
                                                           const std::string& units_in,
                                                           const std::string& Accuracy)
{
    start_reading(arc_angle_in, units_in, Accuracy);
    return read_program(program, XYarc2line);
}

std::vector<std::string> G_Code_Reader::Read_G_Code(const std::string& filename, bool XYarc2line,
                                                    double arc_angle_in,
                                                    const std::string& units_in,
                                                    const std::string& Accuracy)
{
    start_reading(arc_angle_in, units_in, Accuracy);
    std::string bytes;
    program_file::ProgramFile file(filename);
    if (!file.is_open() || !file.read_all(bytes, kMaxFileBytes)) {
        read_end = ReadEnd::unreadable;
        stop_message = file.error();
        messages = {stop_message};
        return messages;
    }
    return read_program(bytes, XYarc2line);
}

}  // namespace tessik
