#pragma once
// The modal reader: the state a program's words act on from line to line, and the records each
// line makes. Internal to the G-code library: a reading (record_output.h) owns one.
//
// modal_reader.cpp acts on a cleaned line's words (the G words through one table of what each
// does), makes its moves and arcs; canned_cycles.cpp makes the moves of a drilling cycle.

#include "gcode/g_code_reader.h"

#include "gcode/line_cleaning.h"
#include "gcode/message_text.h"
#include "gcode/number_text.h"
#include "gcode/record_output.h"
#include "gcode/run_time.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::reading {

enum class LineOutcome { go_on, stop };

// Canned cycles: motion modes 73, 76 and 81 to 89. G76 (threading), G87 (back boring) and G88
// (boring with a manual stop) are not drawn.
inline bool is_cycle(int motion)
{
    return motion == 73 || motion == 76 || (motion >= 81 && motion <= 89);
}
inline bool is_supported_cycle(int motion)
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
        m_program_mm = reader.default_units == "mm";
        m_factor = unit_factor(m_program_mm);
    }

    std::vector<std::string> messages;

    // Reads one line (without its line end). Returns stop when the reading has to end here.
    LineOutcome read_line(std::string_view raw);
    // The same for line `number` of the program (the O-word flow reads lines again and out of
    // order: each move keeps the line that made it).
    LineOutcome read_line_at(std::string_view raw, long number)
    {
        m_line_number = number - 1;
        return read_line(raw);
    }
    // The program's parameters, for the O-word flow.
    line_cleaning::LineCleaner& cleaner() { return m_cleaner; }
    // Times the motions from here on with `timer` (nullptr: none). The timer needs arcs made
    // line pieces: an arc kept whole is not timed.
    void time_with(RunTimer* timer) { m_timer = timer; }

  private:
    [[noreturn]] void fail_value(char letter, std::string_view value) const
    {
        throw GCodeError("ERROR: G-Code Line " + std::to_string(m_line_number) +
                         ": the value of word " + std::string(1, letter) + " '" +
                         message_text::quoted(value) + "' is not a number");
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
                         ": the value of word " + std::string(1, letter) + " '" +
                         message_text::quoted(value) + "' is out of range");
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
    // Where a coordinate word puts its axis: its value, or `from` moved by it when it is
    // incremental.
    GCoord word_coordinate(const AxisWord& word, GCoord from, char letter) const
    {
        return checked_coordinate(word.absolute ? GCoord::of(word.value) : from + word.value,
                                  letter, word.text);
    }

    // Output length per program length for a program in millimetres or in inches.
    double unit_factor(bool millimetres) const;
    // Notes, once, the units assumed for a program that has not said its own by its first
    // length word.
    void note_assumed_units();
    LineOutcome read_words(std::string_view raw);
    void act_on_words(std::string_view line);
    bool act_on_g(std::string_view value);
    void warn_unsupported(std::uint32_t letters, bool cycle_mode);
    void make_move_records(const GPoint& start, const LineWords& words);
    void make_cycle_moves(const GPoint& start, const LineWords& words);
    void go_home(const GPoint& start, const LineWords& words);
    [[noreturn]] void rethrow_at_line(const GCodeError& error) const;
    // The value of `word`, which `rule` says must be a whole number from `from` to `to`; throws
    // otherwise.
    long whole_word(const AxisWord& word, long from, long to, std::string_view rule) const;
    // Throws when `records` more would pass the reading's record limit.
    void make_room(std::size_t records) const;

    // The travel of a straight motion, in the program's coordinates: an axis not set at both
    // ends travels nothing.
    static Travel travel(const GPoint& from, const GPoint& to);
    void time_rapid(const GPoint& from, const GPoint& to)
    {
        if (m_timer != nullptr) m_timer->rapid(travel(from, to));
    }
    // A feed motion covering `covered`, at the feed mode's rate.
    void time_feed(const Travel& covered);
    void time_feed(const GPoint& from, const GPoint& to)
    {
        if (m_timer != nullptr) time_feed(travel(from, to));
    }

    // Hands a record to the output (the record limit already checked for moves), its points
    // moved from the program's coordinates to the machine's.
    void emit(GCodeRecord&& record)
    {
        ++m_records;
        if (m_offsets) {
            if (auto* rapid = std::get_if<RapidMove>(&record)) {
                rapid->start = to_machine(rapid->start);
                rapid->end = to_machine(rapid->end);
            } else if (auto* arc = std::get_if<ArcMove>(&record)) {
                arc->start = to_machine(arc->start);
                arc->end = to_machine(arc->end);
                arc->centre = to_machine(arc->centre);
            }
        }
        m_output.add(std::move(record));
    }
    void emit_linear(const LinearMove& move, bool arc_piece = false)
    {
        ++m_records;
        const auto add = [this, arc_piece](const LinearMove& placed) {
            if (arc_piece) {
                m_output.add_arc_piece(placed);
            } else {
                m_output.add_linear(placed);
            }
        };
        if (!m_offsets) {
            add(move);
            return;
        }
        LinearMove moved = move;
        moved.start = to_machine(move.start);
        moved.end = to_machine(move.end);
        add(moved);
    }

    // Work offsets. A point p of the program is drawn at rotate(p + the G92/G52 offset) + the
    // origin of the work system, the rotation (degrees about Z) the system's own. All offsets
    // start at 0: no machine's own settings are known.
    struct WorkSystem {
        double origin[3] = {0.0, 0.0, 0.0};
        double rotation = 0.0;
    };
    GPoint to_machine(const GPoint& p) const;
    GPoint to_program(const GPoint& m) const;
    // Runs `change` on the offsets, keeping the machine where it is (the program's coordinates
    // of the current place change instead).
    template <typename Change>
    void change_offsets(Change&& change)
    {
        const GPoint machine = to_machine(m_position);
        change();
        m_offsets = m_axis_offset[0] != 0.0 || m_axis_offset[1] != 0.0 || m_axis_offset[2] != 0.0;
        for (const WorkSystem& system : m_systems) {
            m_offsets = m_offsets || system.origin[0] != 0.0 || system.origin[1] != 0.0 ||
                        system.origin[2] != 0.0 || system.rotation != 0.0;
        }
        m_position = to_program(machine);
    }
    // G10 L2 or L20: sets a work system's offsets from the line's words; false for another G10
    // (warned about).
    bool set_work_system(std::string_view line);
    // G92 (`code` 92) and G52 (52) with the line's axis words.
    void set_axis_offsets(int code, const LineWords& words, const GPoint& start);

    G_Code_Reader& m_reader;
    RecordOutput& m_output;
    bool m_xy_arc_to_line;
    std::size_t m_budget;       // most records this reading may make
    std::size_t m_records = 0;  // records made so far
    long m_line_number = 0;

    int m_motion = 1;
    int m_plane = 17;
    double m_factor = 1.0;
    bool m_program_mm = false;   // the program's lengths are millimetres (else inches)
    bool m_units_known = false;  // a G20 or G21 was read, or the assumed units were noted
    bool m_absolute = true;
    bool m_arc_centre_absolute = false;
    double m_feed = 0.0;
    double m_spindle = 0.0;
    // The tool of the moves (kNoTool), the one the last T word selected, and whether an M6 has
    // been read (from then on only M6 changes the tool).
    std::int32_t m_tool = kNoTool;
    std::int32_t m_selected_tool = kNoTool;
    bool m_tool_changer = false;
    // Run time: the F word's number as written (inverse time reads it as 1 / minutes), the feed
    // mode (G94 units per minute, G93 inverse time, G95 units per spindle turn), whether the
    // line holds G4 (a dwell of P seconds), and the timer, if any.
    enum class FeedMode : std::uint8_t { per_minute, inverse_time, per_revolution };
    double m_feed_number = 0.0;
    FeedMode m_feed_mode = FeedMode::per_minute;
    bool m_line_dwell = false;
    RunTimer* m_timer = nullptr;
    bool m_units_named = false;  // a G20 or G21 has been read (the program's own units)
    GPoint m_position;           // all unset, offsets 0
    // Canned cycles: the retract mode (G99: to R) and their modal R and Z words.
    bool m_retract_to_r = false;
    bool m_line_blending = false;  // the line being read holds G64
    // The stored places of G28 and G30 (0 until G28.1 or G30.1 sets them; no machine's own
    // settings are known), and which of them the line goes to or sets (-1: none).
    GPoint m_home[2] = {GPoint::of(0, 0, 0), GPoint::of(0, 0, 0)};
    int m_line_home = -1;
    int m_line_set_home = -1;
    WorkSystem m_systems[9];                    // G54 to G59.3
    int m_system = 0;                           // the one in use
    double m_axis_offset[3] = {0.0, 0.0, 0.0};  // G92 and G52
    bool m_offsets = false;                     // any offset or rotation is not 0
    int m_line_axis_offset = 0;   // the line holds G92 or G52 (92, 52), or G92.1/G92.2 (-1)
    bool m_line_machine = false;  // the line holds G53: its axis words are machine coordinates
    ModalWord m_cycle_r;
    ModalWord m_cycle_z;
    line_cleaning::LineCleaner m_cleaner;
    std::string m_line;  // the line being read, its storage reused from line to line
    LineWords m_words;   // the words of the line being read
    std::vector<std::string> m_comments;
};

}  // namespace tessik::reading
