#pragma once
// The G-code interpreter: one class, G_Code_Reader, whose operations are defined across the files
// of this folder by topic (reading, expressions, arc geometry, paths, writing, transforms,
// splitting, probing).
//
// The record list. Reading a program turns it into `g_code_data`, an ordered list of records.
// Each record is one of six kinds, held in a std::variant:
//   CommentRecord      a comment exactly as in the file, "(...)" or "; ...", case kept
//   ProgramEndRecord   an M2 word; its text is always "(END PROGRAM)"
//   PassThroughRecord  the words of a line the reader does not act on, e.g. "G54 M3 T1 "
//   RapidMove          kind 0: start and end point
//   LinearMove         kind 1: start, end, feed, spindle (also every line piece of an arc)
//   ArcMove            kind 2 (clockwise) or 3 (counter-clockwise) in the XY plane, with centre
// All lengths are in the reader's output units (`units`, "in" or "mm").
//
// Unset coordinates. A coordinate that no absolute word has fixed yet is unset, yet still carries
// a number: its offset, the sum of the incremental moves made on it. GCoord keeps both: `value` is
// the number when set and the offset when unset. Arithmetic with an unset operand gives an unset
// result computed from the numbers as if they were values. Path extraction uses the number of every
// coordinate; a writer leaves unset coordinates out.

#include "base/reading.h"
#include "gcode/path_point.h"
#include "gcode/run_time.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessik {

namespace program_file {
class ProgramFile;
}

// The one error type of the G-code library; what() is the text the user sees.
class GCodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One coordinate: set (a number) or unset (an offset).
struct GCoord {
    double value = 0.0;  // the number when set, the offset when unset
    bool set = false;

    static GCoord of(double v) { return GCoord{v, true}; }
    static GCoord unset(double offset = 0.0) { return GCoord{offset, false}; }
    bool is_set() const { return set; }
    // The number of the coordinate, set or unset (the offset for an unset one).
    double number() const { return value; }

    friend bool operator==(const GCoord&, const GCoord&) = default;
};

// Arithmetic on coordinates: unset when either operand is unset, the numbers combined as values.
inline GCoord operator+(GCoord a, GCoord b)
{
    return {a.value + b.value, a.set && b.set};
}
inline GCoord operator-(GCoord a, GCoord b)
{
    return {a.value - b.value, a.set && b.set};
}
inline GCoord operator+(GCoord a, double b)
{
    return {a.value + b, a.set};
}
inline GCoord operator-(GCoord a, double b)
{
    return {a.value - b, a.set};
}
inline GCoord operator*(GCoord a, double b)
{
    return {a.value * b, a.set};
}
inline GCoord operator*(double b, GCoord a)
{
    return {a.value * b, a.set};
}
inline GCoord operator/(GCoord a, double b)
{
    return {a.value / b, a.set};
}
inline GCoord operator-(GCoord a)
{
    return {-a.value, a.set};
}

// A point in machine order X, Y, Z.
struct GPoint {
    GCoord x;
    GCoord y;
    GCoord z;

    // Axis 0 is X, 1 is Y, 2 is Z.
    GCoord& operator[](int axis) { return axis == 0 ? x : (axis == 1 ? y : z); }
    const GCoord& operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
    static GPoint of(double px, double py, double pz)
    {
        return {GCoord::of(px), GCoord::of(py), GCoord::of(pz)};
    }

    friend bool operator==(const GPoint&, const GPoint&) = default;
};

struct CommentRecord {
    std::string text;
    friend bool operator==(const CommentRecord&, const CommentRecord&) = default;
};

struct ProgramEndRecord {
    std::string text = "(END PROGRAM)";
    friend bool operator==(const ProgramEndRecord&, const ProgramEndRecord&) = default;
};

struct PassThroughRecord {
    std::string text;
    friend bool operator==(const PassThroughRecord&, const PassThroughRecord&) = default;
};

