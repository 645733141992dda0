/*
 * Cuts a text by repeated searches, each starting just past the last separator found.
 */
#include "base/text_pieces.h"

namespace tessik {

std::vector<std::string_view> split_pieces(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            // After a final separator `from` equals the size, and substr gives an empty piece.
            pieces.push_back(text.substr(from));
            return pieces;
        }
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
}

}  // namespace tessik
