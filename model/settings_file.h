// The settings file "TessikView.txt": its values and their defaults, how its text reads and is
// written, where it is looked for, and reading and saving it safely. No toolkit needed, so the
// command-line tool and the fuzz target read the file exactly as the window does; the window
// keeps only its dialog and puts the values into its fields.
//
// A setting line holds the tag "TessikView_set", then the setting's name, then its value:
//   (TessikView_set MODEL_COLOR  255 255 0 255  )      colour: integers up to the last word
//   (TessikView_set show_box  1 )                      flag: one integer, not 0 means on
//   (TessikView_set MODEL_FILE  "/home/a/part.stl" )   text: from the first to the last quote
// Every other line means nothing to the reader, and a line whose value does not read is skipped
// alone. A later line for the same setting wins.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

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

// The settings in the order the file lists them: the ten of the first files, then those added
// since (a file without them reads as before, and they keep their defaults).
struct SettingInfo {
    std::string_view name;
    SettingType type;
};
inline constexpr SettingInfo setting_table[] = {
    {"MODEL_COLOR", SettingType::TUPLE},
    {"EDGE_COLOR", SettingType::TUPLE},
    {"BACK_COLOR", SettingType::TUPLE},
    {"show_faces", SettingType::BOOLEANVAR},
    {"show_edges", SettingType::BOOLEANVAR},
    {"show_box", SettingType::BOOLEANVAR},
    {"show_axes", SettingType::BOOLEANVAR},
    {"show_col", SettingType::BOOLEANVAR},
    {"current_input_file", SettingType::STRINGVAR},
    {"MODEL_FILE", SettingType::STRING},
    {"show_rapids", SettingType::BOOLEANVAR},
    {"show_program", SettingType::BOOLEANVAR},
    {"HIGHLIGHT_COLOR", SettingType::TUPLE},
};

// Every setting with a value.
struct Settings {
    std::vector<int> MODEL_COLOR{255, 255, 0, 255};
    std::vector<int> EDGE_COLOR{200, 200, 0, 255};
    std::vector<int> BACK_COLOR{0, 0, 0, 255};
    bool show_faces = true, show_edges = true, show_box = true, show_axes = true, show_col = true;
    std::string current_input_file = "None";
    std::string MODEL_FILE;  // home folder + "/None" by default
    // Rapid moves drawn, and the Program panel shown: both off, so the first picture is unchanged.
    bool show_rapids = false, show_program = false;
    // The moves of the program line selected in the Program panel: magenta, which stands out
    // against the yellow paths and the black background.
    std::vector<int> HIGHLIGHT_COLOR{255, 0, 255, 255};

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The defaults; `home_dir` gives MODEL_FILE's default.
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

// Replaces the file at `path` with `text` atomically (see AtomicFile): every write is checked, and
// on any failure the old file stays byte for byte and FileWriteError says why.
void save_settings_file(const std::string& path, std::string_view text);

}  // namespace tessik