// The tool of a move: the T number in effect when the reader made it, or kNoTool before the
// program's first T word. A T word selects a tool and M6 puts the selected tool in the spindle;
// until a program's first M6, a T word takes effect at once (programs for machines without a
// tool changer give T alone). Either takes effect for the moves of its own line. A T value that
// is not a whole number from 0 to 2147483647 selects nothing. The T word is passed through as
// before.
inline constexpr std::int32_t kNoTool = -1;

struct RapidMove {
    GPoint start;
    GPoint end;
    std::uint32_t line = 0;       // program line of the move (1-based; 0 when made by a caller)
    std::int32_t tool = kNoTool;  // the tool in the spindle (see kNoTool)
    friend bool operator==(const RapidMove&, const RapidMove&) = default;
};

// Whether a rapid's place is known well enough to draw it: on each axis both ends are set, or
// both are unset. An axis the program has not named yet stays at its offset, as it does for the
// feed moves (a program that never sets Z still shows its rapids); a rapid from an unknown place
// to a known one is left out.
inline bool rapid_is_placed(const RapidMove& move)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (move.start[axis].is_set() != move.end[axis].is_set()) return false;
    }
    return true;
}

struct LinearMove {
    GPoint start;
    GPoint end;
    double feed = 0.0;
    double spindle = 0.0;
    std::uint32_t line = 0;       // program line of the move; the pieces of an arc share their line
    std::int32_t tool = kNoTool;  // the tool in the spindle (see kNoTool)
    friend bool operator==(const LinearMove&, const LinearMove&) = default;
};

struct ArcMove {
    int kind = 2;  // 2 clockwise, 3 counter-clockwise
    GPoint start;
    GPoint end;
    GPoint centre;
    // True when the centre could not be found (an R word read in motion mode 0 or 1, the
    // "Center Error" case); `centre` is then meaningless.
    bool centre_error = false;
    double feed = 0.0;
    double spindle = 0.0;
    std::uint32_t line = 0;       // program line of the move
    std::int32_t tool = kNoTool;  // the tool in the spindle (see kNoTool)
    friend bool operator==(const ArcMove&, const ArcMove&) = default;
};

using GCodeRecord = std::variant<CommentRecord, ProgramEndRecord, PassThroughRecord, RapidMove,
                                 LinearMove, ArcMove>;
using GCodeRecordList = std::vector<GCodeRecord>;

// The move kind of a record: 0 rapid, 1 linear, 2 or 3 arc; -1 for a record that is not a move.
int move_kind(const GCodeRecord& record);

// Throws GCodeError unless `arc_angle` (degrees per line piece) is finite and at least 0.001.
void check_arc_angle(double arc_angle);

// A line piece of an arc: start and end point.
struct LinePiece {
    GPoint start;
    GPoint end;
};

// A row of the two-dimensional path list for machines that move only in X and Y.
struct LaserPathPoint {
    double x = 0.0;
    double y = 0.0;
    long loop = 0;
    double feed = 0.0;
    double spindle = 0.0;
};

using LaserPathPointList = std::vector<LaserPathPoint>;

// A vector of the plane.
struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

// Probe height-map adjustment: the grid cell around a move point, by the variable numbers of its
// four corners (A = (ix, iy), B = (ix, iy + 1), C = (ix + 1, iy), D = (ix + 1, iy + 1)) and the
// point's fractions (0 to 1) inside the cell.
struct ProbeCellRef {
    long a = 0;
    long b = 0;
    long c = 0;
    long d = 0;
    double x_fraction = 0.0;
    double y_fraction = 0.0;
};

// A record of the probe result: linear and arc moves carry the cell of their start and end.
struct ProbeRecord {
    GCodeRecord record;
    std::optional<ProbeCellRef> start_ref;
    std::optional<ProbeCellRef> end_ref;
};

