#pragma once
// DXF_CLASS: reads an ASCII DXF drawing and flattens its entities into straight segments.
//
// One reader serves one file. A caller typically makes two passes over the same text: a units
// pass (get_units) that parses the whole drawing and sets `units`, then a geometry pass with a
// tolerance in drawing units that flattens every entity of the ENTITIES section into segments
// [x1, y1, x2, y2] no farther than the tolerance from the true curve. Segments accumulate in
// `coords`, split without overlap into `eng_coords` (engraving: colour 5 or 140 to 180, or a
// layer whose name contains "ENGRAVE") and `cut_coords` (everything else).
//
// What the reader can pass over becomes a line of `dxf_messages`; what it cannot read past
// throws DxfError, leaving the segments made so far in place.
//
//     tessik::DXF_CLASS reader;
//     reader.GET_DXF_DATA(path, 0.0005, true);                // units pass
//     double tol = 0.0005 / inches_per_unit(reader.units);   // caller's table
//     reader.GET_DXF_DATA(path, tol, false);                  // geometry pass
//     tessik::DxfSegmentList segs = reader.DXF_COORDS_GET(false);

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/reading.h"
#include "dxf/dxf_groups.h"
#include "dxf/dxf_records.h"
#include "dxf/nurbs.h"

namespace tessik {

// One straight segment: x1, y1, x2, y2 in drawing units.
using DxfSegment = std::array<double, 4>;
using DxfSegmentList = std::vector<DxfSegment>;

// A DXF text held in memory (for GET_DXF_DATA without a file). `name` (a file name, or empty)
// is named by errors beside the line.
struct DxfBytes {
    std::string_view bytes;
    std::string_view name = {};
};

namespace dxf {
// A 2D affine map: x' = a*x + b*y + e, y' = c*x + d*y + f.
struct Affine {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;
    bool identity = true;

    std::array<double, 2> apply(double x, double y) const
    {
        if (identity) return {x, y};
        return {a * x + b * y + e, c * x + d * y + f};
    }
    // The map that applies `inner` first, then this one.
    Affine then_after(const Affine& inner) const;
};
}  // namespace dxf

// The bytes of the DXF file at `file`, read once. Only a regular file is read: it is opened
// without waiting (a FIFO never blocks) and refused unless fstat says it is a regular file.
// Throws DxfError "Unable to open DXF file: PATH: reason" when it cannot be opened (the
// system's reason: missing, permission denied, a directory, not a regular file), "DXF file too
// large (over N GiB): PATH" when it holds more than `limit` bytes, and "Unable to read DXF
// file: PATH: reason" on a read error.
inline constexpr std::uintmax_t kMaxDxfFileBytes = std::uintmax_t{1} << 30;
std::string read_dxf_file(const std::filesystem::path& file,
                          std::uintmax_t limit = kMaxDxfFileBytes);
// The bytes of an open descriptor (a pipe, standard input) up to its end, reading no more than
// `limit` + 1 bytes: throws the same "too large" error as soon as the limit is passed, and the
// read error. `size_hint` is the expected size (0: unknown). `name` is used in messages.
std::string read_dxf_stream(int fd, std::string_view name, std::uintmax_t limit = kMaxDxfFileBytes,
                            std::size_t size_hint = 0);

class DXF_CLASS {
  public:
    // Below this a length or an angle counts as zero.
    static constexpr double Zero = 1e-05;
    // Unbounded work from file values ends with an error instead of exhausting memory: the
    // segments one call may make, the entities one call may evaluate (block insertions
    // repeat entities), and the depth of nested block insertion.
    static constexpr std::size_t kMaxSegments = 10'000'000;
    static constexpr std::size_t kMaxEvaluations = 10'000'000;
    static constexpr int kMaxInsertDepth = 64;
    // A read of a text grants less than those caps when the text is small: kMinWorkBudget, or
    // kWorkPerInputByte for each byte of the text if that is more. Real drawings need far fewer
    // segments than 64 per byte (a LINE entity takes 60 bytes or more), while a single ARC of
    // 120 bytes can ask for millions by its angles alone.
    static constexpr std::size_t kMinWorkBudget = 1'000'000;
    static constexpr std::size_t kWorkPerInputByte = 64;
    // dxf_messages takes this many lines; one more line (kMessagesCutOff) says the rest is
    // dropped. Hostile block nesting can otherwise repeat one message millions of times.
    static constexpr std::size_t kMaxMessageLines = 10'000;
    static constexpr std::string_view kMessagesCutOff = "DXF Import: more messages not shown";
    // Larger files are refused before they are read.
    static constexpr std::uintmax_t kMaxFileBytes = kMaxDxfFileBytes;

