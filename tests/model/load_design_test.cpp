// load_design for all three kinds: how each way a reading can end is worded (the one failure
// rule), what is kept, and files that are not regular files.

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "model/file_bytes.h"
#include "model/load_design.h"
#include "model/measure_text.h"
#include "tests/model/model_test_support.h"

namespace tessik {
namespace {

using model_test::TempFolder;

// Builds one LINE entity on layer 0 as DXF text, where each group code and its value stand on
// lines of their own: 10 and 20 carry the start, 11 and 21 the end. std::to_string writes fixed
// notation with six decimals, so even 1e35 comes out as plain digits without an exponent.
std::string dxf_line(double x1, double y1, double x2, double y2)
{
    return "0\nLINE\n8\n0\n10\n" + std::to_string(x1) + "\n20\n" + std::to_string(y1) + "\n11\n" +
           std::to_string(x2) + "\n21\n" + std::to_string(y2) + "\n";
}

// Wraps ready-made entity text in the smallest drawing the tests need: a HEADER section naming the
// unit and an ENTITIES section. The entities must be whole group pairs ending in a newline,
// because the closing ENDSEC pair follows them directly. The unit codes used here are 0 for none,
// 1 for inches and 4 for millimeters.
std::string dxf_drawing(const std::string& entities, int insunits)
{
    return "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n" + std::to_string(insunits) +
           "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

// One row of the table below: a file to load and the state the load must leave behind. The failure
// text is compared as a prefix, so a row can leave out the path or detail that follows it.
struct FailureCase {
    const char* name;
    const char* file;                    // in the test's folder
    std::optional<std::string> content;  // none: the file does not exist
    ReadEnd end;
    std::string failure;  // the start of the failure text; "" for none
    std::size_t rows;     // path rows (or triangles for STL) kept
};

// Loads one file per row and checks how the reading ended, the failure text, the amount kept and
// the bounds. A reading that breaks off must keep what it had already read, which is why several
// failing rows still expect path rows.
TEST(LoadDesign, OneRuleWordsEveryEnding)
{
    const std::string nine_lines = [] {
        std::string text = "G20 G90\nG0 X0 Y0\n";
        for (int i = 1; i <= 7; ++i) text += "G1 X" + std::to_string(i) + " F10\n";
        return text;
    }();
    // The second dot makes the number malformed. The valid move to X99 after it must not be read,
    // so the rows stay at eight.
    const std::string error_on_ten = nine_lines + "G1 X1..5\nG1 X99\n";
    // The expression lacks its right operand. Unlike the malformed number above, this ends as
    // stopped_early rather than failed, again with eight rows and without the move to X99.
    const std::string bad_variable = nine_lines + "#1=[1+]\nG1 X99\n";
    // The second line starts where the first ends, at (1, 0), so the two join into one path of
    // three rows rather than four.
    const std::string good_dxf = dxf_drawing(dxf_line(0, 0, 1, 0) + dxf_line(1, 0, 1, 1), 1);
    // The circle has a center but no radius (group code 40). The line before it is already read,
    // and its two rows remain.
    const std::string dxf_error =
        dxf_drawing(dxf_line(0, 0, 1, 0) + "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n", 1);
    // The length is given because the text contains NUL bytes: built from the literal alone, the
    // string would end at the first of them, after 21 characters instead of 26.
    const std::string binary_dxf("AutoCAD Binary DXF\r\n\x1a\0\0\0\0\0", 26);
    // A missing file does not end alike for every kind: a drawing ends as failed, a program or a
    // mesh as unreadable. The rows pin this difference along with the wording.
    const std::vector<FailureCase> cases = {
        {"complete drawing", "a.dxf", good_dxf, ReadEnd::complete, "", 3},
        {"missing drawing", "missing.dxf", std::nullopt, ReadEnd::failed,
         "Unable to open DXF file: ", 0},
        {"DXF error part-way keeps the line", "e.dxf", dxf_error, ReadEnd::failed,
         "DXF Import: CIRCLE entity without required group code 40", 2},
        {"binary drawing", "b.dxf", binary_dxf, ReadEnd::unreadable,
         "Unable to read input DXF data!", 0},
        {"program error on line ten", "e.ngc", error_on_ten, ReadEnd::failed,
         "ERROR: G-Code Line 10", 8},
        {"a variable that does not evaluate stops the program", "v.ngc", bad_variable,
         ReadEnd::stopped_early, "", 8},
        {"missing program", "missing.ngc", std::nullopt, ReadEnd::unreadable,
         "Unable to open file: ", 0},
        {"complete program", "c.ngc", nine_lines, ReadEnd::complete, "", 8},
        {"missing mesh", "missing.stl", std::nullopt, ReadEnd::unreadable,
         "cannot open the file: ", 0},
    };
    TempFolder folder;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.content ? folder.write(c.file, *c.content) : folder.file(c.file);
        const LoadedDesign design = load_design(path);
        EXPECT_EQ(design.end, c.end);
        // An empty expected text means no failure only when the reading is complete. The row that
        // stops early also has an empty text but goes to the other branch, where a failure must
        // exist and any wording passes.
        if (c.failure.empty() && c.end == ReadEnd::complete) {
            EXPECT_FALSE(design.failure) << *design.failure;
        } else {
            // ASSERT rather than EXPECT, since the lines below dereference the optional. It leaves
            // the whole test, so later rows are not tried after it fails.
            ASSERT_TRUE(design.failure);
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(design.failure->rfind(c.failure, 0), 0u) << *design.failure;
            // A user's failure is one readable line and names no line twice.
            EXPECT_EQ(std::count(design.messages.begin(), design.messages.end(), *design.failure),
                      0);
        }
        EXPECT_EQ(design.kind == DesignKind::stl ? design.triangles : design.ecoords.size(),
                  c.rows);
        // The bounds follow what was kept, not how the reading ended: a failed load with rows
        // still has bounds.
        EXPECT_EQ(design.bounds.empty, c.rows == 0);
    }
}

// Loads the same unitless drawing twice, first with a question that is answered by cancelling,
// then with no question and a unit set in the options.
TEST(LoadDesign, DrawingWithoutUnitAsksOnceAndCancelEndsQuietly)
{
    TempFolder folder;
    const std::string path = folder.write("u.dxf", dxf_drawing(dxf_line(0, 0, 3, 4), 0));
    int asked = 0;
    LoadOptions options;
    // Returning no value is how the question is cancelled. The counter shows that the load does
    // not ask again afterwards.
    options.ask_unit = [&asked](std::string_view) -> std::optional<std::string> {
        ++asked;
        return std::nullopt;
    };
    const LoadedDesign cancelled = load_design(path, options);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cancelled.end, ReadEnd::cancelled);
    // Cancelling is the user's own choice, so unlike the other incomplete endings it carries no
    // failure text.
    EXPECT_FALSE(cancelled.failure);
    EXPECT_TRUE(cancelled.ecoords.empty());

