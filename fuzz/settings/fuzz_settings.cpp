// Fuzz target: the settings-file reader on any bytes. What it must hold besides not crashing:
// the same values however the text is cut into pieces, colours of at least four integers, texts
// without a line feed, and every text and colour read coming back the same when written out in
// the form the window saves. A failed check aborts, which libFuzzer reports.
#include "model/settings_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check_colour(const std::optional<std::vector<int>>& colour, std::string_view name)
{
    if (!colour) return;
    if (colour->size() < 4) std::abort();
    std::string line = "(TessikView_set ";
    line += name;
    line += "  ";
    for (int c : *colour) line += std::to_string(c) + ' ';
    line += ")";
    tessik::SettingsValues again;
    if (!tessik::parse_settings_line(line, again)) std::abort();
    const auto& back = name == "MODEL_COLOR"  ? again.MODEL_COLOR
                       : name == "EDGE_COLOR" ? again.EDGE_COLOR
                                              : again.BACK_COLOR;
    if (back != colour) std::abort();
}

void check_text(const std::optional<std::string>& text, std::string_view name, bool model_file)
{
    if (!text) return;
    if (text->find('\n') != std::string::npos) std::abort();
    std::string line = "(TessikView_set ";
    line += name;
    line += "  \"" + *text + "\" )";
    tessik::SettingsValues again;
    if (!tessik::parse_settings_line(line, again)) std::abort();
    if ((model_file ? again.MODEL_FILE : again.current_input_file) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tessik::SettingsValues whole = tessik::parse_settings_text(bytes);

    // The window feeds the file in pieces; cut at points taken from the input itself.
    tessik::SettingsReader reader;
    std::size_t at = 0;
    std::size_t step = size > 0 ? (data[0] % 7) + 1 : 1;
    while (at < size) {
        const std::size_t n = std::min(step, size - at);
        reader.feed(bytes.substr(at, n));
        at += n;
        step = step * 3 % 11 + 1;
    }
    if (!(reader.finish() == whole)) std::abort();

    check_colour(whole.MODEL_COLOR, "MODEL_COLOR");
    check_colour(whole.EDGE_COLOR, "EDGE_COLOR");
    check_colour(whole.BACK_COLOR, "BACK_COLOR");
    check_text(whole.current_input_file, "current_input_file", false);
    check_text(whole.MODEL_FILE, "MODEL_FILE", true);
    return 0;
}