    // The drawing's unit name, one of unit_vals; empty (no name) until a call of GET_DXF_DATA
    // has parsed a whole drawing.
    std::string units;
    // The header's $MEASUREMENT (0 imperial, 1 metric), set with `units`; none when the drawing
    // has no such value. A drawing without a unit of its own is taken in inches when it is 0
    // (dxf_default_unit_for).
    std::optional<std::int64_t> measurement;
    // Collected import messages, each preceded by a line feed (at most kMaxMessageLines, then
    // kMessagesCutOff; see dxf_message).
    std::string dxf_messages;
    DxfSegmentList coords;
    DxfSegmentList cut_coords;
    DxfSegmentList eng_coords;
    // Layer name to colour number (null: a layer record without colour). The LAYER table's own
    // header record enters a null name.
    std::map<std::optional<std::string>, std::optional<std::int64_t>, std::less<>> layer_color;
    // The colour of each layer of the LAYER table as it is drawn, a colour code of
    // dxf/dxf_colours.h (group 420 when given, else group 62); a layer not in the table is
    // drawn in the foreground colour.
    std::map<std::string, std::uint32_t, std::less<>> layer_colours;
    // The colour code of layer `layer` (an index into `layers`).
    std::uint32_t layer_colour(std::uint32_t layer) const;
    static constexpr const std::array<dxf::ValueKind, dxf::kGroupCodeCount>& funs = dxf::funs;
    // Unit names indexed by the header variable $INSUNITS.
    static constexpr std::array<std::string_view, 10> unit_vals = {
        "Unitless",    "Inches", "Feet",       "Miles",       "Millimeters",
        "Centimeters", "Meters", "Kilometers", "Microinches", "Mils"};

    // Paper space is not drawn: an entity with group 67 = 1 (with the VERTEX, ATTRIB and SEQEND
    // entities that follow it), and an INSERT of a paper space block (its name begins with
    // "*Paper_Space" or "$Paper_Space", or its header has 67 = 1), are passed over and counted;
    // a call that passed any over ends with one message naming how many
    // (paper_space_message).
    static std::string paper_space_message(std::size_t count);

    // POLYLINE state; it carries over from one entity to the next and across calls.
    // POLY_FLAG: 0 no polyline open, -1 waiting for the first vertex, 1 joining vertices.
    int POLY_FLAG = 0;
    int POLY_CLOSED = 0;
    double PX = 0.0, PY = 0.0, PX0 = 0.0, PY0 = 0.0, bulge = 0.0;

    // The limits of one call (kMaxSegments, kMaxEvaluations unless lowered). GET_DXF_DATA
    // lowers them further for a small text: see work_budget.
    std::size_t max_segments = kMaxSegments;
    std::size_t max_evaluations = kMaxEvaluations;

    // With split_by_type (the default) every segment is also copied into eng_coords or
    // cut_coords. A caller that needs only `coords` clears it, so each segment is kept once.
    bool split_by_type = true;

