// Segment output with the origin shift, the DXF writer's exact text and a round trip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_class.h"
#include "tests/dxf/dxf_test_util.h"

namespace tessik {
namespace {

TEST(DxfOutput, OriginShift)
{
    struct Row {
        const char* name;
        DxfSegmentList in;
        DxfSegmentList out;
    };
    const Row rows[] = {
        {"single", {{1, 2, 3, 4}}, {{0, 0, 2, 2}}},
        {"two", {{-5, 1, 0, 0}, {2, 3, 4, -1}}, {{0, 2, 5, 1}, {7, 4, 9, 0}}},
        {"far away", {{100000, 200000, 100001, 200001}}, {{1, 100001, 2, 100002}}},
        {"empty", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        r.coords = row.in;
        EXPECT_EQ(r.DXF_COORDS_GET(true), row.out);
        EXPECT_EQ(r.DXF_COORDS_GET(false), row.in);
        EXPECT_EQ(r.coords, row.in);
    }
}

TEST(DxfOutput, TypeListsShiftByTheirOwnMinimum)
{
    DXF_CLASS r;
    r.add_coords({1, 1, 2, 2}, {0, 0}, {1, 1}, 0, 5);
    r.add_coords({10, 10, 11, 12}, {0, 0}, {1, 1}, 0, 1);
    EXPECT_EQ(r.DXF_COORDS_GET_TYPE(true, true), (DxfSegmentList{{0, 0, 1, 1}}));
    EXPECT_EQ(r.DXF_COORDS_GET_TYPE(false, true), (DxfSegmentList{{0, 0, 1, 2}}));
    EXPECT_EQ(r.DXF_COORDS_GET_TYPE(false, false), (DxfSegmentList{{10, 10, 11, 12}}));
}

TEST(DxfOutput, WriterText)
{
    DXF_CLASS empty;
    const auto head = empty.WriteDXF();
    ASSERT_EQ(head.size(), 86u);
    EXPECT_EQ(head[0], "999");
    EXPECT_EQ(head[1].rfind("DXF created by dxf library <by Tessik, ", 0), 0u);
    EXPECT_EQ(head[1].back(), '>');
    EXPECT_EQ(head[80], "2");
    EXPECT_EQ(head[81], "ENTITIES");
    const std::vector<std::string> tail(head.end() - 4, head.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"  0", "ENDSEC", "0", "EOF"}));

    DXF_CLASS r;
    r.coords = {{1.5, 12, -0.25, 0.00005}, {-0.00004, 2.00005, 1e6, 0.99995}};
    const auto lines = r.WriteDXF(false);
    ASSERT_EQ(lines.size(), 83u + 24 * 2 + 3);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 82),
              std::vector<std::string>(head.begin(), head.begin() + 82));
    const std::vector<std::string> first(lines.begin() + 82, lines.begin() + 106);
    EXPECT_EQ(first,
              (std::vector<std::string>{"  0", "LINE",    "  5", "30",      "100", "AcDbEntity",
                                        "  8", "1",       " 62", "150",     "100", "AcDbLine",
                                        " 10", "1.5000",  " 20", "12.0000", " 30", "0.0000",
                                        " 11", "-0.2500", " 21", "0.0001",  " 31", "0.0000"}));
    EXPECT_EQ(lines[82 + 24 + 13], "-0.0000");
    EXPECT_EQ(lines[82 + 24 + 15], "2.0000");  // 2.00005 is just below the half in binary
    EXPECT_EQ(lines[82 + 24 + 19], "1000000.0000");
    EXPECT_EQ(lines[82 + 24 + 21], "1.0000");

    EXPECT_THROW(r.WriteDXF(true), DxfError);
}

TEST(DxfOutput, WriteThenReadRoundTrip)
{
    DXF_CLASS src;
    dxf_test::load(src, dxf_test::entities_doc(dxf_test::pairs({{0, "CIRCLE"},
                                                                {10, "3.25"},
                                                                {20, "-1"},
                                                                {40, "2"},
                                                                {0, "LINE"},
                                                                {10, "0"},
                                                                {20, "0"},
                                                                {11, "7.123456"},
                                                                {21, "1e-7"}})));
    std::string text;
    for (const auto& line : src.WriteDXF()) text += line + "\n";

    DXF_CLASS back;
    back.GET_DXF_DATA(DxfBytes{text}, 0.0005, true);
    EXPECT_EQ(back.units, "Unitless");
    back.GET_DXF_DATA(DxfBytes{text}, 0.0005, false);
    ASSERT_EQ(back.coords.size(), src.coords.size());
    for (std::size_t k = 0; k < src.coords.size(); ++k) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(back.coords[k][c], src.coords[k][c], 0.00005 + 1e-12);
        }
    }
    EXPECT_EQ(back.eng_coords.size(), back.coords.size());  // colour 150 engraves
    EXPECT_EQ(back.layer_color.at(std::string("1")), 7);
    EXPECT_EQ(back.layer_color.at(std::string("2")), 7);
    EXPECT_EQ(back.comment, src.WriteDXF()[1]);
    EXPECT_EQ(back.dxf_messages, "");
}

