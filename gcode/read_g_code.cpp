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

class ProgramReader {
  public:
    ProgramReader(G_Code_Reader& reader, bool xy_arc_to_line)
        : m_reader(reader), m_xy_arc_to_line(xy_arc_to_line), m_cleaner(reader)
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
                         ": the value of word " + std::string(1, letter) + " '" + quoted(value) +
                         "' is not a number");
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
    line_cleaning::LineCleaner m_cleaner;
    std::string m_line;  // the line being read, its storage reused from line to line
    std::vector<std::string> m_comments;
};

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
                    m_factor = m_reader.units == "in" ? 1.0 : kMmPerInch;
                } else if (g == "21") {
                    m_factor = m_reader.units == "mm" ? 1.0 : kInchPerMm;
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
    m_comments.clear();
    const line_cleaning::Cleaned cleaned = m_cleaner.clean(raw, m_line_number, line, m_comments);
    for (std::string& comment : m_comments) {
        m_reader.g_code_data.emplace_back(CommentRecord{std::move(comment)});
    }
    if (cleaned == line_cleaning::Cleaned::stopped) {
        messages.push_back(m_cleaner.stop_message());
        return LineOutcome::stop;
    }
    if (cleaned == line_cleaning::Cleaned::defined) return LineOutcome::go_on;

    static constexpr char kUnsupported[] = {'A', 'B', 'C', 'D', 'E', 'L', 'O', 'Q', 'U', 'V', 'W'};
    bool present[26] = {};
    for (char c : line) {
        if (is_letter(c)) present[c - 'A'] = true;
    }
    bool skip = false;
    for (char letter : kUnsupported) {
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
    constexpr std::size_t kReserveCap = std::size_t{1} << 21;
    g_code_data.reserve(std::min(line_ends * 2, kReserveCap));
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
