// The streamed reading draws exactly what the record list draws.

#include "gcode/g_code_reader.h"
#include "gcode/record_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tessik {
namespace {

namespace fs = std::filesystem;

void expect_same_rows(const PathPointList& got, const PathPointList& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Bit for bit: the view and the goldens see no difference.
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(PathPoint)), 0) << "row " << i;
    }
}

// A reading that keeps no rows gives the figures of the rows a reading that keeps them gives,
// bit for bit (the sign of a zero included), and ends the same way.
void expect_same_figures(const G_Code_Reader& kept_reader, const GCodePaths& kept,
                         const G_Code_Reader& figures_reader, const GCodePaths& figures)
{
    EXPECT_FALSE(kept.tool_figures.has_value());
    ASSERT_TRUE(figures.tool_figures.has_value());
    EXPECT_TRUE(figures.tool_paths.empty());
    EXPECT_TRUE(figures.rapid_paths.empty());
    EXPECT_EQ(figures_reader.read_end, kept_reader.read_end);
    EXPECT_EQ(figures_reader.stop_message, kept_reader.stop_message);
    EXPECT_EQ(figures_reader.messages, kept_reader.messages);
    EXPECT_EQ(figures.moves, kept.moves);
    EXPECT_EQ(figures.records, kept.records);
    const PathFigures want = path_figures(kept.tool_paths);
    const PathFigures& got = *figures.tool_figures;
    EXPECT_EQ(got.segments, want.segments);
    EXPECT_EQ(got.empty, want.empty);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.min[a]),
                  std::bit_cast<std::uint64_t>(want.min[a]))
            << "min of axis " << a;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.max[a]),
                  std::bit_cast<std::uint64_t>(want.max[a]))
            << "max of axis " << a;
    }
}

// Reads `program` both ways and compares rows, ends and messages; and once more for the figures
// alone.
void expect_same_reading(const std::string& program)
{
    G_Code_Reader records;
    try {
        records.read_g_code_buffer(program, true);
    } catch (const GCodeError&) {
    }
    G_Code_Reader streamed;
    const GCodePaths paths = streamed.read_g_code_paths_buffer(program);
    EXPECT_TRUE(streamed.g_code_data.empty());
    EXPECT_EQ(streamed.read_end, records.read_end);
    EXPECT_EQ(streamed.stop_message, records.stop_message);
    EXPECT_EQ(streamed.messages, records.messages);
    expect_same_rows(paths.tool_paths, records.generate_tool_paths(records.g_code_data));
    expect_same_rows(paths.rapid_paths, records.generate_rapid_paths(records.g_code_data));
    std::size_t moves = 0;
    for (const auto& record : records.g_code_data) moves += move_kind(record) >= 0 ? 1 : 0;
    EXPECT_EQ(paths.moves, moves);
    EXPECT_EQ(paths.records, records.g_code_data.size());

    G_Code_Reader figures_reader;
    figures_reader.keep_rows = false;
    expect_same_figures(streamed, paths, figures_reader,
                        figures_reader.read_g_code_paths_buffer(program));
}

