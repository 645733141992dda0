// The rules the window and tessik share: the join rule, the message summary, the unit table and
// the extension dispatch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dxf/dxf_class.h"
#include "gcode/path_chain.h"
#include "model/design_import.h"

namespace tessik {
namespace {

// A whole DXF segment list chained as the import chains it segment by segment, every coordinate
// multiplied by `scale` first.
PathPointList chain_all(const std::vector<std::array<double, 4>>& segments, double scale = 1.0)
{
    PathPointList rows;
    EcoordsChain chain;
    for (const std::array<double, 4>& segment : segments) {
        const std::array<double, 4> scaled = {segment[0] * scale, segment[1] * scale,
                                              segment[2] * scale, segment[3] * scale};
        make_ecoords(chain, scaled, [&](const PathPoint& row) { rows.push_back(row); });
    }
    return rows;
}

struct JoinCase {
    const char* name;
    std::vector<std::array<double, 4>> segments;
    double scale;
    std::vector<long> loops;
    std::vector<double> xs;
};

TEST(MakeEcoords, JoinsSegmentsWithinTheTolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<JoinCase> cases = {
        {"0.0005 apart joins", {{0, 0, 1, 0}, {1.0005, 0, 2, 0}}, 1.0, {1, 1, 1}, {0, 1, 2}},
        {"0.001 apart joins (inclusive)",
         {{0, 0, 1, 0}, {1.001, 0, 2, 0}},
         1.0,
         {1, 1, 1},
         {0, 1, 2}},
        {"exactly 0.001 apart joins",
         {{-1, 0, 0, 0}, {0.001, 0, 1, 0}},
         1.0,
         {1, 1, 1},
         {-1, 0, 1}},
        {"0.002 apart starts loop 2",
         {{0, 0, 1, 0}, {1.002, 0, 2, 0}},
         1.0,
         {1, 1, 2, 2},
         {0, 1, 1.002, 2}},
        {"the gap is measured after scaling",
         {{0, 0, 1, 0}, {1.0008, 0, 2, 0}},
         2.0,
         {1, 1, 2, 2},
         {0, 2, 2.0016, 4}},
        {"a NaN start never joins", {{0, 0, 1, 0}, {nan, 0, 2, 0}}, 1.0, {1, 1, 2, 2}, {}},
        {"first segment at the sentinel still starts loop 1",
         {{-99990.0, -99990.0, 1, 1}},
         1.0,
         {1, 1},
         {-99990.0, 1}},
        {"empty list", {}, 1.0, {}, {}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PathPointList rows = chain_all(c.segments, c.scale);
        std::vector<long> loops;
        for (const PathPoint& row : rows) {
            loops.push_back(static_cast<long>(row.loop));
            EXPECT_EQ(row.z, 0.0);
        }
        EXPECT_EQ(loops, c.loops);
        if (!c.xs.empty()) {
            ASSERT_EQ(rows.size(), c.xs.size());
            for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_DOUBLE_EQ(rows[i].x, c.xs[i]);
        }
    }
}

TEST(MessageSummary, OneSortedLinePerDistinctMessage)
{
    struct Case {
        const char* name;
        std::string messages;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {"two of one text, one of another", "\nb ignored\na ignored\nb ignored",
         "a ignored (1 places)\nb ignored (2 places)\n"},
        {"sorted by character code, upper case first", "\nlower\nUpper",
         "Upper (1 places)\nlower (1 places)\n"},
        {"only line feeds", "\n\n\n", ""},
        {"nothing", "", ""},
        {"no leading line feed", "alone", "alone (1 places)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dxf_message_summary(c.messages), c.summary);
    }
}

TEST(DxfUnits, ToleranceIsHalfAThousandthInchInTheDrawingUnit)
{
    struct Case {
        const char* unit;
        double tolerance;
    };
    const Case cases[] = {
        {"Inches", 0.0005},       {"Feet", 0.0005 / 12},    {"Miles", 0.0005 / 63360},
        {"Millimeters", 0.0127},  {"Centimeters", 0.00127}, {"Meters", 1.27e-05},
        {"Kilometers", 1.27e-08}, {"Microinches", 500.0},   {"Mils", 0.5},
    };
    ASSERT_EQ(std::size(cases), dxf_units.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const std::optional<double> tolerance = dxf_tolerance(c.unit);
        ASSERT_TRUE(tolerance);
        EXPECT_NEAR(*tolerance / c.tolerance, 1.0, 1e-12);
    }
    EXPECT_FALSE(dxf_tolerance("Unitless"));
    EXPECT_FALSE(dxf_tolerance("millimeters"));  // exact names only
    EXPECT_EQ(find_dxf_unit("millimeters"), std::optional<std::string_view>("Millimeters"));
    EXPECT_FALSE(find_dxf_unit("Millimeter"));
    EXPECT_EQ(dxf_unit_or_default("Unitless"), std::optional<std::string_view>(dxf_default_unit));
    EXPECT_EQ(dxf_unit_or_default("Feet"), std::optional<std::string_view>("Feet"));
    EXPECT_FALSE(dxf_unit_or_default(""));
}

TEST(DesignKind, ChosenByTheLastComponentsExtension)
{
    struct Case {
        const char* path;
        DesignKind kind;
    };
    const Case cases[] = {
        {"/a/PART.STL", DesignKind::stl},     {"part.Dxf", DesignKind::dxf},
        {"part.nc", DesignKind::gcode},       {"/a/part", DesignKind::gcode},
        {"/a/.stl", DesignKind::gcode},       {"..stl", DesignKind::gcode},
        {"/a/b.stl/part", DesignKind::gcode}, {"/a/.part.stl", DesignKind::stl},
        {"part.", DesignKind::gcode},         {"part.stl.nc", DesignKind::gcode},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(design_kind(c.path), c.kind) << c.path;
    }
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

std::string line_on(const char* layer, const char* x1, const char* y1, const char* x2,
                    const char* y2)
{
    return std::string("0\nLINE\n8\n") + layer + "\n10\n" + x1 + "\n20\n" + y1 + "\n11\n" + x2 +
           "\n21\n" + y2 + "\n";
}

TEST(DxfLayerRows, EachRowKnowsItsLayer)
{
    // One polyline of three segments on A, B, A (joined across layers: the join rule ignores
    // layers), then a separate segment on B.
    const std::string text =
        "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n" +
        line_on("A", "0", "0", "1", "0") + line_on("B", "1", "0", "2", "0") +
        line_on("A", "2", "0", "3", "0") + line_on("B", "9", "9", "9", "8") + "0\nENDSEC\n0\nEOF\n";
    const DxfImport result = import_dxf_bytes(text, nullptr);
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_EQ(result.ecoords.size(), 6u);
    ASSERT_EQ(result.layers.size(), 2u);
    EXPECT_EQ(result.layers[0].name, "A");
    EXPECT_EQ(result.layers[0].segments, 2u);
    EXPECT_EQ(result.layers[1].name, "B");
    EXPECT_EQ(result.layers[1].segments, 2u);
    // Rows: 0 start (A), 1 end A, 2 end B, 3 end A, 4 start of loop 2 (B), 5 end B.
    std::vector<std::uint32_t> row_layer(result.ecoords.size(), 99);
    for (std::size_t k = 0; k < result.layer_rows.size(); ++k) {
        const std::size_t end = k + 1 < result.layer_rows.size()
                                    ? result.layer_rows[k + 1].first_row
                                    : result.ecoords.size();
        for (std::size_t i = result.layer_rows[k].first_row; i < end; ++i) {
            row_layer[i] = result.layer_rows[k].layer;
        }
    }
    EXPECT_EQ(row_layer, (std::vector<std::uint32_t>{0, 0, 1, 0, 1, 1}));
    // The segments' own layers, for a caller that writes the segments out: A, B, A, B.
    ASSERT_EQ(result.segments.size(), 4u);
    std::vector<std::uint32_t> segment_layer(result.segments.size(), 99);
    for (std::size_t k = 0; k < result.segment_layers.size(); ++k) {
        const std::size_t end = k + 1 < result.segment_layers.size()
                                    ? result.segment_layers[k + 1].first_segment
                                    : result.segments.size();
        for (std::size_t i = result.segment_layers[k].first_segment; i < end; ++i) {
            segment_layer[i] = result.segment_layers[k].layer;
        }
    }
    EXPECT_EQ(segment_layer, (std::vector<std::uint32_t>{0, 1, 0, 1}));

    struct Row {
        const char* name;
        std::vector<bool> shown;
        std::vector<std::array<std::size_t, 2>> ranges;
    };
    const Row rows[] = {
        {"all", {true, true}, {{0, 6}}},
        {"A only", {true, false}, {{0, 2}, {3, 4}}},
        {"B only", {false, true}, {{2, 3}, {4, 6}}},
        {"none", {false, false}, {}},
        {"layers beyond the mask are shown", {false}, {{2, 3}, {4, 6}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown_layer_rows(result.layer_rows, result.ecoords.size(), row.shown),
                  row.ranges);
    }
}

// The colour of each run of rows as CAD programs draw it: the layer's (index or true colour)
// unless the entity has its own; the foreground where neither says.
TEST(DxfLayerRows, RowsKnowTheirColours)
{
    const std::string text =
        "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n"
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nA\n62\n1\n"
        "0\nLAYER\n2\nB\n62\n5\n420\n16744448\n0\nENDTAB\n0\nENDSEC\n"  // 0xFF8000
        "0\nSECTION\n2\nENTITIES\n" +
        line_on("A", "0", "0", "1", "0") + "0\nLINE\n8\nA\n62\n3\n10\n1\n20\n0\n11\n2\n21\n0\n" +
        line_on("B", "2", "0", "3", "0") + line_on("C", "9", "9", "9", "8") + "0\nENDSEC\n0\nEOF\n";
    const DxfImport result = import_dxf_bytes(text, nullptr);
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_EQ(result.layers.size(), 3u);
    EXPECT_EQ(drawing_rgb(result.layers[0].colour), 0xFF0000u);
    EXPECT_EQ(drawing_rgb(result.layers[1].colour), 0xFF8000u);
    EXPECT_EQ(drawing_rgb(result.layers[2].colour), kForegroundColour);  // not in the table
    // Rows: 0 start, 1 end (A, red), 2 end (A's green entity), 3 end (B, orange), then C's
    // polyline: 4 start, 5 end (foreground).
    EXPECT_EQ(drawing_colour_runs(result.layer_rows, result.layers),
              (std::vector<ColourRun>{
                  {0, 0xFF0000}, {2, 0x00FF00}, {3, 0xFF8000}, {4, kForegroundColour}}));
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

// A drawing that names its unit is read in one pass, so a break inside its entities keeps the
// segments before it; a drawing without a unit is read whole before the unit is asked for, so a
// break fails without a question.
TEST(DxfImportOrder, TheUnitQuestionComesOnlyForAWholeDrawing)
{
    const std::string header = "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n";
    // Two separate lines: a drawing that breaks off after them keeps the first (the last
    // entity of a broken section may be incomplete).
    const std::string entities = "0\nSECTION\n2\nENTITIES\n" + line_on("A", "0", "0", "1", "0") +
                                 line_on("A", "9", "9", "9", "8");
    const std::string whole = entities + "0\nENDSEC\n0\nEOF\n";
    struct Row {
        const char* name;
        std::string text;
        int questions;
        bool error;
        std::string file_units;
        std::size_t rows;
    };
    const Row rows[] = {
        {"unit named", header + whole, 0, false, "Millimeters", 4},
        {"unit named, breaks off", header + entities, 0, true, "Millimeters", 2},
        {"no unit", whole, 1, false, "Unitless", 4},
        {"no unit, breaks off", entities, 0, true, "", 0},
        {"no unit, no ENTITIES section", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n", 1, true,
         "Unitless", 0},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0\0\0", 26), 0, false, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int questions = 0;
        const DxfImport result = import_dxf_bytes(row.text, [&questions](std::string_view) {
            ++questions;
            return std::optional<std::string>("Inches");
        });
        EXPECT_EQ(questions, row.questions);
        EXPECT_EQ(result.error.has_value(), row.error);
        EXPECT_EQ(result.file_units, row.file_units);
        EXPECT_EQ(result.ecoords.size(), row.rows);
        if (row.questions == 1 && !row.error) {
            EXPECT_EQ(result.units, "Inches");
        }
    }
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

std::string corpus_drawing(const std::string& name)
{
    std::ifstream in(std::string(TESSIK_CORPUS_DIR) + "/dxf/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The former import: a units pass, then a flattening pass, over the same bytes.
std::vector<std::array<double, 4>> two_pass_segments(std::string_view bytes, double tolerance)
{
    DXF_CLASS reader;
    reader.GET_DXF_DATA(DxfBytes{bytes}, dxf_base_tolerance, true);
    reader.GET_DXF_DATA(DxfBytes{bytes}, tolerance, false);
    return reader.DXF_COORDS_GET(false);
}

// Drawings that name their unit are imported in one pass: the same segments as two passes, and
// every cut-short prefix (copied into a buffer of its own length, so that a read past its end
// is an error the address sanitizer sees) ends in rows or an error, never a question.
TEST(DxfImportOnePass, SameSegmentsAsTwoPassesAndSafePrefixes)
{
    for (const char* name : {"issue39.dxf", "splines.dxf", "ellipticalarcs.dxf", "polylines.dxf"}) {
        SCOPED_TRACE(name);
        const std::string bytes = corpus_drawing(name);
        ASSERT_FALSE(bytes.empty());
        const AskUnit never = [](std::string_view) -> std::optional<std::string> {
            ADD_FAILURE() << "the unit was asked for";
            return std::nullopt;
        };
        const DxfImport whole = import_dxf_bytes(bytes, never);
        ASSERT_FALSE(whole.error) << *whole.error;
        ASSERT_FALSE(whole.segments.empty());
        EXPECT_EQ(whole.segments, two_pass_segments(bytes, whole.tolerance));
        std::size_t on_layers = 0;
        for (const DesignLayer& layer : whole.layers) on_layers += layer.segments;
        EXPECT_EQ(on_layers, whole.segments.size());

        const std::size_t step = std::max<std::size_t>(1, bytes.size() / 150);
        for (std::size_t n = 0; n < bytes.size(); n += step) {
            const std::unique_ptr<char[]> copy(new char[n + 1]);
            std::copy_n(bytes.data(), n, copy.get());
            const DxfImport part = import_dxf_bytes(std::string_view(copy.get(), n), never);
            EXPECT_LE(part.segments.size(), whole.segments.size());
            if (!part.layer_rows.empty()) {
                EXPECT_LT(part.layer_rows.back().first_row, part.ecoords.size());
            }
        }
    }
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

// The layer runs of `rows` (chained by make_ecoords from `reader`'s segments), worked out after
// the fact: a row is on the layer of the segment that ends at it, the start row of a polyline
// on the layer of the polyline's first segment.
std::vector<PathLayerRun> layer_runs_of(const PathPointList& rows, const DXF_CLASS& reader)
{
    std::vector<std::uint32_t> segment_layer(reader.coords.size());
    for (std::size_t k = 0; k < reader.layer_runs.size(); ++k) {
        const std::size_t end = k + 1 < reader.layer_runs.size() ? reader.layer_runs[k + 1].first
                                                                 : reader.coords.size();
        for (std::size_t s = reader.layer_runs[k].first; s < end; ++s) {
            segment_layer[s] = reader.layer_runs[k].layer;
        }
    }
    std::vector<PathLayerRun> runs;
    std::size_t segment = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool ends_segment = i > 0 && rows[i].loop == rows[i - 1].loop;
        const std::uint32_t layer = segment_layer[segment];
        if (runs.empty() || runs.back().layer != layer) runs.push_back({i, layer});
        if (ends_segment) ++segment;
    }
    return runs;
}

bool same_bits(const PathPointList& a, const PathPointList& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const PathPoint& p, const PathPoint& q) {
               return std::memcmp(&p.x, &q.x, sizeof p.x) == 0 &&
                      std::memcmp(&p.y, &q.y, sizeof p.y) == 0 && p.z == q.z && p.loop == q.loop;
           });
}

// `count` separate lines on layers L0 to L2 in turn, then `circles` circles of radius 50 (in
// inches, hundreds of segments each), as entities of one ENTITIES section.
std::string many_entities(int count, int circles)
{
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i) {
        const std::string x = std::to_string(i % 100);
        const std::string y = std::to_string(i / 100);
        const std::string layer = "L" + std::to_string(i % 3);
        text += line_on(layer.c_str(), x.c_str(), y.c_str(), (x + ".5").c_str(), y.c_str());
    }
    for (int i = 0; i < circles; ++i) {
        text += "0\nCIRCLE\n8\nC\n10\n" + std::to_string(i) + "\n20\n0\n40\n50\n";
    }
    return text + "0\nENDSEC\n";
}

// The rows, their layers, the counts and the bounds are made while the drawing is read; they
// must be what the segment list chained afterwards gives, whatever the import keeps. Big
// drawings have their rows gathered in one list sized from the first part of the text: the
// list holds them all, or more rows follow it (a denser end), or a second ENTITIES section
// takes rows back from it.
TEST(DxfImportStreamed, RowsAndFiguresAsFromTheSegmentList)
{
    const std::string header = "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n";
    const std::string first = "0\nSECTION\n2\nENTITIES\n" + line_on("A", "0", "0", "1", "0") +
                              line_on("B", "1", "0", "5", "5") + "0\nENDSEC\n";
    const std::string second = "0\nSECTION\n2\nENTITIES\n" + line_on("C", "-3", "2", "-1", "2") +
                               line_on("A", "7", "7", "8", "9") + "0\nENDSEC\n";
    struct Drawing {
        const char* name;
        std::string text;
    };
    const Drawing drawings[] = {
        {"issue39.dxf", corpus_drawing("issue39.dxf")},
        {"splines.dxf", corpus_drawing("splines.dxf")},
        {"polylines.dxf", corpus_drawing("polylines.dxf")},
        {"floorplan.dxf", corpus_drawing("floorplan.dxf")},
        {"a second ENTITIES section replaces the first", header + first + second + "0\nEOF\n"},
        {"without a unit (two passes)", first + "0\nEOF\n"},
        {"big, evenly dense", header + many_entities(20000, 0) + "0\nEOF\n"},
        {"big, denser at the end", header + many_entities(8000, 60) + "0\nEOF\n"},
        {"big, then a second ENTITIES section",
         header + many_entities(20000, 20) + second + "0\nEOF\n"},
        {"breaks off inside the entities",
         header + first.substr(0, first.size() - 9) + "0\nLINE\n8\nC\n10\n"},
    };
    const AskUnit inches = [](std::string_view) { return std::optional<std::string>("Inches"); };
    for (const Drawing& drawing : drawings) {
        SCOPED_TRACE(drawing.name);
        ASSERT_FALSE(drawing.text.empty());
        const DxfImport whole = import_dxf_bytes(drawing.text, inches);
        ASSERT_TRUE(whole.end == ReadEnd::complete || whole.end == ReadEnd::failed);
        ASSERT_FALSE(whole.segments.empty());
        EXPECT_EQ(whole.segment_count, whole.segments.size());
        EXPECT_TRUE(same_bits(whole.ecoords, chain_all(whole.segments)));

        // The same reading with the reader's own list, for its layer runs.
        DXF_CLASS reader;
        try {
            reader.GET_DXF_DATA(DxfBytes{drawing.text}, whole.tolerance, false);
        } catch (const std::exception&) {
            EXPECT_TRUE(whole.error);
        }
        ASSERT_EQ(reader.coords, whole.segments);
        const std::vector<PathLayerRun> expected = layer_runs_of(whole.ecoords, reader);
        ASSERT_EQ(whole.layer_rows.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(whole.layer_rows[k].first_row, expected[k].first_row) << k;
            EXPECT_EQ(whole.layer_rows[k].layer, expected[k].layer) << k;
        }
        const std::vector<std::size_t> counts = reader.layer_segment_counts();
        ASSERT_EQ(whole.layers.size(), counts.size());
        for (std::size_t k = 0; k < counts.size(); ++k) {
            EXPECT_EQ(whole.layers[k].segments, counts[k]) << whole.layers[k].name;
        }
        ASSERT_FALSE(whole.bounds.empty);
        for (std::size_t axis = 0; axis < 2; ++axis) {
            const auto [low, high] =
                std::minmax_element(whole.ecoords.begin(), whole.ecoords.end(),
                                    [axis](const PathPoint& p, const PathPoint& q) {
                                        return axis == 0 ? p.x < q.x : p.y < q.y;
                                    });
            EXPECT_EQ(whole.bounds.min[axis], axis == 0 ? low->x : low->y);
            EXPECT_EQ(whole.bounds.max[axis], axis == 0 ? high->x : high->y);
        }
        EXPECT_EQ(whole.bounds.min[2], 0.0);
        EXPECT_EQ(whole.bounds.max[2], 0.0);

        // Keeping less changes nothing else.
        for (const bool keep_rows : {true, false}) {
            SCOPED_TRACE(keep_rows ? "rows kept" : "nothing kept");
            DxfImportOptions options;
            options.keep_segments = false;
            options.keep_rows = keep_rows;
            const DxfImport lean = import_dxf_bytes(drawing.text, inches, options);
            EXPECT_TRUE(lean.segments.empty());
            EXPECT_EQ(lean.segment_count, whole.segment_count);
            EXPECT_EQ(lean.error, whole.error);
            EXPECT_EQ(lean.messages, whole.messages);
            EXPECT_EQ(lean.bounds.min, whole.bounds.min);
            EXPECT_EQ(lean.bounds.max, whole.bounds.max);
            ASSERT_EQ(lean.layers.size(), whole.layers.size());
            for (std::size_t k = 0; k < lean.layers.size(); ++k) {
                EXPECT_EQ(lean.layers[k].name, whole.layers[k].name);
                EXPECT_EQ(lean.layers[k].segments, whole.layers[k].segments);
            }
            if (keep_rows) {
                EXPECT_TRUE(same_bits(lean.ecoords, whole.ecoords));
                EXPECT_EQ(lean.layer_rows.size(), whole.layer_rows.size());
            } else {
                EXPECT_TRUE(lean.ecoords.empty());
                EXPECT_TRUE(lean.layer_rows.empty());
            }
        }
    }
}

// Drawings cut short end in an error or a question part-way: what was made before still gives
// the same rows and figures, kept or only counted.
TEST(DxfImportStreamed, CutShortDrawingsAgree)
{
    const AskUnit inches = [](std::string_view) { return std::optional<std::string>("Inches"); };
    DxfImportOptions nothing;
    nothing.keep_segments = false;
    nothing.keep_rows = false;
    for (const char* name : {"issue39.dxf", "splines.dxf", "polylines.dxf", "floorplan.dxf"}) {
        SCOPED_TRACE(name);
        const std::string bytes = corpus_drawing(name);
        ASSERT_FALSE(bytes.empty());
        const std::size_t step = std::max<std::size_t>(1, bytes.size() / 40);
        for (std::size_t n = step; n < bytes.size(); n += step) {
            SCOPED_TRACE(n);
            const std::string_view part(bytes.data(), n);
            const DxfImport whole = import_dxf_bytes(part, inches);
            const DxfImport lean = import_dxf_bytes(part, inches, nothing);
            EXPECT_TRUE(same_bits(whole.ecoords, chain_all(whole.segments)));
            EXPECT_EQ(whole.segment_count, whole.segments.size());
            EXPECT_EQ(lean.segment_count, whole.segments.size());
            EXPECT_EQ(lean.error, whole.error);
            EXPECT_EQ(lean.bounds.empty, whole.ecoords.empty());
            EXPECT_EQ(whole.bounds.empty, whole.ecoords.empty());
            if (!whole.ecoords.empty()) {
                EXPECT_EQ(lean.bounds.min, whole.bounds.min);
                EXPECT_EQ(lean.bounds.max, whole.bounds.max);
            }
            ASSERT_EQ(lean.layers.size(), whole.layers.size());
            for (std::size_t k = 0; k < lean.layers.size(); ++k) {
                EXPECT_EQ(lean.layers[k].segments, whole.layers[k].segments);
            }
        }
    }
}

}  // namespace
}  // namespace tessik
