// The settings file: what is written reads back the same, the lookup order, the reader's limits,
// and a save that fails (a full disk) keeps the old file byte for byte.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/atomic_file.h"
#include "model/file_bytes.h"
#include "model/settings_file.h"
#include "tests/model/model_test_support.h"

namespace tessik {
namespace {

using model_test::read_all;
using model_test::TempFolder;

Settings read_back(const std::string& text, const Settings& start)
{
    Settings values = start;
    apply_settings_values(parse_settings_text(text), values);
    return values;
}

TEST(SettingsFile, WrittenValuesReadBackTheSame)
{
    const Settings defaults = default_settings("/home/u");
    EXPECT_EQ(defaults.MODEL_FILE, "/home/u/None");
    Settings changed = defaults;
    changed.MODEL_COLOR = {1, 2, 3, 4, 5};  // more than four integers stay
    changed.EDGE_COLOR = {-1, 256, 0, 255};
    changed.BACK_COLOR = {9, 8, 7, 6};
    changed.show_faces = false;
    changed.show_axes = false;
    changed.current_input_file = "part \"q\".stl";  // quotes inside the value
    changed.MODEL_FILE = "/tmp/\xc3\xbc name.dxf";
    changed.show_rapids = true;
    changed.show_program = true;
    changed.HIGHLIGHT_COLOR = {0, 255, 255, 128};
    changed.GCODE_DEFAULT_UNITS = "mm";
    changed.GCODE_SHOWN_UNITS = "in";
    changed.reload_on_change = false;
    changed.GCODE_RAPID_RATE = "5000 mm/min";
    changed.GCODE_ACCELERATION = "10 10 2 mm/s^2";
    changed.RECENT_FILES = recent_files_setting({"/a/b.ngc", "/c/100%|\"d\".dxf"});
    changed.TOOL = "1 ball 1/16in\ndefault flat 6mm";
    changed.COLOUR_PATHS_BY = "feed";
    changed.zoom_at_cursor = true;
    changed.show_stock = true;
    changed.STOCK_COLOUR_BY = "move";
    changed.STOCK_GRID = "0.01 in";
    for (const Settings& settings : {defaults, changed}) {
        // Read over the opposite values, so that a setting not written would show.
        Settings other = settings == defaults ? changed : defaults;
        // An empty tool table is written as no line at all, so it cannot show over another.
        if (settings.TOOL.empty()) other.TOOL.clear();
        EXPECT_EQ(read_back(write_settings_text(settings, "0.02"), other), settings);
    }
    // A line break inside a text becomes a blank: every setting stays on its own line.
    Settings broken = defaults;
    broken.MODEL_FILE = "/a\nb\rc";
    EXPECT_EQ(read_back(write_settings_text(broken, "0.02"), defaults).MODEL_FILE, "/a b c");
}

TEST(SettingsFile, TextHasTheSavedForm)
{
    const std::string text = write_settings_text(default_settings("/h"), "0.02");
    const std::string rule = "(" + std::string(57, '=') + ")\n";
    EXPECT_EQ(text.rfind("( TessikView Settings: 0.02 )\n", 0), 0u);
    EXPECT_NE(text.find("\n" + rule + "(TessikView_set MODEL_COLOR  255 255 0 255  )\n"),
              std::string::npos);
    EXPECT_NE(text.find("(TessikView_set show_col  1 )\n(TessikView_set current_input_file  "
                        "\"None\" )\n(TessikView_set MODEL_FILE  \"/h/None\" )\n"
                        "(TessikView_set show_rapids  0 )\n(TessikView_set show_program  0 )\n"
                        "(TessikView_set HIGHLIGHT_COLOR  255 0 255 255  )\n"
                        "(TessikView_set GCODE_DEFAULT_UNITS  \"in\" )\n"
                        "(TessikView_set GCODE_SHOWN_UNITS  \"program\" )\n"
                        "(TessikView_set reload_on_change  1 )\n"
                        "(TessikView_set GCODE_RAPID_RATE  \"200 in/min\" )\n"
                        "(TessikView_set GCODE_ACCELERATION  \"0 0 0 in/s^2\" )\n"
                        "(TessikView_set RECENT_FILES  \"\" )\n"
                        "(TessikView_set COLOUR_PATHS_BY  \"one\" )\n"
                        "(TessikView_set zoom_at_cursor  0 )\n"
                        "(TessikView_set show_stock  0 )\n"
                        "(TessikView_set STOCK_COLOUR_BY  \"depth\" )\n"
                        "(TessikView_set STOCK_GRID  \"4000000\" )\n" +
                        rule),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - rule.size()), rule);
}

// The tool table: a line for each entry, the entry named by its first word (a later line for
// the same name replaces it), no line at all while it is empty, so older files read and are
// written as before.
TEST(SettingsFile, ToolTableHasALineForEachEntry)
{
    const Settings defaults = default_settings("/h");
    EXPECT_EQ(defaults.TOOL, "");
    EXPECT_EQ(write_settings_text(defaults, "0.02").find("TOOL"), std::string::npos);
    const SettingsValues read = parse_settings_text(
        "(TessikView_set TOOL  1 ball 1/16in )\n(TessikView_set TOOL 2   vbit 0.5in\t60)\n"
        "(TessikView_set TOOL  1 flat 0.25in )\n(TessikView_set TOOL  3 )\n"
        "(TessikView_set TOOL  default flat 6mm )\n(TessikView_set show_box  0 )\n");
    EXPECT_EQ(read.TOOL, "1 flat 0.25in\n2 vbit 0.5in 60\ndefault flat 6mm");
    EXPECT_EQ(read.show_box, false);
    EXPECT_FALSE(parse_settings_text("(TessikView_set show_box  0 )\n").TOOL);
    Settings settings = defaults;
    apply_settings_values(read, settings);
    const std::string text = write_settings_text(settings, "0.02");
    // At the end of the table, before the closing rule.
    EXPECT_NE(text.find(")\n(TessikView_set TOOL  1 flat 0.25in )\n"
                        "(TessikView_set TOOL  2 vbit 0.5in 60 )\n"
                        "(TessikView_set TOOL  default flat 6mm )\n(==="),
              std::string::npos);
    EXPECT_EQ(read_back(text, defaults), settings);
    // An entry of one word would not read back: it is not written.
    settings.TOOL = "4\n5 ball 2mm";
    EXPECT_EQ(read_back(write_settings_text(settings, "0.02"), defaults).TOOL, "5 ball 2mm");
}

TEST(SettingsFile, GCodeDefaultUnitsAreInchesUnlessMillimetres)
{
    EXPECT_EQ(default_settings("/h").GCODE_DEFAULT_UNITS, "in");
    for (const char* text : {"mm", "MM", " mm "}) EXPECT_EQ(gcode_default_units(text), "mm");
    for (const char* text : {"in", "", "millimetres", "m"})
        EXPECT_EQ(gcode_default_units(text), "in");
}

// A file written before the settings of the run time, the units shown, reloading and the recent
// files reads as it always did, and they keep their defaults.
TEST(SettingsFile, OlderFilesReadWithTheNewSettingsAtTheirDefaults)
{
    const std::string older =
        "( TessikView Settings: 0.02 )\n(TessikView_set show_box  0 )\n"
        "(TessikView_set GCODE_DEFAULT_UNITS  \"mm\" )\n";
    const Settings defaults = default_settings("/h");
    Settings want = defaults;
    want.show_box = false;
    want.GCODE_DEFAULT_UNITS = "mm";
    EXPECT_EQ(read_back(older, defaults), want);
    EXPECT_EQ(defaults.GCODE_SHOWN_UNITS, "program");
    EXPECT_TRUE(defaults.reload_on_change);
    EXPECT_EQ(parse_rapid_rate(defaults.GCODE_RAPID_RATE), 200.0);
    EXPECT_EQ(parse_accelerations(defaults.GCODE_ACCELERATION),
              (std::array<double, 3>{0.0, 0.0, 0.0}));
    EXPECT_TRUE(recent_files(defaults.RECENT_FILES).empty());
}

TEST(SettingsFile, RatesAndAccelerationsWithTheirUnits)
{
    const struct {
        const char* text;
        std::optional<double> rate;  // in/min
    } rates[] = {{"200", 200.0},         {"200 in/min", 200.0},   {" 2540 mm/min ", 100.0},
                 {"+50", 50.0},          {"0", std::nullopt},     {"-5", std::nullopt},
                 {"fast", std::nullopt}, {"", std::nullopt},      {"100 mm", std::nullopt},
                 {"1 2", std::nullopt},  {"in/min", std::nullopt}};
    for (const auto& row : rates) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_rapid_rate(row.text), row.rate);
    }
    using Three = std::array<double, 3>;
    const struct {
        const char* text;
        std::optional<Three> values;  // in/s^2
    } accelerations[] = {
        {"0 0 0 in/s^2", Three{0, 0, 0}},  {"5", Three{5, 5, 5}},
        {"10 20 2.5", Three{10, 20, 2.5}}, {"254 508 0 mm/s^2", Three{10, 20, 0}},
        {"25.4 mm/s2", Three{1, 1, 1}},    {"1 2", std::nullopt},
        {"1 -2 3", std::nullopt},          {"1 2 3 4", std::nullopt},
        {"1 2 3 in/min", std::nullopt},    {"", std::nullopt},
    };
    for (const auto& row : accelerations) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_accelerations(row.text), row.values);
    }
}