TEST(PathStream, SameRowsAsTheRecordList)
{
    const struct {
        const char* name;
        const char* program;
    } rows[] = {
        {"axes named late: the first moves resolve", "G1 X1 Y1\nG1 Z-1\nG0 X5\nG1 X6\n"},
        {"an axis never named", "G1 X1 Y1 F5\nG1 X2\nG0 X3\nG1 Y4\n"},
        {"incremental offsets on unset axes", "G91 G1 X1\nG1 Y1\nG90 G1 Z1\nG1 X5 Y5\n"},
        {"arcs, cycles and rapids", "G0 X0 Y0 Z1\nG1 Z-1 F5\nG2 X2 Y0 R1\nG81 X3 Y3 Z-1 R0.1\n"},
        {"work offsets",
         "G10 L2 P1 X-2 Y1 R60\nG0 X0 Y0 Z1\nG1 Z-1 F5\nG2 X2 Y0 R1\nG92 X0\nG1 X1\n"},
        {"returns to stored places", "G0 X1 Y1\nG1 Z-1 F5\nG28 Z1\nG30.1\nG0 X3\nG30\nG1 X2\n"},
        {"subroutines and loops",
         "G0 X0 Y0 Z1\no1 call [2]\n#5=0\no2 while [#5 LT 3]\no1 call [#5]\n#5=[#5+1]\n"
         "o2 endwhile\nM2\no1 sub\nG0 X#1 Y0\nG1 Z-1 F5\nG3 X[#1+1] Y1 R1\nG0 Z1\n"
         "o1 endsub\n"},
        {"stops early, unresolved", "G1 X1\n#1=[1+]\nG1 Y2 Z3\n"},
        {"fails part-way", "G0 X0 Y0 Z0\nG1 X1\nG1 X[1/0]\nG1 X3\n"},
        // The record list resolves the first moves only when the whole program is read.
        {"fails after the first moves", "G20\nG1 X1 Y0 Z0 F10\nG1 X1 Y1\nG1 X[1/0] Y2\n"},
        {"fails after first moves that end elsewhere unresolved",
         "G1 X1 Y1\nG0 Z5\nG1 X2\nG1 Y3\nG1 X[1/0]\n"},
        {"incremental first move, then stops", "G91 G1 X1\nG90 G0 X0 Y0 Z0\nG1 X1\n#1=[1+]\n"},
        {"empty", ""},
        {"no line end at the end", "G0 X0 Y0 Z0\r\nG1 X1\rG1 Y1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expect_same_reading(row.program);
    }
}

// The rows of the first moves change with the way the reading ends: a complete reading resolves
// their unset coordinates, one that fails or stops does not. Each program is read whole and cut
// short after each of its lines, by an error and by a failed definition.
TEST(PathStream, SameRowsWhereverTheReadingEnds)
{
    const struct {
        const char* name;
        std::vector<std::string> lines;
    } programs[] = {
        {"no Z at all",
         {"G1 X1 Y1 F5", "G1 X2", "G0 X3 Y3", "G1 Y4", "G1 X1 Y1", "G1 X1 Y1", "G2 X3 Y1 I1 J0",
          "G0 X0 Y0", "G1 X1"}},
        {"Z set late, after cuts and rapids",
         {"G1 X1 Y1", "G0 X2", "G1 Y2", "G1 X2 Y2", "G1 Z-1", "G1 X5", "G0 Z1", "G1 X6 Y6"}},
        {"Z set late where the first moves end", {"G1 X1 Y1", "G1 X2", "G0 Z0", "G1 X2 Y1"}},
        {"X set late", {"G1 Y1 Z0", "G1 Y2", "G1 Z-1", "G1 X3", "G1 Y3", "G1 X3 Y3"}},
        {"incremental moves on unset axes",
         {"G91 G1 Z-1", "G1 X1", "G1 Z1", "G90 G1 X1 Y1", "G2 X3 Y1 Z2 I1 J0", "G1 X4"}},
        {"offsets that equal the first values",
         {"G91 G1 X1", "G1 Y2", "G90 G1 X1 Y2", "G1 Z0", "G1 X0 Y0 Z0"}},
        {"a cycle down to a set Z from an unset R level",
         {"G1 X0 Y0", "G85 X1 Y1 G91 R1 G90 Z-1", "G80", "G1 X2", "G1 Z3"}},
        {"the first moves end at an offset the next move starts from",
         {"G1 X1 Y1", "G91 G1 Z2", "G90 G0 Z5", "G91 G0 Z-3", "G90 G1 X2", "G1 Y3"}},
        // Set and unset heights of the same number: resolved, the first moves make more rows
        // than they were first drawn as.
        {"cycles that leave Z unset",
         {"G91 G85 X0 Y0 R1 G90 Z-1", "G91 G85 X0 Y0 R0 G90 Z1", "G91 G85 X0 Y0 R0 G90 Z1",
          "G90 G80 G1 X1 Y1", "G1 X2"}},
        {"signed zeros", {"G1 X0 Y0", "G0 X-0", "G1 X-0 Y0", "G1 X0", "G1 X1", "G0 Z-0", "G1 Z0"}},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        std::string whole;
        for (const std::string& line : program.lines) whole += line + "\n";
        expect_same_reading(whole);
        for (const char* ending : {"G1 X[1/0]", "#1=[1+]"}) {
            for (std::size_t cut = 0; cut <= program.lines.size(); ++cut) {
                std::string text;
                for (std::size_t i = 0; i < program.lines.size(); ++i) {
                    if (i == cut) text += std::string(ending) + "\n";
                    text += program.lines[i] + "\n";
                }
                if (cut == program.lines.size()) text += std::string(ending) + "\n";
                SCOPED_TRACE(text);
                expect_same_reading(text);
            }
        }
    }
}

TEST(PathStream, FilesReadInChunksMatchTheWholeFile)
{
    const fs::path corpus = fs::path(TESSIK_CORPUS_DIR) / "gcode";
    std::vector<fs::path> files;
    for (const char* name : {"stellabee1.ngc", "cds.ngc", "Pasta.ngc", "full_xy.ngc"}) {
        files.push_back(corpus / name);
        ASSERT_TRUE(fs::exists(files.back())) << "sample file missing: " << files.back();
    }
    // Over a megabyte with CR LF ends, so lines and line ends straddle the reading's chunks.
    const fs::path crlf = fs::path(::testing::TempDir()) / "tessik_stream_crlf.ngc";
    {
        std::FILE* f = std::fopen(crlf.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("G0 X0 Y0 Z0\r\n", f);
        for (int i = 0; i < 60000; ++i) std::fprintf(f, "G1 X%d.%04d Y%d F10\r\n", i, i, i % 7);
        std::fclose(f);
    }
    files.push_back(crlf);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        G_Code_Reader records;
        records.Read_G_Code(file.string(), true);
        G_Code_Reader streamed;
        const GCodePaths paths = streamed.read_g_code_paths(file.string());
        EXPECT_EQ(streamed.read_end, records.read_end);
        EXPECT_EQ(streamed.messages, records.messages);
        expect_same_rows(paths.tool_paths, records.generate_tool_paths(records.g_code_data));
        expect_same_rows(paths.rapid_paths, records.generate_rapid_paths(records.g_code_data));
        G_Code_Reader figures_reader;
        figures_reader.keep_rows = false;
        expect_same_figures(streamed, paths, figures_reader,
                            figures_reader.read_g_code_paths(file.string()));
    }
    fs::remove(crlf);

    G_Code_Reader missing;
    missing.read_g_code_paths("/nonexistent/x.ngc");
    EXPECT_EQ(missing.read_end, ReadEnd::unreadable);
    EXPECT_EQ(missing.messages,
              std::vector<std::string>{
                  "Unable to open file: /nonexistent/x.ngc (No such file or directory)"});
}

// Lines are found eight bytes at a time: a line end at every place of a word, after bytes close
// to LF and CR in value (and with the high bit set), is found at its place and never before.
TEST(PathStream, LineEndsAreFoundAtEveryPlace)
{
    const std::string near = "\x8a\x0b\x09\x0c\x8d\x0e\x01\xff\x80";
    for (const char end : {'\n', '\r'}) {
        for (std::size_t at = 0; at < 20; ++at) {
            std::string text;
            for (std::size_t i = 0; i < at; ++i) text.push_back(near[i % near.size()]);
            text.push_back(end);
            text += "\n\rG1";
            EXPECT_EQ(reading::find_line_end(text), at) << "line end at " << at;
            EXPECT_EQ(reading::find_line_end(std::string_view(text).substr(0, at)), at);
        }
    }
}

// The tool and arc runs of the rows: every row lies in the run of the move that made it, also
// where the first moves are drawn again resolved, or joined again after a failure. The tool
// and motion of each line come from a plain reading of these simple programs (T words, each
// with an M6 or before any, so that each takes effect on its line; G0 to G3, nothing modal but
// the motion).
void expect_runs_follow_the_lines(const std::string& program)
{
    struct LineFacts {
        std::uint32_t tool = 0;
        bool arc = false;
    };
    std::vector<LineFacts> facts(1);
    LineFacts now;
    std::size_t start = 0;
    while (start < program.size()) {
        const std::size_t end = std::min(program.find('\n', start), program.size());
        const std::string line = program.substr(start, end - start);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == 'T')
                now.tool = static_cast<std::uint32_t>(std::stoul(line.substr(i + 1)));
            if (line[i] == 'G' && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '3' &&
                (i + 2 >= line.size() || line[i + 2] == ' ')) {
                now.arc = line[i + 1] == '2' || line[i + 1] == '3';
            }
        }
        facts.push_back(now);
        start = end + 1;
    }
    G_Code_Reader reader;
    const GCodePaths paths = reader.read_g_code_paths_buffer(program);
    const std::vector<MoveRun>& runs = paths.move_runs;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        EXPECT_LT(runs[k].first_row, paths.tool_paths.size());
        if (k > 0) {
            EXPECT_LT(runs[k - 1].first_row, runs[k].first_row);
        }
    }
    std::size_t next = 0;
    MoveRun current;
    for (std::size_t r = 0; r < paths.tool_paths.size(); ++r) {
        while (next < runs.size() && runs[next].first_row <= r) current = runs[next++];
        const std::uint32_t line = paths.tool_paths[r].line;
        ASSERT_LT(line, facts.size());
        EXPECT_EQ(current.tool, facts[line].tool) << "row " << r << " of line " << line;
        EXPECT_EQ(current.arc, facts[line].arc) << "row " << r << " of line " << line;
    }
}