// One grid point of the probe result.
struct ProbeCoord {
    bool used = false;
    long variable = 0;
    double x = 0.0;
    double y = 0.0;
};

// Result of scale_rotate_code: the new list and the bounding box of its moves.
struct ScaleRotateResult {
    GCodeRecordList records;
    double minx = 0.0;
    double maxx = 0.0;
    double miny = 0.0;
    double maxy = 0.0;
    double minz = 0.0;
    double maxz = 0.0;
};

// What a streamed reading gives the viewer, `tessik` and the model: the rows alone, or only
// their figures.
struct GCodePaths {
    PathPointList tool_paths;   // as generate_tool_paths gives them for the record list
    PathPointList rapid_paths;  // as generate_rapid_paths gives them
    std::size_t moves = 0;      // move records made (each piece of an arc counts)
    std::size_t records = 0;    // records the record list would hold (moves, comments, texts)
    // Set only by a reading that keeps no rows (G_Code_Reader::keep_rows false): the figures of
    // the tool_paths it would have given; both row lists are then empty.
    std::optional<PathFigures> tool_figures;
    // The run time of what was read, in seconds (gcode/run_time.h, with the reader's run_time
    // options), and, when rows are kept, the elapsed time at each program line.
    double run_seconds = 0.0;
    LineTimes line_times;
    // The tool and arc runs of tool_paths' rows (see MoveRun); empty when no rows are kept.
    std::vector<MoveRun> move_runs;
};

class G_Code_Reader {
  public:
    G_Code_Reader();

    // ---- fields (public, read and written by the callers) ----
    // A reading stops with an error once the records would pass its budget: turned into line
    // pieces, one short line such as "G2I1" makes 180 records, so a few hundred kilobytes of them
    // would otherwise take gigabytes. The budget grows with the input, kRecordsPerInputByte
    // records per byte of program but at least kMinRecordBudget, and never passes max_records
    // (kMaxRecords unless lowered). The largest real programs we know make about 330 000 from
    // 3 MB.
    static constexpr std::size_t kMaxRecords = 5'000'000;
    // Told as read_g_code_paths and stream_g_code read their file, about once a MiB and when the
    // file's size is reached (bytes read of the file's size); when it returns false the reading
    // ends there with read_end `cancelled`, keeping the rows made so far as a reading that stopped
    // early does. Unset: no calls.
    ReadProgress progress;
    // False when a streamed reading is wanted for its figures only (counts and bounds, as by
    // `tessik info`): read_g_code_paths then keeps no rows but the few its first moves need
    // until they are resolved, and gives GCodePaths::tool_figures instead.
    bool keep_rows = true;
    // The streamed reading (read_g_code_paths) keeps 48 bytes per move instead of a record (and
    // 2 more for each move before the program has set every axis), so its moves are capped here
    // instead.
    static constexpr std::size_t kMaxStreamedMoves = 10'000'000;
    static constexpr std::size_t kMinRecordBudget = 1'000'000;
    static constexpr std::size_t kRecordsPerInputByte = 4;
    // Read_G_Code refuses a file larger than this ("G-code file too large (over 512 MiB): PATH").
    static constexpr std::size_t kMaxFileBytes = std::size_t{512} << 20;

