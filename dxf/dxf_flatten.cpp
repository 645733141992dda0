// Flattening DXF entities into straight segments: one entity at a time, each type by its own
// function (curves, polylines and meshes, inserts in their files), errors placed at the entity's
// line, and the straight entities LINE, LEADER and SOLID.

#include "dxf/dxf_class.h"

#include "dxf/flatten_parts.h"

namespace tessik {

using dxf::Affine;
using dxf::need;
using dxf::opt;

void DXF_CLASS::eval_entity(const dxf::Entity& e, const dxf::Blocks& bl, double lin_tol,
                            std::array<double, 2> offset, std::array<double, 2> scale,
                            double rotate)
{
    // No text to measure here: the reader's own limits apply as they are.
    start_work(max_segments, max_evaluations);
    m_paper_space = 0;
    try {
        eval_at(e, bl, lin_tol, dxf::placement(offset, scale, rotate), 0);
    } catch (...) {
        flush_pending();  // what was made before the error stays
        throw;
    }
    flush_pending();
    report_paper_space();
}

void DXF_CLASS::eval_at(const dxf::Entity& e, const dxf::Blocks& bl, double lin_tol,
                        const Affine& place, int depth)
{
    try {
        eval_here(e, bl, lin_tol, place, depth);
    } catch (const dxf::LocatedError&) {
        throw;
    } catch (const DxfError& error) {
        throw dxf::LocatedError(dxf::located(error.what(), e.line, m_source_name));
    }
}

void DXF_CLASS::eval_here(const dxf::Entity& e, const dxf::Blocks& bl, double lin_tol,
                          const Affine& place, int depth)
{
    using Eval = void (DXF_CLASS::*)(const dxf::Entity&, const Context&);
    struct TypeEval {
        std::string_view type;
        Eval eval;  // null: read and passed over without a message
    };
    // The entity types drawn, the most frequent first.
    static constexpr TypeEval kTypes[] = {
        {"LINE", &DXF_CLASS::eval_line},
        {"ARC", &DXF_CLASS::eval_arc},
        {"CIRCLE", &DXF_CLASS::eval_arc},
        {"LWPOLYLINE", &DXF_CLASS::eval_lwpolyline},
        {"SPLINE", &DXF_CLASS::eval_spline},
        {"ELLIPSE", &DXF_CLASS::eval_ellipse},
        {"LEADER", &DXF_CLASS::eval_leader},
        {"POLYLINE", &DXF_CLASS::eval_polyline},
        {"VERTEX", &DXF_CLASS::eval_vertex},
        {"SEQEND", &DXF_CLASS::eval_seqend},
        {"INSERT", &DXF_CLASS::eval_insert},
        {"SOLID", &DXF_CLASS::eval_solid},
        // Filled areas carry no outline of their own to cut.
        {"HATCH", nullptr},
    };

    if (++m_evaluations > m_evaluation_budget) evaluation_limit_reached();
    const std::string_view type = e.type;
    const bool follower = type == "VERTEX" || type == "ATTRIB" || type == "SEQEND";
    if (m_skip_sequence) {
        // The rest of a POLYLINE or of an INSERT's attributes that is not drawn.
        if (follower) {
            if (type == "SEQEND") m_skip_sequence = false;
            return;
        }
        m_skip_sequence = false;
    }
    if (type != "ATTRIB" && type != "SEQEND") m_attributes_open = false;
    // A POLYLINE, or an INSERT whose attributes follow, brings a sequence ending in SEQEND.
    const auto opens_sequence = [&e, type]() {
        return type == "POLYLINE" || (type == "INSERT" && dxf::opt_int(e, 66, 0) == 1);
    };
    if (in_paper_space(e, bl)) {
        ++m_paper_space;
        m_skip_sequence = opens_sequence();
        return;
    }
    // A mesh vertex keeps its place in the vertex list even when it is hidden.
    if (m_mesh.kind != MeshKind::None && type == "VERTEX") {
        mesh_vertex(e);
        return;
    }
    const auto style = entity_style(e);
    if (!style) {
        m_skip_sequence = opens_sequence();
        return;
    }
    for (const auto& known : kTypes) {
        if (known.type != type) continue;
        if (known.eval != nullptr)
            (this->*known.eval)(e, Context{bl, lin_tol, place, depth, *style});
        return;
    }
    dxf_message("DXF Import Ignored: " + dxf::printable(type, 100) + " Entity");
}

namespace {

// A block name of paper space: "*Paper_Space", "*Paper_Space0", ... (and "$PAPER_SPACE" in
// older drawings), in any case.
bool paper_space_block_name(std::string_view name)
{
    constexpr std::string_view kName = "paper_space";
    if (name.size() < kName.size() + 1 || (name[0] != '*' && name[0] != '$')) return false;
    for (std::size_t k = 0; k < kName.size(); ++k) {
        char ch = name[k + 1];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != kName[k]) return false;
    }
    return true;
}

}  // namespace

bool DXF_CLASS::in_paper_space(const dxf::Entity& e, const dxf::Blocks& bl)
{
    if (dxf::opt_int(e, 67, 0) == 1) return true;
    if (e.type != "INSERT") return false;
    const auto* name = e.data.first(2);
    if (name == nullptr || !name->is_text()) return false;
    if (paper_space_block_name(name->text())) return true;
    const dxf::Block* block = bl.find(name->text());
    if (block == nullptr) return false;
    const auto* space = block->data.get(67);
    return space != nullptr && space->integer() == 1;
}

std::string DXF_CLASS::paper_space_message(std::size_t count)
{
    return "DXF Import: " + std::to_string(count) +
           (count == 1 ? " paper space entity" : " paper space entities") + " not drawn";
}

void DXF_CLASS::report_paper_space()
{
    if (m_paper_space == 0) return;
    dxf_message(paper_space_message(m_paper_space));
    m_paper_space = 0;
}

void DXF_CLASS::eval_line(const dxf::Entity& e, const Context& ctx)
{
    const DxfSegment line{need(e, 10), need(e, 20), need(e, 11), need(e, 21)};
    store(line, ctx.place, ctx.style);
}

// LEADER: its vertices joined in order.
void DXF_CLASS::eval_leader(const dxf::Entity& e, const Context& ctx)
{
    const auto pts = dxf::vertices(e);
    if (pts.size() < 2) {
        dxf_message("DXF Import zero length LEADER Ignored");
        return;
    }
    for (std::size_t k = 1; k < pts.size(); ++k) {
        store({pts[k - 1][0], pts[k - 1][1], pts[k][0], pts[k][1]}, ctx.place, ctx.style);
    }
}

// SOLID: its outline. The corners are given in the order 1, 2, 4, 3 around the shape; a missing
// fourth corner is the third (a triangle).
void DXF_CLASS::eval_solid(const dxf::Entity& e, const Context& ctx)
{
    const double x1 = need(e, 10), y1 = need(e, 20);
    const double x2 = need(e, 11), y2 = need(e, 21);
    const double x3 = need(e, 12), y3 = need(e, 22);
    const double x4 = opt(e, 13, x3), y4 = opt(e, 23, y3);
    const Affine at = ctx.place.then_after(dxf::ocs_of(e, opt(e, 30, 0.0)));
    store({x1, y1, x2, y2}, at, ctx.style);
    store({x2, y2, x4, y4}, at, ctx.style);
    store({x4, y4, x3, y3}, at, ctx.style);
    store({x3, y3, x1, y1}, at, ctx.style);
}

}  // namespace tessik
