/*
 * Puts '?' in place of bytes unfit for a message: two of the rules pass their own test to one
 * shared byte filter, while the terminal rule needs its own loop to judge two bytes together.
 */
#include "base/printable.h"

namespace tessik {

namespace {

// `text` cut to `max_bytes`, each byte for which `shown` is false replaced by '?', and "..."
// after a cut.
template <typename Shown>
std::string replaced(std::string_view text, std::size_t max_bytes, Shown shown)
{
    const bool cut = text.size() > max_bytes;
    std::string out(cut ? text.substr(0, max_bytes) : text);
    for (char& c : out) {
        if (!shown(static_cast<unsigned char>(c))) c = '?';
    }
    // The dots come on top of the limit: eight letters with max_bytes 5 give five letters and
    // "...".
    if (cut) out += "...";
    return out;
}

}  // namespace

std::string printable(std::string_view text, std::size_t max_bytes)
{
    return replaced(text, max_bytes,
                    [](unsigned char byte) { return byte >= 0x20 && byte != 0x7f; });
}

std::string printable_ascii(std::string_view text, std::size_t max_bytes)
{
    return replaced(text, max_bytes,
                    [](unsigned char byte) { return byte >= 0x20 && byte < 0x7f; });
}

std::string printable_terminal(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, as a signed char from 0x80 up would be negative and pass for a control.
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f || (byte >= 0x80 && byte < 0xa0)) {
            shown += '?';
        } else if (byte == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            shown += '?';  // a C1 control in UTF-8
            // Skips the second byte, which would otherwise match the raw C1 test and add another
            // '?'.
            ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace tessik
