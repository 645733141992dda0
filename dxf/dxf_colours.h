#pragma once
// The colours of a drawing as CAD programs show them.
//
// A colour code, as the reader records it for an entity and for a layer:
//   0                   by layer: the entity takes its layer's colour (group 62 absent or 256)
//   1 .. 255            an index colour (group 62, the AutoCAD Color Index)
//   kTrueColour | rgb   a true colour (group 420, 0xRRGGBB), which wins over group 62
// Index 7 is the drawing's foreground: white on a dark background, black on a light one. An
// entity of colour 0 (by block) takes the colour of the INSERT that places it, and outside a
// block is drawn in the foreground colour.

#include <cstdint>
#include <optional>

namespace tessik {

inline constexpr std::uint32_t kTrueColour = 0x1000000;
inline constexpr std::uint32_t kForegroundIndex = 7;

// The code of a colour given by group 62 (`index`, none when absent) and group 420 (`rgb`, none
// when absent): the true colour when there is one, else an index 1 to 255 (its absolute value:
// a layer switched off keeps its colour), else 0.
std::uint32_t colour_code(std::optional<std::int64_t> index, std::optional<std::int64_t> rgb);

// A colour as drawn: 0xRRGGBB, or the foreground (index 7), whose red, green and blue depend on
// the background.
struct CadColour {
    std::uint32_t rgb = 0xFFFFFF;
    bool foreground = true;
};

// The colour of a code; 0 (by layer, with no layer to take it from) is the foreground.
CadColour cad_colour(std::uint32_t code);

}  // namespace tessik
