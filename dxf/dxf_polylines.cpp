// Polylines and meshes: LWPOLYLINE in one entity; POLYLINE, its VERTEX entities and SEQEND, with
// bulges between vertices; and the polyface and polygon meshes a POLYLINE may hold.

#include "dxf/flatten_parts.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tessik {

using dxf::Affine;
using dxf::need;
using dxf::need_int;
using dxf::opt;
using dxf::opt_int;

void DXF_CLASS::eval_lwpolyline(const dxf::Entity& e, const Context& ctx)
{
    const auto flags = need_int(e, 70);
    const bool has_vertices = e.data.has(10) && e.data.has(20);
    if (!has_vertices) dxf_message("DXF Import zero length LWPOLYLINE Ignored");
    const auto pts = has_vertices ? dxf::vertices(e) : std::vector<std::array<double, 2>>{};
    const auto bulges = e.data.numbers(42);
    const auto bulge_of = [&bulges](std::size_t k) { return k < bulges.size() ? bulges[k] : 0.0; };
    const Affine at = ctx.place.then_after(dxf::ocs_of(e, opt(e, 38, 0.0)));
    const auto connect = [&](std::size_t i, std::size_t j) {
        const double b = bulge_of(i);
        if (b != 0.0) {
            // Counted against what the call has left before any chord is made, so that the
            // limit named is the call's own.
            const auto lines = bulge_chords(pts[i][0], pts[i][1], pts[j][0], pts[j][1], b,
                                            ctx.lin_tol, segments_left());
            if (!lines) reserve_segments(HUGE_VAL);  // throws
            reserve_segments(static_cast<double>(lines->size()));
            store_chain(*lines, at, ctx.style);
        } else {
            store({pts[i][0], pts[i][1], pts[j][0], pts[j][1]}, at, ctx.style);
        }
    };
    for (std::size_t k = 1; k < pts.size(); ++k) connect(k - 1, k);
    if (flags & 1) {
        if (pts.empty()) throw DxfError("DXF Import: closed LWPOLYLINE without vertices");
        connect(pts.size() - 1, 0);
    }
}

void DXF_CLASS::eval_polyline(const dxf::Entity& e, const Context& ctx)
{
    finish_mesh();  // a mesh whose SEQEND never came
    const auto flags = opt_int(e, 70, 0);
    POLY_CLOSED = (flags & 1) ? 1 : 0;
    POLY_FLAG = -1;
    if (flags & (16 | 64)) {
        m_mesh.kind = (flags & 64) ? MeshKind::Polyface : MeshKind::Polygon;
        m_mesh.m = opt_int(e, 71, 0);
        m_mesh.n = opt_int(e, 72, 0);
        m_mesh.m_density = opt_int(e, 73, 0);
        m_mesh.n_density = opt_int(e, 74, 0);
        m_mesh.closed_m = (flags & 1) != 0;
        m_mesh.closed_n = (flags & 32) != 0;
        m_mesh.place = ctx.place;
    }
    // 3D polylines (8) and meshes (16, 64) are in world coordinates; 2D ones in the OCS.
    m_poly_ocs = (flags & (8 | 16 | 64)) ? Affine{} : dxf::ocs_of(e, opt(e, 30, 0.0));
}

void DXF_CLASS::eval_vertex(const dxf::Entity& e, const Context& ctx)
{
    const auto flags = opt_int(e, 70, 0);
    // Bit 16 marks a spline frame control point, not a point of the polyline.
    if (POLY_FLAG == 0 || (flags & 16)) {
        dxf_message("DXF Import Ignored: - VERTEX - Entity");
        return;
    }
    const double x = need(e, 10), y = need(e, 20);
    if (POLY_FLAG == -1) {
        PX0 = x, PY0 = y;
        POLY_FLAG = 1;
    } else {
        join_vertex(x, y, ctx.place, ctx.style, ctx.lin_tol);
    }
    PX = x, PY = y;
    bulge = opt(e, 42, 0.0);
}

void DXF_CLASS::eval_seqend(const dxf::Entity&, const Context& ctx)
{
    if (m_mesh.kind != MeshKind::None) {
        finish_mesh();
        POLY_FLAG = 0;
        return;
    }
    if (m_attributes_open) {
        // The end of an INSERT's attributes.
        m_attributes_open = false;
        return;
    }
    if (POLY_FLAG == -1) {
        // The end of a POLYLINE that had no vertex to draw.
        dxf_message("DXF Import zero length POLYLINE Ignored");
        POLY_FLAG = 0;
        return;
    }
    if (POLY_FLAG != 1) {
        dxf_message("DXF Import Ignored: - SEQEND - Entity");
        return;
    }
    if (POLY_CLOSED == 1) join_vertex(PX0, PY0, ctx.place, ctx.style, ctx.lin_tol);
    POLY_FLAG = 0;
}

