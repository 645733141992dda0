/*
 * Turns the lines of a settings text into typed values and back, driven by setting_table, so that
 * one row decides how a setting is parsed, defaulted, applied and written. Reading goes from bytes
 * through SettingsReader, which cuts them into lines, to parse_settings_line, which fills a
 * SettingsValues; apply_settings_values then lays these over a Settings that default_settings has
 * filled. Writing goes through setting_line, either for the whole table or for one setting put
 * into an existing text. The reader and the writer share the tag, the blank before the closing
 * parenthesis and the quoting, so a change to one side needs the same change on the other. Helpers
 * read rates, accelerations and the recent files out of single text settings.
 */
#include "model/settings_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "base/text_pieces.h"
#include "model/atomic_file.h"
#include "model/file_bytes.h"

namespace tessik {

namespace {

// The reader searches for this tag, while setting_line spells it out again in its literals; the
// two must stay equal or saved lines would no longer be read.
constexpr std::string_view setting_tag = "TessikView_set";

// The blanks that part words: space, tab, line feed, vertical tab, form feed, carriage return.
bool is_blank(char c)
{
    // The range from tab to carriage return covers the five control blanks in one test. No locale
    // is consulted, and bytes of UTF-8 text above 127 are never taken for blanks.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Gives views into `text`, not copies, so the text must outlive the result. No word is ever empty:
// leading, trailing and repeated blanks yield nothing, and a text of blanks gives an empty list.
std::vector<std::string_view> words_of(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// A decimal integer with an optional sign, the whole word and nothing else.
std::optional<int> parse_int(std::string_view digits)
{
    // std::from_chars takes a minus sign but no plus, so the plus is removed by hand. The second
    // test then refuses "+-5", which would otherwise read as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Stopping early means a word such as "12x" or "1)", and a number beyond the range of int sets
    // the error; both give nullopt rather than a partial or clamped value.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return value;
}

// A finite decimal number, the whole word (an optional leading "+").
std::optional<double> parse_real(std::string_view word)
{
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty() || word.front() == '+') {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // std::from_chars also reads "inf" and "nan", so the finite test is needed to keep them out of
    // the callers' comparisons and divisions.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The numbers of `text` followed by at most one unit word, which must be one of `units` (each
// with its length in inches); inches when there is none. Empty when the text does not read so.
struct NumbersInUnit {
    std::vector<double> numbers;
    double per_inch = 1.0;  // units of the text in an inch
};
std::optional<NumbersInUnit> numbers_in_unit(
    std::string_view text, std::initializer_list<std::pair<std::string_view, double>> units)
{
    NumbersInUnit read;
    const std::vector<std::string_view> words = words_of(text);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (const std::optional<double> number = parse_real(words[i])) {
            read.numbers.push_back(*number);
            continue;
        }
        // A word that is no number is accepted only as the last one and only after a number: "200
        // in/min" passes, while "in/min 200", "200 in/min fast" and a lone "in/min" are refused.
        if (i + 1 != words.size() || read.numbers.empty()) return std::nullopt;
        const auto unit = std::find_if(units.begin(), units.end(),
                                       [&](const auto& known) { return known.first == words[i]; });
        if (unit == units.end()) return std::nullopt;
        read.per_inch = unit->second;
    }
    if (read.numbers.empty()) return std::nullopt;
    return read;
}

constexpr double mm_per_inch = 25.4;

}  // namespace

std::optional<double> parse_rapid_rate(std::string_view text)
{
    const std::optional<NumbersInUnit> read =
        numbers_in_unit(text, {{"in/min", 1.0}, {"mm/min", mm_per_inch}});
    // Exactly one number is wanted, so "200 300 in/min" is refused, as are zero and negative
    // rates.
    if (!read || read->numbers.size() != 1 || !(read->numbers[0] > 0.0)) return std::nullopt;
    // Dividing by the units in an inch converts to inches: "5000 mm/min" gives 5000 / 25.4, about
    // 196.85 inches per minute, and a rate without a unit is divided by 1.
    return read->numbers[0] / read->per_inch;
}

std::optional<std::array<double, 3>> parse_accelerations(std::string_view text)
{
    const std::optional<NumbersInUnit> read = numbers_in_unit(
        text, {{"in/s^2", 1.0}, {"in/s2", 1.0}, {"mm/s^2", mm_per_inch}, {"mm/s2", mm_per_inch}});
    if (!read || (read->numbers.size() != 1 && read->numbers.size() != 3)) return std::nullopt;
    std::array<double, 3> values{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // A single number is used for all three axes, otherwise each axis takes its own: "254
        // mm/s^2" gives 10, 10, 10 and "254 254 508 mm/s^2" gives 10, 10, 20.
        const double value = read->numbers[read->numbers.size() == 1 ? 0 : axis];
        if (value < 0.0) return std::nullopt;
        values[axis] = value / read->per_inch;
    }
    return values;
}

namespace {

// How a path is written in RECENT_FILES: "%" and the separator "|" as "%25" and "%7C", line
// breaks as "%0A" and "%0D", so that any path comes back the same.
constexpr std::pair<char, std::string_view> recent_escapes[] = {
    {'%', "%25"}, {'|', "%7C"}, {'\n', "%0A"}, {'\r', "%0D"}};

}  // namespace

// Walks the setting once, decoding escapes and closing a path at each bare separator. An escaped
// separator is decoded into the path and so never splits it. Because decoded text is not looked at
// again, "%257C" gives the path text "%7C" and not a separator.
std::vector<std::string> recent_files(std::string_view setting)
{
    std::vector<std::string> files;
    std::string path;
    const auto end_path = [&]() {
        // Empty pieces, repeats and paths beyond the limit are dropped here. The first of two
        // equal paths stays, which keeps the more recent place, since the list runs from the
        // latest to the oldest.
        if (!path.empty() && files.size() < max_recent_files &&
            std::find(files.begin(), files.end(), path) == files.end()) {
            files.push_back(path);
        }
        path.clear();
    };
    for (std::size_t i = 0; i < setting.size(); ++i) {
        const char c = setting[i];
        if (c == '|') {
            end_path();
            continue;
        }
        bool decoded = false;
        if (c == '%') {
            for (const auto& [plain, code] : recent_escapes) {
                // The length test comes first so that a "%" near the end of the setting is never
                // compared past it. Letters match in either case, so "%7c" works like "%7C"; the
                // casts are needed because std::toupper is undefined for negative char values.
                if (setting.size() - i >= code.size() &&
                    std::equal(code.begin(), code.end(), setting.begin() + std::ptrdiff_t(i),
                               [](char a, char b) {
                                   return std::toupper(static_cast<unsigned char>(a)) ==
                                          std::toupper(static_cast<unsigned char>(b));
                               })) {
                    path += plain;
                    // Skips all but one character of the code, as the loop's own increment takes
                    // the last one.
                    i += code.size() - 1;
                    decoded = true;
                    break;
                }
            }
        }
        // A "%" that starts no known code is kept as it stands, so "50%off" reads as "50%off".
        if (!decoded) path += c;
    }
    // The last path has no separator after it and must be closed here.
    end_path();
    return files;
}

// Writes the form that recent_files decodes, taking at most max_recent_files from the front.
// Escaping line breaks matters here because quoted_line would otherwise turn them into blanks and
// the path would come back changed.
std::string recent_files_setting(const std::vector<std::string>& files)
{
    std::string text;
    for (std::size_t k = 0; k < files.size() && k < max_recent_files; ++k) {
        if (k > 0) text += '|';
        for (const char c : files[k]) {
            const auto escape = std::find_if(std::begin(recent_escapes), std::end(recent_escapes),
                                             [c](const auto& known) { return known.first == c; });
            if (escape != std::end(recent_escapes)) {
                text += escape->second;
            } else {
                text += c;
            }
        }
    }
    return text;
}

std::vector<std::string> with_recent_file(std::vector<std::string> files, const std::string& path)
{
    // Removing the path before inserting it moves a known file to the front instead of listing it
    // twice: a, b, c with c opened again becomes c, a, b. The resize then drops the oldest
    // entries.
    std::erase(files, path);
    files.insert(files.begin(), path);
    if (files.size() > max_recent_files) files.resize(max_recent_files);
    return files;
}

namespace {

std::string joined_words(const std::vector<std::string_view>& words)
{
    std::string text;
    for (const std::string_view word : words) {
        if (!text.empty()) text.push_back(' ');
        text.append(word);
    }
    return text;
}

// Puts `entry` into the table `text`: in place of the entry of the same name, else at its end.
void set_table_entry(std::string& text, std::string_view entry)
{
    const std::string_view name = table_entry_name(entry);
    std::string table;
    bool placed = false;
    for (const std::string_view old : table_entries(text)) {
        const bool same = table_entry_name(old) == name;
        // Later entries of the same name are dropped once the new one stands in place of the
        // first, so names end up unique.
        if (same && placed) continue;
        table.append(same ? entry : old);
        table.push_back('\n');
        placed = placed || same;
    }
    if (!placed) {
        table.append(entry);
        table.push_back('\n');
    }
    // At least the new entry has been added by now, so there is a last line feed to remove;
    // entries are parted by line feeds with none at the end.
    table.pop_back();
    text = std::move(table);
}

// A table entry's line: its words between the name and the closing ")" (which may stand on the
// last word), joined by single blanks; nullopt when fewer than two words remain.
std::optional<std::string> table_entry_of(std::string_view tail)
{
    std::vector<std::string_view> words = words_of(tail);
    if (!words.empty()) words.erase(words.begin());  // the setting's name
    if (!words.empty() && words.back() == ")") {
        words.pop_back();
    } else if (!words.empty() && words.back().ends_with(')')) {
        words.back().remove_suffix(1);
    }
    if (words.size() < 2) return std::nullopt;
    return joined_words(words);
}

}  // namespace

// Lines come back as they stand, with any blanks around their words; callers that need the words
// alone split them again. The views require `text` to stay alive and unchanged.
std::vector<std::string_view> table_entries(std::string_view text)
{
    std::vector<std::string_view> entries;
    for (const std::string_view line : split_pieces(text, '\n')) {
        if (!words_of(line).empty()) entries.push_back(line);
    }
    return entries;
}

std::string_view table_entry_name(std::string_view entry)
{
    const std::vector<std::string_view> words = words_of(entry);
    return words.empty() ? std::string_view() : words.front();
}

// Finds the tag anywhere in the line, takes the next word as the name and looks it up with case
// respected. On any failure it returns false and leaves `values` untouched, so an earlier good
// line for the same setting keeps its effect.
bool parse_settings_line(std::string_view line, SettingsValues& values)
{
    const std::size_t tag_at = line.find(setting_tag);
    if (tag_at == std::string_view::npos) {
        return false;
    }
    // The first word is the tag itself with anything stuck to it, so the name is the second and at
    // least two words are needed.
    const std::vector<std::string_view> after_tag = words_of(line.substr(tag_at));
    if (after_tag.size() < 2) {
        return false;
    }
    const std::string_view name = after_tag[1];
    const auto found =
        std::find_if(std::begin(setting_table), std::end(setting_table),
                     [name](const SettingField& field) { return field.name == name; });
    if (found == std::end(setting_table)) {
        return false;
    }
    // The value is read from the first place the name appears, as files have always been read.
    const std::string_view tail = line.substr(line.find(name));
    // Tables must be handled before the switch, since their type is STRING and they would
    // otherwise be looked up between quotes.
    if (found->table) {
        const std::optional<std::string> entry = table_entry_of(tail);
        if (!entry) return false;
        std::optional<std::string>& table = values.*(found->read_text);
        // The first entry read starts an empty table, so entries given by a file are gathered
        // apart from those already in a Settings.
        if (!table) table.emplace();
        set_table_entry(*table, *entry);
        return true;
    }
    switch (found->type) {
        case SettingType::STRING:
        case SettingType::STRINGVAR: {
            // Up to the last quote of the line, so a value holding a quote comes back whole.
            const std::size_t first = tail.find('"');
            const std::size_t last = tail.rfind('"');
            // Covers a line with no quote and one with a single quote, where both searches meet.
            // Two adjacent quotes pass and set an empty text, which differs from leaving the
            // setting unset.
            if (first == std::string_view::npos || last <= first) {
                return false;
            }
            values.*(found->read_text) = std::string(tail.substr(first + 1, last - first - 1));
            return true;
        }
        case SettingType::BOOLEANVAR: {
            const std::vector<std::string_view> words = words_of(tail);
            if (words.size() < 2) {
                return false;
            }
            // The number must stand as its own word: "show_box 1 )" reads, while "show_box 1)"
            // does not. Any integer other than 0, negative ones included, turns the flag on.
            const std::optional<int> value = parse_int(words[1]);
            if (!value) {
                return false;
            }
            values.*(found->read_flag) = *value != 0;
            return true;
        }
        case SettingType::TUPLE: {
            // Every word between the name and the last word (normally ")").
            const std::vector<std::string_view> words = words_of(tail);
            std::vector<int> colour;
            // For "MODEL_COLOR 255 255 0 255 )" this visits words 1 to 4 and leaves out the
            // parenthesis. The last word is dropped whatever it is, so "255 255 0 255)" yields
            // only three integers and is refused below.
            for (std::size_t i = 1; i + 1 < words.size(); ++i) {
                const std::optional<int> value = parse_int(words[i]);
                if (!value) {
                    return false;
                }
                colour.push_back(*value);
            }
            // The view needs red, green, blue and alpha; a shorter colour is not applied.
            if (colour.size() < 4) {
                return false;
            }
            values.*(found->read_colour) = std::move(colour);
            return true;
        }
    }
    return false;
}

// Carries an unfinished line over between calls in m_line, so a line may be split across pieces at
// any byte. Values are set as soon as a line's feed arrives.
void SettingsReader::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t feed_at = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, feed_at);
        if (!m_overlong) {
            // The limit is tested before appending, so m_line never grows beyond it however long
            // the input line is. The flag then stays set, and the rest of the line is ignored,
            // until the next line feed.
            if (m_line.size() + piece.size() > max_settings_line) {
                m_overlong = true;
                m_line.clear();
            } else {
                m_line.append(piece);
            }
        }
        if (feed_at == std::string_view::npos) {
            return;
        }
        end_line();
        bytes.remove_prefix(feed_at + 1);
    }
}