TEST(SettingsFile, RecentFilesComeBackTheSame)
{
    const std::vector<std::string> files{"/home/u/part.ngc", "/odd/100% | \"quoted\".dxf",
                                         "/line\nbreak.stl", "relative.nc"};
    const std::string setting = recent_files_setting(files);
    EXPECT_EQ(setting.find('\n'), std::string::npos);
    EXPECT_EQ(recent_files(setting), files);
    // Through the file as well: the setting is a text between quotes.
    Settings settings = default_settings("/h");
    settings.RECENT_FILES = setting;
    EXPECT_EQ(
        recent_files(
            read_back(write_settings_text(settings, "0.02"), default_settings("/h")).RECENT_FILES),
        files);
    // The latest first, once, at most ten; empty names and repeats in a file are dropped.
    std::vector<std::string> list;
    for (int k = 0; k < 12; ++k) list = with_recent_file(list, "/f" + std::to_string(k));
    list = with_recent_file(list, "/f5");
    ASSERT_EQ(list.size(), max_recent_files);
    EXPECT_EQ(list.front(), "/f5");
    EXPECT_EQ(list[1], "/f11");
    EXPECT_EQ(std::count(list.begin(), list.end(), "/f5"), 1);
    EXPECT_EQ(recent_files("|/a||/b|/a|"), (std::vector<std::string>{"/a", "/b"}));
}

