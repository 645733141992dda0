// Every sampled prefix of a few valid DXF drawings, read the way the viewer reads them (a units
// pass, then a flattening pass with 0.0005 inch in drawing units), ends in segments or DxfError,
// and the segments handed out are finite numbers.
#include "dxf/dxf_class.h"
#include "dxf/dxf_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/robustness/prefixes.h"

namespace {

using tessik::DXF_CLASS;
using tessik::DxfBytes;
using tessik::DxfError;
using tessik::robustness::NamedFile;
using tessik::robustness::sampled_prefix_lengths;

// Header, a layer table, a block inserted inside another, and one of each curve the flattener
// knows. The group values are written the way exporters write them: padded codes, CRLF.
const char kDrawing[] =
    "999\r\ncut short: every part of a drawing\r\n"
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$INSUNITS\r\n 70\r\n     4\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n 70\r\n1\r\n"
    "  0\r\nLAYER\r\n  2\r\nENGRAVE\r\n 70\r\n0\r\n 62\r\n5\r\n  6\r\nCONTINUOUS\r\n"
    "  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n"
    "  0\r\nBLOCK\r\n  8\r\n0\r\n  2\r\nLEAF\r\n 70\r\n0\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n"
    "  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 11\r\n1.0\r\n 21\r\n1.0\r\n"
    "  0\r\nENDBLK\r\n  8\r\n0\r\n"
    "  0\r\nBLOCK\r\n  8\r\n0\r\n  2\r\nBRANCH\r\n 70\r\n0\r\n 10\r\n1.0\r\n 20\r\n0.0\r\n"
    "  0\r\nINSERT\r\n  8\r\n0\r\n  2\r\nLEAF\r\n 10\r\n2.0\r\n 20\r\n0.0\r\n 41\r\n2.0\r\n"
    " 42\r\n0.5\r\n 50\r\n30.0\r\n"
    "  0\r\nENDBLK\r\n  8\r\n0\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
    "  0\r\nINSERT\r\n  8\r\n0\r\n  2\r\nBRANCH\r\n 10\r\n10.0\r\n 20\r\n10.0\r\n 50\r\n45.0\r\n"
    "  0\r\nARC\r\n  8\r\n0\r\n 10\r\n5.0\r\n 20\r\n5.0\r\n 40\r\n2.5\r\n 50\r\n0.0\r\n"
    " 51\r\n135.0\r\n"
    "  0\r\nCIRCLE\r\n  8\r\nENGRAVE\r\n 10\r\n-3.0\r\n 20\r\n4.0\r\n 40\r\n1.0\r\n"
    "  0\r\nLWPOLYLINE\r\n  8\r\n0\r\n 90\r\n3\r\n 70\r\n1\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n"
    " 42\r\n0.5\r\n 10\r\n4.0\r\n 20\r\n0.0\r\n 10\r\n4.0\r\n 20\r\n3.0\r\n 42\r\n-1.0\r\n"
    "  0\r\nPOLYLINE\r\n  8\r\n0\r\n 66\r\n1\r\n 70\r\n0\r\n"
    "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n0.0\r\n 20\r\n-1.0\r\n 42\r\n0.25\r\n"
    "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n2.0\r\n 20\r\n-1.0\r\n"
    "  0\r\nSEQEND\r\n  8\r\n0\r\n"
    "  0\r\nELLIPSE\r\n  8\r\n0\r\n 10\r\n1.0\r\n 20\r\n1.0\r\n 30\r\n0.0\r\n 11\r\n3.0\r\n"
    " 21\r\n1.0\r\n 31\r\n0.0\r\n 40\r\n0.5\r\n 41\r\n0.0\r\n 42\r\n3.5\r\n"
    "  0\r\nSPLINE\r\n  8\r\n0\r\n 70\r\n8\r\n 71\r\n3\r\n 72\r\n8\r\n 73\r\n4\r\n"
    " 40\r\n0.0\r\n 40\r\n0.0\r\n 40\r\n0.0\r\n 40\r\n0.0\r\n"
    " 40\r\n1.0\r\n 40\r\n1.0\r\n 40\r\n1.0\r\n 40\r\n1.0\r\n"
    " 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n 10\r\n1.0\r\n 20\r\n2.0\r\n 30\r\n0.0\r\n"
    " 10\r\n3.0\r\n 20\r\n-1.0\r\n 30\r\n0.0\r\n 10\r\n4.0\r\n 20\r\n1.0\r\n 30\r\n0.0\r\n"
    "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

// Inches per drawing unit; a drawing without one is taken in the preset unit.
double inches_per_unit(const std::string& units)
{
    return tessik::dxf_unit_inches(tessik::dxf_unit_or_default(units).value_or("Inches"))
        .value_or(1.0);
}

std::vector<NamedFile> drawings()
{
    std::vector<NamedFile> files = {{"every part", kDrawing}};
    tessik::robustness::add_corpus_files(
        files,
        {"dxf/issue42.dxf", "dxf/splines.dxf", "dxf/ellipticalarcs.dxf", "dxf/ASCII_R12.dxf"}, 120);
    return files;
}

// The viewer's two passes; returns the segments handed out.
tessik::DxfSegmentList read_like_the_viewer(std::string_view text)
{
    DXF_CLASS reader;
    try {
        if (reader.GET_DXF_DATA(DxfBytes{text}, 0.0005, true) == DXF_CLASS::kDataRead) {
            reader.GET_DXF_DATA(DxfBytes{text}, 0.0005 / inches_per_unit(reader.units), false);
        }
    } catch (const DxfError&) {
        // The viewer still shows what was read.
    }
    return reader.DXF_COORDS_GET(false);
}

TEST(DxfTruncation, EveryPrefixEndsInSegmentsOrDxfErrorWithFiniteSegments)
{
    for (const NamedFile& file : drawings()) {
        SCOPED_TRACE(file.name);
        ASSERT_FALSE(read_like_the_viewer(file.bytes).empty());
        for (std::size_t n : sampled_prefix_lengths(file.bytes.size(), file.samples)) {
            SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
            const tessik::robustness::PrefixCopy prefix(file.bytes, n);
            try {
                for (const auto& segment : read_like_the_viewer(prefix.view())) {
                    ASSERT_TRUE(std::isfinite(segment[0]) && std::isfinite(segment[1]) &&
                                std::isfinite(segment[2]) && std::isfinite(segment[3]));
                }
            } catch (const std::exception& error) {
                ADD_FAILURE() << "not a DxfError: " << error.what();
            }
        }
    }
}

}  // namespace

