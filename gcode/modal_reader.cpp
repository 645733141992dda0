// The modal reader: each cleaned line's words act in line order on the modal state, and the
// line's records are made.

#include "gcode/modal_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

namespace tessik::reading {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kInchPerMm = 0.03937007874015748;  // multiplied, not a division by 25.4

using message_text::quoted;

bool is_letter(char c)
{
    return c >= 'A' && c <= 'Z';
}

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
// Most turns an arc's P word may ask for.
constexpr int kMaxArcTurns = 10000;

ModalWord kept_word(const AxisWord& word)
{
    return {word.given, word.absolute, word.value, std::string(word.text)};
}

// What a G word does, by its short form (format_short): each word the reader acts on, once.
enum class GAction : std::uint8_t {
    motion,              // the motion mode becomes `mode` (a cycle the reader cannot draw warns)
    plane,               // the arc plane becomes `mode`
    inches,              // G20: lengths in inches from here on
    millimetres,         // G21
    end_cycle,           // G80: a canned cycle ends; axis words then move at rapid rate
    absolute,            // G90
    incremental,         // G91
    centre_absolute,     // G90.1: arc centres I, J, K absolute
    centre_incremental,  // G91.1
    retract_to_start,    // G98: a cycle retracts to the higher of R and the Z before it
    retract_to_r,        // G99: to R
    blending,            // G64: path blending, its P and Q tolerances passed through
    work_system,         // G54 to G59.3 (`mode` 0 to 8): the work system in use
    axis_offset,         // G92, G52 (`mode`): the line's axis words set the axis offsets
    clear_axis_offset,   // G92.1, G92.2: the axis offsets become 0
    machine,             // G53: the line's axis words are machine coordinates
    go_home,             // G28, G30 (`mode` 0, 1): rapid to a stored place, through the axis words
    set_home,            // G28.1, G30.1: the current place becomes the stored one
    dwell,               // G4: the line waits P seconds (run time only; passed through)
    feed_mode,           // G93, G94, G95 (`mode`): how F reads (run time only; passed through)
    unsupported,         // warned about, not acted on
    unsupported_passed,  // warned about and passed through
};

struct GWord {
    std::string_view text;
    GAction action;
    int mode = 0;
};

constexpr GWord kGWords[] = {
    {"0", GAction::motion, 0},
    {"1", GAction::motion, 1},
    {"2", GAction::motion, 2},
    {"3", GAction::motion, 3},
    {"4", GAction::dwell},
    {"17", GAction::plane, 17},
    {"18", GAction::plane, 18},
    {"19", GAction::plane, 19},
    {"20", GAction::inches},
    {"21", GAction::millimetres},
    {"28", GAction::go_home, 0},
    {"28.1", GAction::set_home, 0},
    {"30", GAction::go_home, 1},
    {"30.1", GAction::set_home, 1},
    {"38.2", GAction::unsupported},
    {"52", GAction::axis_offset, 52},
    {"53", GAction::machine},
    {"54", GAction::work_system, 0},
    {"55", GAction::work_system, 1},
    {"56", GAction::work_system, 2},
    {"57", GAction::work_system, 3},
    {"58", GAction::work_system, 4},
    {"59", GAction::work_system, 5},
    {"59.1", GAction::work_system, 6},
    {"59.2", GAction::work_system, 7},
    {"59.3", GAction::work_system, 8},
    {"64", GAction::blending},
    {"73", GAction::motion, 73},
    {"76", GAction::motion, 76},
    {"80", GAction::end_cycle},
    {"81", GAction::motion, 81},
    {"82", GAction::motion, 82},
    {"83", GAction::motion, 83},
    {"84", GAction::motion, 84},
    {"85", GAction::motion, 85},
    {"86", GAction::motion, 86},
    {"87", GAction::motion, 87},
    {"88", GAction::motion, 88},
    {"89", GAction::motion, 89},
    {"90", GAction::absolute},
    {"90.1", GAction::centre_absolute},
    {"91", GAction::incremental},
    {"91.1", GAction::centre_incremental},
    {"92", GAction::axis_offset, 92},
    {"92.1", GAction::clear_axis_offset},
    {"92.2", GAction::clear_axis_offset},
    {"92.3", GAction::unsupported},
    {"93", GAction::feed_mode, 93},
    {"94", GAction::feed_mode, 94},
    {"95", GAction::feed_mode, 95},
    {"98", GAction::retract_to_start},
    {"99", GAction::retract_to_r},
};

// The entries of kGWords by whole number (small_whole), -1 where there is none: the common words
// are told apart without making their text.
constexpr std::array<std::int8_t, 1000> kGByWhole = [] {
    std::array<std::int8_t, 1000> by_whole{};
    by_whole.fill(-1);
    for (std::size_t k = 0; k < std::size(kGWords); ++k) {
        int whole = 0;
        bool digits = true;
        for (const char c : kGWords[k].text) {
            digits = digits && c >= '0' && c <= '9';
            whole = whole * 10 + (c - '0');
        }
        if (digits) by_whole[static_cast<std::size_t>(whole)] = static_cast<std::int8_t>(k);
    }
    return by_whole;
}();

const GWord* find_g_word(double number)
{
    const int whole = small_whole(number);
    if (whole >= 0) {
        const int k = kGByWhole[static_cast<std::size_t>(whole)];
        return k < 0 ? nullptr : &kGWords[k];
    }
    const std::string text = format_short(number);
    for (const GWord& word : kGWords) {
        if (word.text == text) return &word;
    }
    return nullptr;
}

}  // namespace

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
    std::string_view q_text;
    m_line_blending = false;
    m_line_dwell = false;
    m_line_home = -1;
    m_line_set_home = -1;
    m_line_axis_offset = 0;
    m_line_machine = false;

    if ((m_cleaner.marks() & line_cleaning::LineCleaner::kMayHoldG) != 0 && is_data_line(line)) {
        // G10 sets tables (offsets, tools): its X, Y, Z, L, P and R words are data, not a move.
        // The work offsets it sets are applied to the moves; another table's line is passed on.
        if (set_work_system(line)) return;
        for_each_word(line, [&](char letter, std::string_view value) {
            pass_through.push_back(letter);
            pass_through.append(value);
            pass_through.push_back(' ');
        });
        emit(PassThroughRecord{std::move(pass_through)});
        return;
    }
    std::uint32_t letters = 0;              // the letters of the line's words
    std::optional<std::int32_t> line_tool;  // the line's T word, when it selects a tool
    bool line_tool_change = false;          // the line holds M6
    constexpr std::uint32_t kLengthLetters = [] {
        std::uint32_t mask = 0;
        for (char letter : {'X', 'Y', 'Z', 'I', 'J', 'K', 'R', 'F'}) {
            mask |= std::uint32_t{1} << (letter - 'A');
        }
        return mask;
    }();
    for_each_word(line, [&](char letter, std::string_view value) {
        if (is_letter(letter)) {
            const std::uint32_t bit = std::uint32_t{1} << (letter - 'A');
            letters |= bit;
            if (!m_units_known && (bit & kLengthLetters) != 0) note_assumed_units();
        }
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
            case 'F': {
                // length_value, keeping the number as written for inverse time.
                m_feed_number = word_number(letter, value);
                m_feed = m_feed_number * m_factor;
                if (!std::isfinite(m_feed)) fail_range(letter, value);
                break;
            }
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
            case 'Q':
                q_text = value;  // a cycle's peck depth, or G64's naive-cam tolerance
                break;
            case 'M': {
                const double number = word_number(letter, value);
                if (is_two(number)) {
                    emit(ProgramEndRecord{});
                }
                line_tool_change = line_tool_change || small_whole(number) == 6;
                pass();
                break;
            }
            case 'T':
                if (const auto number = parse_gcode_number(value);
                    number && *number >= 0.0 &&
                    *number <= double(std::numeric_limits<std::int32_t>::max()) &&
                    *number == std::floor(*number)) {
                    line_tool = static_cast<std::int32_t>(*number);
                }
                pass();
                break;
            case 'H':
            case '=':
                pass();
                break;
            default:
                // A letter the reader does not support: warned about below, its value ignored.
                break;
        }
    });

    if (line_tool) {
        m_selected_tool = *line_tool;
        if (!m_tool_changer) m_tool = *line_tool;
    }
    if (line_tool_change) {
        m_tool_changer = true;
        m_tool = m_selected_tool;
    }

    const bool cycle_mode = is_cycle(m_motion);
    const bool arc_mode = m_motion == 2 || m_motion == 3;
    const bool axis_word = words.axis[0].given || words.axis[1].given || words.axis[2].given;
    const bool centre_word =
        words.centre[0].given || words.centre[1].given || words.centre[2].given;
    // R, Q, P and L belong to a canned cycle; P is an arc's turns.
    const bool p_used = words.p.given && (cycle_mode || (arc_mode && (axis_word || centre_word)));
    if (words.p.given && !p_used) pass_through.insert(p_at, p_text);
    if (m_line_blending && (letters & (std::uint32_t{1} << ('Q' - 'A'))) != 0) {
        // G64's Q is its naive-cam tolerance: no geometry, passed on as written.
        letters &= ~(std::uint32_t{1} << ('Q' - 'A'));
        pass_through += "Q" + std::string(q_text) + " ";
    }
    warn_unsupported(letters, cycle_mode);

    if (!pass_through.empty()) emit(PassThroughRecord{std::move(pass_through)});
    // A dwell comes before the line's motion.
    if (m_line_dwell && words.p.given && m_timer != nullptr) m_timer->dwell(words.p.value);
    if (m_line_set_home >= 0) m_home[m_line_set_home] = to_machine(start);
    if (m_line_home >= 0) {
        go_home(start, words);
        return;
    }
    if (m_line_axis_offset != 0) {
        set_axis_offsets(m_line_axis_offset, words, start);
        return;
    }
    if (m_line_machine) {
        // The axis words name the machine's place (absolute, whatever the distance mode).
        GPoint machine = to_machine(start);
        for (int axis = 0; axis < 3; ++axis) {
            const AxisWord& word = words.axis[axis];
            if (word.given)
                machine[axis] = checked_coordinate(GCoord::of(word.value), "XYZ"[axis], word.text);
        }
        m_position = to_program(machine);
        if (axis_word) make_move_records(start, words);
        return;
    }
    if (cycle_mode) {
        if (words.r.given) m_cycle_r = kept_word(words.r);
        if (words.axis[2].given) m_cycle_z = kept_word(words.axis[2]);
        if (axis_word) make_cycle_moves(start, words);
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const AxisWord& word = words.axis[axis];
        if (!word.given) continue;
        m_position[axis] = word_coordinate(word, start[axis], "XYZ"[axis]);
    }
    if (axis_word || (arc_mode && centre_word)) make_move_records(start, words);
}