    double Zero = 1e-07;          // geometric tolerance for angles and positions
    GCodeRecordList g_code_data;  // the program as records
    GCodeRecordList scaled_trans;
    GCodeRecordList right_side;
    GCodeRecordList left_side;
    std::vector<ProbeRecord> probe_gcode;
    std::vector<ProbeCoord> probe_coords;
    double arc_angle = 2.0;    // degrees of arc per line piece
    double accuracy = 0.001;   // length tolerance
    std::string units = "in";  // "in" or "mm"
    // The units of a program that sets neither G20 nor G21 before its first length: "in" or
    // "mm". The reading never depends on the output units.
    std::string default_units = "in";
    // The line of the first length word of the last reading when the program had set neither
    // G20 nor G21 by then, so that it was read in default_units; 0 when it had.
    long units_assumed_line = 0;
    // The note saying so ("Note: the program sets neither G20 nor G21 ..."), or "" when the last
    // reading assumed nothing.
    std::string units_note() const;
    // The program's own units, "in" or "mm": those its first G20 or G21 names (wherever it
    // stands), else default_units. Set by every reading.
    std::string program_units = "in";
    // How the streamed reading (read_g_code_paths) times the program's motions.
    RunTimeOptions run_time;
    // Where the arc being turned into lines comes from, for arc2lines' radius warning: its
    // program line (0 when not from a reading), and the program's units (output length per
    // program length, and their name), in which the warning gives the radii.
    struct ArcPlace {
        std::uint32_t line = 0;
        double per_unit = 1.0;
        std::string_view unit;
    };
    ArcPlace arc_place;
    // Most passes of all the loops of a program's O-word flow together (while, do, repeat): a
    // loop that never ends stops the reading with an error naming its line.
    static constexpr std::size_t kMaxLoopPasses = 2'000'000;
    std::size_t max_loop_passes = kMaxLoopPasses;
    // The record limit of a reading (kMaxRecords unless lowered).
    std::size_t max_records = kMaxRecords;
    // The writer's last value text per letter (X, Y, Z, F, A, B, I, J); a number where the
    // writer stored one instead of a text.
    std::map<char, std::variant<std::string, double>> MODAL_VAL;

    // The most records a reading of `input_bytes` bytes of program may make, with `cap` the
    // reading's own cap (kMaxRecords for the record list).
    std::size_t record_budget(std::size_t input_bytes, std::size_t cap = kMaxRecords) const;

    // How the last reading ended, and its message when it stopped early (a P word on an arc, a
    // failed variable definition), could not open the file (`unreadable`) or raised an error
    // (`failed`; the records read so far stay). `complete`: the whole program was read and the
    // unset coordinates resolved.
    ReadEnd read_end = ReadEnd::not_read;
    std::string stop_message;
    // The message list of the last reading as collected so far: after a raised error it still
    // holds the warnings of the lines before the error.
    std::vector<std::string> messages;

    // ---- reading (read_g_code.cpp) ----

    // Reads the G-code file `filename` into g_code_data and returns the message list (warnings).
    // XYarc2line: turn XY arcs into linear moves (arcs in the other planes always are).
    // arc_angle: degrees per line piece, above 0. units: "in" or "mm" for every output length.
    // Accuracy: "" for the default (0.001 in, 0.025 mm) or a number text.
    // Throws GCodeError for a bad Accuracy or arc_angle (before reading) and for malformed input
    // it cannot read past; the records read so far stay. A file that cannot be opened, is not a
    // regular file or is larger than kMaxFileBytes gives a message list of one line:
    // "Unable to open file: <name> (<reason>)" or "G-code file too large (over 512 MiB): <name>".
    std::vector<std::string> Read_G_Code(const std::string& filename, bool XYarc2line = false,
                                         double arc_angle = 2.0, const std::string& units = "in",
                                         const std::string& Accuracy = "");

    // Reads the G-code file `filename` as Read_G_Code does, but hands each record to `on_record`
    // (which may throw, ending the reading) as soon as it is final instead of keeping g_code_data:
    // only the records made before the program has set all three axes are held, until it has
    // (to the end of a program that never does). The file is read through a 64 KiB buffer.
    std::vector<std::string> stream_g_code(const std::string& filename,
                                           const std::function<void(GCodeRecord&&)>& on_record,
                                           bool XYarc2line = false, double arc_angle = 2.0,
                                           const std::string& units = "in",
                                           const std::string& Accuracy = "");

    // The same for a program held in memory (bytes; lines end at LF, CR or CR LF).
    std::vector<std::string> read_g_code_buffer(std::string_view program, bool XYarc2line = false,
                                                double arc_angle = 2.0,
                                                const std::string& units = "in",
                                                const std::string& Accuracy = "");