    // Hears of each segment as it is stored, with its layer (an index into `layers`), in the
    // order of `coords`. An ENTITIES section that follows an earlier one replaces the earlier
    // one's segments: the sink is told mark() as the first section begins and rewind() when a
    // later one begins, and then forgets what it heard since the mark.
    class SegmentSink {
      public:
        virtual ~SegmentSink() = default;
        virtual void segment(const DxfSegment& line, std::uint32_t layer) = 0;
        // The same with the segment's colour code (dxf/dxf_colours.h: 0 for its layer's); a
        // sink that keeps colours takes this one.
        virtual void segment(const DxfSegment& line, std::uint32_t layer, std::uint32_t colour)
        {
            (void)colour;
            segment(line, layer);
        }
        virtual void mark() = 0;
        virtual void rewind() = 0;
    };
    // Unset: no sink. The reader does not own it.
    SegmentSink* segment_sink = nullptr;
    // False when the segments are wanted by the sink alone: then `coords`, `layer_runs`,
    // `eng_coords` and `cut_coords` stay empty (split_by_type is not applied), so a caller that
    // builds its own list from the sink keeps each segment once.
    bool keep_coords = true;
    // The segments stored so far (those of `coords` when it is kept).
    std::size_t segment_count() const { return m_stored; }

    // Told every few thousand group pairs read by GET_DXF_DATA and read_and_flatten, with the
    // bytes of the text passed so far. When it returns false the call ends there, returning 3
    // and keeping the segments made so far. Unset: no calls.
    ReadProgress progress;

    // The last 999 comment before the first section, or "None".
    std::string comment = "None";

    // Layers. Every segment of `coords` belongs to one layer of `layers`: the LAYER table's
    // layers in table order, then each other layer an entity names, in the order first met.
    // An entity is on its group 8 layer (the last one when it names several), or on "0" when
    // it names none. Inside an inserted block an entity on layer "0" takes the INSERT's layer,
    // which in turn is the layer of the INSERT outside it when it is on "0" itself: the
    // innermost layer other than "0", going outward, as DXF draws blocks. Only this record
    // follows that rule; colours and the engraving test use the entity's own layer.
    struct LayerRun {
        std::size_t first = 0;    // the run's first segment in coords
        std::uint32_t layer = 0;  // index into `layers`
    };
    std::vector<std::string> layers;
    // At most this many layers are told apart; segments on layers met after that are recorded
    // on one more layer named kOtherLayers (a name no DXF layer can have: '*' is not allowed),
    // so a hostile drawing naming a new layer on every entity cannot grow the table unbounded.
    static constexpr std::size_t kMaxLayers = 65'536;
    static constexpr std::string_view kOtherLayers = "*other layers*";
    // Runs of consecutive segments on one layer, in the order of coords: a run reaches up to
    // the next run's first segment (the last one to the end of coords).
    std::vector<LayerRun> layer_runs;
    // The segments of coords on each layer, indexed as `layers`.
    std::vector<std::size_t> layer_segment_counts() const;

    // The tolerance (drawing units) of the last geometry pass; 0 before any. The writer gives
    // coordinates enough decimals for it (writer_decimals).
    double flatten_tolerance = 0.0;

    DXF_CLASS() = default;

    // What GET_DXF_DATA and read_and_flatten return.
    static constexpr int kDataRead = 0;        // the drawing was read
    static constexpr int kDataUnreadable = 1;  // the text cannot be read at all
    static constexpr int kNoTolerance = 2;     // read_and_flatten: tolerance_for gave none
    static constexpr int kReadCancelled = 3;   // `progress` asked to stop

    // Reads a DXF drawing (from a file, or from bytes in memory) and, unless get_units, flattens
    // its entities with the tolerance lin_tol (drawing units, > 0). Returns kDataUnreadable when
    // the text cannot be read at all (a binary DXF file, a read error: message "Unable to read
    // input DXF data!"), kReadCancelled when `progress` asked to stop, otherwise kDataRead. Throws
    // DxfError when the file cannot be opened, when the drawing's structure breaks off (no EOF,
    // pairs out of place, no ENTITIES section in a geometry pass), on a required group code
    // missing, an undefined block, and the SPLINE errors.
    int GET_DXF_DATA(const std::filesystem::path& file, double lin_tol = 0.001,
                     bool get_units = false);
    int GET_DXF_DATA(DxfBytes text, double lin_tol = 0.001, bool get_units = false);