double ProgramReader::unit_factor(bool millimetres) const
{
    if (millimetres) return m_reader.units == "mm" ? 1.0 : kInchPerMm;
    return m_reader.units == "in" ? 1.0 : kMmPerInch;
}

void ProgramReader::note_assumed_units()
{
    m_units_known = true;
    m_reader.units_assumed_line = m_line_number;
}

GPoint ProgramReader::to_machine(const GPoint& p) const
{
    if (!m_offsets) return p;
    const WorkSystem& system = m_systems[m_system];
    GPoint q{p.x + m_axis_offset[0], p.y + m_axis_offset[1], p.z + m_axis_offset[2]};
    if (system.rotation != 0.0) {
        const auto turned =
            G_Code_Reader::Transform(q.x, q.y, system.rotation * std::numbers::pi / 180.0);
        q.x = turned[0];
        q.y = turned[1];
    }
    return {q.x + system.origin[0], q.y + system.origin[1], q.z + system.origin[2]};
}

GPoint ProgramReader::to_program(const GPoint& m) const
{
    if (!m_offsets) return m;
    const WorkSystem& system = m_systems[m_system];
    GPoint q{m.x - system.origin[0], m.y - system.origin[1], m.z - system.origin[2]};
    if (system.rotation != 0.0) {
        const auto turned =
            G_Code_Reader::Transform(q.x, q.y, -system.rotation * std::numbers::pi / 180.0);
        q.x = turned[0];
        q.y = turned[1];
    }
    return {q.x - m_axis_offset[0], q.y - m_axis_offset[1], q.z - m_axis_offset[2]};
}

