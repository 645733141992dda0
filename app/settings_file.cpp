/*
 * Turns settings text into a SettingsValues, line by line. SettingsReader gathers the fed pieces
 * in m_line until a line feed, then end_line passes the line to parse_settings_line, which finds
 * the name in the fields table and stores the value through that entry's member pointer. Lines
 * that do not read change nothing. After the last feed, finish must be called, because it handles
 * a line still waiting for its line feed and hands the values out.
 */
#include "app/settings_file.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

namespace tessik {

namespace {

constexpr std::string_view setting_tag = "TessikView_set";

// The blanks that part words: space, tab, line feed, vertical tab, form feed, carriage return.
bool is_blank(char c)
{
    // Tab to carriage return are the neighbouring codes 9 to 13, so one range covers five of the
    // six blanks.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The words are views into the text, which must outlive them. Blanks at the end yield no empty
// word: " a  b " gives "a" and "b".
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
    // std::from_chars takes a minus sign but no plus, so a plus is removed first. Without the
    // inner test, "+-5" would then read as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "12x" stops before the end, and a number too large for int sets the error; both are refused.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return value;
}

struct Field {
    std::string_view name;
    SettingType type;
    std::optional<std::vector<int>> SettingsValues::*colour = nullptr;
    std::optional<bool> SettingsValues::*flag = nullptr;
    std::optional<std::string> SettingsValues::*text = nullptr;
};

const Field fields[] = {
    {"MODEL_COLOR", SettingType::TUPLE, &SettingsValues::MODEL_COLOR},
    {"EDGE_COLOR", SettingType::TUPLE, &SettingsValues::EDGE_COLOR},
    {"BACK_COLOR", SettingType::TUPLE, &SettingsValues::BACK_COLOR},
    {"show_faces", SettingType::BOOLEANVAR, nullptr, &SettingsValues::show_faces},
    {"show_edges", SettingType::BOOLEANVAR, nullptr, &SettingsValues::show_edges},
    {"show_box", SettingType::BOOLEANVAR, nullptr, &SettingsValues::show_box},
    {"show_axes", SettingType::BOOLEANVAR, nullptr, &SettingsValues::show_axes},
    {"show_col", SettingType::BOOLEANVAR, nullptr, &SettingsValues::show_col},
    {"current_input_file", SettingType::STRINGVAR, nullptr, nullptr,
     &SettingsValues::current_input_file},
    {"MODEL_FILE", SettingType::STRING, nullptr, nullptr, &SettingsValues::MODEL_FILE},
};

}  // namespace

bool parse_settings_line(std::string_view line, SettingsValues& values)
{
    // The tag may stand anywhere in the line. From there, "(TessikView_set show_box  1 )" splits
    // into "TessikView_set", "show_box", "1" and ")", so the name is the second word.
    const std::size_t tag_at = line.find(setting_tag);
    if (tag_at == std::string_view::npos) {
        return false;
    }
    const std::vector<std::string_view> after_tag = words_of(line.substr(tag_at));
    if (after_tag.size() < 2) {
        return false;
    }
    const std::string_view name = after_tag[1];
    const auto found = std::find_if(std::begin(fields), std::end(fields),
                                    [name](const Field& field) { return field.name == name; });
    if (found == std::end(fields)) {
        return false;
    }
    // The value is read from the first place the name appears, as files have always been read.
    const std::string_view tail = line.substr(line.find(name));
    switch (found->type) {
        case SettingType::STRING:
        case SettingType::STRINGVAR: {
            // Up to the last quote of the line, so a value holding a quote comes back whole.
            const std::size_t first = tail.find('"');
            const std::size_t last = tail.rfind('"');
            // A single quote makes first and last equal and is refused, while two adjacent quotes
            // set an empty text.
            if (first == std::string_view::npos || last <= first) {
                return false;
            }
            values.*(found->text) = std::string(tail.substr(first + 1, last - first - 1));
            return true;
        }
        case SettingType::BOOLEANVAR: {
            const std::vector<std::string_view> words = words_of(tail);
            if (words.size() < 2) {
                return false;
            }
            const std::optional<int> value = parse_int(words[1]);
            if (!value) {
                return false;
            }
            values.*(found->flag) = *value != 0;
            return true;
        }
        case SettingType::TUPLE: {
            // Every word between the name and the last word (normally ")").
            const std::vector<std::string_view> words = words_of(tail);
            std::vector<int> colour;
            // "MODEL_COLOR 255 255 0 255 )" has six words, so indexes 1 to 4 are read. With "255)"
            // joined, the last number is itself the last word, only three remain and the line is
            // refused.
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
            values.*(found->colour) = std::move(colour);
            return true;
        }
    }
    return false;
}

// A line may span several calls: after "ab" and "c\nd", the line "abc" has been handled and "d"
// waits in m_line.
void SettingsReader::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t feed_at = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, feed_at);
        if (!m_overlong) {
            // Checked before appending, so m_line never grows past the limit. The flag then drops
            // the rest of the line until its line feed.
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
        parse_settings_line(line, m_values);
    }
    m_line.clear();
    m_overlong = false;
}

SettingsValues SettingsReader::finish()
{
    // An overlong line leaves m_line empty, so the flag is tested too. Afterwards the line, the
    // flag and the values are all reset, and the reader can start on another text.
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

}  // namespace tessik
