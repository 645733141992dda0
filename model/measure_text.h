#pragma once
// How the window writes a point of the model and a measured distance, in the units the design is
// drawn in. Every length goes through length_text, so a change of units has one place to go.

#include <array>
#include <string>
#include <string_view>

namespace tessik {

// A length with three decimals, locale-free: "1.250", "-0.050"; -0 is written as 0.
std::string length_text(double value);

// A point under the mouse: "X 1.250  Y -0.500  Z 0.000 in". `unit` is the design's unit as the
// readout names it (ReadoutFigures::unit: "in", "Millimeters", "" for a mesh), shown short.
std::string position_text(const std::array<double, 3>& at, std::string_view unit);

// A measurement from `from` to `to`: "Distance 1.414 in  ·  ΔX 1.000  ΔY 1.000  ΔZ 0.000" (each
// difference taken as to - from).
std::string measure_text(const std::array<double, 3>& from, const std::array<double, 3>& to,
                         std::string_view unit);

}  // namespace tessik
