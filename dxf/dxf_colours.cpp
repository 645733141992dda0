/*
 * Turns the colour groups of a DXF entity or layer into one packed code, and that code into RGB
 * for drawing. colour_code packs the two optional groups into a number; cad_colour later decodes
 * it, looking index colours up in a table computed once at start-up. The two share kTrueColour as
 * the bit that tells a true colour from an index.
 */
#include "dxf/dxf_colours.h"

#include <array>
#include <cmath>

namespace tessik {

namespace {

std::uint32_t rgb_of(double r, double g, double b)
{
    // Fractions are cut, not rounded: 127.5 gives 127.
    const auto channel = [](double v) { return static_cast<std::uint32_t>(std::floor(v)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The index colours 10 to 249: 24 hues 15 degrees apart, each in five brightnesses (255, 204,
// 153, 127, 76), every one full and then at half saturation; 250 to 255 greys; 1 to 9 named.
std::array<std::uint32_t, 256> make_index_colours()
{
    std::array<std::uint32_t, 256> table{};
    const std::uint32_t named[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                     0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
    for (int i = 0; i < 10; ++i) table[static_cast<std::size_t>(i)] = named[i];
    const double values[5] = {255.0, 204.0, 153.0, 127.0, 76.0};
    for (int i = 10; i < 250; ++i) {
        // The integer division keeps ten neighbouring indices on one hue: 30 to 39 all give 30
        // degrees.
        const double hue = ((i - 10) / 10) * 15.0;
        const int shade = (i - 10) % 10;
        const double high = values[shade / 2];
        const double low = shade % 2 == 1 ? high / 2.0 : 0.0;
        const double sector = hue / 60.0;
        // Hue ends at 345, so k is 0 to 5 and the default case is sector 5. Index 30 has k 0 and f
        // 0.5, giving 0xFF7F00.
        const int k = static_cast<int>(sector);
        const double f = sector - k;
        const double rise = low + (high - low) * f;
        const double fall = low + (high - low) * (1.0 - f);
        double r = high, g = low, b = low;
        switch (k) {
            case 0:
                r = high, g = rise, b = low;
                break;
            case 1:
                r = fall, g = high, b = low;
                break;
            case 2:
                r = low, g = high, b = rise;
                break;
            case 3:
                r = low, g = fall, b = high;
                break;
            case 4:
                r = rise, g = low, b = high;
                break;
            default:
                r = high, g = low, b = fall;
                break;
        }
        table[static_cast<std::size_t>(i)] = rgb_of(r, g, b);
    }
    for (int i = 250; i < 256; ++i) {
        // Runs from 51 at 250 to 255 at 255.
        const double grey = 51.0 + (i - 250) * 40.8;
        table[static_cast<std::size_t>(i)] = rgb_of(grey, grey, grey);
    }
    return table;
}

const std::array<std::uint32_t, 256> kIndexColours = make_index_colours();

}  // namespace

std::uint32_t colour_code(std::optional<std::int64_t> index, std::optional<std::int64_t> rgb)
{
    // A negative rgb falls through to the index.
    if (rgb && *rgb >= 0) return kTrueColour | (static_cast<std::uint32_t>(*rgb) & 0xFFFFFFu);
    // The range test comes first, so the negation cannot overflow; -3 gives 3, while 256 gives 0.
    if (index && *index >= -255 && *index <= 255 && *index != 0) {
        return static_cast<std::uint32_t>(*index < 0 ? -*index : *index);
    }
    return 0;
}

CadColour cad_colour(std::uint32_t code)
{
    // Tested before the range check, as every true colour code exceeds 255.
    if ((code & kTrueColour) != 0) return {code & 0xFFFFFFu, false};
    if (code == 0 || code == kForegroundIndex || code > 255) return {0xFFFFFF, true};
    return {kIndexColours[code], false};
}

}  // namespace tessik
