// Reading group pairs and building the document: sections, header, layers, blocks, units.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "dxf/dxf_class.h"
#include "dxf/dxf_units.h"
#include "tests/dxf/dxf_test_util.h"

namespace tessik {
namespace {

using dxf_test::entities_doc;
using dxf_test::load;
using dxf_test::pairs;

// Reads text into group pairs with read_dxf_data alone, without building a document. The pairs
// returned view text, so the caller passes a named string that outlives them; a temporary would be
// gone by the time the pairs are looked at.
std::vector<dxf::GroupPair> read_pairs(DXF_CLASS& r, const std::string& text)
{
    std::vector<dxf::GroupPair> data;
    // An ASSERT here would not compile, since the fatal gtest macros need a function returning
    // void. A failed read is therefore recorded and the pairs are still returned, so callers check
    // the size before they index.
    EXPECT_TRUE(r.read_dxf_data(text, data));
    return data;
}

// Of several 999 comments ahead of the first SECTION the last one wins: "first" is overwritten by
// "made by hand".
TEST(DxfReader, CommentBeforeFirstSectionAndPairsBeforeItIgnored)
{
    DXF_CLASS r;
    // Pairs view the text they were read from: keep it alive.
    const std::string text = pairs({{999, "first"},
                                    {999, "made by hand"},
                                    {0, "LINE"},
                                    {10, "5"},
                                    {0, "SECTION"},
                                    {999, "inside"},
                                    {2, "ENTITIES"}});
    const auto data = read_pairs(r, text);
    EXPECT_EQ(r.comment, "made by hand");
    // Seven pairs go in. The two leading comments, the stray LINE and its 10 leave no pair, so
    // data starts at SECTION and holds three.
    ASSERT_EQ(data.size(), 3u);
    EXPECT_TRUE(data[0].value.equals_text("SECTION"));
    EXPECT_EQ(data[1].code, 999);  // comments after the first SECTION are pairs like any other

    // Without a 999 pair the comment is the word "None", not an empty string.
    DXF_CLASS plain;
    const std::string section = pairs({{0, "SECTION"}});
    read_pairs(plain, section);
    EXPECT_EQ(plain.comment, "None");
}

TEST(DxfReader, ValueLinesTrimmedAndMalformedLinesDropped)
{
    DXF_CLASS r;
    // A blank line where a code is expected is skipped alone; a group code 1200 and a real
    // code with a word drop their pair; a value with a leading tab keeps it.
    const std::string text =
        "0\nSECTION\n\n  0  \n  LINE  \n1200\nwhatever\n10\nabc\n62\n   -7\n70\n1.9\n0\n\tTEXT\n";
    // Seven codes are read and five pairs remain: SECTION, LINE, 62, 70 and TEXT. The 1200 and the
    // 10 with "abc" go together with their value lines, so the pairs after them stay in step.
    const auto data = read_pairs(r, text);
    ASSERT_EQ(data.size(), 5u);
    // The spaces on both sides of the code and of the value are gone.
    EXPECT_TRUE(data[1].value.equals_text("LINE"));
    EXPECT_EQ(data[2].code, 62);
    EXPECT_EQ(data[2].value, dxf::GroupValue(-7));
    // A real number under an integer code is cut, not rounded: 1.9 becomes 1.
    EXPECT_EQ(data[3].value, dxf::GroupValue(1));
    // Only spaces are trimmed from the front of a value; the tab is kept as part of the text.
    EXPECT_TRUE(data[4].value.equals_text("\tTEXT"));
}

TEST(DxfReader, LineEndsOfEveryKind)
{
    // A lone carriage return must end a line too, and the two characters of "\r\n" must count as
    // one end. Were they counted as two, blank lines would appear between codes and values.
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        // PrintToString shows the line end as escapes, so that a failure names it instead of
        // breaking the trace.
        SCOPED_TRACE(testing::PrintToString(std::string(eol)));
        std::string text;
        for (const char* line : {"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "0", "20", "0",
                                 "11", "3", "21", "4", "0", "ENDSEC", "0", "EOF"}) {
            text += line;
            text += eol;
        }
        DXF_CLASS r;
        load(r, text);
        ASSERT_EQ(r.coords.size(), 1u);
        // A segment is start x, start y, end x, end y, taken here from groups 10, 20, 11 and 21.
        EXPECT_EQ(r.coords[0], (DxfSegment{0, 0, 3, 4}));
    }
}

TEST(DxfReader, ForeignBytesInTextPassThrough)
{
    // A Windows-1252 degree sign in a layer name must not fail the file.
    const std::string text = entities_doc(
        pairs({{0, "LINE"}, {8, "Kote \xb0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}));
    DXF_CLASS r;
    // The last argument selects the pass: true reads only the units and the like, false makes the
    // segments. A return of 0 means the text was read.
    EXPECT_EQ(r.GET_DXF_DATA(DxfBytes{text}, 0.0005, false), 0);
    EXPECT_EQ(r.coords.size(), 1u);
}

TEST(DxfReader, BinaryDxfIsUnreadable)
{
    // The bytes after the signature include zeros, so the length has to come from sizeof, less the
    // terminator. A string built from the pointer alone would end at the first zero and lose
    // SECTION.
    static const char kBinary[] = "AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION";
    const std::string text(kBinary, sizeof kBinary - 1);
    DXF_CLASS r;
    // Data that cannot be read as pairs is reported by the return value 1 and a message, not by an
    // exception, unlike the structural faults further down.
    EXPECT_EQ(r.GET_DXF_DATA(DxfBytes{text}, 0.0005, true), 1);
    EXPECT_EQ(r.dxf_messages, "\n\nUnable to read input DXF data!");
    EXPECT_EQ(r.units, "");  // no unit name: the caller knows the file was not read
}

TEST(DxfReader, MissingFileIsAnError)
{
    DXF_CLASS r;
    // A path that cannot be opened throws, so a caller of this overload has to handle both
    // DxfError and the return value.
    EXPECT_THROW(r.GET_DXF_DATA(std::filesystem::path("/nonexistent/drawing.dxf")), DxfError);
}

TEST(DxfReader, Units)
{
    // Puts $ACADVER ahead of $INSUNITS, so the unit is found only if each value is matched to the
    // variable named before it, not taken from the first one in the header.
    const auto with_insunits = [](std::string_view value) {
        return pairs({{0, "SECTION"},
                      {2, "HEADER"},
                      {9, "$ACADVER"},
                      {1, "AC1009"},
                      {9, "$INSUNITS"},
                      {70, value},
                      {0, "ENDSEC"}}) +
               entities_doc("");
    };
    struct Row {
        const char* name;
        std::string text;
        const char* units;
    };
    // The values 10, 14 and -1 give the same "Unitless" as a text with no header at all: a unit
    // the reader does not name is not an error.
    const Row rows[] = {
        {"millimetres", with_insunits("4"), "Millimeters"},
        {"mils", with_insunits("9"), "Mils"},
        {"inches", with_insunits("1"), "Inches"},
        {"ten", with_insunits("10"), "Unitless"},
        {"fourteen", with_insunits("14"), "Unitless"},
        {"negative", with_insunits("-1"), "Unitless"},
        {"no header", entities_doc(""), "Unitless"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        // Empty before any read, so "Unitless" below is a result of reading and not the starting
        // value.
        EXPECT_EQ(r.units, "");
        EXPECT_EQ(r.GET_DXF_DATA(DxfBytes{row.text}, 0.0005, true), 0);
        EXPECT_EQ(r.units, row.units);
    }
}

// $MEASUREMENT (0 imperial, 1 metric) is read beside the unit, and chooses the unit a drawing
// without one is offered first.
TEST(DxfReader, MeasurementChoosesTheDefaultUnit)
{
    // Wraps the given variables in a HEADER section followed by an empty ENTITIES section; with no
    // variables the header is present but empty.
    const auto header = [](const std::string& variables) {
        return "0\nSECTION\n2\nHEADER\n" + variables + "0\nENDSEC\n" + entities_doc("");
    };
    struct Row {
        const char* name;
        std::string text;
        std::optional<std::int64_t> measurement;
        const char* units;
        const char* default_unit;
    };
    // An absent $MEASUREMENT stays nullopt, distinct from 0, and is offered millimetres as metric
    // is. In the last row the default is still inches though the drawing names millimetres,
    // because dxf_default_unit_for looks at the measurement alone.
    const Row rows[] = {
        {"imperial", header(pairs({{9, "$MEASUREMENT"}, {70, "0"}})), 0, "Unitless", "Inches"},
        {"metric", header(pairs({{9, "$MEASUREMENT"}, {70, "1"}})), 1, "Unitless", "Millimeters"},
        {"absent", header(""), std::nullopt, "Unitless", "Millimeters"},
        {"imperial, unit named",
         header(pairs({{9, "$MEASUREMENT"}, {70, "0"}, {9, "$INSUNITS"}, {70, "4"}})), 0,
         "Millimeters", "Inches"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        EXPECT_EQ(r.GET_DXF_DATA(DxfBytes{row.text}, 0.0005, true), 0);
        EXPECT_EQ(r.measurement, row.measurement);
        EXPECT_EQ(r.units, row.units);
        EXPECT_EQ(dxf_default_unit_for(r.measurement), row.default_unit);
    }
}

TEST(DxfReader, StructuralFaultsThrow)
{
    // A valid LINE, so that the rows using it fail for their missing end and not for the entity.
    const std::string line = pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}});
    struct Row {
        const char* name;
        std::string text;
    };
    // Each text splits into pairs but breaks the order a document needs: an end that never comes,
    // or a value with no variable, entity or block open to take it. The empty text has no pairs at
    // all.
    const Row rows[] = {
        {"empty text", ""},
        {"no EOF", "0\nSECTION\n2\nENTITIES\n" + line + "0\nENDSEC\n"},
        {"ends inside ENTITIES", "0\nSECTION\n2\nENTITIES\n" + line},
        {"header value before a variable",
         pairs({{0, "SECTION"}, {2, "HEADER"}, {70, "4"}, {0, "ENDSEC"}, {0, "EOF"}})},
        {"entity value before an entity", entities_doc(pairs({{8, "0"}}))},
        {"blocks pair before BLOCK",
         pairs({{0, "SECTION"}, {2, "BLOCKS"}, {8, "0"}, {0, "ENDSEC"}, {0, "EOF"}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each pass gets a reader of its own, so the second throw cannot be a leftover of the
        // first. The units pass checks the structure as strictly as the geometry pass, even inside
        // ENTITIES and BLOCKS.
        DXF_CLASS units_pass;
        EXPECT_THROW(units_pass.GET_DXF_DATA(DxfBytes{row.text}, 0.0005, true), DxfError);
        DXF_CLASS geometry_pass;
        EXPECT_THROW(geometry_pass.GET_DXF_DATA(DxfBytes{row.text}, 0.0005, false), DxfError);
    }
}

TEST(DxfReader, NoEntitiesSectionFailsOnlyTheGeometryPass)
{
    const std::string text = pairs(
        {{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "1"}, {0, "ENDSEC"}, {0, "EOF"}});
    // The same reader goes through both passes: the units pass succeeds and gives its unit, and
    // only the request for segments fails.
    DXF_CLASS r;
    EXPECT_EQ(r.GET_DXF_DATA(DxfBytes{text}, 0.0005, true), 0);
    EXPECT_EQ(r.units, "Inches");
    EXPECT_THROW(r.GET_DXF_DATA(DxfBytes{text}, 0.0005, false), DxfError);
}

TEST(DxfReader, PassedOverSectionWithoutEndsecBeforeEof)
{
    // The text ends in "0\nEOF\n", six characters, which are cut off below so that another section
    // can be put before a new EOF.
    const std::string text =
        entities_doc(pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}));
    // An OBJECTS section that never closes, followed by EOF, reads without error.
    const std::string open_objects =
        text.substr(0, text.size() - 6) +
        pairs({{0, "SECTION"}, {2, "OBJECTS"}, {0, "DICTIONARY"}, {0, "EOF"}});
    DXF_CLASS r;
    // The leniency holds for a section the reader passes over; ENTITIES without its ENDSEC throws,
    // as StructuralFaultsThrow shows.
    EXPECT_EQ(r.GET_DXF_DATA(DxfBytes{open_objects}, 0.0005, false), 0);
    EXPECT_EQ(r.coords.size(), 1u);
}

TEST(DxfReader, LayerTable)
{
    const std::string text = pairs({{0, "SECTION"},    {2, "TABLES"},
                                    {0, "TABLE"},      {2, "LTYPE"},
                                    {70, "1"},         {0, "LTYPE"},
                                    {2, "CONTINUOUS"}, {0, "ENDTAB"},
                                    {0, "TABLE"},      {2, "LAYER"},
                                    {5, "2"},          {70, "2"},
                                    {0, "LAYER"},      {100, "AcDbLayerTableRecord"},
                                    {2, "0"},          {62, "7"},
                                    {0, "LAYER"},      {2, "HIDDEN"},
                                    {62, "-3"},        {0, "ENDTAB"},
                                    {0, "ENDSEC"}}) +
                             entities_doc("");
    DXF_CLASS r;
    load(r, text);
    // The three keys are "0", "HIDDEN" and the nameless one. CONTINUOUS is missing because records
    // of the LTYPE table are not layers.
    ASSERT_EQ(r.layer_color.size(), 3u);
    // The keys are optional strings, hence the explicit std::string: the nameless record is stored
    // under nullopt.
    EXPECT_EQ(r.layer_color.at(std::string("0")), 7);
    // The sign is kept, since a negative colour is what marks a layer as switched off.
    EXPECT_EQ(r.layer_color.at(std::string("HIDDEN")), -3);
    EXPECT_EQ(r.layer_color.at(std::nullopt), std::nullopt);  // the table's own header record
}

TEST(DxfReader, BlockLastEntityCollectsEndblkLayer)
{
    // What follows ENDBLK up to the next group 0 lands in the block's last entity.
    const std::string text = pairs({{0, "SECTION"},
                                    {2, "BLOCKS"},
                                    {0, "BLOCK"},
                                    {8, "0"},
                                    {2, "B"},
                                    {10, "0"},
                                    {20, "0"},
                                    {0, "LINE"},
                                    {8, "Walls"},
                                    {10, "0"},
                                    {20, "0"},
                                    {11, "1"},
                                    {21, "0"},
                                    {0, "ENDBLK"},
                                    {5, "1F"},
                                    {8, "0"},
                                    {0, "ENDSEC"}}) +
                             entities_doc(pairs({{0, "INSERT"}, {2, "B"}, {10, "0"}, {20, "0"}}));
    std::vector<dxf::GroupPair> data;
    DXF_CLASS r;
    ASSERT_TRUE(r.read_dxf_data(text, data));
    // Layer Walls is switched off: with the list rule the LINE is on Walls and 0, and the last
    // known name (0, colour 7) decides.
    r.layer_color[std::string("Walls")] = -1;
    // The text has no layer table, so the colours set here by hand are the ones load works with.
    r.layer_color[std::string("0")] = 7;
    load(r, text);
    EXPECT_EQ(r.coords.size(), 1u);
    // Walls was off in the first load too and the LINE was still drawn. Changing only layer 0 now
    // hides it, which shows that the last name decides.
    r.layer_color[std::string("0")] = -1;
    // Emptied so that the check below sees only what the second load makes.
    r.coords.clear();
    load(r, text);
    EXPECT_TRUE(r.coords.empty());
}

TEST(DxfReader, LaterEntitiesSectionReplacesEarlier)
{
    // This LINE starts at x = 0 and the later one at x = 5, so the start of the single segment
    // left tells which section it came from.
    const std::string first = pairs({{0, "SECTION"},
                                     {2, "ENTITIES"},
                                     {0, "LINE"},
                                     {10, "0"},
                                     {20, "0"},
                                     {11, "1"},
                                     {21, "0"},
                                     {0, "ENDSEC"}});
    const std::string text =
        first + entities_doc(pairs({{0, "LINE"}, {10, "5"}, {20, "5"}, {11, "6"}, {21, "5"}}));
    DXF_CLASS r;
    load(r, text);
    ASSERT_EQ(r.coords.size(), 1u);
    EXPECT_EQ(r.coords[0][0], 5.0);
}

TEST(DxfReader, UnitsPassMakesNoSegmentsAndTwoPassesMakeEachOnce)
{
    const std::string text =
        entities_doc(pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}));
    DXF_CLASS r;
    r.GET_DXF_DATA(DxfBytes{text}, 0.0005, true);
    // All three lists have to stay empty. Callers run the units pass first on the same reader, and
    // segments stored by it could turn up again beside those of the second pass.
    EXPECT_TRUE(r.coords.empty() && r.cut_coords.empty() && r.eng_coords.empty());
    r.GET_DXF_DATA(DxfBytes{text}, 0.0005, false);
    EXPECT_EQ(r.coords.size(), 1u);
}

TEST(DxfReader, LwpolylineBulgesAlignWithVertices)
{
    struct Row {
        const char* name;
        std::string body;
        std::vector<double> bulges;
    };
    // The rows describe the same three vertices, (0, 0), (1, 0) and (2, 0), with a bulge of 0.5 on
    // the second. Only the extra pairs between them differ, so the same checks hold for each row.
    const Row rows[] = {
        // 10 20 10 20 42 10 20: the first vertex gets a zero, the second keeps its bulge.
        {"plain",
         pairs({{0, "LWPOLYLINE"},
                {90, "3"},
                {70, "0"},
                {10, "0"},
                {20, "0"},
                {10, "1"},
                {20, "0"},
                {42, "0.5"},
                {10, "2"},
                {20, "0"}}),
         {0.0, 0.5}},
        // Widths (40, 41) after each vertex must not shift the bulge onto the first segment.
        {"widths",
         pairs({{0, "LWPOLYLINE"},
                {90, "3"},
                {70, "0"},
                {10, "0"},
                {20, "0"},
                {40, "0"},
                {41, "0"},
                {10, "1"},
                {20, "0"},
                {40, "0"},
                {41, "0"},
                {42, "0.5"},
                {10, "2"},
                {20, "0"}}),
         {0.0, 0.5}},
        // An identifier 91 ahead of each vertex likewise.
        {"identifiers",
         pairs({{0, "LWPOLYLINE"},
                {90, "3"},
                {70, "0"},
                {91, "1"},
                {10, "0"},
                {20, "0"},
                {91, "2"},
                {10, "1"},
                {20, "0"},
                {42, "0.5"},
                {91, "3"},
                {10, "2"},
                {20, "0"}}),
         {0.0, 0.5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<dxf::GroupPair> data;
        DXF_CLASS r;
        load(r, entities_doc(row.body));
        // The first segment is straight, the second an arc: more than two segments in all,
        // and the first ends at (1, 0) directly.
        ASSERT_GT(r.coords.size(), 2u);
        // Had the bulge slid onto the first vertex, the first side would be the curved one and its
        // first piece would leave the x axis.
        EXPECT_EQ(r.coords[0], (DxfSegment{0, 0, 1, 0}));
        // Index 2 is the end x: the flattened arc must finish on the last vertex.
        EXPECT_EQ(r.coords.back()[2], 2.0);
    }
}

TEST(DxfReader, FixtureBlockLwpolylineWithWidths)
{
    DXF_CLASS r;
    r.GET_DXF_DATA(std::filesystem::path(TESSIK_SOURCE_DIR "/tests/dxf/fixtures/block_widths.dxf"),
                   0.01, false);
    // Square 0..10 whose last side (from (0, 10) back to (0, 0)) bulges outward by a half
    // circle; the other three sides are straight.
    ASSERT_GE(r.coords.size(), 5u);
    EXPECT_EQ(r.coords[0], (DxfSegment{0, 0, 10, 0}));
    EXPECT_EQ(r.coords[1], (DxfSegment{10, 0, 10, 10}));
    EXPECT_EQ(r.coords[2], (DxfSegment{10, 10, 0, 10}));
    // A half circle over a side of length 10 has radius 5 and its centre at (0, 5), so it reaches
    // x = -5. Were it to bulge inward, no end point would lie left of 0 and min_x would keep its
    // starting value.
    double min_x = 0.0;
    for (std::size_t k = 3; k < r.coords.size(); ++k) min_x = std::min(min_x, r.coords[k][2]);
    // The ends of the flattened pieces need not fall on the leftmost point of the arc, so the
    // flattening tolerance of 0.01 is allowed.
    EXPECT_NEAR(min_x, -5.0, 0.01);
}

TEST(DxfReader, TruncatedPrefixesEndInResultOrError)
{
    // One text with a comment, a header unit, a block holding an ARC, an INSERT of it, a closed
    // polyline with a bulge and a SPLINE, so that the cuts fall inside many kinds of record. The
    // spline is complete: degree 2 and three control points need 3 + 2 + 1 = 6 knots.
    const std::string text =
        pairs({{999, "c"},    {0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "4"},
               {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"},     {2, "B"},
               {10, "1"},     {20, "1"},      {0, "ARC"},    {10, "0"},        {20, "0"},
               {40, "1"},     {50, "0"},      {51, "90"},    {0, "ENDBLK"},    {0, "ENDSEC"}}) +
        entities_doc(
            pairs({{0, "INSERT"}, {2, "B"},  {10, "0"}, {20, "0"}, {0, "LWPOLYLINE"}, {70, "1"},
                   {10, "0"},     {20, "0"}, {42, "1"}, {10, "1"}, {20, "0"},         {0, "SPLINE"},
                   {70, "8"},     {71, "2"}, {40, "0"}, {40, "0"}, {40, "0"},         {40, "1"},
                   {40, "1"},     {40, "1"}, {10, "0"}, {20, "0"}, {10, "1"},         {20, "1"},
                   {10, "2"},     {20, "0"}}));
    // Runs from the empty text to the whole one, cutting after every byte, so also within a code,
    // a number or a keyword.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        DXF_CLASS r;
        try {
            // If this pass throws, the geometry pass is skipped for that prefix. Only DxfError is
            // caught; another type of exception would fail the test.
            r.GET_DXF_DATA(DxfBytes{std::string_view(text).substr(0, n)}, 0.0005, true);
            r.GET_DXF_DATA(DxfBytes{std::string_view(text).substr(0, n)}, 0.0005, false);
        } catch (const DxfError& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
    }
    // Without this check a reader that threw on every input would pass the loop above.
    DXF_CLASS whole;
    load(whole, text);
    EXPECT_FALSE(whole.coords.empty());
}

}  // namespace
}  // namespace tessik