    // Reads the G-code file `filename` as Read_G_Code does with XYarc2line, but keeps no record
    // list (g_code_data stays empty): the rows for the view are made while the file is read
    // through one reused buffer. How the reading ended is in read_end, stop_message and
    // messages; an error of the input ends it with read_end `failed` instead of an exception,
    // the rows made before it kept. Throws GCodeError only for a bad arc_angle, units or
    // Accuracy (before reading).
    GCodePaths read_g_code_paths(const std::string& filename, double arc_angle = 2.0,
                                 const std::string& units = "in", const std::string& Accuracy = "");
    // The same for a program held in memory.
    GCodePaths read_g_code_paths_buffer(std::string_view program, double arc_angle = 2.0,
                                        const std::string& units = "in",
                                        const std::string& Accuracy = "");

    // Sends the library's console lines to `sink`; an empty sink (the default) writes each line
    // to standard output.
    void set_message_sink(MessageSink sink);
    // Writes `text` through the message sink, or to standard output with a line break when
    // `newline` and no sink is set; failures are ignored.
    void fmessage(std::string_view text, bool newline = true) const;
    // `line` without its characters s to e (both included, from 0; e = -1: to the end).
    static std::string rm_text(std::string_view line, long s, long e);
    // `line` with `itext` inserted before position s.
    static std::string insert_text(std::string_view line, std::string_view itext, long s);

    // ---- expressions (expression.cpp) ----

    // The value of a bracketed expression such as "[2*#1+0.5]" (variables already replaced), as
    // a text with exactly four decimals. Throws GCodeError ("ERROR EXP-1..." etc.).
    std::string EXPRESSION_EVAL(std::string_view line) const;
    // The value of function `name` for its argument values (ATAN takes two). Throws GCodeError
    // for an unknown name, a wrong argument count or an argument outside the domain.
    double FUNCTION_EVAL(std::string_view name, std::span<const double> args) const;

    // ---- arc geometry (arc_geometry.cpp) ----

    // The vector (x, y) turned counter-clockwise by `angle` radians.
    static Vec2 Transform(double x, double y, double angle);
    // The same for coordinates: both results are unset when either input is unset.
    static std::array<GCoord, 2> Transform(GCoord x, GCoord y, double angle);
    // Direction of (x, y) in degrees, 0 up to 360, counter-clockwise from the first axis; the zero
    // vector gives 90. With code "G2" the result is 360 minus that.
    static double Get_Angle2(double x, double y, std::string_view code = "");
    // Centre of the arc from POS_LAST to POS with radius Rin in motion mode mvtype, in plane 17,
    // 18 or 19: a positive Rin gives the arc of at most 180 degrees, a negative one the arc over
    // 180 degrees. nullopt ("Center Error") when mvtype is not 2 or 3. Throws GCodeError when a
    // coordinate in the arc's plane is unset.
    std::optional<GPoint> get_center(const GPoint& POS, const GPoint& POS_LAST, double Rin,
                                     int mvtype, int plane = 17) const;
    // The arc from p1 to p2 around cent (code 2 or 3) as line pieces from p1 to p2, one per
    // arc_angle degrees; `turns` above 1 adds turns - 1 full circles, the height running evenly
    // over all of them. When the ends lie at different distances from the centre the arc is a
    // spiral whose radius changes evenly with the angle from one to the other; a difference over
    // `accuracy` is also said in a console line ("Radius Warning: ..."). Throws GCodeError when a
    // coordinate in the arc's plane is unset, arc_angle is not above 0 or turns is below 1.
    std::vector<LinePiece> arc2lines(const GPoint& p1, const GPoint& p2, const GPoint& cent,
                                     int code, int plane = 17, int turns = 1) const;

    // ---- path extraction (tool_paths.cpp) ----