void SettingsReader::end_line()
{
    if (!m_overlong) {
        std::string_view line = m_line;
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The result is not needed: a line that sets nothing is simply passed over and reading
        // goes on.
        parse_settings_line(line, m_values);
    }
    // Both resets are needed after a skipped line too, or the next line would be skipped or joined
    // to this one.
    m_line.clear();
    m_overlong = false;
}

SettingsValues SettingsReader::finish()
{
    // The flag is tested as well because an overlong line leaves m_line empty; end_line then
    // clears the flag, and with the values exchanged for empty ones the reader can start on
    // another text.
    if (!m_line.empty() || m_overlong) {
        end_line();
    }
    return std::exchange(m_values, SettingsValues{});
}

SettingsValues parse_settings_text(std::string_view text)
{
    SettingsReader reader;
    reader.feed(text);
    return reader.finish();
}

Settings default_settings(std::string_view home_dir)
{
    Settings settings;
    for (const SettingField& field : setting_table) {
        switch (field.type) {
            case SettingType::TUPLE:
                (settings.*field.colour)
                    .assign(field.default_colour.begin(), field.default_colour.end());
                break;
            case SettingType::BOOLEANVAR:
                settings.*field.flag = field.default_flag;
                break;
            case SettingType::STRINGVAR:
            case SettingType::STRING:
                // With the home folder "/home/a" and the default text "/None" this gives
                // "/home/a/None"; the slash comes from the default text, not from here.
                settings.*field.text = field.default_in_home
                                           ? std::string(home_dir) + std::string(field.default_text)
                                           : std::string(field.default_text);
                break;
        }
    }
    return settings;
}

