// Reading files safely, and errors a user can act on: the file, the line, why a value is
// refused, and no control bytes from the file in a message.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dxf/dxf_class.h"
#include "tests/dxf/dxf_test_util.h"

namespace tessik {
namespace {

using dxf_test::entities_doc;
using dxf_test::pairs;

// The error text of a geometry pass over `text` named t.dxf, or "" when it loads.
std::string load_error(const std::string& text, DXF_CLASS& r)
{
    // Only DxfError becomes text; another exception type escapes and fails the test. The caller
    // owns r, so its segments and messages can still be examined after an error.
    try {
        r.GET_DXF_DATA(DxfBytes{text, "t.dxf"}, 0.0005, false);
    } catch (const DxfError& e) {
        return e.what();
    }
    return "";
}

TEST(DxfInput, ErrorsNameTheFileTheLineAndWhy)
{
    // A 1 with 309 zeros is 1e309, above the largest double of about 1.8e308, so it is well formed
    // yet out of range.
    const std::string digits310 = "1" + std::string(309, '0');
    const auto line = [](const char* x2) {
        return pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, x2}, {21, "1"}});
    };
    struct Row {
        const char* name;
        std::string text;
        std::string error;
    };
    const Row rows[] = {
        // entities_doc puts the first entity on line 5.
        {"missing code", entities_doc(pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {21, "1"}})),
         "DXF Import: LINE entity without required group code 11 (line 5 of t.dxf)"},
        {"nan", entities_doc(line("nan")),
         "DXF Import: LINE entity: the value \"nan\" of group code 11 is not a number (line 5 "
         "of t.dxf)"},
        {"310 digits", entities_doc(line(digits310.c_str())),
         "DXF Import: LINE entity: the value \"1000000000000000000000000000000000000000...\" of "
         "group code 11 is out of range (line 5 of t.dxf)"},
        {"control bytes quoted", entities_doc(line("\x1b[2J\x07")),
         "DXF Import: LINE entity: the value \"?[2J?\" of group code 11 is not a number (line 5 "
         "of t.dxf)"},
        {"second entity", entities_doc(line("1") + line("x")),
         "DXF Import: LINE entity: the value \"x\" of group code 11 is not a number (line 15 of "
         "t.dxf)"},
        // An error inside a block names the block's entity, not the INSERT.
        {"entity of a block",
         "0\nSECTION\n2\nBLOCKS\n" + pairs({{0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}}) +
             line("nan") + pairs({{0, "ENDBLK"}, {0, "ENDSEC"}}) +
             entities_doc(pairs({{0, "INSERT"}, {2, "B"}, {10, "0"}, {20, "0"}})),
         "DXF Import: LINE entity: the value \"nan\" of group code 11 is not a number (line 13 "
         "of t.dxf)"},
        {"undefined block",
         entities_doc(pairs({{0, "INSERT"}, {2, "A\x1b]0;x\x07"}, {10, "0"}, {20, "0"}})),
         "DXF Import: INSERT of undefined block \"A?]0;x?\" (line 5 of t.dxf)"},
        {"spline",
         entities_doc(pairs({{0, "SPLINE"},
                             {70, "0"},
                             {71, "3"},
                             {40, "0"},
                             {40, "1"},
                             {10, "0"},
                             {20, "0"},
                             {10, "1"},
                             {20, "1"}})),
         "SPLINE: degree greater than number of control points (line 5 of t.dxf)."},
        {"structure", entities_doc(pairs({{10, "0"}})),
         "DXF ENTITIES section: group code 10 before the first entity (line 5 of t.dxf)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new reader for each row keeps segments and messages of one row out of the next.
        DXF_CLASS r;
        EXPECT_EQ(load_error(row.text, r), row.error);
    }
}

