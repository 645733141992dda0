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
    changed.COLOUR_PATHS_BY = "feed";
    changed.zoom_at_cursor = true;
    for (const Settings& settings : {defaults, changed}) {
        // Read over the opposite values, so that a setting not written would show.
        Settings other = settings == defaults ? changed : defaults;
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
                        "(TessikView_set COLOUR_PATHS_BY  \"one\" )\n"
                        "(TessikView_set zoom_at_cursor  0 )\n" +
                        rule),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - rule.size()), rule);
}

TEST(SettingsFile, GCodeDefaultUnitsAreInchesUnlessMillimetres)
{
    EXPECT_EQ(default_settings("/h").GCODE_DEFAULT_UNITS, "in");
    for (const char* text : {"mm", "MM", " mm "}) EXPECT_EQ(gcode_default_units(text), "mm");
    for (const char* text : {"in", "", "millimetres", "m"})
        EXPECT_EQ(gcode_default_units(text), "in");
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
