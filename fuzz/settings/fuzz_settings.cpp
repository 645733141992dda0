// Fuzz target: the settings-file reader on any bytes. What it must hold besides not crashing:
// the same values however the text is cut into pieces, colours of at least four integers, texts
// without a line feed (but in a table, a line an entry), and every text, table and colour read
// coming back the same when written out in the form the window saves. A failed check aborts, which
// libFuzzer reports.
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

void check_colour(const tessik::SettingsValues& whole, const tessik::SettingField& field)
{
    const std::optional<std::vector<int>>& colour = whole.*field.read_colour;
    if (!colour) return;
    if (colour->size() < 4) std::abort();
    std::string line = "(TessikView_set ";
    line += field.name;
    line += "  ";
    for (int c : *colour) line += std::to_string(c) + ' ';
    line += ")";
    tessik::SettingsValues again;
    if (!tessik::parse_settings_line(line, again)) std::abort();
    if (again.*field.read_colour != colour) std::abort();
}

void check_text(const tessik::SettingsValues& whole, const tessik::SettingField& field)
{
    const std::optional<std::string>& text = whole.*field.read_text;
    if (!text) return;
    if (text->find('\n') != std::string::npos) std::abort();
    std::string line = "(TessikView_set ";
    line += field.name;
    line += "  \"" + *text + "\" )";
    tessik::SettingsValues again;
    if (!tessik::parse_settings_line(line, again)) std::abort();
    if (again.*field.read_text != text) std::abort();
}

// A table (the tool table): its entries, each a line, come back the same through the file form
// the window saves, a line an entry.
void check_table(const tessik::SettingsValues& whole, const tessik::SettingField& field)
{
    const std::optional<std::string>& text = whole.*field.read_text;
    if (!text) return;
    tessik::Settings settings = tessik::default_settings("/h");
    settings.*field.text = *text;
    const tessik::SettingsValues again =
        tessik::parse_settings_text(tessik::write_settings_text(settings, "0.02"));
    if (again.*field.read_text != text) std::abort();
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

    for (const tessik::SettingField& field : tessik::setting_table) {
        if (field.type == tessik::SettingType::TUPLE) check_colour(whole, field);
        if (field.table) {
            check_table(whole, field);
        } else if (field.type == tessik::SettingType::STRINGVAR ||
                   field.type == tessik::SettingType::STRING) {
            check_text(whole, field);
        }
    }
    return 0;
}