// Only spaces are trimmed, not tabs: " MM " gives "mm", while an empty text or "inch" gives "in".
std::string gcode_default_units(std::string_view setting)
{
    while (!setting.empty() && setting.front() == ' ') setting.remove_prefix(1);
    while (!setting.empty() && setting.back() == ' ') setting.remove_suffix(1);
    const bool mm = setting.size() == 2 && (setting[0] == 'm' || setting[0] == 'M') &&
                    (setting[1] == 'm' || setting[1] == 'M');
    return mm ? "mm" : "in";
}

// Settings that `values` leaves empty keep what they hold, so the defaults must be in place before
// this call. A table is replaced as a whole, not merged entry by entry.
void apply_settings_values(const SettingsValues& values, Settings& settings)
{
    for (const SettingField& field : setting_table) {
        switch (field.type) {
            case SettingType::TUPLE:
                if (values.*field.read_colour)
                    settings.*field.colour = *(values.*field.read_colour);
                break;
            case SettingType::BOOLEANVAR:
                if (values.*field.read_flag) settings.*field.flag = *(values.*field.read_flag);
                break;
            case SettingType::STRINGVAR:
            case SettingType::STRING:
                if (values.*field.read_text) settings.*field.text = *(values.*field.read_text);
                break;
        }
    }
}