    // The linear moves of `side` as rows x, y, z, loop, feed, spindle; each chain of connected
    // moves has its own loop number, the first 2. `Rapids` has no effect.
    PathPointList generate_tool_paths(const GCodeRecordList& side, bool Rapids = true) const;
    // The rapid moves of `side` as rows x, y, z, loop, line (feed and spindle 0), chained the same
    // way and numbered from 2 on their own: polylines of rapids only, never joined to the cuts.
    // A rapid from a place no program line has set yet is left out (rapid_is_placed).
    PathPointList generate_rapid_paths(const GCodeRecordList& side) const;
    // The same as generate_tool_paths with X and Y only.
    LaserPathPointList generate_laser_paths(const GCodeRecordList& side, bool Rapids = true) const;

    // ---- writer (writer.cpp) ----

    std::vector<std::string> generategcode(
        const GCodeRecordList& side, double z_safe = 0.5, double plunge_feed = 10.0,
        bool no_variables = false, double Rstock = 0.0, const std::string& Wrap = "XYZ",
        const std::string& preamble = "", const std::string& postamble = "",
        bool gen_rapids = false, int PLACES_L = 4, int PLACES_R = 3, int PLACES_F = 1,
        bool WriteAll = false, const std::string& FSCALE = "Scale-Rotary",
        bool Reverse_Rotary = false, bool NoComments = false);
    std::string app_gcode_line(const std::string& LINE, char CODE, GCoord VALUE, int PLACES,
                               bool WriteAll);

    // ---- scale, rotate and translate (transform.cpp) ----

    ScaleRotateResult scale_rotate_code(const GCodeRecordList& code2scale,
                                        const std::array<double, 4>& scale = {1.0, 1.0, 1.0, 1.0},
                                        double angle = 0.0);
    GCodeRecordList scale_translate(const GCodeRecordList& code2translate,
                                    const std::array<double, 3>& translate = {0.0, 0.0, 0.0});
    GPoint scale_rot_coords(const GPoint& coords, const std::array<double, 4>& scale,
                            double rot) const;
    GPoint scale_trans_coords(const GPoint& coords, const std::array<double, 3>& trans) const;

    // ---- code splitting (split.cpp) ----

    void split_code(const GCodeRecordList& code2split,
                    const std::array<double, 3>& shift = {0.0, 0.0, 0.0}, double angle = 0.0);
    GPoint coordop(const GPoint& coords, const std::array<double, 3>& offset, double rot) const;
    GPoint coordunop(const GPoint& coords, const std::array<double, 3>& offset, double rot) const;
    std::vector<GPoint> get_line_intersect(const GPoint& p1, const GPoint& p2, double xsplit) const;
    std::vector<GPoint> get_arc_intersects(const GPoint& p1, const GPoint& p2, double xsplit,
                                           const GPoint& cent, std::string_view code) const;
    void apleft(const GCodeRecord& gtext);
    void apright(const GCodeRecord& gtext);
    void apboth(const GCodeRecord& gtext);

    // ---- probe height-map adjustment (probe.cpp) ----

    void probe_code(const GCodeRecordList& code2probe, long nX, long nY, double probe_istep,
                    double minx, double miny, double xPartitionLength, double yPartitionLength);
    std::array<long, 2> get_ix_iy(double x, double y, double xPartitionLength,
                                  double yPartitionLength) const;

  private:
    void start_reading(double arc_angle, const std::string& units, const std::string& Accuracy);
    // Takes `file` (named `filename`) for a reading: false, with read_end `unreadable` and the
    // reason as stop_message and as the one message, when it did not open or is larger than
    // kMaxFileBytes.
    bool take_program_file(const program_file::ProgramFile& file, const std::string& filename);
    std::vector<std::string> read_program(std::string_view program, bool XYarc2line);

    MessageSink m_message_sink;
};

}  // namespace tessik
