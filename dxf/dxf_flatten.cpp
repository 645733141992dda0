// Flattening DXF entities into straight segments.

#include "dxf/dxf_class.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

namespace tessik {
namespace {

using dxf::Affine;
using dxf::Entity;

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// A required value that is absent; or present but refused, which the message says.
[[noreturn]] void missing_code(const Entity& e, int code)
{
    const std::string type = dxf::printable(e.type, 100);
    if (const auto* bad = e.data.first_refused(code)) {
        const char* why =
            bad->fault() == dxf::NumberFault::OutOfRange ? "is out of range" : "is not a number";
        throw DxfError("DXF Import: " + type + " entity: the value \"" +
                       dxf::printable(bad->refused_text()) + "\" of group code " +
                       std::to_string(code) + " " + why);
    }
    throw DxfError("DXF Import: " + type + " entity without required group code " +
                   std::to_string(code));
}

// A required number: the first value of `code`.
double need(const Entity& e, int code)
{
    const auto* v = e.data.first(code);
    if (v == nullptr || !v->number()) missing_code(e, code);
    return *v->number();
}

double opt(const Entity& e, int code, double fallback)
{
    const auto* v = e.data.first(code);
    if (v == nullptr) return fallback;
    return v->number().value_or(fallback);
}

std::int64_t need_int(const Entity& e, int code)
{
    const auto* v = e.data.first(code);
    if (v == nullptr || !v->integer()) missing_code(e, code);
    return *v->integer();
}

std::int64_t opt_int(const Entity& e, int code, std::int64_t fallback)
{
    const auto* v = e.data.first(code);
    if (v == nullptr) return fallback;
    return v->integer().value_or(fallback);
}

// Points of an entity whose coordinates are in its object coordinate system (OCS) are mapped
// to the world by the arbitrary axis algorithm of the DXF format: with N the extrusion (210,
// 220, 230), the OCS x axis is Wy x N when N lies within 1/64 of the world z axis and Wz x N
// otherwise, and the y axis is N x Ax. A point (x, y, elevation) lands at x*Ax + y*Ay +
// elevation*N, of which x and y are kept. The default extrusion (0, 0, 1) is the identity.
Affine ocs_of(const Entity& e, double elevation)
{
    const double nx0 = opt(e, 210, 0.0);
    const double ny0 = opt(e, 220, 0.0);
    const double nz0 = opt(e, 230, 1.0);
    if (nx0 == 0.0 && ny0 == 0.0 && nz0 > 0.0) return {};
    const double len = std::sqrt(nx0 * nx0 + ny0 * ny0 + nz0 * nz0);
    if (!(len > 0.0) || !std::isfinite(len)) return {};  // no direction: keep the plane as is
    const double nx = nx0 / len, ny = ny0 / len, nz = nz0 / len;
    double ax, ay, az;
    if (std::abs(nx) < 1.0 / 64.0 && std::abs(ny) < 1.0 / 64.0) {
        ax = nz, ay = 0.0, az = -nx;  // Wy x N
    } else {
        ax = -ny, ay = nx, az = 0.0;  // Wz x N
    }
    const double alen = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= alen, ay /= alen, az /= alen;
    double bx = ny * az - nz * ay, by = nz * ax - nx * az, bz = nx * ay - ny * ax;
    const double blen = std::sqrt(bx * bx + by * by + bz * bz);
    bx /= blen, by /= blen;
    Affine m;
    m.a = ax, m.b = bx, m.c = ay, m.d = by;
    m.e = elevation * nx, m.f = elevation * ny;
    m.identity = false;
    return m;
}

Affine placement(std::array<double, 2> offset, std::array<double, 2> scale, double rotate)
{
    double c = 1.0, s = 0.0;
    // Rotation is applied only when it is more than Zero degrees.
    if (std::abs(rotate) > DXF_CLASS::Zero) {
        c = std::cos(rotate * kDeg);
        s = std::sin(rotate * kDeg);
    }
    Affine m;
    m.a = c * scale[0], m.b = -s * scale[1], m.c = s * scale[0], m.d = c * scale[1];
    m.e = offset[0], m.f = offset[1];
    m.identity = m.a == 1.0 && m.b == 0.0 && m.c == 0.0 && m.d == 1.0 && m.e == 0.0 && m.f == 0.0;
    return m;
}

bool has_engrave(std::string_view name)
{
    static constexpr std::string_view kWord = "ENGRAVE";
    if (name.size() < kWord.size()) return false;
    for (std::size_t i = 0; i + kWord.size() <= name.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < kWord.size() && match; ++k) {
            char ch = name[i + k];
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            match = ch == kWord[k];
        }
        if (match) return true;
    }
    return false;
}

std::vector<std::string_view> layer_names(const Entity& e)
{
    std::vector<std::string_view> names;
    for (const auto& pair : e.data.pairs()) {
        if (pair.code == 8 && pair.value.is_text()) names.push_back(pair.value.text());
    }
    return names;
}

// Vertices: the k-th 10 with the k-th 20, as far as the shorter list goes.
std::vector<std::array<double, 2>> vertices(const Entity& e)
{
    const auto xs = e.data.numbers(10);
    const auto ys = e.data.numbers(20);
    std::vector<std::array<double, 2>> out(std::min(xs.size(), ys.size()));
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = {xs[k], ys[k]};
    return out;
}

}  // namespace