namespace {

// A line feed inside the text would end the setting's line for the reader and lose the closing
// quote. Inner quotes need no escape, as the reader goes to the last quote of the line.
std::string quoted_line(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return '"' + text + '"';
}

// The value as the file writes it: a colour's integers each followed by a blank, a flag as 0 or
// 1, a text between double quotes.
std::string setting_value(const Settings& settings, const SettingField& field)
{
    switch (field.type) {
        case SettingType::TUPLE: {
            std::string value;
            for (int component : settings.*field.colour) value += std::to_string(component) + ' ';
            return value;
        }
        case SettingType::BOOLEANVAR:
            return settings.*field.flag ? "1" : "0";
        case SettingType::STRINGVAR:
        case SettingType::STRING:
            break;
    }
    return quoted_line(settings.*field.text);
}

}  // namespace

namespace {

// Written both above and below the settings, and compared with whole lines by with_setting_line to
// find the closing rule. With a different length, the rules in files already saved would no longer
// be recognised and new lines would go to the end.
const std::string settings_rule = "(" + std::string(57, '=') + ")";

// None of these fixed lines contains the tag, which has an underscore where the title has a blank,
// so the reader passes over them.
std::string settings_header(std::string_view version)
{
    std::string text = "( TessikView Settings: " + std::string(version) + " )\n";
    text += "( Saved by the viewer; read back at the next start )\n";
    text += settings_rule + "\n";
    return text;
}

// Gives complete lines with their line feeds: one for a plain setting, one per entry for a table,
// and an empty string for a table without entries.
std::string setting_line(const Settings& settings, const SettingField& field)
{
    if (field.table) {
        // A table: a line an entry, each as its words, so that it reads back the same; one of
        // a single word would not read back at all.
        std::string lines;
        for (const std::string_view entry : table_entries(settings.*field.text)) {
            const std::vector<std::string_view> words = words_of(entry);
            if (words.size() < 2) continue;
            lines += "(TessikView_set ";
            lines += field.name;
            lines += "  ";
            lines += joined_words(words);
            lines += " )\n";
        }
        return lines;
    }
    std::string text = "(TessikView_set ";
    text += field.name;
    text += "  ";
    text += setting_value(settings, field);
    // The blank before the parenthesis keeps it a word of its own, which reading flags and colours
    // depends on.
    text += " )\n";
    return text;
}

// Whether `line` sets setting `name` (the word after the tag).
bool names_setting(std::string_view line, std::string_view name)
{
    const std::size_t tag_at = line.find(setting_tag);
    if (tag_at == std::string_view::npos) return false;
    const std::vector<std::string_view> words = words_of(line.substr(tag_at));
    return words.size() >= 2 && words[1] == name;
}

}  // namespace