// The group pairs of the ENTITIES section of a written text: for each LINE its handle and layer.
struct WrittenLine {
    std::string handle;
    std::string layer;
};
std::vector<WrittenLine> written_lines(const std::vector<std::string>& lines)
{
    std::vector<WrittenLine> out;
    bool entities = false;
    for (std::size_t k = 0; k + 1 < lines.size(); k += 2) {
        const std::string& code = lines[k];
        const std::string& value = lines[k + 1];
        if (code == "2" && value == "ENTITIES") entities = true;
        if (!entities) continue;
        if (code == "  0" && value == "LINE") out.emplace_back();
        if (out.empty()) continue;
        if (code == "  5") out.back().handle = value;
        if (code == "  8") out.back().layer = value;
    }
    return out;
}

// Every LINE has a handle of its own, so that a reader that keeps entities by handle keeps them
// all. With write_layers each segment is on its layer, and the LAYER table lists the layers
// that have segments (names a layer cannot have are made writable); without it, or without
// layers, all are on layer "1" as before.
TEST(DxfOutput, WriterGivesUniqueHandlesAndKeepsLayers)
{
    DXF_CLASS r;
    for (int k = 0; k < 20; ++k) r.coords.push_back({double(k), 0, double(k) + 1, 0});
    r.layers = {"0", "Walls", "Doors", "a*b", "Unused"};
    r.layer_runs = {{0, 1}, {12, 3}, {13, 1}, {15, 2}};
    struct Row {
        const char* name;
        bool write_layers;
        bool with_runs;
        std::vector<std::string> table;
    };
    const Row rows[] = {
        {"layers", true, true, {"Walls", "Doors", "a_b"}},
        {"one layer", false, true, {"1", "2"}},
        {"no layer runs", true, false, {"1", "2"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS w = r;
        w.write_layers = row.write_layers;
        if (!row.with_runs) w.layer_runs.clear();
        const auto lines = w.WriteDXF();
        const auto written = written_lines(lines);
        ASSERT_EQ(written.size(), 20u);
        std::set<std::string> handles;
        for (const auto& line : written) handles.insert(line.handle);
        EXPECT_EQ(handles.size(), 20u);
        EXPECT_EQ(written[0].handle, "30");
        EXPECT_EQ(written[15].handle, "3F");
        EXPECT_EQ(written[19].handle, "43");
        for (std::size_t k = 0; k < written.size(); ++k) {
            std::string want = "1";
            if (row.write_layers && row.with_runs) {
                want = k < 12 ? "Walls" : k == 12 ? "a_b" : k < 15 ? "Walls" : "Doors";
            }
            EXPECT_EQ(written[k].layer, want) << "segment " << k;
        }
        // Read back: the same segments, on the layers written, each layer in the table.
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        DXF_CLASS back;
        back.GET_DXF_DATA(DxfBytes{text}, 0.0005, false);
        EXPECT_EQ(back.coords.size(), 20u);
        std::vector<std::string> table;
        for (const auto& [name, colour] : back.layer_color) {
            if (name) table.push_back(*name);
        }
        std::vector<std::string> want_table = row.table;
        std::sort(want_table.begin(), want_table.end());
        EXPECT_EQ(table, want_table);
        EXPECT_EQ(back.dxf_messages, "");
    }
    // The layered text has the length of the design's for the same number of table entries.
    DXF_CLASS one = r;
    DXF_CLASS layered = r;
    layered.write_layers = true;
    EXPECT_EQ(layered.WriteDXF().size(), one.WriteDXF().size() + 10);
}

// The streaming writer is what WriteDXF collects: same lines, same order, and a stream gets
// each followed by one line feed. Extreme numbers make the longest fixed-notation lines.
TEST(DxfOutput, WriterKeepsUnitsAndTheToleranceOfTheDrawing)
{
    // A circle of radius 1 flattened at 0.0005 inch in the drawing's own unit, written and read
    // back: the unit comes back, and every point stays on the circle within a quarter of the
    // tolerance (four decimals put a metre drawing off by several tolerances).
    struct Row {
        const char* name;
        const char* insunits;
        const char* units;
        double tolerance;
        int decimals;
    };
    const Row rows[] = {
        {"inches", "1", "Inches", 0.0005, 4},
        {"millimetres", "4", "Millimeters", 0.0127, 4},
        {"feet", "2", "Feet", 0.0005 / 12.0, 5},
        {"metres", "6", "Meters", 0.0005 * 25.4 / 1000.0, 6},
        {"kilometres", "7", "Kilometers", 0.0005 * 25.4 / 1e6, 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DXF_CLASS::writer_decimals(row.tolerance), row.decimals);
        const std::string text =
            dxf_test::pairs({{0, "SECTION"},
                             {2, "HEADER"},
                             {9, "$INSUNITS"},
                             {70, row.insunits},
                             {0, "ENDSEC"}}) +
            dxf_test::entities_doc(
                dxf_test::pairs({{0, "CIRCLE"}, {10, "1000.123456789"}, {20, "-3.7"}, {40, "1"}}));
        DXF_CLASS src;
        src.GET_DXF_DATA(DxfBytes{text}, row.tolerance, true);
        ASSERT_EQ(src.units, row.units);
        src.GET_DXF_DATA(DxfBytes{text}, row.tolerance, false);
        std::string written;
        for (const auto& line : src.WriteDXF()) written += line + "\n";
        DXF_CLASS back;
        back.GET_DXF_DATA(DxfBytes{written}, row.tolerance, true);
        EXPECT_EQ(back.units, row.units);
        back.GET_DXF_DATA(DxfBytes{written}, row.tolerance, false);
        ASSERT_EQ(back.coords.size(), src.coords.size());
        for (const auto& seg : back.coords) {
            const double r = std::hypot(seg[0] - 1000.123456789, seg[1] + 3.7);
            EXPECT_LE(std::abs(r - 1.0), row.tolerance / 4.0);
        }
    }
    // A reader that read nothing writes no unit and four decimals.
    EXPECT_EQ(DXF_CLASS::writer_decimals(0.0), 4);
    DXF_CLASS fresh;
    fresh.coords = {{1, 2, 3, 4}};
    const auto lines = fresh.WriteDXF();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "$INSUNITS"), 0);
    EXPECT_EQ(lines[lines.size() - 15], "1.0000");
}

