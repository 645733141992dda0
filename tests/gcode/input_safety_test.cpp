// Hostile and special input: files that are not programs, programs too large, and the messages
// that must let a user find the fault.

#include "gcode/g_code_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tessik {
namespace {

namespace fs = std::filesystem;

// Gives a test its own scratch folder and removes it, contents included, when the object goes out
// of scope. The process id in the name keeps test processes that run at the same time apart.
// Within one process the name is the same for each instance, so two living at once would share the
// folder and the first destroyed would delete the other's files.
struct TempFolder {
    fs::path path;
    TempFolder()
    {
        path =
            fs::path(::testing::TempDir()) / ("tessik_gcode_safety_" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~TempFolder()
    {
        // With an error_code, remove_all reports a file system failure there instead of throwing.
        // An exception leaving a destructor would end the whole test process.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

TEST(GCodeInput, OnlyRegularFilesAreRead)
{
    TempFolder folder;
    const std::string fifo = (folder.path / "pipe.ngc").string();
    // mkfifo returns 0 on success. The test stops here otherwise, because without the pipe the
    // first row would exercise a missing file rather than a FIFO.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (folder.path / "missing.ngc").string();
    struct Row {
        const char* name;
        std::string path;
        std::string message;
    };
    const Row rows[] = {
        // A FIFO without a writer would block a plain open() for ever.
        {"FIFO", fifo, "Unable to open file: " + fifo + " (not a regular file)"},
        {"endless device", "/dev/zero", "Unable to open file: /dev/zero (not a regular file)"},
        {"folder", folder.path.string(),
         "Unable to open file: " + folder.path.string() + " (Is a directory)"},
        {"missing", missing, "Unable to open file: " + missing + " (No such file or directory)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        // The whole list is compared, so a second message would fail the row as surely as a wrong
        // text.
        EXPECT_EQ(reader.Read_G_Code(row.path), std::vector<std::string>{row.message});
        EXPECT_EQ(reader.read_end, ReadEnd::unreadable);
        EXPECT_TRUE(reader.g_code_data.empty());
    }
}

TEST(GCodeInput, AFileOverTheLimitIsRefusedUnread)
{
    TempFolder folder;
    const std::string path = (folder.path / "huge.ngc").string();
    // A sparse file: its size passes the limit without taking the disk.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // resize_file needs an existing file, which is why the empty one is created and closed first.
    // One byte past kMaxFileBytes is the smallest size that must be refused.
    fs::resize_file(path, G_Code_Reader::kMaxFileBytes + 1);
    G_Code_Reader reader;
    EXPECT_EQ(reader.Read_G_Code(path),
              std::vector<std::string>{"G-code file too large (over 512 MiB): " + path});
    EXPECT_EQ(reader.read_end, ReadEnd::unreadable);
}

TEST(GCodeInput, ArcBudgetGrowsWithTheInput)
{
    // Turned into pieces, 600 KB of full circles would make 21.6 million moves: the budget of a
    // small program stays near a million.
    G_Code_Reader reader;
    // The rows fit four records per input byte, held between a floor and a cap: 600,000 bytes give
    // 2,400,000, an empty input still gets 1,000,000, and 1,250,000 bytes reach exactly 5,000,000,
    // where 100,000,000 bytes stay too.
    const struct {
        std::size_t bytes;
        std::size_t budget;
    } rows[] = {
        {0, 1'000'000},
        {600'000, 2'400'000},
        {1'250'000, 5'000'000},
        {100'000'000, 5'000'000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(reader.record_budget(row.bytes), row.budget);
    }
    // The streamed reading keeps 48 bytes per move, not a record: its cap is higher.
    EXPECT_EQ(reader.record_budget(100'000'000, G_Code_Reader::kMaxStreamedMoves), 10'000'000u);
    // A max_records set by the caller wins over the computed budget, even below the floor of a
    // million, and for the streamed cap as well.
    reader.max_records = 1000;
    EXPECT_EQ(reader.record_budget(600'000), 1000u);
    EXPECT_EQ(reader.record_budget(600'000, G_Code_Reader::kMaxStreamedMoves), 1000u);
}

TEST(GCodeInput, MessagesNameTheLineAndTheFault)
{
    // The largest double is about 1.8e308, a number of 309 digits, so 310 nines are valid digits
    // whose value cannot be held. Messages quote the first 60 of them and then three dots.
    const std::string digits(310, '9');
    struct Row {
        const char* name;
        std::string program;
        std::string message;  // stop message or error, in full
    };
    // Names are folded to lower case in messages, so #<Depth> is reported as #<depth>. In the last
    // row the escape and bell bytes each become a question mark while the printable ]2 between
    // them stays.
    const Row rows[] = {
        {"expression error", "G1 X1\nG1 X[1/0]\n",
         "ERROR: Unable to evaluate expression: [1/0] (division by zero) (G-Code Line 2)"},
        {"copy of an unset named parameter", "G1 X1\n#9=#<five>\n",
         "ERROR: G-Code Line 2: variable #<five> is used but has no value"},
        {"self reference", "#<a>=[#<a>+1]\n",
         "ERROR: G-Code Line 1: variable #<a> is used but has no value"},
        {"unset named variable in a word", "G1 X#<Depth>\n",
         "ERROR: G-Code Line 1: variable #<depth> is used but has no value"},
        {"310 digits in a word", "G1 X" + digits + "\n",
         "ERROR: G-Code Line 1: the value of word X '" + digits.substr(0, 60) +
             "...' is out of range"},
        {"310 digits in a definition", "#1=" + digits + "\n",
         "ERROR: G-Code Line 1: the value of #1 '" + digits.substr(0, 60) + "...' is out of range"},
        {"control bytes are shown as ?", "G1 X\x1b]2\a\n",
         "ERROR: G-Code Line 1: the value of word X '?]2?' is not a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        G_Code_Reader reader;
        std::string said;
        try {
            const std::vector<std::string> messages = reader.read_g_code_buffer(row.program);
            // A fault reaches the caller either as a GCodeError or as the last message of a
            // reading that stopped early. A normal return must therefore be an early stop, and
            // checking this first keeps back() from being called after a complete reading with an
            // empty list.
            ASSERT_EQ(reader.read_end, ReadEnd::stopped_early);
            said = messages.back();
        } catch (const GCodeError& e) {
            said = e.what();
        }
        EXPECT_EQ(said, row.message);
    }
}

// The line budget: a line may hold 1 MiB outside its comments, a comment any length. Each program
// is read whole from memory and streamed from a file, where its long line crosses many chunks.
TEST(GCodeInput, LineBudget)
{
    // 1 << 20 is 1,048,576, the number the error text spells out.
    constexpr std::size_t kBudget = std::size_t{1} << 20;
    const std::string big(3 * kBudget, 'c');
    const std::string too_long =
        "ERROR: G-Code Line 2: the line is longer than 1048576 bytes "
        "(its comments not counted)";
    struct Row {
        const char* name;
        std::string program;
        std::string error;  // "" when the whole program is read
        std::size_t moves;  // read when there is no error
    };
    // "G1 X2" is five characters, so kBudget - 5 spaces bring the text to exactly the budget and
    // kBudget spaces exceed it by five. In the last row two halves of 524,288 spaces plus those
    // five characters are also over, which shows that the text on both sides of a comment is added
    // up.
    const Row rows[] = {
        {"3 MiB comment in parentheses", "G1 X1 F1\nG1 X2 (" + big + ") Y3\nG1 X4\n", "", 3},
        {"3 MiB comment after a semicolon", "G1 X1 F1\nG1 X2 ;" + big + "\nG1 X4\n", "", 3},
        {"an open parenthesis to the line end", "G1 X1 F1\nG1 X2 (" + big + "\nG1 X4\n", "", 3},
        {"many comments past the kept part",
         "G1 X1 F1\nG1 X2" +
             [] {
                 std::string many;
                 // Each "(comment)" is 9 bytes, so the line carries 1,800,000 bytes of comments,
                 // well past the budget, with a Y word still to be found behind them.
                 for (int i = 0; i < 200'000; ++i) many += "(comment)";
                 return many;
             }() +
             "Y3\nG1 X4\n",
         "", 3},
        {"text at the budget beside a comment",
         "G1 X1 F1\nG1 X2" + std::string(kBudget - 5, ' ') + "(" + big + ")\nG1 X4\n", "", 3},
        {"text over the budget", "G1 X1 F1\nG1 X2" + std::string(kBudget, ' ') + "\nG1 X4\n",
         too_long, 0},
        {"text over the budget around a comment",
         "G1 X1 F1\nG1 X2" + std::string(kBudget / 2, ' ') + "(" + big + ")" +
             std::string(kBudget / 2, ' ') + "\nG1 X4\n",
         too_long, 0},
    };
    TempFolder folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = (folder.path / "long.ngc").string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(row.program.data(), 1, row.program.size(), file);
        std::fclose(file);
        for (const bool from_file : {false, true}) {
            SCOPED_TRACE(from_file ? "from a file" : "from memory");
            G_Code_Reader reader;
            std::string said;
            // Declared outside the try block so that it can be checked afterwards. After an
            // exception it keeps its initial state, and its moves are compared just for rows that
            // expect no error.
            GCodePaths paths;
            try {
                paths = from_file ? reader.read_g_code_paths(path)
                                  : reader.read_g_code_paths_buffer(row.program);
            } catch (const GCodeError& e) {
                said = e.what();
            }
            // A reading that ends early without throwing must not pass as a success, so its stop
            // message takes the place of the missing exception text.
            if (said.empty() && reader.read_end != ReadEnd::complete) said = reader.stop_message;
            EXPECT_EQ(said, row.error);
            if (row.error.empty()) {
                EXPECT_EQ(paths.moves, row.moves);
            }
        }
    }
}

// A file without a byte says so, whichever way it is read; a blank line is a program.
TEST(GCodeInput, EmptyFileSaysSo)
{
    TempFolder folder;
    const std::string empty = (folder.path / "empty.ngc").string();
    const std::string blank = (folder.path / "blank.ngc").string();
    // Opening for writing and closing at once leaves a file of zero bytes.
    std::fclose(std::fopen(empty.c_str(), "wb"));
    std::FILE* file = std::fopen(blank.c_str(), "wb");
    std::fputs("\n", file);
    std::fclose(file);
    const std::vector<std::string> said{"G-code file is empty: it holds no lines"};
    // Both pairs must deduce to the same type for the braced list to compile, hence the explicit
    // empty vector of strings for the blank file.
    for (const auto& [path, want] :
         {std::pair{empty, said}, std::pair{blank, std::vector<std::string>()}}) {
        SCOPED_TRACE(path);
        G_Code_Reader records;
        EXPECT_EQ(records.Read_G_Code(path), want);
        G_Code_Reader streamed;
        // The callback drops the records, since just the messages and the way the reading ends
        // matter here.
        EXPECT_EQ(streamed.stream_g_code(path, [](GCodeRecord&&) {}), want);
        G_Code_Reader rows;
        rows.read_g_code_paths(path);
        EXPECT_EQ(rows.messages, want);
        for (const G_Code_Reader* reader : {&records, &streamed, &rows}) {
            EXPECT_EQ(reader->read_end, ReadEnd::complete);
        }
    }
}

TEST(GCodeInput, ExpressionSizeBudget)
{
    constexpr std::size_t kBudget = std::size_t{1} << 20;
    // Builds [1+1+...+1] no longer than the given size. The 3 in the loop condition leaves room
    // for one more "+1" and the closing bracket; for 8 bytes the result is [1+1+1], 7 long. The
    // length is odd whatever the size.
    const auto sum = [](std::size_t bytes) {
        std::string text = "[1";
        while (text.size() + 3 <= bytes) text += "+1";
        return text + "]";
    };
    G_Code_Reader reader;
    const std::string at_budget = sum(kBudget);
    ASSERT_LE(at_budget.size(), kBudget);
    // A sum of n ones is 2n + 1 characters long, so (length - 1) / 2 is its value. At the budget
    // the text has 1,048,575 characters and must give 524287.0000.
    EXPECT_EQ(reader.EXPRESSION_EVAL(at_budget),
              std::to_string((at_budget.size() - 1) / 2) + ".0000");
    try {
        // Four bytes more give a text of 1,048,579 characters, three over the budget.
        reader.EXPRESSION_EVAL(sum(kBudget + 4));
        ADD_FAILURE() << "an expression over the budget was evaluated";
    } catch (const GCodeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ERROR: Unable to evaluate expression: longer than 1048576 bytes");
    }
}

}  // namespace
}  // namespace tessik
