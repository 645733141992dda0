// The stand-ins of a big scene (view/core/scene.h): a mesh clustered on a grid and paths thinned
// to the rows that matter at the size a whole model is seen.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "stl/stl_reader.h"
#include "view/core/scene.h"

namespace tessik {

namespace {

// A grid over the mesh's box, `cells` cells along its longest side.
struct Grid {
    std::array<float, 3> origin{};
    double cell = 1.0;
    std::uint64_t key(const float* p) const
    {
        std::uint64_t k = 0;
        for (int a = 0; a < 3; ++a) {
            const double i = std::floor((double{p[a]} - origin[a]) / cell);
            k = (k << 21) | static_cast<std::uint64_t>(std::clamp(i, 0.0, 2097151.0));
        }
        return k;
    }
};

std::uint64_t mix(std::uint64_t k)
{
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    return k ^ (k >> 33);
}

// An open-addressed map from 64-bit keys to dense numbers 0, 1, 2, ... in order of arrival.
class KeyNumbers {
  public:
    explicit KeyNumbers(std::size_t expected)
    {
        std::size_t slots = 16;
        while (slots < 2 * expected) slots *= 2;
        m_keys.assign(slots, kEmpty);
        m_numbers.assign(slots, 0);
        m_mask = slots - 1;
    }
    // The number of `key`, new ones numbered next; `added` says which.
    std::uint32_t number(std::uint64_t key, bool& added)
    {
        for (std::size_t i = mix(key) & m_mask;; i = (i + 1) & m_mask) {
            if (m_keys[i] == key) {
                added = false;
                return m_numbers[i];
            }
            if (m_keys[i] == kEmpty) {
                m_keys[i] = key;
                m_numbers[i] = static_cast<std::uint32_t>(m_count++);
                added = true;
                if (2 * m_count > m_keys.size()) grow();
                return static_cast<std::uint32_t>(m_count - 1);
            }
        }
    }
    std::size_t size() const { return m_count; }

  private:
    static constexpr std::uint64_t kEmpty = std::numeric_limits<std::uint64_t>::max();
    void grow()
    {
        std::vector<std::uint64_t> keys(2 * m_keys.size(), kEmpty);
        std::vector<std::uint32_t> numbers(2 * m_keys.size(), 0);
        const std::size_t mask = keys.size() - 1;
        for (std::size_t s = 0; s < m_keys.size(); ++s) {
            if (m_keys[s] == kEmpty) continue;
            std::size_t i = mix(m_keys[s]) & mask;
            while (keys[i] != kEmpty) i = (i + 1) & mask;
            keys[i] = m_keys[s];
            numbers[i] = m_numbers[s];
        }
        m_keys.swap(keys);
        m_numbers.swap(numbers);
        m_mask = mask;
    }
    std::vector<std::uint64_t> m_keys;
    std::vector<std::uint32_t> m_numbers;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

// Triangles of the mesh whose corners fall in three different cells of `grid` (before repeats
// are dropped): what a clustering on it keeps at most.
std::size_t triangles_across_cells(const WeldedMesh& mesh, const Grid& grid,
                                   std::vector<std::uint64_t>& keys)
{
    const std::size_t points = mesh.vertex_count();
    keys.resize(points);
    for (std::size_t p = 0; p < points; ++p) keys[p] = grid.key(mesh.positions.data() + 3 * p);
    std::size_t kept = 0;
    const std::vector<std::uint32_t>& index = mesh.indices;
    for (std::size_t t = 0; t + 2 < index.size(); t += 3) {
        const std::uint64_t a = keys[index[t]], b = keys[index[t + 1]], c = keys[index[t + 2]];
        kept += static_cast<std::size_t>(a != b && b != c && a != c);
    }
    return kept;
}

Grid grid_of(const std::array<float, 3>& lo, const std::array<float, 3>& hi, double cells)
{
    const double longest =
        std::max({double{hi[0]} - lo[0], double{hi[1]} - lo[1], double{hi[2]} - lo[2]});
    Grid grid;
    grid.origin = lo;
    grid.cell = longest / cells;
    return grid;
}

WeldedMesh clustered(const WeldedMesh& mesh, const std::vector<std::uint64_t>& keys)
{
    const std::size_t points = mesh.vertex_count();
    KeyNumbers clusters(points / 4 + 16);
    std::vector<std::uint32_t> cluster_of(points);
    std::vector<double> sums;
    std::vector<std::uint32_t> members;
    for (std::size_t p = 0; p < points; ++p) {
        bool added = false;
        const std::uint32_t c = clusters.number(keys[p], added);
        if (added) {
            sums.insert(sums.end(), {0.0, 0.0, 0.0});
            members.push_back(0);
        }
        cluster_of[p] = c;
        for (int a = 0; a < 3; ++a) sums[3 * c + a] += mesh.positions[3 * p + a];
        ++members[c];
    }
    WeldedMesh out;
    // Triangles across three clusters, each set of three once.
    KeyNumbers seen(mesh.triangle_count() / 8 + 16);
    std::vector<std::uint32_t> used(clusters.size(), std::numeric_limits<std::uint32_t>::max());
    const std::vector<std::uint32_t>& index = mesh.indices;
    for (std::size_t t = 0; t + 2 < index.size(); t += 3) {
        std::uint32_t c[3] = {cluster_of[index[t]], cluster_of[index[t + 1]],
                              cluster_of[index[t + 2]]};
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
        std::uint32_t s[3] = {c[0], c[1], c[2]};
        std::sort(s, s + 3);
        bool added = false;
        seen.number((std::uint64_t{s[0]} << 42) ^ (std::uint64_t{s[1]} << 21) ^ s[2], added);
        if (!added) continue;
        for (std::uint32_t& k : c) {
            if (used[k] == std::numeric_limits<std::uint32_t>::max()) {
                used[k] = static_cast<std::uint32_t>(out.positions.size() / 3);
                for (int a = 0; a < 3; ++a) {
                    out.positions.push_back(static_cast<float>(sums[3 * k + a] / members[k]));
                }
            }
            out.indices.push_back(used[k]);
        }
    }
    if (!out.positions.empty()) {
        out.min = out.max = {out.positions[0], out.positions[1], out.positions[2]};
        grow_extent(out.positions.data(), out.positions.size(), out.min, out.max);
    }
    return out;
}

}  // namespace

WeldedMesh cluster_mesh(const WeldedMesh& mesh, std::size_t max_triangles)
{
    if (mesh.triangle_count() <= max_triangles || mesh.positions.empty()) return mesh;
    std::array<float, 3> lo{mesh.positions[0], mesh.positions[1], mesh.positions[2]};
    std::array<float, 3> hi = lo;
    grow_extent(mesh.positions.data(), mesh.positions.size(), lo, hi);
    if (!(std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) > 0.0f)) return WeldedMesh{};