bool ProgramReader::set_work_system(std::string_view line)
{
    double l = -1.0;
    double p = 0.0;
    std::optional<double> value[3];
    std::optional<double> rotation;
    for_each_word(line, [&](char letter, std::string_view text) {
        switch (letter) {
            case 'L':
                l = word_number(letter, text);
                break;
            case 'P':
                p = word_number(letter, text);
                break;
            case 'X':
            case 'Y':
            case 'Z':
                value[letter - 'X'] = length_value(letter, text);
                break;
            case 'R':
                rotation = word_number(letter, text);
                break;
            default:
                break;
        }
    });
    const std::string where = " ( G-Code File Line: " + std::to_string(m_line_number) + " )";
    if (l != 2.0 && l != 20.0) {
        messages.push_back("Warning: G10 L" + format_short(l) + " Codes are not supported" + where);
        return false;
    }
    if (!(p >= 0.0 && p <= 9.0) || p != std::floor(p)) {
        messages.push_back("Warning: G10 P" + format_short(p) +
                           " names no work system (0 to 9); the line is skipped" + where);
        return true;
    }
    const int index = p == 0.0 ? m_system : static_cast<int>(p) - 1;
    change_offsets([&] {
        WorkSystem& system = m_systems[index];
        if (rotation) system.rotation = *rotation;
        if (l == 2.0) {
            for (int axis = 0; axis < 3; ++axis) {
                if (value[axis]) system.origin[axis] = *value[axis];
            }
            return;
        }
        // L20: the origin that gives the current place the coordinates the words name.
        const GPoint machine = to_machine(m_position);
        GPoint q = m_position;
        for (int axis = 0; axis < 3; ++axis) {
            if (value[axis]) q[axis] = GCoord::of(*value[axis]);
            q[axis] = q[axis] + m_axis_offset[axis];
        }
        if (system.rotation != 0.0) {
            const auto turned =
                G_Code_Reader::Transform(q.x, q.y, system.rotation * std::numbers::pi / 180.0);
            q.x = turned[0];
            q.y = turned[1];
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (value[axis]) system.origin[axis] = machine[axis].number() - q[axis].number();
        }
    });
    return true;
}