namespace {

// Hostile drawings found while fuzzing: a few hundred bytes must not cost millions of segments
// or evaluations, nor a message line for each evaluation.

std::string pairs(const std::vector<std::pair<int, std::string>>& groups)
{
    std::string text;
    for (const auto& [code, value] : groups) text += std::to_string(code) + "\n" + value + "\n";
    return text;
}

// Flattens `drawing` with `reader`; the DxfError's message, or empty when there is none.
std::string flatten_error(DXF_CLASS& reader, const std::string& drawing)
{
    try {
        reader.GET_DXF_DATA(DxfBytes{drawing}, 0.0005, false);
    } catch (const DxfError& e) {
        return e.what();
    }
    return {};
}

// An ARC is walked from its start to its end angle without reducing the span to one turn, so an
// end angle of 2.07e7 degrees asks for almost ten million chords.
TEST(DxfHostile, SmallDrawingCannotDemandMillionsOfSegments)
{
    const std::string drawing = pairs({{0, "SECTION"},
                                       {2, "ENTITIES"},
                                       {0, "ARC"},
                                       {8, "0"},
                                       {10, "0"},
                                       {20, "0"},
                                       {40, "3"},
                                       {50, "0"},
                                       {51, "2.07e7"},
                                       {0, "ENDSEC"},
                                       {0, "EOF"}});
    DXF_CLASS reader;
    const std::string error = flatten_error(reader, drawing);
    EXPECT_EQ(error,
              "DXF Import: more than 1000000 segments needed; drawing not loaded completely "
              "(line 5).");
    EXPECT_LE(reader.DXF_COORDS_GET(false).size(), 1'000'000u);
}

// Eight levels of blocks, each inserting the next ten times: ten million evaluations of an
// entity the flattener ignores, each adding a message line.
TEST(DxfHostile, NestedInsertionsStopEarlyWithFewMessages)
{
    std::vector<std::pair<int, std::string>> groups = {{0, "SECTION"}, {2, "BLOCKS"}};
    for (int level = 0; level < 8; ++level) {
        groups.insert(groups.end(),
                      {{0, "BLOCK"}, {2, "B" + std::to_string(level)}, {10, "0"}, {20, "0"}});
        if (level == 7) {
            groups.insert(groups.end(), {{0, "POINT"}, {10, "0"}, {20, "0"}});
        } else {
            for (int k = 0; k < 10; ++k) {
                groups.insert(groups.end(), {{0, "INSERT"},
                                             {2, "B" + std::to_string(level + 1)},
                                             {10, std::to_string(k)},
                                             {20, "0"}});
            }
        }
        groups.push_back({0, "ENDBLK"});
    }
    groups.insert(groups.end(), {{0, "ENDSEC"},
                                 {0, "SECTION"},
                                 {2, "ENTITIES"},
                                 {0, "INSERT"},
                                 {2, "B0"},
                                 {10, "0"},
                                 {20, "0"},
                                 {0, "ENDSEC"},
                                 {0, "EOF"}});
    const std::string drawing = pairs(groups);
    DXF_CLASS reader;
    const std::string error = flatten_error(reader, drawing);
    EXPECT_EQ(error,
              "DXF Import: more than 1000000 entities to evaluate (block insertions); drawing "
              "not loaded completely (line 561).");  // an INSERT in block B6
    EXPECT_LT(reader.dxf_messages.size(), std::size_t{1} << 20);
    const std::string_view closing = "\nDXF Import: more messages not shown";
    ASSERT_GE(reader.dxf_messages.size(), closing.size());
    EXPECT_EQ(
        std::string_view(reader.dxf_messages).substr(reader.dxf_messages.size() - closing.size()),
        closing);
}

}  // namespace