    // Without a question the option's unit is taken; the file's own stays reported.
    options.ask_unit = nullptr;
    options.dxf_units = "Meters";
    const LoadedDesign taken = load_design(path, options);
    EXPECT_EQ(taken.end, ReadEnd::complete);
    EXPECT_EQ(taken.unit, "Meters");
    EXPECT_EQ(taken.file_unit, "Unitless");
    // The chosen unit only says what the numbers mean: the line to (3, 4) keeps those coordinates
    // in meters and is not scaled.
    EXPECT_EQ(taken.bounds.max[0], 3.0);
    EXPECT_EQ(taken.bounds.max[1], 4.0);
}

// A drawing without a unit is offered the unit its $MEASUREMENT suggests (inches when it is 0,
// imperial), and is flattened in it when nobody is asked and no unit was given; a unit given
// wins, and a drawing that names its unit keeps it.
TEST(LoadDesign, MeasurementPresetsTheUnitOfADrawingWithout)
{
    TempFolder folder;
    // Takes the header variables as raw text, since dxf_drawing always writes $INSUNITS and some
    // rows need it absent.
    const auto drawing = [](const std::string& header) {
        return "0\nSECTION\n2\nHEADER\n" + header + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
               dxf_line(0, 0, 3, 4) + "0\nENDSEC\n0\nEOF\n";
    };
    struct Row {
        const char* name;
        std::string header;
        std::optional<std::string> given;  // --dxf-units
        const char* preset;                // offered to the question; "" when none is asked
        const char* unit;                  // flattened in
    };
    // In the second row the given unit decides the result, yet the question is still offered
    // Inches, so the preset comes from the file and not from the option. In the last row $INSUNITS
    // 4 names millimeters and overrides the imperial $MEASUREMENT.
    const Row rows[] = {
        {"imperial", "9\n$MEASUREMENT\n70\n0\n", std::nullopt, "Inches", "Inches"},
        {"imperial, unit given", "9\n$MEASUREMENT\n70\n0\n", "Centimeters", "Inches",
         "Centimeters"},
        {"imperial, $INSUNITS 0", "9\n$MEASUREMENT\n70\n0\n9\n$INSUNITS\n70\n0\n", std::nullopt,
         "Inches", "Inches"},
        {"metric", "9\n$MEASUREMENT\n70\n1\n", std::nullopt, "Millimeters", "Millimeters"},
        {"no $MEASUREMENT", "", std::nullopt, "Millimeters", "Millimeters"},
        {"imperial, unit named", "9\n$MEASUREMENT\n70\n0\n9\n$INSUNITS\n70\n4\n", std::nullopt, "",
         "Millimeters"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder.write("m.dxf", drawing(row.header));
        LoadOptions options;
        options.dxf_units = row.given;
        // The first load runs before a question is set, so it shows the unit taken when nobody is
        // asked. The second load reuses the same options with the question added.
        const LoadedDesign taken = load_design(path, options);
        EXPECT_EQ(taken.end, ReadEnd::complete);
        EXPECT_EQ(taken.unit, row.unit);
        // Declared inside the loop so that it starts empty for each row. If the question is never
        // asked it stays empty, which is what the row with a named unit expects.
        std::string offered;
        options.ask_unit = [&offered](std::string_view preset) -> std::optional<std::string> {
            offered = std::string(preset);
            return std::string(preset);
        };
        const LoadedDesign asked = load_design(path, options);
        EXPECT_EQ(offered, row.preset);
        EXPECT_EQ(asked.end, ReadEnd::complete);
    }
}

// Puts a TEXT entity before and after a line, so the same reader message arises twice with other
// content between. The two must merge into one text with a count.
TEST(LoadDesign, SummaryAndCountsOfReaderMessages)
{
    TempFolder folder;
    const std::string text = "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\nhello\n";
    const std::string path =
        folder.write("m.dxf", dxf_drawing(text + dxf_line(0, 0, 1, 1) + text, 1));
    const LoadedDesign design = load_design(path);
    ASSERT_TRUE(design.dxf_summary);
    // The summary ends each message with a newline, while the entries in messages have none.
    EXPECT_EQ(*design.dxf_summary, "DXF Import Ignored: TEXT Entity (2 places)\n");
    EXPECT_EQ(design.messages,
              std::vector<std::string>{"DXF Import Ignored: TEXT Entity (2 places)"});
    // Counts occurrences, not distinct texts: two ignored entities give 2 here although messages
    // holds a single entry.
    EXPECT_EQ(design.message_count, 2u);
    EXPECT_EQ(design.segments, 1u);
}

// Special files are refused at once: no reading without end, no waiting for a FIFO's writer.
TEST(LoadDesign, NonRegularDrawingsAreRefused)
{
    TempFolder folder;
    const std::string fifo = folder.file("pipe.dxf");
    // Nothing ever opens this FIFO for writing, so an ordinary blocking open for reading would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = folder.file("folder.dxf");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    for (const std::string& path : {fifo, dir}) {
        const LoadedDesign design = load_design(path);
        ASSERT_TRUE(design.failure);
        // Only the text up to the colon after the path is fixed; the reason that follows may
        // differ between the FIFO and the directory.
        EXPECT_EQ(design.failure->rfind("Unable to open DXF file: " + path + ": ", 0), 0u)
            << *design.failure;
    }
    // Calls the byte reader directly with a device that supplies zeros without end, so the call
    // can finish only by refusing it.
    EXPECT_THROW(read_file_bytes("/dev/zero", 1024, "DXF"), FileReadError);
}

// Checks both sides of the limit with one file of 4096 bytes: a limit of 4096 is accepted, so it
// is inclusive, and 4095 is one byte too few.
TEST(ReadFileBytes, ReadsAtMostTheLimit)
{
    TempFolder folder;
    const std::string path = folder.write("f", std::string(4096, 'x'));
    EXPECT_EQ(read_file_bytes(path, 4096, "test").size(), 4096u);
    // Uses try and catch instead of EXPECT_THROW because the exact message matters. FAIL is
    // reached only when nothing was thrown.
    try {
        read_file_bytes(path, 4095, "test");
        FAIL() << "read over the limit";
    } catch (const FileReadError& error) {
        EXPECT_EQ(std::string(error.what()), "test file too large (over 4095 bytes): " + path);
    }
    try {
        read_file_bytes(folder.file("none"), 10, "test");
        FAIL() << "read a missing file";
    } catch (const FileReadError& error) {
        // The last argument of read_file_bytes is the word placed before "file" in the message,
        // here "test"; the system's own error text ends it.
        EXPECT_EQ(std::string(error.what()), "Unable to open test file: " + folder.file("none") +
                                                 ": No such file or directory");
    }
    // Sizes are worded in binary units: 2^30 bytes is 1 GiB, and 5 times 2^20 bytes is 5 MiB.
    EXPECT_EQ(byte_size_text(std::size_t{1} << 30), "1 GiB");
    EXPECT_EQ(byte_size_text(std::size_t{5} << 20), "5 MiB");
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

// The readout counts what matters for each kind, in the unit the picture is drawn in.
TEST(LoadDesign, ReadoutFiguresOfEachKind)
{
    model_test::TempFolder folder;
    const std::string stl =
        folder.write("t.stl",
                     "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 2 0 0\n"
                     "vertex 0 3 0\nendloop\nendfacet\nendsolid t\n");
    const std::string dxf = folder.write("d.dxf", dxf_drawing(dxf_line(0, 0, 4, 1), 4));
    const std::string ngc =
        folder.write("p.ngc", "G20 G0 X0 Y0 Z0\nG1 X1 Y2 Z-0.5 F10\nG1 X0\nG38.2 Z-1\n");
    struct Case {
        std::string path;
        std::string readout;
    };
    const Case cases[] = {
        {stl, "2.000 × 3.000 × 0.000 mm · 1 triangle"},
        {dxf, "4.000 × 1.000 × 0.000 mm · 1 segment"},
        // The run time: sqrt(5.25) in, 1 in and 0.5 in at 10 in/min.
        {ngc, "1.000 × 2.000 × 1.000 in · 4 moves · 1 warning · 22.7 s"},
        {folder.file("missing.ngc"), "0 moves · 1 warning"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(design_readout(readout_figures(load_design(c.path))), c.readout) << c.path;
    }
}

// A program's figures are shown in its own units by default, its rows stay in inches, and its
// run time comes with the load (the line times only with the rows).
TEST(LoadDesign, ProgramUnitsAndRunTime)
{
    model_test::TempFolder folder;
    const std::string ngc =
        folder.write("mm.ngc", "G21 G0 X0 Y0 Z5\nG1 Z-1 F120\nG1 X100 Y50\nG4 P2\nM2\n");
    LoadedDesign design = load_design(ngc);
    EXPECT_EQ(design.unit, "in");
    EXPECT_EQ(design.program_unit, "mm");
    ASSERT_FALSE(design.ecoords.empty());
    EXPECT_NEAR(design.ecoords.back().x, 100.0 / 25.4, 1e-12);  // the rows in inches
    // 6 mm and 111.8 mm at 120 mm/min, a rapid from nowhere known, a dwell of 2 s.
    const double seconds = (6.0 + std::hypot(100.0, 50.0)) / 2.0 + 2.0;
    ASSERT_TRUE(design.run_seconds);
    EXPECT_NEAR(*design.run_seconds, seconds, 1e-9);
    EXPECT_NEAR(design.line_times.at(3), (6.0 + std::hypot(100.0, 50.0)) / 2.0, 1e-3);
    EXPECT_EQ(design_readout(readout_figures(design)),
              "100.000 × 50.000 × 6.000 mm · 3 moves · 1 min 1 s");
    EXPECT_EQ(design_readout(readout_figures(design, UnitChoice::in)),
              "3.937 × 1.969 × 0.236 in · 3 moves · 1 min 1 s");
    EXPECT_EQ(shown_bounds(design.bounds, shown_lengths(design, UnitChoice::program)).max,
              (std::array<double, 3>{100.0, 50.0, 5.0}));

    LoadOptions figures_only;
    figures_only.keep_rows = false;
    figures_only.gcode.run_time.rapid_rate = 100.0;
    const LoadedDesign counted = load_design(ngc, figures_only);
    EXPECT_TRUE(counted.line_times.empty());
    ASSERT_TRUE(counted.run_seconds);
    EXPECT_NEAR(*counted.run_seconds, seconds, 1e-9);  // no rapid from a known place
}

// A file written to while it is read is read as it comes, and the load says so; one left alone
// says nothing. The write happens from the progress hook, between two pieces of the read.
TEST(LoadDesign, FileChangedWhileReadIsFlagged)
{
    model_test::TempFolder folder;
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"part.stl",
         "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
         "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n"},
        {"part.dxf",
         "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n0\nSECTION\n"
         "2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n0\nENDSEC\n"
         "0\nEOF\n"},
        {"part.ngc", "G20 G90\nG1 X1 Y1 F10\nG1 X1359953.5\n"},
    };
    for (const auto& c : cases) {
        // Each kind is loaded once untouched and once changed, so a flag that is always set fails
        // as surely as one that is never set.
        for (const bool change : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (change ? ", changed" : ", left alone"));
            const std::string path = folder.write(c.name, c.text);
            LoadOptions options;
            bool written = false;
            options.progress = [&](std::size_t, std::size_t) {
                // The flag limits the change to one append, however often the hook is called.
                if (change && !written) {
                    // The stream is a temporary, destroyed at the end of this statement, so the
                    // newline is flushed to the file before the hook returns and reading goes on.
                    std::ofstream(path, std::ios::app) << "\n";
                    written = true;
                }
                return true;
            };
            const LoadedDesign design = load_design(path, options);
            // Shows that the hook really ran in the changed case, which separates a hook that was
            // never called from a change that went unnoticed.
            EXPECT_EQ(written, change);
            if (change) {
                EXPECT_EQ(design.changed_while_read, path + " changed while it was read");
            } else {
                EXPECT_FALSE(design.changed_while_read.has_value());
            }
        }
    }
}

