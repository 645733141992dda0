// The G-code writer: a record list back into program lines.
//
// Words are written only when their value text changes (modal words), so the writer keeps the last
// text written per letter in MODAL_VAL. Two places store a number there instead (the safe height
// after a retract through #<z_safe>, the plunge feed after a plunge through #<plunge_feed>): a
// number never equals a text, so the next word of that letter is always written.
//
// Wrapping work around round stock maps the X or the Y axis onto a rotary axis: a length c along
// the stock's surface becomes the angle degrees(c / Rstock).

#include "gcode/program_writer.h"

#include "base/text_pieces.h"
#include "gcode/number_text.h"
#include "gcode/record_geometry.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik {

namespace {

using record_geometry::kPi;
// Decimal places beyond this are refused: no machine reads them, and the text of a huge number
// would grow without bound.
constexpr int kMaxPlaces = 30;

// The letters, decimals and mapped coordinate of one `Wrap` value.
struct AxisMap {
    std::array<char, 3> letters{'X', 'Y', 'Z'};
    std::array<int, 3> places{4, 4, 4};
    int mapped = -1;  // coordinate written as a rotary angle (0 X, 1 Y), -1 for none
    const char* comment = nullptr;
};

AxisMap axis_map(const std::string& wrap, int places_l, int places_r)
{
    AxisMap map;
    if (wrap == "XYZ") {
        map.places = {places_l, places_l, places_l};
    } else if (wrap == "Y2A") {
        map = {{'X', 'A', 'Z'},
               {places_l, places_r, places_l},
               1,
               "(G-Code Tolvar has mapped the Y-Axis to the A-Axis      )"};
    } else if (wrap == "X2B") {
        map = {{'B', 'Y', 'Z'},
               {places_r, places_l, places_l},
               0,
               "(G-Code Tolvar has mapped the X-Axis to the B-Axis      )"};
    } else if (wrap == "Y2B") {
        map = {{'X', 'B', 'Z'},
               {places_l, places_r, places_l},
               1,
               "(G-Code Tolvar has mapped the Y-Axis to the B-Axis      )"};
    } else if (wrap == "X2A") {
        map = {{'A', 'Y', 'Z'},
               {places_r, places_l, places_l},
               0,
               "(G-Code Tolvar has mapped the X-Axis to the A-Axis      )"};
    } else {
        throw GCodeError("G-Code Writer Error: unknown axis wrap \"" + wrap +
                         "\" (expected XYZ, Y2A, X2B, Y2B or X2A)");
    }
    return map;
}

void check_places(int places)
{
    if (places < 0 || places > kMaxPlaces) {
        throw GCodeError("G-Code Writer Error: decimal places must be 0 to " +
                         std::to_string(kMaxPlaces) + ", not " + std::to_string(places));
    }
}

void check_finite(double value, std::string_view what)
{
    if (!std::isfinite(value)) {
        throw GCodeError("G-Code Writer Error: " + std::string(what) + " is not a finite number");
    }
}

// The value text of a word: fixed-point with a blank where a plus sign would stand; with no
// decimals the whole-number part, cut toward zero, without the blank. A value that rounds to zero
// is written as zero, never as "-0.0000".
std::string value_text(double value, int places)
{
    if (places == 0) {
        std::string text = format_fixed(std::trunc(value), 0);
        return text == "-0" ? "0" : text;
    }
    std::string text = format_fixed(value, places);
    if (!text.empty() && text.front() == '-') {
        if (text.find_first_not_of("-0.") == std::string::npos) text.front() = ' ';
        return text;
    }
    return " " + text;
}

// The S word's value: the speed as a whole number when it is one, else with four decimals.
std::string spindle_text(double speed)
{
    if (speed == std::trunc(speed) && std::fabs(speed) < 1e15) return format_fixed(speed, 0);
    return format_fixed(speed, 4);
}

// printf("% W.Pf"): the value text right-aligned in at least `width` characters.
std::string padded_text(double value, int places, std::size_t width)
{
    std::string text = format_fixed(value, places);
    if (text.empty() || text.front() != '-') text.insert(text.begin(), ' ');
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

double distance(const GPoint& a, const GPoint& b)
{
    const double dx = a.x.number() - b.x.number();
    const double dy = a.y.number() - b.y.number();
    const double dz = a.z.number() - b.z.number();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// LINE with the word CODE VALUE appended (' X 1.0000', 'Y-2.5000', with PLACES 0 'X2'), or LINE
// unchanged when VALUE is unset or its text equals MODAL_VAL of CODE (I and J, and everything with
// WriteAll, are always written). An F value below the last decimal is raised to it. Throws
// GCodeError for PLACES outside 0 to 30 or a value that is not finite.
std::string append_word(ModalValues& MODAL_VAL, const std::string& LINE, char CODE, GCoord VALUE,
                        int PLACES, bool WriteAll)
{
    if (!VALUE.is_set()) return LINE;
    check_places(PLACES);
    double value = VALUE.number();
    check_finite(value, std::string("the value of a ") + CODE + " word");
    if (CODE == 'F') {
        // A feed that would be written as zero becomes the smallest feed the decimals can show.
        const double step = std::pow(10.0, PLACES);
        if (value * step < 1.0) value = 1.0 / step;
    }
    std::string text = value_text(value, PLACES);
    const auto known = MODAL_VAL.find(CODE);
    const bool unchanged = known != MODAL_VAL.end() &&
                           std::holds_alternative<std::string>(known->second) &&
                           std::get<std::string>(known->second) == text;
    if (unchanged && CODE != 'I' && CODE != 'J' && !WriteAll) return LINE;
    std::string line = LINE;
    line += ' ';
    line += CODE;
    line += text;
    MODAL_VAL[CODE] = std::move(text);
    return line;
}

std::string G_Code_Reader::app_gcode_line(const std::string& LINE, char CODE, GCoord VALUE,
                                          int PLACES, bool WriteAll)
{
    return append_word(MODAL_VAL, LINE, CODE, VALUE, PLACES, WriteAll);
}

struct ProgramWriter::State {
    // The lines go to the sink as they are made.
    struct Lines {
        LineSink sink;
        void push_back(std::string line) { sink(std::move(line)); }
        void emplace_back(std::string_view piece) { sink(std::string(piece)); }
    };

    State(const G_Code_Reader& reader, const WriterSettings& settings, LineSink sink);
    void write(const GCodeRecord& record);

    std::string app_gcode_line(const std::string& LINE, char CODE, GCoord VALUE, int PLACES,
                               bool write_all)
    {
        return append_word(MODAL_VAL, LINE, CODE, VALUE, PLACES, write_all);
    }

    // Points as written: the mapped coordinate becomes an angle on the stock; unset stays unset.
    GPoint mapped_point(const GPoint& point) const
    {
        GPoint out = point;
        if (map.mapped >= 0 && point[map.mapped].is_set()) {
            out[map.mapped] =
                GCoord::of(rotary_sign * (point[map.mapped].number() / Rstock) * 180.0 / kPi);
        }
        return out;
    }

    // The retract to the safe height; `always` writes the "G0" line even without a word.
    void retract(bool always)
    {
        if (!no_variables) {
            lines.push_back(std::string("G0 ") + z_letter + " #<z_safe> ");
            MODAL_VAL[z_letter] = z_safe;
            return;
        }
        std::string line = app_gcode_line("G0", z_letter, GCoord::of(z_safe), z_places, WriteAll);
        if (always || line.size() > 2) lines.push_back(std::move(line));
    }

    Lines lines;
    const double z_safe;
    const double plunge_feed;
    const bool no_variables;
    const double Rstock;
    const std::string postamble;
    const bool gen_rapids;
    const int PLACES_F;
    bool WriteAll;
    const std::string FSCALE;
    const bool NoComments;
    const double accuracy;
    const double Zero;
    AxisMap map;
    double rotary_sign = 1.0;
    char z_letter = 'Z';
    int z_places = 4;
    ModalValues MODAL_VAL;
    GPoint last_end;
    double last_spindle = 0.0;
};

ProgramWriter::State::State(const G_Code_Reader& reader, const WriterSettings& s, LineSink sink)
    : lines{std::move(sink)},
      z_safe(s.z_safe),
      plunge_feed(s.plunge_feed),
      no_variables(s.no_variables),
      Rstock(s.Rstock),
      postamble(s.postamble),
      gen_rapids(s.gen_rapids),
      PLACES_F(s.PLACES_F),
      WriteAll(s.WriteAll),
      FSCALE(s.FSCALE),
      NoComments(s.NoComments),
      accuracy(reader.accuracy),
      Zero(reader.Zero),
      map(axis_map(s.Wrap, s.PLACES_L, s.PLACES_R)),
      last_end(GPoint::of(0.0, 0.0, s.z_safe))
{
    check_places(s.PLACES_L);
    check_places(s.PLACES_R);
    check_places(s.PLACES_F);
    check_finite(z_safe, "z_safe");
    check_finite(plunge_feed, "plunge_feed");
    if (map.mapped >= 0) {
        if (!(Rstock > 0.0) || !std::isfinite(Rstock)) {
            throw GCodeError(
                "G-Code Writer Error: a stock radius above 0 is needed to map an "
                "axis to a rotary axis");
        }
        WriteAll = false;
    }
    rotary_sign = s.Reverse_Rotary ? -1.0 : 1.0;
    z_letter = map.letters[2];
    z_places = map.places[2];

    // A std::string, not " ": assigning the literal to the variant makes GCC 12 at -O3 report an
    // overlapping copy inside the string's assignment, which cannot happen (-Wrestrict false
    // positive).
    for (char letter : {'X', 'Y', 'Z', 'F', 'A', 'B', 'I', 'J'})
        MODAL_VAL[letter] = std::string(" ");

    // Set-up block.
    lines.push_back("( G-Code Modified by G-Code Tolvar                        )");
    if (map.mapped >= 0) {
        lines.push_back(map.comment);
        lines.push_back("(A nominal stock radius of " + format_fixed(Rstock, 6) +
                        " was used.             )");
        lines.push_back("(Z-axis zero position is the surface of the round stock.  )");
        lines.push_back("(---------------------------------------------------------)");
    }
    lines.push_back("G90   (set absolute distance mode)");
    lines.push_back("G90.1 (set absolute distance mode for arc centers)");
    lines.push_back("G17   (set active plane to XY)");
    lines.push_back(reader.units == "in" ? "G20   (set units to inches)"
                                         : "G21   (set units to mm)");
    if (!no_variables) {
        lines.push_back("#<z_safe> = " + padded_text(z_safe, 3, 5) + " ");
        lines.push_back("#<plunge_feed> = " + padded_text(plunge_feed, 0, 5) + " ");
    }
    // The preamble and the postamble are lines separated by "|".
    for (std::string_view piece : split_pieces(s.preamble, '|')) lines.emplace_back(piece);
    lines.push_back("(---------------------------------------------------------)");
}

void ProgramWriter::State::write(const GCodeRecord& record)
{
    if (const auto* comment = std::get_if<CommentRecord>(&record)) {
        if (!NoComments) lines.push_back(comment->text);
        return;
    }
    if (const auto* pass = std::get_if<PassThroughRecord>(&record)) {
        // Brackets survive only on a line that begins with one, which the reader leaves
        // unevaluated; written after a word they would be read back as an expression.
        if (pass->text.find('[') != std::string::npos) {
            throw GCodeError(
                "G-Code Writer Error: a passed-through word holds a '[', which would be read "
                "back as an expression");
        }
        lines.push_back(pass->text);
        return;
    }
    if (std::holds_alternative<ProgramEndRecord>(record)) {
        if (gen_rapids) retract(true);
        for (std::string_view piece : split_pieces(postamble, '|')) lines.emplace_back(piece);
        return;
    }
    const int kind = move_kind(record);
    if (kind == 0 && gen_rapids) return;

    GPoint start;
    GPoint end;
    double feed = 0.0;
    double spindle = last_spindle;
    const ArcMove* arc = nullptr;
    if (const auto* rapid = std::get_if<RapidMove>(&record)) {
        start = rapid->start;
        end = rapid->end;
    } else if (const auto* linear = std::get_if<LinearMove>(&record)) {
        start = linear->start;
        end = linear->end;
        feed = linear->feed;
        spindle = linear->spindle;
    } else {
        arc = &std::get<ArcMove>(record);
        if (arc->centre_error) {
            throw GCodeError(
                "G-Code Writer Error: an arc move without a centre "
                "(R word before G2/G3) can't be written");
        }
        // A centre taken from a start the program never placed is unknown too: written
        // without its I or J word the arc would read back as another one, or as none.
        if (!arc->centre.x.is_set() || !arc->centre.y.is_set()) {
            throw GCodeError(
                "G-Code Writer Error: an arc move around a centre of unknown X or Y (no X or "
                "Y word before it) can't be written");
        }
        start = arc->start;
        end = arc->end;
        feed = arc->feed;
        spindle = arc->spindle;
    }

    std::array<double, 3> delta{};
    double length_sq = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        delta[axis] = end[axis].number() - start[axis].number();
        length_sq += delta[axis] * delta[axis];
    }
    const double length = std::sqrt(length_sq);
    const GPoint mapped_start = mapped_point(start);
    const GPoint mapped_end = mapped_point(end);

    if (gen_rapids && distance(mapped_start, last_end) > accuracy) {
        retract(false);
        std::string rapid = "G0";
        for (int axis = 0; axis < 2; ++axis) {
            rapid = app_gcode_line(rapid, map.letters[axis], mapped_start[axis], map.places[axis],
                                   WriteAll);
        }
        if (rapid.size() > 2) lines.push_back(std::move(rapid));
        if (!mapped_start.z.is_set()) {
            throw GCodeError(
                "G-Code Writer Error: a cut starts at an unknown height, so "
                "no plunge can be generated for it");
        }
        if (mapped_start.z.number() < z_safe) {
            std::string plunge = app_gcode_line("G1", z_letter, mapped_start.z, z_places, WriteAll);
            if (!no_variables) {
                plunge += " F #<plunge_feed>";
                MODAL_VAL['F'] = plunge_feed;
                lines.push_back(std::move(plunge));
            } else {
                plunge = app_gcode_line(plunge, 'F', GCoord::of(plunge_feed), PLACES_F, WriteAll);
                if (plunge.size() > 2) lines.push_back(std::move(plunge));
            }
        }
    }
    if (!gen_rapids) {
        // A move that does not start where the written program stands first goes to its
        // start, so that it reads back as the same move: an arc always (from elsewhere it
        // would be another arc, a full circle a short one), a straight move where the gap is
        // over the accuracy (the last piece of an arc turned into lines ends that far short
        // of the arc's end only when its radii differ). Only axes written before count.
        bool elsewhere = false;
        double gap_sq = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            if (!mapped_start[axis].is_set()) continue;
            const auto known = MODAL_VAL.find(map.letters[axis]);
            if (known == MODAL_VAL.end() || !std::holds_alternative<std::string>(known->second)) {
                continue;
            }
            const std::string& written = std::get<std::string>(known->second);
            const std::optional<double> at = parse_gcode_number(written);
            if (!at) continue;  // never written
            elsewhere =
                elsewhere || written != value_text(mapped_start[axis].number(), map.places[axis]);
            const double d = mapped_start[axis].number() - *at;
            gap_sq += d * d;
        }
        if (elsewhere && (arc != nullptr || std::sqrt(gap_sq) > accuracy)) {
            std::string join = kind == 0 ? "G0" : "G1";
            for (int axis = 0; axis < 3; ++axis) {
                join = app_gcode_line(join, map.letters[axis], mapped_start[axis], map.places[axis],
                                      WriteAll);
            }
            if (kind != 0) {
                join = app_gcode_line(join, 'F', GCoord::of(feed), PLACES_F, WriteAll);
            }
            lines.push_back(std::move(join));
        }
    }
    last_end = mapped_end;

    // The rotary letter's text before this move, for the angle it turns through.
    std::variant<std::string, double> rotary_before = std::string(" ");
    if (map.mapped >= 0) rotary_before = MODAL_VAL[map.letters[map.mapped]];

    // An arc whose end is written with the same texts as the point the reader stands on is
    // read back as a full circle: unless it is one, it goes out as a straight move to its end
    // (dropped when that rounds to nothing too).
    int written_kind = kind;
    if (arc != nullptr && !(start.x == end.x && start.y == end.y)) {
        bool same = true;
        for (int axis = 0; axis < 2; ++axis) {
            const char letter = map.letters[axis];
            const auto known = MODAL_VAL.find(letter);
            same = same && mapped_end[axis].is_set() && known != MODAL_VAL.end() &&
                   std::holds_alternative<std::string>(known->second) &&
                   std::get<std::string>(known->second) ==
                       value_text(mapped_end[axis].number(), map.places[axis]);
        }
        if (same) written_kind = 1;
    }

    // Appended, not "G" + std::to_string(...): GCC 12 at -O3 reports an overlapping copy
    // inside that insert, which cannot happen (-Wrestrict false positive).
    const std::string head = std::string("G").append(std::to_string(written_kind));
    std::string line = head;
    bool rotary_word = false;
    bool linear_word = false;
    for (int axis = 0; axis < 3; ++axis) {
        const std::size_t before = line.size();
        line =
            app_gcode_line(line, map.letters[axis], mapped_end[axis], map.places[axis], WriteAll);
        if (line.size() == before) continue;
        (axis == map.mapped ? rotary_word : linear_word) = true;
    }

    if (written_kind == 1 && arc != nullptr) {
        if (line.size() == head.size()) return;  // rounds to nothing
        line = app_gcode_line(line, 'F', GCoord::of(feed), PLACES_F, WriteAll);
    } else if (kind == 1) {
        double written_feed = feed;
        if (rotary_word && FSCALE == "Scale-Rotary" && length > Zero) {
            if (feed == 0.0) {
                throw GCodeError(
                    "G-Code Writer Error: a move with feed 0 can't have its "
                    "feed scaled for the rotary axis");
            }
            const double time = length / feed;
            // Feed along the surface: the part of the move the linear axes make.
            double part_sq = 0.0;
            for (int axis = 0; axis < 3; ++axis) {
                if (axis != map.mapped) part_sq += delta[axis] * delta[axis];
            }
            const double part = std::sqrt(part_sq);
            if (linear_word && part > Zero) {
                written_feed = std::fabs(part / time);
            } else {
                // Only the rotary axis moves: the feed is in degrees per time unit, from the
                // angle last written (or, before any, the move's own start angle). A linear
                // word written only because it was never written before doesn't make the
                // move a linear one, whose feed would come out as 0.
                const double angle_end = mapped_end[map.mapped].number();
                double angle_before = mapped_start[map.mapped].is_set()
                                          ? mapped_start[map.mapped].number()
                                          : angle_end;
                if (const auto* number = std::get_if<double>(&rotary_before)) {
                    angle_before = *number;
                } else if (auto parsed = parse_gcode_number(std::get<std::string>(rotary_before))) {
                    angle_before = *parsed;
                }
                written_feed = std::fabs((angle_end - angle_before) / time);
            }
        }
        line = app_gcode_line(line, 'F', GCoord::of(written_feed), PLACES_F, WriteAll);
    } else if (arc != nullptr) {
        line = app_gcode_line(line, 'I', arc->centre.x, map.places[0], WriteAll);
        line = app_gcode_line(line, 'J', arc->centre.y, map.places[1], WriteAll);
        line = app_gcode_line(line, 'F', GCoord::of(feed), PLACES_F, WriteAll);
    }
    // The spindle speed, written where it changes (a program that never sets one writes none).
    if (kind != 0 && line.size() > head.size() && spindle != last_spindle) {
        line += " S" + spindle_text(spindle);
        last_spindle = spindle;
    }
    if (line.size() > head.size()) lines.push_back(std::move(line));
}

ProgramWriter::ProgramWriter(const G_Code_Reader& reader, const WriterSettings& settings,
                             LineSink sink)
    : m_state(std::make_unique<State>(reader, settings, std::move(sink)))
{
}

ProgramWriter::~ProgramWriter() = default;

void ProgramWriter::write(const GCodeRecord& record)
{
    m_state->write(record);
}

const ModalValues& ProgramWriter::modal_values() const
{
    return m_state->MODAL_VAL;
}

// The program lines (no line ends) for the record list `side`, in the records' units (`units`
// picks G20 or G21). Each move is written as its end; an arc that does not start where the
// written program stands, or another move that starts farther than `accuracy` from there, is
// preceded by a move to its start (generated rapids do that job when asked for). Throws GCodeError
// for an unknown Wrap, a mapped axis without an Rstock above 0, decimals outside 0 to 30, a rotary
// feed to scale from feed 0, an unset start height that generated rapids must compare with z_safe,
// an arc without a centre or with a centre of unknown X or Y, a passed-through word holding a '[',
// or a value not finite.
std::vector<std::string> G_Code_Reader::generategcode(
    const GCodeRecordList& side, double z_safe, double plunge_feed, bool no_variables,
    double Rstock, const std::string& Wrap, const std::string& preamble,
    const std::string& postamble, bool gen_rapids, int PLACES_L, int PLACES_R, int PLACES_F,
    bool WriteAll, const std::string& FSCALE, bool Reverse_Rotary, bool NoComments)
{
    const WriterSettings settings{z_safe,   plunge_feed, no_variables, Rstock,         Wrap,
                                  preamble, postamble,   gen_rapids,   PLACES_L,       PLACES_R,
                                  PLACES_F, WriteAll,    FSCALE,       Reverse_Rotary, NoComments};
    std::vector<std::string> lines;
    lines.reserve(side.size() + 16);
    ProgramWriter writer(*this, settings,
                         [&lines](std::string&& line) { lines.push_back(std::move(line)); });
    try {
        for (const GCodeRecord& record : side) writer.write(record);
    } catch (...) {
        MODAL_VAL = writer.modal_values();
        throw;
    }
    MODAL_VAL = writer.modal_values();
    return lines;
}

}  // namespace tessik
