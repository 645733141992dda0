// INSERT: a block's entities placed at the insertion point, scaled and turned, once or as a grid
// of copies, on the INSERT's layer where they are on layer "0".

#include "dxf/flatten_parts.h"

#include <algorithm>
#include <string>

namespace tessik {

using dxf::Affine;
using dxf::need;
using dxf::opt;
using dxf::opt_int;

void DXF_CLASS::eval_insert(const dxf::Entity& e, const Context& ctx)
{
    const auto* name_value = e.data.first(2);
    if (name_value == nullptr || !name_value->is_text()) dxf::missing_code(e, 2);
    const std::string_view name = name_value->text();
    const double ix = need(e, 10), iy = need(e, 20);
    const double sx = opt(e, 41, 1.0), sy = opt(e, 42, 1.0), rot = opt(e, 50, 0.0);
    const dxf::Block* block = ctx.blocks.find(name);
    if (block == nullptr) {
        throw DxfError("DXF Import: INSERT of undefined block \"" + dxf::printable(name) + "\"");
    }
    if (ctx.depth >= kMaxInsertDepth) {
        throw DxfError("DXF Import: blocks nested deeper than " + std::to_string(kMaxInsertDepth) +
                       " levels (block \"" + dxf::printable(name) + "\")");
    }
    double bx = 0.0, by = 0.0;
    if (const auto* v = block->data.get(10)) bx = v->number().value_or(0.0);
    if (const auto* v = block->data.get(20)) by = v->number().value_or(0.0);
    // A multiple insert places columns (70) by rows (71) of copies, spaced by 44 and 45 along
    // the insert's own axes, so the grid turns with its rotation; counts below 1 mean one.
    const std::int64_t cols = std::max<std::int64_t>(1, opt_int(e, 70, 1));
    const std::int64_t rows = std::max<std::int64_t>(1, opt_int(e, 71, 1));
    const double col_step = opt(e, 44, 0.0), row_step = opt(e, 45, 0.0);
    const double copies = static_cast<double>(cols) * static_cast<double>(rows);
    if (copies >
        static_cast<double>(m_evaluation_budget - std::min(m_evaluation_budget, m_evaluations))) {
        evaluation_limit_reached();
    }
    // The block's base point is its own origin: a block point p lands at
    // R(rotation) S(scale) (p - base point) + insertion point + the copy's grid offset,
    // inside the INSERT's object coordinate system and then the placement of the INSERT.
    const Affine to_base = dxf::placement({-bx, -by}, {1.0, 1.0}, 0.0);
    const Affine ocs = ctx.place.then_after(dxf::ocs_of(e, opt(e, 30, 0.0)));
    const Affine turn = dxf::placement({0.0, 0.0}, {1.0, 1.0}, rot);
    // The block's entities on layer "0" are drawn on this INSERT's layer.
    struct LayerScope {
        std::optional<std::uint32_t>& current;
        std::optional<std::uint32_t> outer;
        ~LayerScope() { current = outer; }
    } scope{m_insert_layer, m_insert_layer};
    m_insert_layer = ctx.style.layer;
    // And its entities of colour 0 (by block) in the INSERT's own colour.
    struct ColourScope {
        std::optional<std::uint32_t>& current;
        std::optional<std::uint32_t> outer;
        ~ColourScope() { current = outer; }
    } colour_scope{m_insert_colour, m_insert_colour};
    m_insert_colour = ctx.style.colour != 0 ? ctx.style.colour : layer_colour(ctx.style.layer);
    for (std::int64_t row = 0; row < rows; ++row) {
        for (std::int64_t col = 0; col < cols; ++col) {
            if (++m_evaluations > m_evaluation_budget) evaluation_limit_reached();
            const auto grid = turn.apply(static_cast<double>(col) * col_step,
                                         static_cast<double>(row) * row_step);
            const Affine own =
                dxf::placement({ix + grid[0], iy + grid[1]}, {sx, sy}, rot).then_after(to_base);
            const Affine child = ocs.then_after(own);
            for (const auto& inner : block->entities) {
                eval_at(inner, ctx.blocks, ctx.lin_tol, child, ctx.depth + 1);
            }
        }
    }
    // Its attributes (ATTRIB entities) follow, up to a SEQEND of their own.
    m_attributes_open = opt_int(e, 66, 0) == 1;
}

}  // namespace tessik