// A design reaching beyond 1e30 (near the float limit the view draws with) is refused with a
// message and keeps nothing; one within it loads.
TEST(LoadDesign, DesignsTooLargeToShowAreRefused)
{
    model_test::TempFolder folder;
    // Writes a triangle with corners at the origin, far along X and far along Y. The distance is
    // passed as text so that the file holds exactly the number named in the case.
    const auto triangle = [&](const char* name, const char* far) {
        return folder.write(name, std::string("solid t\nfacet normal 0 0 1\nouter loop\n") +
                                      "vertex 0 0 0\nvertex " + far + " 0 0\nvertex 0 " + far +
                                      " 0\nendloop\nendfacet\nendsolid t\n");
    };
    struct Case {
        std::string path;
        std::string failure;  // "" when the design loads
    };
    const std::string beyond = ", beyond the largest coordinate shown (1e30)";
    // 3e38 still fits a float, whose largest value is about 3.4e38, yet it is refused; 1e30 itself
    // loads, so the limit is inclusive. The program spells out -1e40 in digits, and its message
    // says 1e+40: the reach is a magnitude, without the sign.
    const Case cases[] = {
        {triangle("near.stl", "3e38"), "too large to show: the design reaches 3e+38" + beyond},
        {triangle("within.stl", "1e30"), ""},
        {folder.write("far.ngc", "G20 G1 X0 Y0 Z0 F1\nG1 X-1" + std::string(40, '0') + "\n"),
         "too large to show: the design reaches 1e+40" + beyond},
        {folder.write("far.dxf", dxf_drawing(dxf_line(0, 0, 1e35, 0), 4)),
         "too large to show: the design reaches 1e+35" + beyond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const LoadedDesign design = load_design(c.path);
        // value_or turns a missing failure into an empty text, so one comparison serves both the
        // refused designs and the one that loads.
        EXPECT_EQ(design.failure.value_or(""), c.failure);
        if (c.failure.empty()) continue;
        EXPECT_EQ(design.end, ReadEnd::failed);
        EXPECT_TRUE(design.bounds.empty);
        // Meshes keep triangles and the other kinds keep rows, so both are checked whatever the
        // file's kind.
        EXPECT_EQ(design.mesh.triangle_count(), 0u);
        EXPECT_TRUE(design.ecoords.empty());
    }
}

// A load for the figures alone (as `tessik info` asks for) keeps no rows yet gives the same
// figures as a load that keeps them, however the reading ends, arcs made lines or kept.
TEST(LoadDesign, FiguresWithoutRowsMatchAKeptLoad)
{
    model_test::TempFolder folder;
    // The programs differ in where the figures could drift apart: moves before any Z is named, a
    // reading that breaks off, a lone rapid, and arcs. In the last one the clockwise arc from (1,
    // 0) to (3, 0) peaks at (2, 1), a height that no endpoint reaches.
    const struct {
        const char* name;
        const char* program;
        bool arcs_to_lines;
    } cases[] = {
        {"complete", "G20 G0 X0 Y0 Z1\nG1 Z-0.5 F10\nG2 X2 Y0 R1\nG1 X-0 Y3\nG1 X4\n", true},
        {"Z named late", "G1 X1 Y1\nG1 X2\nG0 Z5\nG1 X3\nG1 Y4\nG1 X0 Y0\n", true},
        {"fails after the first moves", "G1 X1 Y1\nG0 Z5\nG1 X2\nG1 Y3\nG1 X4\nG1 X[1/0]\n", true},
        {"stops early", "G0 X0 Y0 Z0\nG1 X1\nG1 Y2\n#1=[1+]\nG1 X5\n", true},
        {"nothing drawn", "G0 X1 Y1 Z1\n", true},
        {"arcs kept as arcs", "G0 X0 Y0 Z0\nG1 X1 F5\nG2 X3 Y0 R1\nG1 Y-2\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("p.ngc", c.program);
        LoadOptions options;
        options.gcode.XYarc2line = c.arcs_to_lines;
        const LoadedDesign kept = load_design(path, options);
        // Only this option changes between the two loads of the same file, so any difference in
        // the figures comes from not keeping the rows.
        options.keep_rows = false;
        const LoadedDesign figures = load_design(path, options);
        EXPECT_TRUE(figures.ecoords.empty());
        EXPECT_TRUE(figures.rapids.empty());
        EXPECT_EQ(figures.end, kept.end);
        // Compares the optionals themselves: both must be absent, or both present with the same
        // text.
        EXPECT_EQ(figures.failure, kept.failure);
        EXPECT_EQ(figures.moves, kept.moves);
        EXPECT_EQ(figures.segments, kept.segments);
        // Checks the count made without rows against one taken afresh from the kept rows, so two
        // loads sharing the same wrong count would not pass.
        EXPECT_EQ(figures.segments, segment_count(kept.ecoords));
        EXPECT_EQ(figures.bounds.empty, kept.bounds.empty);
        EXPECT_EQ(figures.bounds.min, kept.bounds.min);
        EXPECT_EQ(figures.bounds.max, kept.bounds.max);
        EXPECT_EQ(design_readout(readout_figures(figures)), design_readout(readout_figures(kept)));
    }
}

// Points and measurements in the design's unit, lengths with three decimals.
TEST(MeasureText, PointsAndDistances)
{
    EXPECT_EQ(length_text(1.25), "1.250");
    EXPECT_EQ(length_text(-0.0004), "0.000");
    EXPECT_EQ(length_text(-0.05), "-0.050");
    EXPECT_EQ(position_text({1.25, -0.5, 0.0}, "in"), "X 1.250  Y -0.500  Z 0.000 in");
    EXPECT_EQ(position_text({1, 2, 3}, "Millimeters"), "X 1.000  Y 2.000  Z 3.000 mm");
    EXPECT_EQ(position_text({1, 2, 3}, ""), "X 1.000  Y 2.000  Z 3.000 mm");
    EXPECT_EQ(measure_text({1, 1, 0}, {4, 5, -1}, "in"),
              "Distance 5.099 in  \u00b7  \u0394X 3.000  \u0394Y 4.000  \u0394Z -1.000");
}

}  // namespace
}  // namespace tessik
