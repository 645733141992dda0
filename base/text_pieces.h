#pragma once
// A text cut at a separator character: the lines of a message list, the "|"-separated lines of
// a program's preamble.

#include <string_view>
#include <vector>

namespace tessik {

// The pieces of `text` between its `separator` characters, in order: n separators make n + 1
// pieces, so an empty text is one empty piece. The pieces view `text`.
std::vector<std::string_view> split_pieces(std::string_view text, char separator);

}  // namespace tessik
