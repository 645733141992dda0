#pragma once
// Text from a file (a name, a word, a line) made fit to show in a message: a message reaches a
// terminal or a window, so a file must not be able to send escape sequences through it, and a
// long piece is cut. Three rules, for three kinds of reader of the message.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessik {

// `text` with every control byte (below 0x20, and 0x7f) replaced by '?'; a text longer than
// `max_bytes` is cut there and ends in "...". Other bytes, UTF-8 text among them, stay.
std::string printable(std::string_view text, std::size_t max_bytes = std::string_view::npos);

// The same, keeping printable ASCII alone: every other byte (controls and all bytes from 0x7f
// up) becomes '?'.
std::string printable_ascii(std::string_view text, std::size_t max_bytes);

// For a terminal that reads UTF-8: C0 controls but the tab, 0x7f and the C1 controls (as raw
// bytes 0x80-0x9f, or UTF-8 encoded as 0xc2 0x80-0x9f, which counts as one) become '?'. Never cut.
std::string printable_terminal(std::string_view text);

}  // namespace tessik
