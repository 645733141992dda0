// The settings file "TessikView.txt": its values and their defaults, how its text reads and is
// written, where it is looked for, and reading and saving it safely. No toolkit needed, so the
// command-line tool and the fuzz target read the file exactly as the window does; the window
// keeps only its dialog and puts the values into its fields.
//
// A setting line holds the tag "TessikView_set", then the setting's name, then its value:
//   (TessikView_set MODEL_COLOR  255 255 0 255  )      colour: integers up to the last word
//   (TessikView_set show_box  1 )                      flag: one integer, not 0 means on
//   (TessikView_set MODEL_FILE  "/home/a/part.stl" )   text: from the first to the last quote
//   (TessikView_set TOOL  1 ball 1/16in )              table entry: the words up to the ")"
// Every other line means nothing to the reader, and a line whose value does not read is skipped
// alone. A later line for the same setting wins; for a table, a later line for the same entry
// (its first word) wins, and each entry has its line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/atomic_file.h"

namespace tessik {

// The settings and how their values are written.
enum class SettingType { TUPLE, BOOLEANVAR, STRINGVAR, STRING };

// What a settings text sets; a setting it does not set (or sets only with lines that do not
// read) stays empty. Colours hold every integer given, at least four. Texts are the file's
// bytes, normally UTF-8.
struct SettingsValues {
    std::optional<std::vector<int>> MODEL_COLOR, EDGE_COLOR, BACK_COLOR;
    std::optional<bool> show_faces, show_edges, show_box, show_axes, show_col;
    std::optional<std::string> current_input_file, MODEL_FILE;
    std::optional<bool> show_rapids, show_program;
    std::optional<std::vector<int>> HIGHLIGHT_COLOR;
    std::optional<std::string> GCODE_DEFAULT_UNITS;
    std::optional<std::string> GCODE_SHOWN_UNITS;
    std::optional<bool> reload_on_change;
    std::optional<std::string> GCODE_RAPID_RATE, GCODE_ACCELERATION, RECENT_FILES;
    // How the paths are coloured, and whether the wheel zooms about the mouse.
    std::optional<std::string> COLOUR_PATHS_BY;
    std::optional<bool> zoom_at_cursor;
    std::optional<std::string> TOOL;
    std::optional<bool> show_stock;
    std::optional<std::string> STOCK_COLOUR_BY, STOCK_GRID;

    friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

// Every setting with a value. Their defaults are those of setting_table (default_settings).
struct Settings {
    std::vector<int> MODEL_COLOR, EDGE_COLOR, BACK_COLOR;
    bool show_faces{}, show_edges{}, show_box{}, show_axes{}, show_col{};
    std::string current_input_file, MODEL_FILE;
    bool show_rapids{}, show_program{};
    std::vector<int> HIGHLIGHT_COLOR;
    std::string GCODE_DEFAULT_UNITS;
    std::string GCODE_SHOWN_UNITS;
    bool reload_on_change{};
    std::string GCODE_RAPID_RATE, GCODE_ACCELERATION, RECENT_FILES;
    std::string COLOUR_PATHS_BY;
    bool zoom_at_cursor{};
    // The simulation's tool table: one entry a line, "NUMBER TOOL" or "default TOOL" (the tool
    // of moves without a T word, or whose number has no entry), e.g. "1 ball 1/16in".
    std::string TOOL;
    // The simulated stock shown with a G-code program (View > Show Stock); how its faces are
    // coloured, "depth" or "move" (the move that cut them last); its grid, a most number of
    // cells ("4000000") or a cell size with its unit ("0.01 in", "0.2 mm").
    bool show_stock{};
    std::string STOCK_COLOUR_BY, STOCK_GRID;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// How the settings dialog shows a setting: not at all (the flags have their check boxes and
// menu entries in the window), or as a row with a label and a colour button.
enum class SettingWidget { None, ColourButton };

// One setting: its name (the field's name in Settings, SettingsValues and the window, and the
// word naming it in the file), its type, its default, where its value is held, and its place in
// the settings dialog. Only the members of its type are set.
struct SettingField {
    std::string_view name;
    SettingType type;
    // TUPLE
    std::vector<int> Settings::*colour = nullptr;
    std::optional<std::vector<int>> SettingsValues::*read_colour = nullptr;
    std::array<int, 4> default_colour{};
    // BOOLEANVAR
    bool Settings::*flag = nullptr;
    std::optional<bool> SettingsValues::*read_flag = nullptr;
    bool default_flag = false;
    // STRINGVAR, STRING; with default_in_home the default is the home folder followed by
    // default_text.
    std::string Settings::*text = nullptr;
    std::optional<std::string> SettingsValues::*read_text = nullptr;
    std::string_view default_text = {};
    bool default_in_home = false;
    // A STRING setting held as a table: its text is entries, one a line, each named by its first
    // word; the file gives each entry a line of its own, the entry's words unquoted, and no line
    // at all for an empty table.
    bool table = false;
    // The dialog's row: its label and its top edge in pixels.
    SettingWidget widget = SettingWidget::None;
    std::string_view label = {};
    int dialog_y = 0;
};

// The dialog row of a setting shown there.
struct SettingRow {
    std::string_view label;
    int y;
};

constexpr SettingField colour_setting(std::string_view name, std::vector<int> Settings::*field,
                                      std::optional<std::vector<int>> SettingsValues::*read,
                                      std::array<int, 4> fallback, SettingRow row)
{
    SettingField setting{name, SettingType::TUPLE};
    setting.colour = field;
    setting.read_colour = read;
    setting.default_colour = fallback;
    setting.widget = SettingWidget::ColourButton;
    setting.label = row.label;
    setting.dialog_y = row.y;
    return setting;
}

constexpr SettingField flag_setting(std::string_view name, bool Settings::*field,
                                    std::optional<bool> SettingsValues::*read, bool fallback)
{
    SettingField setting{name, SettingType::BOOLEANVAR};
    setting.flag = field;
    setting.read_flag = read;
    setting.default_flag = fallback;
    return setting;
}

constexpr SettingField text_setting(std::string_view name, SettingType type,
                                    std::string Settings::*field,
                                    std::optional<std::string> SettingsValues::*read,
                                    std::string_view fallback, bool in_home = false)
{
    SettingField setting{name, type};
    setting.text = field;
    setting.read_text = read;
    setting.default_text = fallback;
    setting.default_in_home = in_home;
    return setting;
}

constexpr SettingField table_setting(std::string_view name, std::string Settings::*field,
                                     std::optional<std::string> SettingsValues::*read)
{
    SettingField setting = text_setting(name, SettingType::STRING, field, read, "");
    setting.table = true;
    return setting;
}

// The settings in the order the file lists them: the ten of the first files, then those added
// since (a file without them reads as before, and they keep their defaults). Reading, writing,
// the defaults and the settings dialog all follow this table. A new setting takes its field in
// Settings and in SettingsValues, its row here, and its field in the window (the window's own
// list of where it holds each setting, which the build checks against this table).
inline constexpr SettingField setting_table[] = {
    colour_setting("MODEL_COLOR", &Settings::MODEL_COLOR, &SettingsValues::MODEL_COLOR,
                   {255, 255, 0, 255}, {"Model Color", 40}),
    colour_setting("EDGE_COLOR", &Settings::EDGE_COLOR, &SettingsValues::EDGE_COLOR,
                   {200, 200, 0, 255}, {"Edge Color", 74}),
    colour_setting("BACK_COLOR", &Settings::BACK_COLOR, &SettingsValues::BACK_COLOR, {0, 0, 0, 255},
                   {"Background Color", 108}),
    flag_setting("show_faces", &Settings::show_faces, &SettingsValues::show_faces, true),
    flag_setting("show_edges", &Settings::show_edges, &SettingsValues::show_edges, true),
    flag_setting("show_box", &Settings::show_box, &SettingsValues::show_box, true),
    flag_setting("show_axes", &Settings::show_axes, &SettingsValues::show_axes, true),
    flag_setting("show_col", &Settings::show_col, &SettingsValues::show_col, true),
    text_setting("current_input_file", SettingType::STRINGVAR, &Settings::current_input_file,
                 &SettingsValues::current_input_file, "None"),
    text_setting("MODEL_FILE", SettingType::STRING, &Settings::MODEL_FILE,
                 &SettingsValues::MODEL_FILE, "/None", true),
    // Rapid moves drawn, and the Program panel shown: both off, so the first picture is
    // unchanged.
    flag_setting("show_rapids", &Settings::show_rapids, &SettingsValues::show_rapids, false),
    flag_setting("show_program", &Settings::show_program, &SettingsValues::show_program, false),
    // The moves of the program line selected in the Program panel: magenta, which stands out
    // against the yellow paths and the black background. Its dialog row is below the Save and
    // Reset rows, so the first rows keep their places.
    colour_setting("HIGHLIGHT_COLOR", &Settings::HIGHLIGHT_COLOR, &SettingsValues::HIGHLIGHT_COLOR,
                   {255, 0, 255, 255}, {"Highlight Color", 210}),
    // The units of a G-code program that sets neither G20 nor G21: "in" or "mm" (any other
    // value reads as "in"; gcode_default_units).
    text_setting("GCODE_DEFAULT_UNITS", SettingType::STRING, &Settings::GCODE_DEFAULT_UNITS,
                 &SettingsValues::GCODE_DEFAULT_UNITS, "in"),
    // What a G-code program's sizes, places and rates are shown in: "program" (the units it
    // names first), "in" or "mm" (model/shown_units.h).
    text_setting("GCODE_SHOWN_UNITS", SettingType::STRING, &Settings::GCODE_SHOWN_UNITS,
                 &SettingsValues::GCODE_SHOWN_UNITS, "program"),
    // The design file is read again once it has changed on disk and the writing has settled.
    flag_setting("reload_on_change", &Settings::reload_on_change, &SettingsValues::reload_on_change,
                 true),
    // The run time of a program: its rapid rate, and the acceleration of X, Y and Z (0: none),
    // each with its unit (run_time_options).
    text_setting("GCODE_RAPID_RATE", SettingType::STRING, &Settings::GCODE_RAPID_RATE,
                 &SettingsValues::GCODE_RAPID_RATE, "200 in/min"),
    text_setting("GCODE_ACCELERATION", SettingType::STRING, &Settings::GCODE_ACCELERATION,
                 &SettingsValues::GCODE_ACCELERATION, "0 0 0 in/s^2"),
    // The design files opened last, the latest first (recent_files).
    text_setting("RECENT_FILES", SettingType::STRING, &Settings::RECENT_FILES,
                 &SettingsValues::RECENT_FILES, ""),
    // How the paths are coloured (View > Colour Paths By): "one" (the edge colour, as
    // designed), "feed", "tool", "z", "motion" or "layer"; any other value reads as "one". And
    // whether the wheel zooms about the mouse rather than the view's middle (off, as designed).
    text_setting("COLOUR_PATHS_BY", SettingType::STRING, &Settings::COLOUR_PATHS_BY,
                 &SettingsValues::COLOUR_PATHS_BY, "one"),
    flag_setting("zoom_at_cursor", &Settings::zoom_at_cursor, &SettingsValues::zoom_at_cursor,
                 false),
    // The simulated stock: off, so the first picture is unchanged; coloured by depth; at most
    // 4,000,000 cells.
    flag_setting("show_stock", &Settings::show_stock, &SettingsValues::show_stock, false),
    text_setting("STOCK_COLOUR_BY", SettingType::STRING, &Settings::STOCK_COLOUR_BY,
                 &SettingsValues::STOCK_COLOUR_BY, "depth"),
    text_setting("STOCK_GRID", SettingType::STRING, &Settings::STOCK_GRID,
                 &SettingsValues::STOCK_GRID, "4000000"),
    // The simulation's tool table (Settings::TOOL), empty by default: a file without it is
    // written as before. Last, so its lines end the file.
    table_setting("TOOL", &Settings::TOOL, &SettingsValues::TOOL),
};

// The entries of a table setting's text, one a line (empty lines left out), and the name of an
// entry (its first word).
std::vector<std::string_view> table_entries(std::string_view text);
std::string_view table_entry_name(std::string_view entry);

// The G-code default units a setting's text names: "mm" for "mm" (case ignored, blanks around
// it ignored), otherwise "in".
std::string gcode_default_units(std::string_view setting);

// A rapid rate as the setting GCODE_RAPID_RATE writes it, a number of inches per minute with an
// optional unit "in/min" or "mm/min" ("200", "200 in/min", "5000 mm/min"), in inches per
// minute; none for a text that does not read so or a rate not above 0.
std::optional<double> parse_rapid_rate(std::string_view text);
// The accelerations of X, Y and Z as GCODE_ACCELERATION writes them: one number for all three
// axes or three, then an optional unit "in/s^2" or "mm/s^2" (inches when none), in inches per
// second squared; none for a text that does not read so or a value below 0. 0 sets no limit.
std::optional<std::array<double, 3>> parse_accelerations(std::string_view text);

// The design files of RECENT_FILES, the latest first: paths between double quotes, a "%" in a
// path written "%25" and a double quote "%22" (a line break is never kept).
std::vector<std::string> recent_files(std::string_view setting);
std::string recent_files_setting(const std::vector<std::string>& files);
// The most recent files kept.
inline constexpr std::size_t max_recent_files = 10;
// `files` with `path` first (once), at most max_recent_files.
std::vector<std::string> with_recent_file(std::vector<std::string> files, const std::string& path);

// `file_text` (a settings file's text, possibly empty) with the line of setting `name` as
// `settings` has it: the first line naming it replaced, later ones dropped, and, where none names
// it, the line added before the closing rule (or at the end). Every other line stays as it was.
// An empty text becomes a file of the written form holding that line alone.
std::string with_setting_line(std::string_view file_text, const Settings& settings,
                              std::string_view name, std::string_view version);

// Lines longer than this many bytes before their line feed are skipped whole.
inline constexpr std::size_t max_settings_line = (1 << 16) - 2;

// Applies one line (without its line end) to `values`; returns whether a setting was set.
bool parse_settings_line(std::string_view line, SettingsValues& values);

// Reads a settings text given in pieces of any size, so a file need not be held whole. Lines
// end at a line feed; carriage returns before it are dropped.
class SettingsReader {
  public:
    void feed(std::string_view bytes);
    // The values of everything fed; a last line without a line feed counts too.
    SettingsValues finish();

