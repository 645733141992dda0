// The lines of a welded mesh (view/core/scene.h): its distinct edges, found by bucketing every
// triangle side under its lower point number, and the normals that light the lines at each point.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gcode/huge_pages.h"
#include "view/core/scene.h"

namespace tessik {

namespace {

constexpr std::uint32_t kGone = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::vector<std::uint32_t> mesh_edge_index(const WeldedMesh& mesh)
{
    const std::size_t points = mesh.vertex_count();
    const std::vector<std::uint32_t>& index = mesh.indices;
    const std::size_t corners = index.size() / 3 * 3;
    // Every side a, b of a triangle goes into the bucket of min(a, b) as max(a, b): counted
    // first, then placed, so each bucket is a run of one array (no per-point lists).
    std::vector<std::uint32_t> ends(points + 1, 0);
    for (std::size_t c = 0; c < corners; ++c) {
        const std::uint32_t a = index[c];
        const std::uint32_t b = index[c % 3 == 2 ? c - 2 : c + 1];
        if (a != b && a < points && b < points) ++ends[std::min(a, b) + 1];
    }
    for (std::size_t p = 1; p <= points; ++p) ends[p] += ends[p - 1];
    std::vector<std::uint32_t> others(ends[points]);
    advise_huge_pages(others.data(), others.size() * sizeof(std::uint32_t));
    // ends[p] is the start of bucket p here; placing a side moves it on, so afterwards ends[p]
    // is the end of bucket p and the start of bucket p + 1.
    for (std::size_t c = 0; c < corners; ++c) {
        const std::uint32_t a = index[c];
        const std::uint32_t b = index[c % 3 == 2 ? c - 2 : c + 1];
        if (a != b && a < points && b < points) others[ends[std::min(a, b)]++] = std::max(a, b);
    }
    // Each bucket sorted and its repeats marked gone; the buckets are short (a point of a closed
    // mesh is the lower end of about three sides).
    std::size_t distinct = 0;
    std::uint32_t begin = 0;
    for (std::size_t p = 0; p < points; ++p) {
        const std::uint32_t end = ends[p];
        std::uint32_t* first = others.data() + begin;
        std::uint32_t* last = others.data() + end;
        std::sort(first, last);
        std::uint32_t previous = kGone;
        for (std::uint32_t* it = first; it != last; ++it) {
            if (*it == previous) {
                *it = kGone;
            } else {
                previous = *it;
                ++distinct;
            }
        }
        begin = end;
    }
    std::vector<std::uint32_t> edges;
    edges.reserve(2 * distinct);
    begin = 0;
    for (std::size_t p = 0; p < points; ++p) {
        const std::uint32_t end = ends[p];
        for (std::uint32_t k = begin; k < end; ++k) {
            if (others[k] == kGone) continue;
            edges.push_back(static_cast<std::uint32_t>(p));
            edges.push_back(others[k]);
        }
        begin = end;
    }
    return edges;
}

std::vector<std::int16_t> mesh_point_normals(const WeldedMesh& mesh)
{
    const std::size_t points = mesh.vertex_count();
    const float* v = mesh.positions.data();
    const std::vector<std::uint32_t>& index = mesh.indices;
    std::vector<float> sums(3 * points, 0.0f);
    for (std::size_t t = 0; t + 2 < index.size(); t += 3) {
        const std::uint32_t i[3] = {index[t], index[t + 1], index[t + 2]};
        if (i[0] >= points || i[1] >= points || i[2] >= points) continue;
        const float* a = v + 3 * std::size_t{i[0]};
        const float* b = v + 3 * std::size_t{i[1]};
        const float* c = v + 3 * std::size_t{i[2]};
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product's length is twice the area: the area weight comes with it.
        const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                            u[0] * w[1] - u[1] * w[0]};
        if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) continue;
        for (const std::uint32_t p : i) {
            float* s = sums.data() + 3 * std::size_t{p};
            s[0] += n[0];
            s[1] += n[1];
            s[2] += n[2];
        }
    }
    std::vector<std::int16_t> packed(3 * points);
    for (std::size_t p = 0; p < points; ++p) {
        const float* s = sums.data() + 3 * p;
        const double length =
            std::sqrt(double{s[0]} * s[0] + double{s[1]} * s[1] + double{s[2]} * s[2]);
        for (int k = 0; k < 3; ++k) {
            double unit = length > 0.0 && std::isfinite(length) ? s[k] / length : 0.0;
            unit = std::clamp(unit, -1.0, 1.0) * 32767.0;
            // Rounded half away from zero.
            packed[3 * p + k] = static_cast<std::int16_t>(unit + std::copysign(0.5, unit));
        }
    }
    return packed;
}

}  // namespace tessik