dxf::Affine dxf::Affine::then_after(const Affine& inner) const
{
    if (identity) return inner;
    if (inner.identity) return *this;
    Affine r;
    r.a = a * inner.a + b * inner.c;
    r.b = a * inner.b + b * inner.d;
    r.c = c * inner.a + d * inner.c;
    r.d = c * inner.b + d * inner.d;
    r.e = a * inner.e + b * inner.f + e;
    r.f = c * inner.e + d * inner.f + f;
    r.identity = false;
    return r;
}

struct DXF_CLASS::Style {
    bool engrave = false;
    std::uint32_t layer = 0;  // index into layers
};

std::array<double, 2> DXF_CLASS::Transform(double x, double y, double angle)
{
    return {x * std::cos(angle) - y * std::sin(angle), x * std::sin(angle) + y * std::cos(angle)};
}

double DXF_CLASS::Get_Angle(double y, double x)
{
    double angle = 90.0 - std::atan2(x, y) / kDeg;
    if (angle < 0.0) angle += 360.0;
    return angle;
}

std::optional<std::int64_t> DXF_CLASS::layer_colour_of(
    const std::vector<std::string_view>& layer) const
{
    std::optional<std::int64_t> colour = 0;  // no layer found: colour 0
    for (const auto name : layer) {
        const auto it = layer_color.find(name);
        if (it != layer_color.end()) colour = it->second;
    }
    return colour;
}

std::uint32_t DXF_CLASS::layer_index(std::string_view name)
{
    // Neighbouring entities are mostly on one layer: the last answer is tried first.
    if (m_last_layer < layers.size() && layers[m_last_layer] == name) return m_last_layer;
    const auto it = m_layer_index.find(name);
    if (it != m_layer_index.end()) return m_last_layer = it->second;
    if (layers.size() >= kMaxLayers && name != kOtherLayers) return layer_index(kOtherLayers);
    const auto index = static_cast<std::uint32_t>(layers.size());
    layers.emplace_back(name);
    m_layer_index.emplace(std::string(name), index);
    return m_last_layer = index;
}

std::uint32_t DXF_CLASS::drawn_layer(const std::vector<std::string_view>& names)
{
    const std::string_view name = names.empty() ? std::string_view("0") : names.back();
    // Block entities on layer "0" are drawn on the layer of the INSERT that places them.
    if (name == "0" && m_insert_layer) return *m_insert_layer;
    return layer_index(name);
}

std::vector<std::size_t> DXF_CLASS::layer_segment_counts() const
{
    std::vector<std::size_t> counts(layers.size(), 0);
    for (std::size_t k = 0; k < layer_runs.size(); ++k) {
        const std::size_t end = k + 1 < layer_runs.size() ? layer_runs[k + 1].first : coords.size();
        const auto layer = layer_runs[k].layer;
        if (layer < counts.size() && end > layer_runs[k].first) {
            counts[layer] += end - layer_runs[k].first;
        }
    }
    return counts;
}