std::string write_settings_text(const Settings& settings, std::string_view version)
{
    std::string text = settings_header(version);
    for (const SettingField& field : setting_table) text += setting_line(settings, field);
    text += settings_rule + "\n";
    return text;
}

// Copies the text line by line, swapping in the new line at the first one that names the setting.
// For a table, all its entries go in at that place and the old entry lines vanish; an empty table
// therefore just removes them.
std::string with_setting_line(std::string_view file_text, const Settings& settings,
                              std::string_view name, std::string_view version)
{
    const auto found =
        std::find_if(std::begin(setting_table), std::end(setting_table),
                     [name](const SettingField& field) { return field.name == name; });
    if (found == std::end(setting_table)) return std::string(file_text);
    const std::string line = setting_line(settings, *found);
    if (file_text.empty()) return settings_header(version) + line + settings_rule + "\n";
    std::string text;
    text.reserve(file_text.size() + line.size());
    bool placed = false;
    std::size_t last_rule = std::string::npos;  // where the last rule line starts in `text`
    std::size_t at = 0;
    while (at < file_text.size()) {
        std::size_t end = file_text.find('\n', at);
        // The line feed stays part of the copied line, so other lines keep their own endings,
        // including carriage returns, and a last line without a feed stays without one.
        end = end == std::string_view::npos ? file_text.size() : end + 1;
        const std::string_view whole = file_text.substr(at, end - at);
        std::string_view bare = whole;
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
        at = end;
        if (names_setting(bare, name)) {
            if (!placed) text += line;
            placed = true;
            continue;
        }
        // The position is taken in the output, not the input, because the insertion below works on
        // `text`. Later rules overwrite earlier ones, leaving the last.
        if (bare == settings_rule) last_rule = text.size();
        text += whole;
    }
    if (placed) return text;
    // Without this, a line added at the end would run on from an unfinished last line. It also
    // ensures that the search after the rule finds a line feed to start from.
    if (!text.empty() && text.back() != '\n') text += '\n';
    // Before the closing rule when nothing but blank lines follows it.
    if (last_rule != std::string::npos &&
        text.find_first_not_of(" \t\r\n", text.find('\n', last_rule)) == std::string::npos) {
        // If anything but blanks follows the last rule, as when only the header's rule is left
        // above the settings, it is not taken for the closing one and the line goes to the end
        // instead.
        text.insert(last_rule, line);
    } else {
        text += line;
    }
    return text;
}

