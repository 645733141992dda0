/*
 * Reads whole sample programs from disk and checks what must hold for them. Read_G_Code fills
 * g_code_data and sets read_end, and generate_tool_paths turns those records into points. A failed
 * read throws GCodeError, yet the reader can still be asked for its records, messages and read_end
 * afterwards. The samples sit under TESSIK_CORPUS_DIR, which must be defined at compile time; a
 * missing folder or file fails the test.
 */
#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace tessik {
namespace {

const std::filesystem::path corpus = std::filesystem::path(TESSIK_CORPUS_DIR) / "gcode";

TEST(GCodeCorpus, EveryFileReadsWithoutCrashing)
{
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << "sample folder missing: " << corpus;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        for (bool lines : {true, false}) {
            // A new reader for each pass keeps the records and settings of one read out of the
            // next.
            G_Code_Reader reader;
            try {
                reader.Read_G_Code(entry.path().string(), lines, 2.0, "in", "");
                // A read that returns normally must not report failed, and one that throws must. A
                // sample may be refused here, but the two signals have to agree.
                EXPECT_NE(reader.read_end, ReadEnd::failed);
            } catch (const GCodeError& e) {
                EXPECT_EQ(reader.read_end, ReadEnd::failed);
                std::printf("%s: %s\n", entry.path().filename().c_str(), e.what());
            }
            // This runs after a failed read too, so whatever was recorded before the error must
            // also give finite points.
            const PathPointList rows = reader.generate_tool_paths(reader.g_code_data);
            for (const auto& row : rows) {
                ASSERT_TRUE(std::isfinite(row.x) && std::isfinite(row.y) && std::isfinite(row.z));
            }
        }
    }
    // Without this count, a folder with no regular files would pass with nothing checked.
    EXPECT_GT(files, 0);
}

TEST(GCodeCorpus, PrinterFileStopsAtItsEmptyHomingWords)
{
    // 'G162 X Y' on line 10 has X and Y words without values: an error naming the line and the
    // word, with the warnings collected before it kept on the reader.
    const auto path = corpus / "macro-example.gcode";
    ASSERT_TRUE(std::filesystem::exists(path)) << "sample file missing: " << path;
    G_Code_Reader reader;
    try {
        reader.Read_G_Code(path.string(), true);
        ADD_FAILURE() << "expected an error";
    } catch (const GCodeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ERROR: G-Code Line 10: the value of word X '' is not a number");
    }
    EXPECT_EQ(reader.read_end, ReadEnd::failed);
    EXPECT_TRUE(reader.messages.empty());
}

TEST(GCodeCorpus, ArcPiecesLieOnTheirRadius)
{
    const auto path = corpus / "full_xy.ngc";
    ASSERT_TRUE(std::filesystem::exists(path)) << "sample file missing: " << path;
    G_Code_Reader reader;
    reader.Read_G_Code(path.string(), false);
    int arcs = 0;
    for (const auto& record : reader.g_code_data) {
        const auto* arc = std::get_if<ArcMove>(&record);
        // Other kinds of record give a null pointer here, and arcs marked with centre_error have
        // no centre to measure from.
        if (arc == nullptr || arc->centre_error) continue;
        ++arcs;
        const double cx = arc->centre.x.number();
        const double cy = arc->centre.y.number();
        const double r = std::hypot(arc->start.x.number() - cx, arc->start.y.number() - cy);
        const auto pieces = reader.arc2lines(arc->start, arc->end, arc->centre, arc->kind);
        // At the default step of 2 degrees, 270 / 2 = 135.
        EXPECT_EQ(pieces.size(), 135u);  // 270 degrees counter-clockwise
        // A counter-clockwise arc ends on its start radius in the direction of its end.
        EXPECT_NEAR(pieces.back().end.x.number(), arc->end.x.number(), 1e-12);
        EXPECT_NEAR(pieces.back().end.y.number(), arc->end.y.number(), 1e-12);
        for (const auto& piece : pieces) {
            EXPECT_NEAR(std::hypot(piece.end.x.number() - cx, piece.end.y.number() - cy), r, 1e-9);
        }
    }
    // Fixes how many arcs passed the filter, so the checks in the loop can't be skipped without
    // notice.
    EXPECT_EQ(arcs, 1);
}

TEST(GCodeCorpus, StellabeeGivesAPath)
{
    const auto path = corpus / "stellabee1.ngc";
    ASSERT_TRUE(std::filesystem::exists(path)) << "sample file missing: " << path;
    G_Code_Reader reader;
    reader.Read_G_Code(path.string(), true);
    EXPECT_EQ(reader.read_end, ReadEnd::complete);
    // The count is a floor, not an exact figure: it catches a path cut short.
    EXPECT_GT(reader.generate_tool_paths(reader.g_code_data).size(), 160000u);
}

}  // namespace
}  // namespace tessik
