#pragma once
// Texts from a program quoted in messages. Internal to the G-code library.
//
// A piece of a program in a message is made printable (base/printable.h), and a long piece is cut.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/printable.h"

namespace tessik::message_text {

inline constexpr std::size_t kMaxQuotedChars = 60;

// `text` made printable and cut after kMaxQuotedChars characters ("..." marks the cut).
inline std::string quoted(std::string_view text)
{
    return printable(text, kMaxQuotedChars);
}

// The place of a line in messages: "G-Code Line 12".
inline std::string line_place(long line_number)
{
    return "G-Code Line " + std::to_string(line_number);
}

}  // namespace tessik::message_text