  private:
    void end_line();

    SettingsValues m_values;
    std::string m_line;
    bool m_overlong = false;
};

SettingsValues parse_settings_text(std::string_view text);

// --- The file ---

inline constexpr std::string_view settings_file_name = "TessikView.txt";

// The most bytes of a settings file that are read (a saved file is well under 1 KiB).
inline constexpr std::size_t max_settings_file_bytes = std::size_t{1} << 20;

// The defaults of setting_table; `home_dir` is the home folder (MODEL_FILE's default).
Settings default_settings(std::string_view home_dir);

// Puts every value that `values` sets into `settings`.
void apply_settings_values(const SettingsValues& values, Settings& settings);

// The file's text for `settings`: a header naming `version`, a comment, a rule of 57 equals
// signs, one "(TessikView_set NAME  VALUE )" line per setting in table order, the rule again;
// each line ends with a line feed. Line breaks inside a text become blanks, so every setting
// stays on its line.
std::string write_settings_text(const Settings& settings, std::string_view version);

// The settings file read at start: settings_file_name in `working_dir` when anything of that
// name exists there, else the one in `home_dir` when it is a regular file, else none.
std::optional<std::string> find_settings_file(const std::string& working_dir,
                                              const std::string& home_dir);

// Reads the settings file at `path`: opened once, a regular file only, at most
// max_settings_file_bytes. Throws FileReadError ("Unable to open settings file: PATH: reason",
// "settings file too large (over 1 MiB): PATH").
SettingsValues read_settings_file(const std::string& path);

// A settings target that is not a regular file (a FIFO, a device, a socket): saving to it could
// wait for a reader for good, or store nothing, so it is refused before anything is opened.
class SettingsTargetError : public FileWriteError {
  public:
    using FileWriteError::FileWriteError;
};

// Replaces the file at `path` with `text` atomically (see AtomicFile): every write is checked, and
// on any failure the old file stays byte for byte and FileWriteError says why. Throws
// SettingsTargetError ("PATH: not a regular file") at once when `path` leads to something other
// than a regular file or a file that does not exist yet.
void save_settings_file(const std::string& path, std::string_view text);

// Throws SettingsTargetError when `path` exists and leads to something other than a regular file;
// the check save_settings_file makes first, for callers that ask a question before saving.
void check_settings_target(const std::string& path);

}  // namespace tessik