    // The number of cells along the longest side: a surface keeps about two triangles per cell
    // it passes through, so the first guess assumes a sheet and later ones scale by the square
    // root of how far the count missed. The finest grid within the budget wins.
    std::vector<std::uint64_t> keys;
    double cells = std::sqrt(static_cast<double>(max_triangles) / 2.0);
    double best_cells = 0.0;
    for (int attempt = 0; attempt < 6; ++attempt) {
        cells = std::clamp(cells, 2.0, 2097150.0);
        const std::size_t kept = triangles_across_cells(mesh, grid_of(lo, hi, cells), keys);
        if (kept <= max_triangles) {
            best_cells = std::max(best_cells, cells);
            if (kept * 10 >= max_triangles * 8) break;  // close enough
        }
        const double ratio = static_cast<double>(max_triangles) / std::max<std::size_t>(kept, 1);
        cells *= std::clamp(std::sqrt(ratio) * 0.97, 0.25, 4.0);
        if (best_cells > 0.0 && cells <= best_cells) break;
    }
    if (best_cells == 0.0) best_cells = 2.0;
    triangles_across_cells(mesh, grid_of(lo, hi, best_cells), keys);
    return clustered(mesh, keys);
}

namespace {

// Walks the polylines of `rows` thinned with `tolerance` (squared: `tol2`), calling
// emit(start row, end row, full segments up to the end row) for each segment kept; with
// `stride` above 1 only every stride-th polyline is walked.
template <typename Emit>
void thin_polylines(const PathPointList& rows, double tol2, std::size_t stride, Emit&& emit)
{
    std::size_t segments = 0;  // full segments ending at or before row i
    std::size_t polyline = 0;
    std::size_t i = 0;
    while (i < rows.size()) {
        std::size_t end = i + 1;
        while (end < rows.size() && makes_segment(rows[end - 1], rows[end])) ++end;
        // Rows i .. end - 1 form one polyline of end - i - 1 segments.
        const bool walked = polyline++ % stride == 0;
        if (walked && end - i >= 2) {
            const auto far = [&](const PathPoint& a, const PathPoint& b) {
                const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
                return dx * dx + dy * dy + dz * dz > tol2;
            };
            bool any_far = false;
            for (std::size_t r = i + 1; r < end && !any_far; ++r) any_far = far(rows[r], rows[i]);
            if (any_far) {
                std::size_t kept = i;
                for (std::size_t r = i + 1; r < end; ++r) {
                    if (r + 1 == end || far(rows[r], rows[kept])) {
                        emit(rows[kept], rows[r], segments + (r - i));
                        kept = r;
                    }
                }
            }
        }
        if (end - i >= 2) segments += end - i - 1;
        i = end;
    }
}

}  // namespace

PathStandIn reduce_paths(const PathPointList& rows, const std::array<float, 3>& offset,
                         double diagonal, std::size_t max_segments)
{
    double tolerance = std::max(diagonal, 1e-30) * 1e-3;
    std::size_t stride = 1;
    const auto count = [&]() {
        std::size_t n = 0;
        thin_polylines(rows, tolerance * tolerance, stride,
                       [&n](const PathPoint&, const PathPoint&, std::size_t) { ++n; });
        return n;
    };
    std::size_t n = count();
    // Doubling up to a fiftieth of the diagonal (a few pixels when the model fills the view);
    // past it small polylines would vanish, so polylines are skipped evenly first, and only
    // then (one long polyline over the budget) does the tolerance grow further.
    for (int doubling = 0; n > max_segments; ++doubling) {
        if (doubling == 5 && stride == 1) {
            stride = (n + max_segments - 1) / max_segments;
        } else {
            tolerance *= 2.0;
        }
        n = count();
    }
    PathStandIn s;
    s.pairs.resize(6 * n);
    s.covered.reserve(n);
    float* out = s.pairs.data();
    thin_polylines(rows, tolerance * tolerance, stride,
                   [&](const PathPoint& a, const PathPoint& b, std::size_t covered) {
                       out[0] = static_cast<float>(a.x) - offset[0];
                       out[1] = static_cast<float>(a.y) - offset[1];
                       out[2] = static_cast<float>(a.z) - offset[2];
                       out[3] = static_cast<float>(b.x) - offset[0];
                       out[4] = static_cast<float>(b.y) - offset[1];
                       out[5] = static_cast<float>(b.z) - offset[2];
                       out += 6;
                       s.covered.push_back(static_cast<std::uint32_t>(covered));
                   });
    return s;
}

}  // namespace tessik
