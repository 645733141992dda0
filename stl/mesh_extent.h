#pragma once
// The extent of a mesh's coordinates, for the reader's bounds and the view's scene alike.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tessik {

// Widens `min` and `max` to the extent of `count` coordinates x, y, z, x, y, z, ... (a multiple
// of 3): each smaller or larger value replaces its axis' bound, a NaN never does. True when any
// value is other than zero (of either sign).
inline bool grow_extent(const float* values, std::size_t count, std::array<float, 3>& min,
                        std::array<float, 3>& max)
{
    // Twelve running minima and maxima over blocks of four points: lane j always holds axis
    // j % 3, and the fixed-width inner loops compile to a few vector instructions. A value is
    // zero, of either sign, when its bits other than the sign are.
    constexpr std::size_t kLanes = 12;
    float lo[kLanes];
    float hi[kLanes];
    std::uint32_t nonzero[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
        lo[j] = min[j % 3];
        hi[j] = max[j % 3];
        nonzero[j] = 0;
    }
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            const float c = values[i + j];
            lo[j] = c < lo[j] ? c : lo[j];
            hi[j] = hi[j] < c ? c : hi[j];
            nonzero[j] |= std::bit_cast<std::uint32_t>(c) & 0x7fffffffu;
        }
    }
    for (std::size_t j = 0; i < count; ++i, ++j) {
        const float c = values[i];
        lo[j] = c < lo[j] ? c : lo[j];
        hi[j] = hi[j] < c ? c : hi[j];
        nonzero[j] |= std::bit_cast<std::uint32_t>(c) & 0x7fffffffu;
    }
    std::uint32_t any_nonzero = 0;
    for (std::size_t j = 0; j < kLanes; ++j) {
        min[j % 3] = std::min(min[j % 3], lo[j]);
        max[j % 3] = std::max(max[j % 3], hi[j]);
        any_nonzero |= nonzero[j];
    }
    return any_nonzero != 0;
}

}  // namespace tessik
