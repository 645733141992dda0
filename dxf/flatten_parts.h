#pragma once
// The pieces shared by the flattener's files (not part of the library's interface): reading an
// entity's group values, placing its points, the style a segment is stored with, and what every
// entity function is told about the entity's place in the drawing.

#include <array>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string_view>
#include <vector>

#include "dxf/dxf_class.h"

namespace tessik {

struct DXF_CLASS::Style {
    bool engrave = false;
    std::uint32_t layer = 0;   // index into layers
    std::uint32_t colour = 0;  // a colour code of dxf/dxf_colours.h; 0: its layer's
};

// One entity's evaluation: the blocks an INSERT may name, the tolerance (drawing units), the
// placement of the entity's points in the drawing, how deep inside block insertions it is, and
// the style of the segments it makes.
struct DXF_CLASS::Context {
    const dxf::Blocks& blocks;
    double lin_tol;
    const dxf::Affine& place;
    int depth;
    Style style;
};

namespace dxf {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kDeg = kPi / 180.0;

// --- An entity's group values ---

// A required value that is absent; or present but refused, which the message says. Throws
// DxfError.
[[noreturn]] void missing_code(const Entity& e, int code);

// A required number: the first value of `code`.
inline double need(const Entity& e, int code)
{
    const auto* v = e.data.first(code);
    if (v == nullptr || !v->number()) missing_code(e, code);
    return *v->number();
}

inline double opt(const Entity& e, int code, double fallback)
{
    const auto* v = e.data.first(code);
    if (v == nullptr) return fallback;
    return v->number().value_or(fallback);
}

inline std::int64_t need_int(const Entity& e, int code)
{
    const auto* v = e.data.first(code);
    if (v == nullptr || !v->integer()) missing_code(e, code);
    return *v->integer();
}

inline std::int64_t opt_int(const Entity& e, int code, std::int64_t fallback)
{
    const auto* v = e.data.first(code);
    if (v == nullptr) return fallback;
    return v->integer().value_or(fallback);
}

// Vertices: the k-th 10 with the k-th 20, as far as the shorter list goes.
std::vector<std::array<double, 2>> vertices(const Entity& e);

// --- Placement ---

// The map from an entity's object coordinate system, at `elevation`, to the world.
Affine ocs_of(const Entity& e, double elevation);

// Scale first, then rotation (degrees counter-clockwise, applied only above Zero), then offset.
Affine placement(std::array<double, 2> offset, std::array<double, 2> scale, double rotate);

}  // namespace dxf
}  // namespace tessik