void ProgramReader::set_axis_offsets(int code, const LineWords& words, const GPoint& start)
{
    change_offsets([&] {
        if (code == 52) {
            for (int axis = 0; axis < 3; ++axis) {
                if (words.axis[axis].given) m_axis_offset[axis] = words.axis[axis].value;
            }
            return;
        }
        // G92: the current place gets the coordinates the words name.
        for (int axis = 0; axis < 3; ++axis) {
            const AxisWord& word = words.axis[axis];
            if (!word.given) continue;
            m_axis_offset[axis] += start[axis].number() - word.value;
        }
    });
}

// G28, G30: a rapid to the point the axis words name (if any), then a rapid to the stored place
// on those axes (on every axis when the line names none).
void ProgramReader::go_home(const GPoint& start, const LineWords& words)
{
    const auto line = static_cast<std::uint32_t>(m_line_number);
    const GPoint& home = m_home[m_line_home];
    GPoint via = start;
    bool named = false;
    for (int axis = 0; axis < 3; ++axis) {
        const AxisWord& word = words.axis[axis];
        if (!word.given) continue;
        via[axis] = word_coordinate(word, start[axis], "XYZ"[axis]);
        named = true;
    }
    // The stored place is the machine's; the rest of the move is in the program's coordinates.
    GPoint machine_end = to_machine(via);
    for (int axis = 0; axis < 3; ++axis) {
        if (!named || words.axis[axis].given) machine_end[axis] = home[axis];
    }
    const GPoint end = to_program(machine_end);
    make_room(2);
    if (via != start) {
        emit(RapidMove{start, via, line, m_tool});
        time_rapid(start, via);
    }
    if (end != via) {
        emit(RapidMove{via, end, line, m_tool});
        time_rapid(via, end);
    }
    m_position = end;
}