std::optional<DXF_CLASS::Style> DXF_CLASS::entity_style(const Entity& e)
{
    std::optional<std::int64_t> colour;
    if (const auto* v = e.data.first(62)) colour = v->integer();
    if (colour && *colour < 0) return std::nullopt;
    const auto names = layer_names(e);
    const auto layer_colour = layer_colour_of(names);
    if (layer_colour && *layer_colour < 0) return std::nullopt;  // layer switched off
    // Colour 256 means "by layer".
    const auto effective = (!colour || *colour == 256) ? layer_colour : colour;
    if (effective && *effective < 0) return std::nullopt;
    Style style;
    style.engrave = effective && (*effective == 5 || (*effective >= 140 && *effective <= 180));
    for (const auto name : names) style.engrave = style.engrave || has_engrave(name);
    style.layer = drawn_layer(names);
    return style;
}

void DXF_CLASS::start_work(std::size_t segment_budget, std::size_t evaluation_budget)
{
    m_segments_made = 0;
    m_evaluations = 0;
    m_segment_budget = segment_budget;
    m_evaluation_budget = evaluation_budget;
}

std::size_t DXF_CLASS::segments_left() const
{
    return m_segment_budget - std::min(m_segment_budget, m_segments_made);
}

void DXF_CLASS::evaluation_limit_reached() const
{
    throw DxfError("DXF Import: more than " + std::to_string(m_evaluation_budget) +
                   " entities to evaluate (block insertions); drawing not loaded completely.");
}

void DXF_CLASS::reserve_segments(double count)
{
    if (!(count <= static_cast<double>(segments_left()))) {
        throw DxfError("DXF Import: more than " + std::to_string(m_segment_budget) +
                       " segments needed; drawing not loaded completely.");
    }
}

void DXF_CLASS::store(const DxfSegment& line, const Affine& place, const Style& style)
{
    if (m_segments_made >= m_segment_budget) reserve_segments(1.0);
    ++m_segments_made;
    const auto p0 = place.apply(line[0], line[1]);
    const auto p1 = place.apply(line[2], line[3]);
    const DxfSegment placed{p0[0], p0[1], p1[0], p1[1]};
    if (keep_coords) {
        if (split_by_type) {
            if (m_engrave.empty()) m_split_from = coords.size();
            m_engrave.push_back(style.engrave ? 1 : 0);
        }
        if (layer_runs.empty() || layer_runs.back().layer != style.layer) {
            layer_runs.push_back({coords.size(), style.layer});
        }
        coords.push_back(placed);
    }
    ++m_stored;
    if (segment_sink != nullptr) segment_sink->segment(placed, style.layer);
}

void DXF_CLASS::flush_pending()
{
    if (m_engrave.empty()) return;
    std::size_t engrave = 0;
    for (const auto flag : m_engrave) engrave += flag;
    const auto grow = [](DxfSegmentList& list, std::size_t more) {
        if (list.capacity() < list.size() + more) {
            list.reserve(std::max(list.size() + more, 2 * list.capacity()));
        }
    };
    grow(eng_coords, engrave);
    grow(cut_coords, m_engrave.size() - engrave);
    for (std::size_t k = 0; k < m_engrave.size(); ++k) {
        (m_engrave[k] ? eng_coords : cut_coords).push_back(coords[m_split_from + k]);
    }
    std::vector<unsigned char>().swap(m_engrave);
}

void DXF_CLASS::store_chain(const DxfSegmentList& lines, const Affine& place, const Style& style)
{
    for (const auto& line : lines) store(line, place, style);
}

void DXF_CLASS::add_coords(const DxfSegment& line, std::array<double, 2> offset,
                           std::array<double, 2> scale, double rotate,
                           std::optional<std::int64_t> color,
                           const std::vector<std::string_view>& layer)
{
    const auto layer_colour = layer_colour_of(layer);
    if (layer_colour && *layer_colour < 0) return;
    const auto effective = (!color || *color == 256) ? layer_colour : color;
    if (effective && *effective < 0) return;
    Style style;
    style.engrave = effective && (*effective == 5 || (*effective >= 140 && *effective <= 180));
    for (const auto name : layer) style.engrave = style.engrave || has_engrave(name);
    style.layer = drawn_layer(layer);
    store(line, placement(offset, scale, rotate), style);
    flush_pending();
}

