#pragma once
// Texts from a program quoted in messages. Internal to the G-code library.
//
// A message reaches a terminal or a window: a byte below 0x20 or 0x7f taken from the file is shown
// as '?', so a program cannot send escape sequences through a message, and a long piece is cut.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessik::message_text {

inline constexpr std::size_t kMaxQuotedChars = 60;

// `text` with every control byte replaced by '?'.
inline std::string printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = '?';
    }
    return out;
}

// `text` made printable and cut after kMaxQuotedChars characters ("..." marks the cut).
inline std::string quoted(std::string_view text)
{
    if (text.size() <= kMaxQuotedChars) return printable(text);
    return printable(text.substr(0, kMaxQuotedChars)) + "...";
}

// The place of a line in messages: "G-Code Line 12".
inline std::string line_place(long line_number)
{
    return "G-Code Line " + std::to_string(line_number);
}

}  // namespace tessik::message_text