TEST(PathStream, ToolAndArcRunsOfTheRows)
{
    const std::string plain =
        "G0 X0 Y0 Z1\nG1 Z0 F5\nT3 M6\nG1 X1\nG2 X3 Y0 R1\nG1 X4\nT12 M6\nG1 X5\n";
    G_Code_Reader reader;
    const GCodePaths paths = reader.read_g_code_paths_buffer(plain);
    // Rows 0 and 1 the plunge of tool 0; row 2 the cut of T3; then the half circle's pieces; the
    // last but one row a cut of T3 again, the last one of T12.
    const auto n = static_cast<std::uint32_t>(paths.tool_paths.size());
    ASSERT_GT(n, 50u);
    EXPECT_EQ(
        paths.move_runs,
        (std::vector<MoveRun>{{2, 3, false}, {3, 3, true}, {n - 2, 3, false}, {n - 1, 12, false}}));
    const std::vector<std::string> programs = {
        plain,
        // Z named late: the first moves are drawn again resolved, with more rows.
        "T1\nG1 X1 Y1\nG2 X3 Y1 R1\nT2\nG1 X4\nG1 Z-1\nT3\nG1 X5\nG3 X7 Y5 R2\n",
        "G91 G85 X0 Y0 R1 G90 Z-1\nT4\nG91 G85 X0 Y0 R0 G90 Z1\nG90 G80 G1 X1 Y1\nT5\nG1 X2\n",
    };
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        expect_runs_follow_the_lines(program);
        // Cut short after each line by an error: the rows after the first moves joined again.
        std::size_t at = 0;
        while ((at = program.find('\n', at)) != std::string::npos) {
            ++at;
            std::string cut = program.substr(0, at) + "G1 X[1/0]\n" + program.substr(at);
            SCOPED_TRACE(cut);
            expect_runs_follow_the_lines(cut);
        }
    }
}

}  // namespace
}  // namespace tessik