// A file in which not one group pair is found says what it is, where that is plain; a text
// that breaks off still says where.
TEST(DxfInput, FileWithoutAnyPairSaysWhatItIs)
{
    // The zero bytes are appended one at a time because a std::string built from a plain literal
    // would stop at the first NUL.
    const std::string utf16le = [] {
        std::string out;
        for (const char c : std::string("0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n")) {
            out += c;
            out += '\0';
        }
        return out;
    }();
    struct Row {
        const char* name;
        std::string text;
        std::string error;
    };
    const Row rows[] = {
        {"empty", "", "DXF file is empty"},
        {"blank lines", "\n \r\n\t\n", "DXF file is empty"},
        {"NUL bytes", std::string(4096, '\0'),
         "DXF file holds NUL bytes: binary data, not a DXF text"},
        {"UTF-16, little-endian with a mark", "\xff\xfe" + utf16le,
         "DXF file is UTF-16 text; a DXF drawing is read as ASCII or UTF-8 text"},
        {"UTF-16, big-endian without a mark", '\0' + utf16le.substr(0, utf16le.size() - 1),
         "DXF file is UTF-16 text; a DXF drawing is read as ASCII or UTF-8 text"},
        {"plain words", "hello\nworld\n", "DXF file ended early: no EOF before its EOF"},
        {"text that breaks off", "0\nSECTION\n2\nENTITIES\n",
         "DXF file ended early: no EOF inside the ENTITIES section (line 3 of t.dxf)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        EXPECT_EQ(load_error(row.text, r), row.error);
        // The units pass must refuse the same text with the same words, so a user sees one error
        // whichever pass runs first.
        DXF_CLASS units;
        try {
            units.GET_DXF_DATA(DxfBytes{row.text, "t.dxf"}, 0.0005, true);
            // Without this, a pass that returned normally would skip the catch block and go
            // unnoticed.
            ADD_FAILURE() << "the units pass read it";
        } catch (const DxfError& e) {
            EXPECT_EQ(std::string(e.what()), row.error);
        }
    }
}

// A bulge that asks for more chords than the reading may make names the reading's own limit.
TEST(DxfInput, HugeBulgeNamesTheBudgetOfTheFile)
{
    // A bulge is the tangent of a quarter of the arc's angle, so 1e300 over a chord of 1000 is
    // nearly a full circle with a radius of about 2.5e302. No practical number of chords meets the
    // tolerance of 0.0005.
    const std::string text = entities_doc(pairs({{0, "LWPOLYLINE"},
                                                 {70, "0"},
                                                 {10, "0"},
                                                 {20, "0"},
                                                 {42, "1e300"},
                                                 {10, "1000"},
                                                 {20, "0"}}));
    // The expected message contains the minimum budget as a number, so the text must be short
    // enough for its size-based amount to stay below that minimum. A longer text here would need
    // this checked again.
    ASSERT_LT(text.size() * DXF_CLASS::kWorkPerInputByte, DXF_CLASS::kMinWorkBudget);
    DXF_CLASS r;
    EXPECT_EQ(load_error(text, r),
              "DXF Import: more than 1000000 segments needed; drawing not loaded completely "
              "(line 5 of t.dxf).");
}

TEST(DxfInput, RefusedValuesElsewhereAreDroppedAsBefore)
{
    // A refused value that is not required changes nothing: the LWPOLYLINE vertex with a word
    // for x is passed over, and a later valid 11 of a LINE is the one used.
    DXF_CLASS r;
    // The first 11 is refused, but the entity still has a valid one, so the error for a required
    // value does not arise.
    EXPECT_EQ(load_error(entities_doc(pairs({{0, "LINE"},
                                             {10, "0"},
                                             {20, "0"},
                                             {11, "nan"},
                                             {11, "2"},
                                             {21, "1"},
                                             {0, "LWPOLYLINE"},
                                             {70, "0"},
                                             {10, "0"},
                                             {20, "0"},
                                             {10, "abc"},
                                             {20, "7"},
                                             {10, "3"},
                                             {20, "0"}})),
                         r),
              "");
    ASSERT_EQ(r.coords.size(), 2u);
    EXPECT_EQ(r.coords[0], (DxfSegment{0, 0, 2, 1}));
    // The end point is (3, 7), not (3, 0): the 7 that followed the refused x joins the next valid
    // x, and the last 20 adds no point.
    EXPECT_EQ(r.coords[1], (DxfSegment{0, 0, 3, 7}));
    // Unknown entity types are quoted without their control bytes.
    DXF_CLASS t;
    // An unknown entity type is no error; the load succeeds and only leaves a message.
    EXPECT_EQ(load_error(entities_doc(pairs({{0, "TE\x1b[31mXT"}})), t), "");
    EXPECT_EQ(t.dxf_messages, "\nDXF Import Ignored: TE?[31mXT Entity");
}

TEST(DxfInput, MessageSinkSeesEachLine)
{
    DXF_CLASS r;
    std::vector<std::string> lines;
    // The sink is set before loading so that it sees the first message. It receives a view, and
    // the lambda copies it into a string of its own.
    r.set_message_sink([&lines](std::string_view line) { lines.emplace_back(line); });
    load_error(entities_doc(pairs({{0, "TEXT"}, {0, "SEQEND"}})), r);
    EXPECT_EQ(lines, (std::vector<std::string>{"DXF Import Ignored: TEXT Entity",
                                               "DXF Import Ignored: - SEQEND - Entity"}));
    // The stored text puts a newline before each message, including the first, whereas the sink
    // gets the bare line.
    EXPECT_EQ(r.dxf_messages,
              "\nDXF Import Ignored: TEXT Entity\nDXF Import Ignored: - SEQEND - Entity");
}

TEST(DxfInput, OnePassAsksForTheToleranceBeforeAnySegment)
{
    const std::string header =
        pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "4"}, {0, "ENDSEC"}});
    const std::string circle = pairs({{0, "CIRCLE"}, {10, "0"}, {20, "0"}, {40, "10"}});
    const std::string line = pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}});
    struct Row {
        const char* name;
        std::string text;
        // The tolerance the callback returns; an empty one stands for a cancelled question.
        std::optional<double> answer;
        // Compared only when no exception is expected: 0 for a drawing that was read, 1 for binary
        // data, 2 for a cancelled question.
        int result;
        const char* asked;  // the unit tolerance_for saw; null: not called
        bool throws;
    };
    const Row rows[] = {
        {"millimetres", header + entities_doc(circle + line), 0.0127, 0, "Millimeters", false},
        {"no unit, question cancelled", entities_doc(circle), std::nullopt, 2, "Unitless", false},
        {"binary", "AutoCAD Binary DXF\r\n\x1a", 1.0, 1, nullptr, false},
        // The file ends inside the section: the circle read before stays, then the error.
        {"truncated", header + "0\nSECTION\n2\nENTITIES\n" + circle + line.substr(0, 9), 0.0127, 0,
         "Millimeters", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DXF_CLASS r;
        std::optional<std::string> asked;
        // Starts at a value other than the expected 0, just as result starts at -1, so a callback
        // or return that never happened cannot pass for a correct one.
        std::size_t segments_when_asked = 99;
        int result = -1;
        bool threw = false;
        try {
            result = r.read_and_flatten(DxfBytes{row.text}, [&](const std::string& units) {
                asked = units;
                // Captured inside the callback because afterwards the segments are already there;
                // this proves that none was made before the tolerance was known.
                segments_when_asked = r.coords.size();
                return row.answer;
            });
        } catch (const DxfError&) {
            threw = true;
        }
        EXPECT_EQ(threw, row.throws);
        if (!row.throws) {
            EXPECT_EQ(result, row.result);
        }
        EXPECT_EQ(asked.has_value(), row.asked != nullptr);
        if (row.asked == nullptr) continue;
        EXPECT_EQ(*asked, row.asked);
        EXPECT_EQ(segments_when_asked, 0u);
        if (!row.answer) {
            // Cancelling must leave no segments behind, even though the text holds a complete
            // circle.
            EXPECT_TRUE(r.coords.empty());
            continue;
        }
        // A second reader, given the same tolerance directly, supplies the segments to compare
        // with, so no coordinates need to be written out here.
        DXF_CLASS two;
        if (row.throws) {
            // The truncated text would make this reader throw as well, so it gets a complete
            // document with just the circle. Equal segments then show that the circle was kept and
            // the cut-off LINE added nothing.
            two.GET_DXF_DATA(DxfBytes{header + entities_doc(circle)}, *row.answer, false);
        } else {
            two.GET_DXF_DATA(DxfBytes{row.text}, *row.answer, false);
        }
        EXPECT_EQ(r.coords, two.coords);
        EXPECT_EQ(r.flatten_tolerance, *row.answer);
    }
}

class DxfFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The process id and test name keep test runs at the same time from sharing a directory,
        // which matters because TearDown deletes it with all its contents.
        dir = std::filesystem::temp_directory_path() /
              ("dxf_input_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// The error of reading `path`, run on a thread so that a blocking open fails the test instead
// of hanging it.
std::string read_error(const std::filesystem::path& path, std::uintmax_t limit)
{
    // The launch policy is given because the default one may defer the call until get(), and then
    // no time limit would apply. Path and limit are captured by value, so the thread does not
    // depend on the caller's variables.
    auto result = std::async(std::launch::async, [path, limit]() -> std::string {
        try {
            read_dxf_file(path, limit);
        } catch (const DxfError& e) {
            return e.what();
        }
        return "";
    });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "reading " << path << " blocks";
        // Returning would not help: the destructor of a future from std::async waits for its
        // thread. _Exit ends the process without running destructors or TearDown, so the temporary
        // directory stays behind.
        std::_Exit(1);  // the thread cannot be cancelled
    }
    return result.get();
}

TEST_F(DxfFiles, OnlyRegularFilesWithinTheLimitAreRead)
{
    const auto fifo = dir / "pipe.dxf";
    // No process opens the other end, so a plain blocking open for reading would wait forever;
    // this is the case the time limit in read_error guards.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto big = dir / "big.dxf";
    // One byte over the limit of 1 MiB, the smallest size that must be refused. The temporary
    // stream closes at the end of the statement, so the file is complete before it is read.
    std::ofstream(big) << std::string((1 << 20) + 1, '\n');
    const auto small = dir / "ok.dxf";
    std::ofstream(small) << "0\nEOF\n";
    struct Row {
        const char* name;
        std::filesystem::path path;
        std::string error;
    };
    const Row rows[] = {
        {"missing", dir / "none.dxf",
         "Unable to open DXF file: " + (dir / "none.dxf").string() + ": No such file or directory"},
        {"directory", dir, "Unable to open DXF file: " + dir.string() + ": Is a directory"},
        {"FIFO without a writer", fifo,
         "Unable to open DXF file: " + fifo.string() + ": not a regular file"},
        {"character device", "/dev/zero", "Unable to open DXF file: /dev/zero: not a regular file"},
        {"over the limit", big, "DXF file too large (over 1 MiB): " + big.string()},
        {"within the limit", small, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read_error(row.path, 1 << 20), row.error);
    }
    // Leaves out the limit to use the default one, and checks the content, which read_error
    // discards.
    EXPECT_EQ(read_dxf_file(small), "0\nEOF\n");
    // The reader's own entry refuses the FIFO the same way, without waiting for a writer.
    DXF_CLASS r;
    EXPECT_THROW(r.GET_DXF_DATA(fifo, 0.0005, true), DxfError);
}

TEST(DxfInput, StreamsStopAtTheLimit)
{
    // An endless stream ends with the "too large" error after at most the limit and one read.
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    try {
        read_dxf_stream(zero, "/dev/zero", 1 << 20);
        // Reached only if the endless stream is accepted, which would otherwise look like success.
        ADD_FAILURE() << "no error";
    } catch (const DxfError& e) {
        EXPECT_STREQ(e.what(), "DXF file too large (over 1 MiB): /dev/zero");
    }
    ::close(zero);
    // A pipe shorter than the limit is read whole.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Six bytes fit into the pipe's buffer, so the write returns although nobody is reading yet.
    ASSERT_EQ(::write(fds[1], "0\nEOF\n", 6), 6);
    ::close(fds[1]);
    // The write end has to be closed by now: a pipe reports its end only when no writer is left,
    // and the read would otherwise wait for more.
    EXPECT_EQ(read_dxf_stream(fds[0], "pipe", 1 << 20), "0\nEOF\n");
    ::close(fds[0]);
}

}  // namespace
}  // namespace tessik