// Acts on a G word; false when the reader does not act on it (it is passed through).
bool ProgramReader::act_on_g(std::string_view value)
{
    const double number = word_number('G', value);
    const GWord* word = find_g_word(number);
    if (word == nullptr) return false;
    const auto warn = [&] {
        messages.push_back(
            "Warning: G" + std::string(word->text) +
            " Codes are not supported ( G-Code File Line: " + std::to_string(m_line_number) + " )");
    };
    switch (word->action) {
        case GAction::motion:
            // The cycles 81 to 89 take a number from 81 to 89 only: 80.99999 and 89.00001,
            // whose short forms are "81" and "89", are passed through.
            if (word->mode >= 81 && !(number >= 81.0 && number <= 89.0)) return false;
            m_motion = word->mode;
            if (is_cycle(m_motion) && !is_supported_cycle(m_motion)) warn();
            break;
        case GAction::plane:
            m_plane = word->mode;
            break;
        case GAction::inches:
        case GAction::millimetres:
            m_program_mm = word->action == GAction::millimetres;
            m_factor = unit_factor(m_program_mm);
            m_units_known = true;
            if (!m_units_named) {
                // The program's own units are those it names first.
                m_units_named = true;
                m_reader.program_units = m_program_mm ? "mm" : "in";
            }
            break;
        case GAction::end_cycle:
            if (is_cycle(m_motion)) m_motion = 0;
            break;
        case GAction::absolute:
            m_absolute = true;
            break;
        case GAction::incremental:
            m_absolute = false;
            break;
        case GAction::centre_absolute:
            m_arc_centre_absolute = true;
            break;
        case GAction::centre_incremental:
            m_arc_centre_absolute = false;
            break;
        case GAction::retract_to_start:
            m_retract_to_r = false;
            break;
        case GAction::retract_to_r:
            m_retract_to_r = true;
            break;
        case GAction::blending:
            m_line_blending = true;
            return false;
        case GAction::work_system:
            change_offsets([&] { m_system = word->mode; });
            return false;  // passed on: a program read again starts with every offset at 0
        case GAction::axis_offset:
            m_line_axis_offset = word->mode;
            break;
        case GAction::clear_axis_offset:
            change_offsets([&] { m_axis_offset[0] = m_axis_offset[1] = m_axis_offset[2] = 0.0; });
            break;
        case GAction::machine:
            m_line_machine = true;
            break;
        case GAction::go_home:
            m_line_home = word->mode;
            break;
        case GAction::set_home:
            m_line_set_home = word->mode;
            break;
        case GAction::dwell:
            m_line_dwell = true;
            return false;
        case GAction::feed_mode:
            m_feed_mode = word->mode == 93   ? FeedMode::inverse_time
                          : word->mode == 95 ? FeedMode::per_revolution
                                             : FeedMode::per_minute;
            return false;
        case GAction::unsupported:
            warn();
            break;
        case GAction::unsupported_passed:
            warn();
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

long ProgramReader::whole_word(const AxisWord& word, long from, long to,
                               std::string_view rule) const
{
    if (word.value < double(from) || word.value > double(to) ||
        word.value != std::floor(word.value)) {
        throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) + ": the " +
                         std::string(rule) + " from " + std::to_string(from) + " to " +
                         std::to_string(to) + ", not '" + quoted(word.text) + "'");
    }
    return static_cast<long>(word.value);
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
        emit(RapidMove{start, m_position, line, m_tool});
        time_rapid(start, m_position);
        return;
    }
    if (m_motion == 1) {
        emit_linear(LinearMove{start, m_position, m_feed, m_spindle, line, m_tool});
        time_feed(start, m_position);
        return;
    }
    GPoint centre = start;
    for (int axis = 0; axis < 3; ++axis) {
        const AxisWord& word = words.centre[axis];
        if (!word.given) continue;
        centre[axis] = word_coordinate(word, start[axis], "IJK"[axis]);
    }
    int turns = 1;
    if (words.p.given) {
        // P on an arc is its number of turns: P2 adds one full turn, the helix rising over all.
        turns = static_cast<int>(whole_word(words.p, 1, kMaxArcTurns,
                                            "P word of an arc must be a whole number of turns"));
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
            emit(ArcMove{m_motion, start, m_position, centre, false, m_feed, m_spindle, line,
                         m_tool});
            return;
        }
        m_reader.arc_place = {line, m_factor, m_program_mm ? "mm" : "in"};
        pieces = m_reader.arc2lines(start, m_position, centre, m_motion, m_plane, turns);
        m_reader.arc_place = {};
    } catch (const GCodeError& error) {
        m_reader.arc_place = {};
        rethrow_at_line(error);
    }
    make_room(pieces.size());
    Travel covered;
    for (const LinePiece& piece : pieces) {
        emit_linear(LinearMove{piece.start, piece.end, m_feed, m_spindle, line, m_tool}, true);
        if (m_timer != nullptr) covered += travel(piece.start, piece.end);
    }
    // The arc is one motion, whatever its pieces.
    if (m_timer != nullptr) time_feed(covered);
}

Travel ProgramReader::travel(const GPoint& from, const GPoint& to)
{
    Travel covered;
    double squares = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        if (!from[axis].is_set() || !to[axis].is_set()) continue;
        const double d = std::fabs(to[axis].number() - from[axis].number());
        covered.axis[static_cast<std::size_t>(axis)] = d;
        squares += d * d;
    }
    covered.length = std::sqrt(squares);
    return covered;
}

void ProgramReader::time_feed(const Travel& covered)
{
    switch (m_feed_mode) {
        case FeedMode::per_minute:
            m_timer->feed(covered, m_feed);
            break;
        case FeedMode::inverse_time:
            m_timer->inverse_time(m_feed_number);
            break;
        case FeedMode::per_revolution:
            m_timer->feed(covered, m_feed * std::fabs(m_spindle));
            break;
    }
}

LineOutcome ProgramReader::read_line(std::string_view raw)
{
    const LineOutcome outcome = read_words(raw);
    if (m_timer != nullptr && outcome == LineOutcome::go_on) {
        m_timer->line_done(static_cast<std::size_t>(m_line_number));
    }
    return outcome;
}

LineOutcome ProgramReader::read_words(std::string_view raw)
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

}  // namespace tessik::reading
