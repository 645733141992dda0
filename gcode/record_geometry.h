#pragma once
// Small geometry helpers shared by the operations on record lists (writer, transforms, split,
// probe). Internal to the G-code library.

#include <numbers>

#include "gcode/g_code_reader.h"

namespace tessik::record_geometry {

inline constexpr double kPi = std::numbers::pi;

// Degrees to radians, evaluated as degrees * pi / 180 so results match the written programs'
// rounding to the last bit.
inline double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// True when a point knows both its X and its Y: needed wherever a side, an angle or a grid cell
// has to be decided.
inline bool xy_set(const GPoint& point)
{
    return point.x.is_set() && point.y.is_set();
}

}  // namespace tessik::record_geometry