DxfSegmentList DXF_CLASS::bulge_coords(double x0, double y0, double x1, double y1, double bulge,
                                       double lin_tol)
{
    auto chords = bulge_chords(x0, y0, x1, y1, bulge, lin_tol, kMaxSegments);
    if (!chords) {
        throw DxfError("DXF Import: more than " + std::to_string(kMaxSegments) +
                       " segments needed; drawing not loaded completely.");
    }
    return std::move(*chords);
}

std::optional<DxfSegmentList> DXF_CLASS::bulge_chords(double x0, double y0, double x1, double y1,
                                                      double bulge, double lin_tol,
                                                      std::size_t limit)
{
    double side = -1.0;
    if (bulge < 0.0) {
        bulge = -bulge;
        side = 1.0;
    }
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double c = std::sqrt(dx * dx + dy * dy);
    // A chord of no length, or no bulge at all, is one straight segment.
    if (c < Zero || bulge == 0.0) return DxfSegmentList{{x0, y0, x1, y1}};
    const double alpha = 2.0 * std::atan(bulge);  // half the included angle
    const double R = c / (2.0 * std::sin(alpha));
    const double L = R * std::cos(alpha);
    const double step = lin_tol < R ? 2.0 * std::acos((R - lin_tol) / R) : kPi / 4.0;
    // When the step rounds to zero, a bulge so small that its sagitta (bulge * chord / 2) is
    // within the tolerance is one chord; anything else would need more chords than counted.
    const double n_real = step > 0.0                   ? std::ceil(2.0 * alpha / step)
                          : bulge * c / 2.0 <= lin_tol ? 1.0
                                                       : HUGE_VAL;
    if (!(n_real <= static_cast<double>(limit))) return std::nullopt;
    const auto n = static_cast<std::size_t>(std::max(1.0, n_real));
    const double phi = Get_Angle(dy / c, dx / c) * kDeg;
    DxfSegmentList out;
    out.reserve(n);
    double px = x0, py = y0;
    for (std::size_t k = 1; k < n; ++k) {
        const double theta =
            alpha - static_cast<double>(k) * (2.0 * alpha / static_cast<double>(n));
        const double xp = c / 2.0 - R * std::sin(theta);
        const double yp = R * std::cos(theta) - L;
        const auto t = Transform(xp, side * yp, phi);
        const double qx = t[0] + x0, qy = t[1] + y0;
        out.push_back({px, py, qx, qy});
        px = qx, py = qy;
    }
    out.push_back({px, py, x1, y1});
    return out;
}