std::optional<std::string> find_settings_file(const std::string& working_dir,
                                              const std::string& home_dir)
{
    // Appended piece by piece: folder + '/' + name makes GCC 12 at -O3 report an overlapping
    // copy inside the string's insert, which cannot happen (-Wrestrict false positive).
    const auto in = [](const std::string& folder) {
        std::string path = folder;
        if (!path.empty() && path.back() != '/') path += '/';
        path += settings_file_name;
        return path;
    };
    struct stat info {};
    const std::string local = in(working_dir);
    // Anything of this name in the working folder wins, whatever its kind, and the home folder is
    // then not looked at.
    if (::stat(local.c_str(), &info) == 0) return local;
    // An empty home folder would make `in` give the bare file name, which means the current
    // directory rather than a home.
    if (home_dir.empty()) return std::nullopt;
    const std::string home = in(home_dir);
    if (::stat(home.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return home;
    return std::nullopt;
}

SettingsValues read_settings_file(const std::string& path)
{
    return parse_settings_text(read_file_bytes(path, max_settings_file_bytes, "settings"));
}

void check_settings_target(const std::string& path)
{
    struct stat info {};
    // A failed stat passes, as it does for a file still to be created; other reasons for failing
    // are left to the write. stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        throw SettingsTargetError(path + ": not a regular file");
    }
}

void save_settings_file(const std::string& path, std::string_view text)
{
    // Must come before the write, so that a refused target is not touched. The error derives from
    // FileWriteError, so one handler for that type catches both kinds of failure.
    check_settings_target(path);
    write_file_atomically(path, text);
}

}  // namespace tessik