void DXF_CLASS::join_vertex(double x, double y, const Affine& place, const Style& style,
                            double lin_tol)
{
    const Affine at = place.then_after(m_poly_ocs);
    if (bulge != 0.0) {
        // Counted against what the call has left before any chord is made.
        const auto lines = bulge_chords(PX, PY, x, y, bulge, lin_tol, segments_left());
        if (!lines) reserve_segments(HUGE_VAL);  // throws
        reserve_segments(static_cast<double>(lines->size()));
        store_chain(*lines, at, style);
    } else {
        store({PX, PY, x, y}, at, style);
    }
}

void DXF_CLASS::mesh_vertex(const dxf::Entity& e)
{
    const auto flags = opt_int(e, 70, 0);
    const auto style = entity_style(e);
    if (m_mesh.kind == MeshKind::Polyface && (flags & 128) && !(flags & 64)) {
        // A face record: vertex indices 71 to 74, 0 (or absent) where the face has fewer.
        if (!style) return;
        MeshFace face;
        for (int k = 0; k < 4; ++k) face.index[static_cast<std::size_t>(k)] = opt_int(e, 71 + k, 0);
        face.engrave = style->engrave;
        face.layer = style->layer;
        m_mesh.faces.push_back(face);
        return;
    }
    // Spline frame control points (16) are not points of a polygon mesh's surface.
    if (m_mesh.kind == MeshKind::Polygon && (flags & 16)) return;
    m_mesh.points.push_back({need(e, 10), need(e, 20)});
    m_mesh.point_style.push_back(!style ? 2 : style->engrave ? 1 : 0);
    m_mesh.point_layer.push_back(style ? style->layer : 0);
}

void DXF_CLASS::finish_mesh()
{
    if (m_mesh.kind == MeshKind::None) return;
    Mesh mesh = std::move(m_mesh);
    m_mesh = Mesh{};
    const auto& pts = mesh.points;
    const auto edge = [&](std::size_t a, std::size_t b, bool engrave, std::uint32_t layer) {
        Style style;
        style.engrave = engrave;
        style.layer = layer;
        store({pts[a][0], pts[a][1], pts[b][0], pts[b][1]}, mesh.place, style);
    };
    if (mesh.kind == MeshKind::Polyface) {
        // Each edge once, however many faces share it.
        std::unordered_set<std::uint64_t> drawn;
        bool out_of_range = false;
        for (const auto& face : mesh.faces) {
            std::size_t count = 0;
            while (count < 4 && face.index[count] != 0) ++count;
            for (std::size_t k = 0; k < count; ++k) {
                const std::int64_t from = face.index[k];
                const std::int64_t to = face.index[(k + 1) % count];
                if (from < 0) continue;  // a negative index hides the edge that starts there
                const std::int64_t a = from - 1, b = (to < 0 ? -to : to) - 1;
                const auto size = static_cast<std::int64_t>(pts.size());
                if (a < 0 || b < 0 || a >= size || b >= size) {
                    out_of_range = true;
                    continue;
                }
                const auto lo = static_cast<std::uint64_t>(std::min(a, b));
                const auto hi = static_cast<std::uint64_t>(std::max(a, b));
                if (!drawn.insert(lo << 32 | hi).second) continue;
                edge(static_cast<std::size_t>(a), static_cast<std::size_t>(b), face.engrave,
                     face.layer);
            }
        }
        if (out_of_range)
            dxf_message("DXF Import: polyface mesh face with a vertex index out of range");
        return;
    }
    // A polygon mesh: M rows of N vertices, the smoothed surface's size when the vertices
    // are its points. Each vertex joins its neighbour along the row and along the column; a
    // closed direction joins its last vertex back to its first. An edge takes the style of the
    // vertex it ends at.
    std::int64_t m = mesh.m, n = mesh.n;
    const auto count = static_cast<std::int64_t>(pts.size());
    if (m * n != count && mesh.m_density > 0 && mesh.n_density > 0 && mesh.m_density <= count &&
        mesh.m_density * mesh.n_density == count) {
        m = mesh.m_density, n = mesh.n_density;
    }
    if (m <= 0 || n <= 0 || n > count) return;
    m = std::min(m, count / n);  // whole rows only
    const auto at = [n](std::int64_t i, std::int64_t j) {
        return static_cast<std::size_t>(i * n + j);
    };
    for (std::int64_t i = 0; i < m; ++i) {
        for (std::int64_t j = 0; j < n; ++j) {
            const std::size_t here = at(i, j);
            const auto join = [&](std::size_t there) {
                if (mesh.point_style[there] != 2 && there != here) {
                    edge(here, there, mesh.point_style[there] == 1, mesh.point_layer[there]);
                }
            };
            if (j + 1 < n)
                join(at(i, j + 1));
            else if (mesh.closed_n && n > 2)
                join(at(i, 0));
            if (i + 1 < m)
                join(at(i + 1, j));
            else if (mesh.closed_m && m > 2)
                join(at(0, j));
        }
    }
}

}  // namespace tessik