void DXF_CLASS::eval_entity(const Entity& e, const dxf::Blocks& bl, double lin_tol,
                            std::array<double, 2> offset, std::array<double, 2> scale,
                            double rotate)
{
    // No text to measure here: the reader's own limits apply as they are.
    start_work(max_segments, max_evaluations);
    try {
        eval_at(e, bl, lin_tol, placement(offset, scale, rotate), 0);
    } catch (...) {
        flush_pending();  // what was made before the error stays
        throw;
    }
    flush_pending();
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

void DXF_CLASS::mesh_vertex(const Entity& e)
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

void DXF_CLASS::eval_at(const Entity& e, const dxf::Blocks& bl, double lin_tol, const Affine& place,
                        int depth)
{
    try {
        eval_here(e, bl, lin_tol, place, depth);
    } catch (const dxf::LocatedError&) {
        throw;
    } catch (const DxfError& error) {
        throw dxf::LocatedError(dxf::located(error.what(), e.line, m_source_name));
    }
}

void DXF_CLASS::eval_here(const Entity& e, const dxf::Blocks& bl, double lin_tol,
                          const Affine& place, int depth)
{
    if (++m_evaluations > m_evaluation_budget) evaluation_limit_reached();
    const std::string_view type = e.type;
    // A mesh vertex keeps its place in the vertex list even when it is hidden.
    if (m_mesh.kind != MeshKind::None && type == "VERTEX") {
        mesh_vertex(e);
        return;
    }
    const auto style_opt = entity_style(e);
    if (!style_opt) return;
    const Style style = *style_opt;

    if (type == "LINE") {
        const DxfSegment line{need(e, 10), need(e, 20), need(e, 11), need(e, 21)};
        store(line, place, style);
    } else if (type == "ARC" || type == "CIRCLE") {
        const double x = need(e, 10), y = need(e, 20), r = need(e, 40);
        double start = 0.0, end = 360.0;
        if (type == "ARC") start = need(e, 50), end = need(e, 51);
        if (end < start) end += 360.0;
        const double delta = end - start;
        const double step = lin_tol < r ? 2.0 * std::acos((r - lin_tol) / r) / kDeg : 45.0;
        double n_real = step > 0.0 ? std::floor(delta / step) : (delta > 0.0 ? HUGE_VAL : 0.0);
        if (!(n_real >= 2.0)) n_real = std::isnan(n_real) ? HUGE_VAL : 2.0;
        reserve_segments(n_real);
        const auto n = static_cast<std::size_t>(n_real);
        const Affine at = place.then_after(ocs_of(e, opt(e, 30, 0.0)));
        const double inc = delta / static_cast<double>(n);
        double px = x + r * std::cos(start * kDeg), py = y + r * std::sin(start * kDeg);
        for (std::size_t k = 1; k <= n; ++k) {
            const double ang = (start + static_cast<double>(k) * inc) * kDeg;
            const double qx = x + r * std::cos(ang), qy = y + r * std::sin(ang);
            store({px, py, qx, qy}, at, style);
            px = qx, py = qy;
        }
    } else if (type == "LWPOLYLINE") {
        const auto flags = need_int(e, 70);
        const bool has_vertices = e.data.has(10) && e.data.has(20);
        if (!has_vertices) dxf_message("DXF Import zero length LWPOLYLINE Ignored");
        const auto pts = has_vertices ? vertices(e) : std::vector<std::array<double, 2>>{};
        const auto bulges = e.data.numbers(42);
        const auto bulge_of = [&bulges](std::size_t k) {
            return k < bulges.size() ? bulges[k] : 0.0;
        };
        const Affine at = place.then_after(ocs_of(e, opt(e, 38, 0.0)));
        const auto connect = [&](std::size_t i, std::size_t j) {
            const double b = bulge_of(i);
            if (b != 0.0) {
                const auto lines =
                    bulge_coords(pts[i][0], pts[i][1], pts[j][0], pts[j][1], b, lin_tol);
                reserve_segments(static_cast<double>(lines.size()));
                store_chain(lines, at, style);
            } else {
                store({pts[i][0], pts[i][1], pts[j][0], pts[j][1]}, at, style);
            }
        };
        for (std::size_t k = 1; k < pts.size(); ++k) connect(k - 1, k);
        if (flags & 1) {
            if (pts.empty()) throw DxfError("DXF Import: closed LWPOLYLINE without vertices");
            connect(pts.size() - 1, 0);
        }
    } else if (type == "SPLINE") {
        need_int(e, 70);  // flags: no bit of them changes the curve
        const auto degree = std::clamp<std::int64_t>(need_int(e, 71), -1, 1 << 20);
        auto knots = e.data.numbers(40);
        if (knots.empty()) missing_code(e, 40);
        auto weights = e.data.has(41) ? e.data.numbers(41) : std::vector<double>(knots.size(), 1.0);
        if (knots.size() == 1) throw DxfError("DXF Import: SPLINE with a single knot");
        const auto [kmin, kmax] = std::minmax_element(knots.begin(), knots.end());
        const double lo = *kmin, range = *kmax - *kmin;
        if (range == 0.0) throw DxfError("DXF Import: SPLINE whose knots are all equal");
        if (!std::isfinite(range)) throw DxfError("DXF Import: SPLINE knots out of range");
        for (auto& k : knots) k = (k - lo) / range;
        const auto xs = e.data.numbers(10), ys = e.data.numbers(20);
        if (xs.size() < 2 || ys.size() < 2) {
            dxf_message("DXF Import zero length SPLINE Ignored");
            return;
        }
        std::vector<PointClass> cpoints;
        const std::size_t count = std::min(xs.size(), ys.size());
        cpoints.reserve(count);
        for (std::size_t k = 0; k < count; ++k) cpoints.emplace_back(xs[k], ys[k]);
        const NURBSClass curve(static_cast<int>(degree), std::move(knots), std::move(weights),
                               std::move(cpoints));
        const auto points = curve.calc_curve(0, lin_tol, segments_left() + 1);
        for (std::size_t k = 1; k < points.size(); ++k) {
            store({points[k - 1].x, points[k - 1].y, points[k].x, points[k].y}, place, style);
        }
    } else if (type == "ELLIPSE") {
        const double cx = need(e, 10), cy = need(e, 20);
        const double mx = need(e, 11), my = need(e, 21);
        const double ratio = need(e, 40);
        double start = need(e, 41) / kDeg, end = need(e, 42) / kDeg;
        if (end < start) end += 360.0;
        start *= kDeg, end *= kDeg;
        const double rotation = std::atan2(my, mx);
        const double a = std::hypot(mx, my), b = a * ratio;
        const double cr = std::cos(rotation), sr = std::sin(rotation);
        // The minor axis is the extrusion crossed with the major axis; with the default
        // extrusion this is the major axis turned a quarter counter-clockwise.
        const double nx0 = opt(e, 210, 0.0), ny0 = opt(e, 220, 0.0), nz0 = opt(e, 230, 1.0);
        const double nlen = std::sqrt(nx0 * nx0 + ny0 * ny0 + nz0 * nz0);
        const bool plain =
            (nx0 == 0.0 && ny0 == 0.0 && nz0 > 0.0) || !(nlen > 0.0) || !std::isfinite(nlen);
        double vx = 0.0, vy = 0.0;
        if (!plain) {
            const double nx = nx0 / nlen, ny = ny0 / nlen, nz = nz0 / nlen;
            const double mz = opt(e, 31, 0.0);
            vx = ratio * (ny * mz - nz * my);
            vy = ratio * (nz * mx - nx * mz);
        }
        const auto point = [&](double t) -> std::array<double, 2> {
            if (plain) {
                return {cx + a * std::cos(t) * cr - b * std::sin(t) * sr,
                        cy + a * std::cos(t) * sr + b * std::sin(t) * cr};
            }
            return {cx + std::cos(t) * mx + std::sin(t) * vx,
                    cy + std::cos(t) * my + std::sin(t) * vy};
        };
        double phi = start;
        auto p1 = point(start);
        double step = kPi / 90.0;
        const double min_step = std::max(1.0, std::abs(end)) * 1e-12;
        while (phi < end) {
            const bool to_end = step >= end - phi;
            if (to_end) step = end - phi;
            const double phi2 = to_end ? end : phi + step;
            const auto p2 = point(phi2);
            const auto pm = point(phi + step / 2.0);
            const double t =
                std::hypot(pm[0] - (p1[0] + p2[0]) / 2.0, pm[1] - (p1[1] + p2[1]) / 2.0);
            // A step that can shrink no further is accepted as it stands.
            if (t > lin_tol && step > min_step && phi + step / 2.0 > phi) {
                step /= 2.0;
                continue;
            }
            store({p1[0], p1[1], p2[0], p2[1]}, place, style);
            phi = phi2;
            step *= 2.0;
            p1 = p2;
        }
    } else if (type == "LEADER") {
        const auto pts = vertices(e);
        if (pts.size() < 2) {
            dxf_message("DXF Import zero length LEADER Ignored");
            return;
        }
        for (std::size_t k = 1; k < pts.size(); ++k) {
            store({pts[k - 1][0], pts[k - 1][1], pts[k][0], pts[k][1]}, place, style);
        }
    } else if (type == "POLYLINE") {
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
            m_mesh.place = place;
        }
        // 3D polylines (8) and meshes (16, 64) are in world coordinates; 2D ones in the OCS.
        m_poly_ocs = (flags & (8 | 16 | 64)) ? Affine{} : ocs_of(e, opt(e, 30, 0.0));
    } else if (type == "VERTEX") {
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
            join_vertex(x, y, place, style, lin_tol);
        }
        PX = x, PY = y;
        bulge = opt(e, 42, 0.0);
    } else if (type == "SEQEND") {
        if (m_mesh.kind != MeshKind::None) {
            finish_mesh();
            POLY_FLAG = 0;
            return;
        }
        if (POLY_FLAG != 1) {
            dxf_message("DXF Import Ignored: - SEQEND - Entity");
            return;
        }
        if (POLY_CLOSED == 1) join_vertex(PX0, PY0, place, style, lin_tol);
        POLY_FLAG = 0;
    } else if (type == "INSERT") {
        const auto* name_value = e.data.first(2);
        if (name_value == nullptr || !name_value->is_text()) missing_code(e, 2);
        const std::string_view name = name_value->text();
        const double ix = need(e, 10), iy = need(e, 20);
        const double sx = opt(e, 41, 1.0), sy = opt(e, 42, 1.0), rot = opt(e, 50, 0.0);
        const dxf::Block* block = bl.find(name);
        if (block == nullptr) {
            throw DxfError("DXF Import: INSERT of undefined block \"" + dxf::printable(name) +
                           "\"");
        }
        if (depth >= kMaxInsertDepth) {
            throw DxfError("DXF Import: blocks nested deeper than " +
                           std::to_string(kMaxInsertDepth) + " levels (block \"" +
                           dxf::printable(name) + "\")");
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
        if (copies > static_cast<double>(m_evaluation_budget -
                                         std::min(m_evaluation_budget, m_evaluations))) {
            evaluation_limit_reached();
        }
        // The block's base point is its own origin: a block point p lands at
        // R(rotation) S(scale) (p - base point) + insertion point + the copy's grid offset,
        // inside the INSERT's object coordinate system and then the placement of the INSERT.
        const Affine to_base = placement({-bx, -by}, {1.0, 1.0}, 0.0);
        const Affine ocs = place.then_after(ocs_of(e, opt(e, 30, 0.0)));
        const Affine turn = placement({0.0, 0.0}, {1.0, 1.0}, rot);
        // The block's entities on layer "0" are drawn on this INSERT's layer.
        struct LayerScope {
            std::optional<std::uint32_t>& current;
            std::optional<std::uint32_t> outer;
            ~LayerScope() { current = outer; }
        } scope{m_insert_layer, m_insert_layer};
        m_insert_layer = style.layer;
        for (std::int64_t row = 0; row < rows; ++row) {
            for (std::int64_t col = 0; col < cols; ++col) {
                if (++m_evaluations > m_evaluation_budget) evaluation_limit_reached();
                const auto grid = turn.apply(static_cast<double>(col) * col_step,
                                             static_cast<double>(row) * row_step);
                const Affine own =
                    placement({ix + grid[0], iy + grid[1]}, {sx, sy}, rot).then_after(to_base);
                const Affine child = ocs.then_after(own);
                for (const auto& inner : block->entities) {
                    eval_at(inner, bl, lin_tol, child, depth + 1);
                }
            }
        }
    } else if (type == "SOLID") {
        const double x1 = need(e, 10), y1 = need(e, 20);
        const double x2 = need(e, 11), y2 = need(e, 21);
        const double x3 = need(e, 12), y3 = need(e, 22);
        const double x4 = opt(e, 13, x3), y4 = opt(e, 23, y3);
        const Affine at = place.then_after(ocs_of(e, opt(e, 30, 0.0)));
        store({x1, y1, x2, y2}, at, style);
        store({x2, y2, x4, y4}, at, style);
        store({x4, y4, x3, y3}, at, style);
        store({x3, y3, x1, y1}, at, style);
    } else if (type == "HATCH") {
        // Filled areas carry no outline of their own to cut.
    } else {
        dxf_message("DXF Import Ignored: " + dxf::printable(type, 100) + " Entity");
    }
}

}  // namespace tessik