    // Chooses the tolerance (drawing units, > 0) for a drawing's unit name, or nothing to end
    // the read.
    using ToleranceFor = std::function<std::optional<double>(const std::string& units)>;
    // Reads and flattens a drawing in one pass over `text`. As the ENTITIES section begins
    // (HEADER, layer table and blocks come before it; or at the end when there is none) `units`
    // is set from the header and tolerance_for(units) is called once: its tolerance flattens
    // every entity as soon as the entity has been read, and nothing else of the section is
    // kept. Returns kNoTolerance when tolerance_for gave nothing (no segment made),
    // kDataUnreadable when the text is not an ASCII DXF text (tolerance_for not called),
    // kReadCancelled when `progress` asked to stop, otherwise kDataRead. Throws DxfError as
    // GET_DXF_DATA does; a structural fault after the ENTITIES section has begun throws after
    // the segments before it were made.
    int read_and_flatten(DxfBytes text, const ToleranceFor& tolerance_for);

    // Appends the group pairs of `text` after its first "SECTION" value to `data` and sets
    // `comment`. Returns false when the text is not an ASCII DXF text (binary DXF).
    bool read_dxf_data(std::string_view text, std::vector<dxf::GroupPair>& data);

    // Appends a line feed and `text` to dxf_messages, up to kMaxMessageLines lines (counted
    // since dxf_messages was last empty); after that once kMessagesCutOff, then nothing. Each
    // line kept is also handed to the message sink, if one is set.
    void dxf_message(std::string_view text);

    // A sink that sees every message line as it is collected (the reader itself writes
    // nothing anywhere: without a sink the lines are only collected in dxf_messages).
    void set_message_sink(MessageSink sink) { m_message_sink = std::move(sink); }

    // The work one read of a text of `input_bytes` bytes may do, for a limit `cap`:
    // min(cap, max(kMinWorkBudget, kWorkPerInputByte * input_bytes)).
    static std::size_t work_budget(std::size_t cap, std::size_t input_bytes);

    // Flattens one entity, placed by scale (first), rotation in degrees (counter-clockwise
    // about the origin) and offset (last), using `bl` for INSERT. Throws DxfError as
    // GET_DXF_DATA does.
    void eval_entity(const dxf::Entity& e, const dxf::Blocks& bl, double lin_tol = 0.001,
                     std::array<double, 2> offset = {0.0, 0.0},
                     std::array<double, 2> scale = {1.0, 1.0}, double rotate = 0.0);

    // Places one segment of an entity and stores it, unless its colour or its layer's colour
    // hides it. `layer` holds the entity's layer names (none: no layer).
    void add_coords(const DxfSegment& line, std::array<double, 2> offset,
                    std::array<double, 2> scale, double rotate,
                    std::optional<std::int64_t> color = std::nullopt,
                    const std::vector<std::string_view>& layer = {});

    // The chords of the arc with `bulge` (tangent of a quarter of the included angle, positive
    // counter-clockwise) from (x0, y0) to (x1, y1). Throws DxfError when more than kMaxSegments
    // chords would be needed.
    static DxfSegmentList bulge_coords(double x0, double y0, double x1, double y1, double bulge,
                                       double lin_tol = 0.001);
    // (x, y) rotated counter-clockwise about the origin by `angle` radians.
    static std::array<double, 2> Transform(double x, double y, double angle);
    // Direction of the vector (x, y) in degrees, 0 up to but excluding 360 (y comes first).
    static double Get_Angle(double y, double x);

    // All segments; with new_origin every x is reduced by the smallest x and every y by the
    // smallest y (each starting from 99999). The reader's lists are not changed.
    DxfSegmentList DXF_COORDS_GET(bool new_origin = true) const;
    // The same for the engraving (engrave) or the cutting segments alone.
    DxfSegmentList DXF_COORDS_GET_TYPE(bool engrave = true, bool new_origin = true) const;

    // With write_layers, WriteDXF puts each segment on its own layer (`layers`, by
    // `layer_runs`) and its LAYER table lists the layers that have segments; without it, or
    // without layer runs, every segment is on layer "1" and the table lists "1" and "2".
    bool write_layers = false;