// The recent files are saved as each file opens by changing their line alone: every other line
// of the file stays byte for byte.
TEST(SettingsFile, OneLineChangedAlone)
{
    Settings settings = default_settings("/h");
    settings.RECENT_FILES = "/a.ngc";
    const std::string line = "(TessikView_set RECENT_FILES  \"/a.ngc\" )\n";
    const std::string rule = "(" + std::string(57, '=') + ")\n";
    // A file saved before the setting existed: the line goes before the closing rule.
    const std::string older = "( TessikView Settings: 0.01 )\r\n(a note of my own)\n" + rule +
                              "(TessikView_set show_box  0 )\n" + rule + "\n";
    EXPECT_EQ(with_setting_line(older, settings, "RECENT_FILES", "0.02"),
              "( TessikView Settings: 0.01 )\r\n(a note of my own)\n" + rule +
                  "(TessikView_set show_box  0 )\n" + line + rule + "\n");
    // The first line naming it is replaced, later ones dropped.
    const std::string twice =
        "(TessikView_set RECENT_FILES  \"/old\" )\nx\n"
        "(TessikView_set   RECENT_FILES \"/older\" )\n";
    EXPECT_EQ(with_setting_line(twice, settings, "RECENT_FILES", "0.02"), line + "x\n");
    // No rule at the end: added at the end, after a line end.
    EXPECT_EQ(with_setting_line("(TessikView_set show_box  0 )", settings, "RECENT_FILES", "0.02"),
              "(TessikView_set show_box  0 )\n" + line);
    // No file yet: the written form with that line alone, which reads back to it.
    const std::string fresh = with_setting_line("", settings, "RECENT_FILES", "0.02");
    EXPECT_EQ(fresh.rfind("( TessikView Settings: 0.02 )\n", 0), 0u);
    EXPECT_NE(fresh.find(rule + line + rule), std::string::npos);
    EXPECT_EQ(read_back(fresh, default_settings("/h")).RECENT_FILES, "/a.ngc");
    // A name not in the table changes nothing.
    EXPECT_EQ(with_setting_line(older, settings, "NO_SUCH", "0.02"), older);
}

