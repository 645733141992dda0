// The layer each flattened segment is drawn on: the layer table, runs of segments, and block
// entities on layer "0" taking the layer of their INSERT.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxf/dxf_class.h"
#include "dxf/dxf_colours.h"
#include "tests/dxf/dxf_test_util.h"

namespace tessik {
namespace {

using dxf_test::entities_doc;
using dxf_test::load;
using dxf_test::pairs;

std::string line_on(const char* layer, const char* x)
{
    return pairs({{0, "LINE"}, {8, layer}, {10, x}, {20, "0"}, {11, x}, {21, "1"}});
}

// The layer name of every segment of coords, in order, read back through layer_runs.
std::vector<std::string> segment_layers(const DXF_CLASS& r)
{
    std::vector<std::string> out;
    for (std::size_t k = 0; k < r.layer_runs.size(); ++k) {
        const std::size_t end =
            k + 1 < r.layer_runs.size() ? r.layer_runs[k + 1].first : r.coords.size();
        for (std::size_t s = r.layer_runs[k].first; s < end; ++s) {
            out.push_back(r.layers.at(r.layer_runs[k].layer));
        }
    }
    return out;
}

using Names = std::vector<std::string>;

TEST(DxfLayers, PlainEntitiesKeepTheirLayerInRuns)
{
    // The table names "Unused" and "B" first; "A" and "0" (an entity without group 8) are
    // added as they are met. A circle is one run of many segments.
    const std::string table = pairs({{0, "SECTION"},
                                     {2, "TABLES"},
                                     {0, "TABLE"},
                                     {2, "LAYER"},
                                     {0, "LAYER"},
                                     {2, "Unused"},
                                     {62, "3"},
                                     {0, "LAYER"},
                                     {2, "B"},
                                     {62, "1"},
                                     {0, "ENDTAB"},
                                     {0, "ENDSEC"}});
    const std::string body = line_on("A", "0") + line_on("A", "1") + line_on("B", "2") +
                             pairs({{0, "CIRCLE"}, {8, "B"}, {10, "5"}, {20, "0"}, {40, "1"}}) +
                             pairs({{0, "LINE"}, {10, "9"}, {20, "0"}, {11, "9"}, {21, "1"}}) +
                             line_on("A", "3");
    DXF_CLASS r;
    load(r, table + entities_doc(body));
    EXPECT_EQ(r.layers, (Names{"Unused", "B", "A", "0"}));
    ASSERT_EQ(r.coords.size(), 3u + 99u + 2u);
    ASSERT_EQ(r.layer_runs.size(), 4u);  // A A | B circle | 0 | A
    EXPECT_EQ(r.layer_runs[1].first, 2u);
    EXPECT_EQ(r.layer_runs[2].first, 102u);
    EXPECT_EQ(r.layer_segment_counts(), (std::vector<std::size_t>{0, 100, 3, 1}));
    EXPECT_EQ(segment_layers(r).back(), "A");

    // Segments hidden by a colour or a switched-off layer are on no layer at all.
    DXF_CLASS hidden;
    load(
        hidden,
        entities_doc(
            line_on("A", "0") +
            pairs({{0, "LINE"}, {8, "C"}, {62, "-1"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}) +
            line_on("A", "1")));
    EXPECT_EQ(hidden.layer_runs.size(), 1u);
    EXPECT_EQ(hidden.layer_segment_counts(), std::vector<std::size_t>{2});
}

std::string block(const char* name, const std::string& body)
{
    return pairs({{0, "BLOCK"}, {8, "0"}, {2, name}, {10, "0"}, {20, "0"}}) + body +
           pairs({{0, "ENDBLK"}});
}

std::string insert_on(const char* layer, const char* name)
{
    if (layer == nullptr) return pairs({{0, "INSERT"}, {2, name}, {10, "0"}, {20, "0"}});
    return pairs({{0, "INSERT"}, {8, layer}, {2, name}, {10, "0"}, {20, "0"}});
}

TEST(DxfLayers, BlockEntitiesOnLayerZeroTakeTheInsertLayer)
{
    // Block "P": one line on "0", one on "B". Block "N": a line on "0" and INSERTs of "P" on
    // layer "0" and on layer "M".
    const std::string blocks =
        "0\nSECTION\n2\nBLOCKS\n" + block("P", line_on("0", "0") + line_on("B", "1")) +
        block("N", line_on("0", "5") + insert_on("0", "P") + insert_on("M", "P")) + "0\nENDSEC\n";
    struct Row {
        const char* name;
        std::string entities;
        Names expect;
    };
    const Row rows[] = {
        {"insert on A", insert_on("A", "P"), {"A", "B"}},
        {"insert on 0", insert_on("0", "P"), {"0", "B"}},
        {"insert without layer", insert_on(nullptr, "P"), {"0", "B"}},
        // The innermost layer other than "0", going outward.
        {"nested", insert_on("A", "N"), {"A", "A", "B", "M", "B"}},
        // After an INSERT, entities on "0" are on "0" again.
        {"after insert", insert_on("A", "P") + line_on("0", "9"), {"A", "B", "0"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        load(r, blocks + entities_doc(row.entities));
        EXPECT_EQ(segment_layers(r), row.expect);
    }
}

TEST(DxfLayers, LaterEntitiesSectionReplacesTheRuns)
{
    // A second ENTITIES section replaces the segments of the first, and their layer runs.
    const std::string text = "0\nSECTION\n2\nENTITIES\n" + line_on("A", "0") +
                             "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + line_on("B", "1") +
                             "0\nENDSEC\n0\nEOF\n";
    DXF_CLASS r;
    load(r, text);
    ASSERT_EQ(r.coords.size(), 1u);
    EXPECT_EQ(segment_layers(r), Names{"B"});
}

TEST(DxfLayers, TooManyLayersShareOneRecord)
{
    // A new layer on every entity: past kMaxLayers they are recorded on one more layer.
    const std::size_t extra = 3;
    std::string body;
    for (std::size_t k = 0; k < DXF_CLASS::kMaxLayers + extra; ++k) {
        body += "0\nLINE\n8\nL" + std::to_string(k) + "\n10\n0\n20\n0\n11\n1\n21\n0\n";
    }
    DXF_CLASS r;
    load(r, entities_doc(body));
    ASSERT_EQ(r.layers.size(), DXF_CLASS::kMaxLayers + 1);
    EXPECT_EQ(r.layers.back(), DXF_CLASS::kOtherLayers);
    EXPECT_EQ(r.layer_segment_counts().back(), extra);
    EXPECT_EQ(r.layer_runs.size(), DXF_CLASS::kMaxLayers + 1);
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

// Keeps what a segment sink hears, forgetting what came after a mark on rewind.
class RecordingSink : public DXF_CLASS::SegmentSink {
  public:
    void segment(const DxfSegment& line, std::uint32_t layer) override
    {
        segments.push_back(line);
        layers.push_back(layer);
    }
    void mark() override
    {
        ++marks;
        m_mark = segments.size();
    }
    void rewind() override
    {
        ++rewinds;
        segments.resize(m_mark);
        layers.resize(m_mark);
    }

    DxfSegmentList segments;
    std::vector<std::uint32_t> layers;
    int marks = 0;
    int rewinds = 0;

  private:
    std::size_t m_mark = 0;
};

// A sink hears every segment the reader stores, with the layer layer_runs gives it; without
// keep_coords the reader's own lists stay empty. A second ENTITIES section rewinds the sink as
// it replaces the reader's segments.
TEST(DxfSegmentSink, HearsWhatCoordsHolds)
{
    const std::string one_section = entities_doc(
        line_on("A", "0") + pairs({{0, "CIRCLE"}, {8, "B"}, {10, "5"}, {20, "0"}, {40, "1"}}) +
        line_on("A", "3"));
    const std::string second = pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + line_on("C", "7") +
                               line_on("A", "8") + pairs({{0, "ENDSEC"}});
    const std::string two_sections =
        one_section.substr(0, one_section.size() - 6) + second + "0\nEOF\n";
    struct Row {
        const char* name;
        std::string text;
        int rewinds;
    };
    const Row rows[] = {{"one ENTITIES section", one_section, 0},
                        {"a second section replaces the first", two_sections, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS plain;
        load(plain, row.text);
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(keep ? "coords kept" : "coords not kept");
            RecordingSink sink;
            DXF_CLASS r;
            r.keep_coords = keep;
            r.segment_sink = &sink;
            load(r, row.text);
            EXPECT_EQ(sink.segments, plain.coords);
            std::vector<std::string> names;
            for (const std::uint32_t layer : sink.layers) names.push_back(r.layers.at(layer));
            EXPECT_EQ(names, segment_layers(plain));
            EXPECT_EQ(sink.marks, 1);
            EXPECT_EQ(sink.rewinds, row.rewinds);
            EXPECT_EQ(r.segment_count(), plain.coords.size());
            EXPECT_EQ(r.coords.empty(), !keep);
            EXPECT_EQ(r.layer_runs.empty(), !keep);
            EXPECT_TRUE(r.eng_coords.empty() || keep);
            EXPECT_TRUE(r.cut_coords.empty() || keep);
        }
    }
}

// Keeps the colour code of each segment a sink hears.
class ColourSink : public DXF_CLASS::SegmentSink {
  public:
    void segment(const DxfSegment&, std::uint32_t layer) override { segment({}, layer, 0); }
    void segment(const DxfSegment&, std::uint32_t layer, std::uint32_t colour) override
    {
        layers.push_back(layer);
        colours.push_back(colour);
    }
    void mark() override {}
    void rewind() override {}
    std::vector<std::uint32_t> layers;
    std::vector<std::uint32_t> colours;
};

// The index colours as CAD programs draw them: the named ones, the hue wheel in five
// brightnesses, full and half saturated, the greys, and 7 the foreground.
TEST(DxfColours, IndexColours)
{
    const struct {
        std::uint32_t code;
        std::uint32_t rgb;
    } rows[] = {{1, 0xFF0000},   {2, 0xFFFF00},   {3, 0x00FF00},  {5, 0x0000FF},  {6, 0xFF00FF},
                {8, 0x808080},   {10, 0xFF0000},  {11, 0xFF7F7F}, {12, 0xCC0000}, {19, 0x4C2626},
                {20, 0xFF3F00},  {21, 0xFF9F7F},  {30, 0xFF7F00}, {50, 0xFFFF00}, {90, 0x00FF00},
                {170, 0x0000FF}, {250, 0x333333}, {255, 0xFFFFFF}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        const CadColour c = cad_colour(row.code);
        EXPECT_FALSE(c.foreground);
        EXPECT_EQ(c.rgb, row.rgb);
    }
    EXPECT_TRUE(cad_colour(7).foreground);
    EXPECT_TRUE(cad_colour(0).foreground);
    EXPECT_EQ(cad_colour(kTrueColour | 0x123456).rgb, 0x123456u);
    EXPECT_EQ(colour_code(3, std::nullopt), 3u);
    EXPECT_EQ(colour_code(-3, std::nullopt), 3u);  // a layer switched off keeps its colour
    EXPECT_EQ(colour_code(3, 0xABCDEF), kTrueColour | 0xABCDEF);
    EXPECT_EQ(colour_code(256, std::nullopt), 0u);
    EXPECT_EQ(colour_code(std::nullopt, std::nullopt), 0u);
}

// Each segment's colour as CAD programs draw it: its layer's (0), its own index colour, its own
// true colour (group 420 over 62), its INSERT's for colour 0 (by block), the foreground for
// colour 0 outside a block; a layer's colour from the table, its true colour first.
TEST(DxfColours, SegmentsHearTheirColours)
{
    const std::string tables = pairs({{0, "SECTION"},
                                      {2, "TABLES"},
                                      {0, "TABLE"},
                                      {2, "LAYER"},
                                      {0, "LAYER"},
                                      {2, "Red"},
                                      {62, "1"},
                                      {0, "LAYER"},
                                      {2, "Teal"},
                                      {62, "3"},
                                      {420, "32896"},
                                      {0, "ENDTAB"},
                                      {0, "ENDSEC"}});
    const auto line = [](const char* layer, const char* x,
                         std::vector<std::pair<int, std::string>> more) {
        std::string text = pairs({{0, "LINE"}, {8, layer}});
        for (const auto& [code, value] : more) text += pairs({{code, value}});
        return text + pairs({{10, x}, {20, "0"}, {11, x}, {21, "1"}});
    };
    const std::string blocks = pairs({{0, "SECTION"}, {2, "BLOCKS"}}) +
                               block("B", line("0", "0", {{62, "0"}}) + line("0", "1", {})) +
                               pairs({{0, "ENDSEC"}});
    const std::string body =
        line("Red", "0", {}) + line("Red", "1", {{62, "2"}}) +
        line("Red", "2", {{62, "2"}, {420, "65280"}}) + line("Teal", "3", {{62, "256"}}) +
        line("Red", "4", {{62, "0"}}) +
        pairs({{0, "INSERT"}, {8, "Teal"}, {62, "6"}, {2, "B"}, {10, "0"}, {20, "0"}}) +
        pairs({{0, "INSERT"}, {8, "Red"}, {2, "B"}, {10, "0"}, {20, "0"}});
    const std::string text =
        "0\nSECTION\n2\nHEADER\n0\nENDSEC\n" + tables + blocks + entities_doc(body);
    DXF_CLASS r;
    ColourSink sink;
    r.segment_sink = &sink;
    load(r, text);
    EXPECT_EQ(sink.colours,
              (std::vector<std::uint32_t>{0, 2, kTrueColour | 0x00FF00, 0, kForegroundIndex,
                                          // the first INSERT (magenta): by block, then by layer
                                          6, 0,
                                          // the second, by layer on "Red": its layer's colour
                                          1, 0}));
    std::vector<std::string> layers;
    for (const std::uint32_t layer : sink.layers) layers.push_back(r.layers.at(layer));
    EXPECT_EQ(layers, (Names{"Red", "Red", "Red", "Teal", "Red", "Teal", "Teal", "Red", "Red"}));
    EXPECT_EQ(r.layer_colour(0), 1u);
    EXPECT_EQ(r.layer_colour(1), kTrueColour | 0x008080);
    EXPECT_EQ(r.layer_colour(99), 0u);
}

}  // namespace
}  // namespace tessik