    // The lines (without line ends) of a DXF text holding every segment as a LINE entity, each
    // with a handle of its own (hexadecimal, counting up from 30, so that a reader that keys
    // entities by handle keeps them all). When `units` names one of unit_vals, the HEADER
    // section holds it as $INSUNITS, so the drawing reads back at its size. Coordinates have
    // writer_decimals(flatten_tolerance) decimals. Layer names that a DXF layer cannot have are
    // written with '_' for each character it cannot hold ("0" for an empty name). Throws
    // DxfError when close_loops is true: no loop-closing pass exists.
    std::vector<std::string> WriteDXF(bool close_loops = false) const;
    // The same text, one line at a time, so that a large drawing (about 24 lines a segment) is
    // never held whole: `line` gets each line without its line end, in order. write_dxf to a
    // stream writes each line followed by "\n". Throws DxfError on close_loops before the
    // first line; exceptions from `line` or the stream pass through.
    void write_dxf(const std::function<void(std::string_view)>& line,
                   bool close_loops = false) const;
    void write_dxf(std::ostream& out, bool close_loops = false) const;
    // Decimals for coordinates read back within a quarter of `lin_tol` (drawing units): the
    // smallest count from 4 up whose last place is at most lin_tol / 4, so rounding moves a
    // point by at most 0.18 lin_tol. 4 when lin_tol is 0 (not known); at most 17.
    static int writer_decimals(double lin_tol);

  private:
    struct Style;
    struct Context;
    struct Load;

    int get_dxf_data(std::string_view text, std::string_view name, double lin_tol, bool get_units,
                     const ToleranceFor* tolerance_for);
    MessageSink m_message_sink;
    // The name of the text being flattened, for the place in errors.
    std::string m_source_name;
    // eval_at adds the entity's line (and the text's name) to an error that has no place yet.
    void eval_at(const dxf::Entity& e, const dxf::Blocks& bl, double lin_tol,
                 const dxf::Affine& place, int depth);
    // Counts the evaluation, finds the entity's style and hands it to its type's function.
    void eval_here(const dxf::Entity& e, const dxf::Blocks& bl, double lin_tol,
                   const dxf::Affine& place, int depth);
    // One function per entity type (CIRCLE goes to eval_arc).
    void eval_line(const dxf::Entity& e, const Context& ctx);
    void eval_arc(const dxf::Entity& e, const Context& ctx);
    void eval_lwpolyline(const dxf::Entity& e, const Context& ctx);
    void eval_spline(const dxf::Entity& e, const Context& ctx);
    void eval_ellipse(const dxf::Entity& e, const Context& ctx);
    void eval_leader(const dxf::Entity& e, const Context& ctx);
    void eval_polyline(const dxf::Entity& e, const Context& ctx);
    void eval_vertex(const dxf::Entity& e, const Context& ctx);
    void eval_seqend(const dxf::Entity& e, const Context& ctx);
    void eval_insert(const dxf::Entity& e, const Context& ctx);
    void eval_solid(const dxf::Entity& e, const Context& ctx);
    // The style of an entity: none when its colour (62) or its layer's colour hides it.
    std::optional<Style> entity_style(const dxf::Entity& e);
    // The style for colour `colour` (none: by layer) on the layers `names`, drawn in true colour
    // `true_colour` when there is one; none when hidden.
    std::optional<Style> style_of(std::optional<std::int64_t> colour,
                                  const std::vector<std::string_view>& names,
                                  std::optional<std::int64_t> true_colour = std::nullopt);
    // The index in `layers` of the layer named `name`, added when it is new.
    std::uint32_t layer_index(std::string_view name);
    // The layer record of an entity whose group 8 values are `names`, under m_insert_layer.
    std::uint32_t drawn_layer(const std::vector<std::string_view>& names);
    std::map<std::string, std::uint32_t, std::less<>> m_layer_index;
    std::uint32_t m_last_layer = 0;
    // The drawn layer of the INSERT whose block is being evaluated; none at the top level.
    std::optional<std::uint32_t> m_insert_layer;
    // The colour code of that INSERT, which its block's entities of colour 0 (by block) take.
    std::optional<std::uint32_t> m_insert_colour;
    std::optional<std::int64_t> layer_colour_of(const std::vector<std::string_view>& layer) const;
    void store(const DxfSegment& line, const dxf::Affine& place, const Style& style);
    void store_chain(const DxfSegmentList& lines, const dxf::Affine& place, const Style& style);
    void reserve_segments(double count);
    [[noreturn]] void evaluation_limit_reached() const;
    void join_vertex(double x, double y, const dxf::Affine& place, const Style& style,
                     double lin_tol);