TEST(SettingsFile, FoundInTheWorkingFolderFirstThenHome)
{
    TempFolder work;
    TempFolder home;
    EXPECT_FALSE(find_settings_file(work.file(""), home.file("")));
    home.write("TessikView.txt", "");
    EXPECT_EQ(find_settings_file(work.file(""), home.file("")), home.file("TessikView.txt"));
    work.write("TessikView.txt", "");
    EXPECT_EQ(find_settings_file(work.file(""), home.file("")), work.file("TessikView.txt"));
    // No home folder: nothing is looked for beside the program.
    EXPECT_EQ(find_settings_file(home.file("missing"), ""), std::nullopt);
}

TEST(SettingsFile, ReaderRefusesSpecialAndHugeFiles)
{
    TempFolder folder;
    const std::string fifo = folder.file("fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge =
        folder.write("huge.txt", std::string(max_settings_file_bytes + 1, '\n'));
    const std::string fits =
        folder.write("fits.txt", std::string(max_settings_file_bytes - 30, '\n') +
                                     "(TessikView_set show_box 0 )");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {fifo, "Unable to open settings file: " + fifo + ": not a regular file"},
        {folder.file(""), "Unable to open settings file: " + folder.file("") + ": is a folder"},
        {huge, "settings file too large (over 1 MiB): " + huge},
        {"/dev/zero", "Unable to open settings file: /dev/zero: not a regular file"},
    };
    for (const Case& c : cases) {
        try {
            read_settings_file(c.path);
            ADD_FAILURE() << "read " << c.path;
        } catch (const FileReadError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    EXPECT_EQ(read_settings_file(fits).show_box, false);
}

// Saving with a file-size limit of zero (a full disk): the write fails, the old file stays.
TEST(SettingsFile, FailedSaveKeepsTheOldFile)
{
    TempFolder folder;
    const std::string old_text = "( old settings )\n(TessikView_set show_box  0 )\n";
    const std::string path = folder.write("TessikView.txt", old_text);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        try {
            save_settings_file(path, write_settings_text(default_settings("/h"), "0.02"));
        } catch (const FileWriteError&) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed write was not noticed";
    EXPECT_EQ(read_all(path), old_text);
    // Nothing is left beside it.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.file("")))
        ++files;
    EXPECT_EQ(files, 1u);
}

// A FIFO (or a link to one) as the settings file: refused at once, before any open that would
// wait for a reader, and nothing is created beside it.
TEST(SettingsFile, SaveRefusesATargetThatIsNoRegularFile)
{
    TempFolder folder;
    const std::string fifo = folder.file("TessikView.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("TessikView.txt", folder.file("link.txt").c_str()), 0);
    const std::string text = write_settings_text(default_settings("/h"), "0.02");
    for (const std::string& path : {fifo, folder.file("link.txt"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(save_settings_file(path, text), SettingsTargetError);
    }
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.file("")))
        ++files;
    EXPECT_EQ(files, 2u);
}

}  // namespace
}  // namespace tessik
