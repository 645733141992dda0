// The settings file "TessikView.txt" as text: which of its lines set what. No toolkit needed, so
// the command-line tool and the fuzz target read the file exactly as the window does.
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

}  // namespace tessik