    // Segments go straight into `coords` as they are made; with split_by_type each one's class
    // waits in m_engrave (one byte a segment) until flush_pending fills the two type lists.
    std::vector<unsigned char> m_engrave;
    std::size_t m_split_from = 0;  // first row of coords that m_engrave describes
    std::size_t m_stored = 0;      // segments stored (the size of coords when it is kept)
    void flush_pending();

    // The chords of bulge_coords; none (nullopt, before any is made) above `limit` chords.
    static std::optional<DxfSegmentList> bulge_chords(double x0, double y0, double x1, double y1,
                                                      double bulge, double lin_tol,
                                                      std::size_t limit);
    // Segments the current call may still make.
    std::size_t segments_left() const;
    // Starts a call's work counters with these limits.
    void start_work(std::size_t segment_budget, std::size_t evaluation_budget);

    // Per-call counters of the work limits and the limits in force.
    std::size_t m_segments_made = 0;
    std::size_t m_evaluations = 0;
    std::size_t m_segment_budget = kMaxSegments;
    std::size_t m_evaluation_budget = kMaxEvaluations;
    // Lines in dxf_messages since it was last empty, and whether kMessagesCutOff was written.
    std::size_t m_message_lines = 0;
    bool m_messages_cut = false;
    // The entities that follow a POLYLINE (VERTEX ... SEQEND) or an INSERT with attributes
    // (ATTRIB ... SEQEND) belong to it: when it is not drawn (hidden, or in paper space) they
    // are passed over with it, up to and including the SEQEND.
    bool m_skip_sequence = false;
    // An INSERT drawn whose attributes follow: its SEQEND closes them (no message).
    bool m_attributes_open = false;
    // Paper space entities passed over in the current call.
    std::size_t m_paper_space = 0;
    // Adds paper_space_message once for what the current call passed over.
    void report_paper_space();
    // Whether `e` lies in paper space (see paper_space_message).
    static bool in_paper_space(const dxf::Entity& e, const dxf::Blocks& bl);
    // The object coordinate system of the open POLYLINE (2D polylines are drawn in it).
    dxf::Affine m_poly_ocs;

    // A POLYLINE mesh being read: its vertices arrive one VERTEX at a time and its edges are
    // drawn at SEQEND (or when the next POLYLINE or the end of the drawing comes first).
    // Polyface meshes (flag 64) list coordinates and then faces of up to four vertex indices;
    // polygon meshes (flag 16) list M rows of N vertices.
    enum class MeshKind : unsigned char { None, Polyface, Polygon };
    struct MeshFace {
        std::array<std::int64_t, 4> index{};  // 1-based; negative: the edge from it is hidden
        bool engrave = false;
        std::uint32_t layer = 0;
    };
    struct Mesh {
        MeshKind kind = MeshKind::None;
        std::int64_t m = 0, n = 0;                  // polygon mesh size (71, 72)
        std::int64_t m_density = 0, n_density = 0;  // size of a smoothed surface (73, 74)
        bool closed_m = false, closed_n = false;    // flags 1 and 32
        std::vector<std::array<double, 2>> points;
        std::vector<unsigned char> point_style;  // 0 cut, 1 engrave, 2 hidden
        std::vector<std::uint32_t> point_layer;
        std::vector<MeshFace> faces;
        dxf::Affine place;
    };
    Mesh m_mesh;
    void mesh_vertex(const dxf::Entity& e);
    void finish_mesh();
};

}  // namespace tessik