TEST(DxfOutput, StreamingWriterMatchesTheLines)
{
    struct Row {
        const char* name;
        DxfSegmentList coords;
    };
    const Row rows[] = {
        {"none", {}},
        {"two", {{1.5, 12, -0.25, 0.00005}, {-0.00004, 2.00005, 1e6, 0.99995}}},
        {"extremes", {{1.7976931348623157e308, -1.7976931348623157e308, 5e-324, -0.0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        r.coords = row.coords;
        const auto lines = r.WriteDXF(false);
        std::vector<std::string> streamed;
        r.write_dxf([&streamed](std::string_view line) { streamed.emplace_back(line); });
        EXPECT_EQ(streamed, lines);
        std::string joined;
        for (const auto& line : lines) joined += line + "\n";
        std::ostringstream out;
        r.write_dxf(out);
        EXPECT_EQ(out.str(), joined);
    }
}

TEST(DxfOutput, StreamingWriterRefusesClosedLoopsBeforeWriting)
{
    DXF_CLASS r;
    r.coords = {{0, 0, 1, 1}};
    std::size_t calls = 0;
    EXPECT_THROW(r.write_dxf([&calls](std::string_view) { ++calls; }, true), DxfError);
    EXPECT_EQ(calls, 0u);
    std::ostringstream out;
    EXPECT_THROW(r.write_dxf(out, true), DxfError);
    EXPECT_EQ(out.str(), "");
}

// A consumer that fails (a full disk) ends the writing at once.
TEST(DxfOutput, StreamingWriterStopsWhenTheConsumerThrows)
{
    DXF_CLASS r;
    r.coords.assign(1000, DxfSegment{0, 0, 1, 1});
    std::size_t calls = 0;
    const auto failing = [&calls](std::string_view) {
        if (++calls == 100) throw std::runtime_error("disk full");
    };
    EXPECT_THROW(r.write_dxf(failing), std::runtime_error);
    EXPECT_EQ(calls, 100u);
}

}  // namespace
}  // namespace tessik
