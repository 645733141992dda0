#include "sim/stock_mesh.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace tessik::sim {

namespace {

// One bit per cell, with the number of set bits before each word, so that the set bits can be
// numbered in order.
class Bits {
  public:
    explicit Bits(std::size_t count) : m_words((count + 63) / 64, 0) {}

    void set(std::size_t k) { m_words[k >> 6] |= std::uint64_t{1} << (k & 63); }
    bool test(std::size_t k) const { return ((m_words[k >> 6] >> (k & 63)) & 1u) != 0; }

    // Numbers the set bits; rank() is then valid.
    void count()
    {
        m_before.resize(m_words.size());
        std::size_t sum = 0;
        for (std::size_t w = 0; w < m_words.size(); ++w) {
            m_before[w] = sum;
            sum += static_cast<std::size_t>(std::popcount(m_words[w]));
        }
        m_total = sum;
    }
    std::size_t total() const { return m_total; }
    // The number of set bits before bit k.
    std::size_t rank(std::size_t k) const
    {
        const std::uint64_t below = (std::uint64_t{1} << (k & 63)) - 1;
        return m_before[k >> 6] + static_cast<std::size_t>(std::popcount(m_words[k >> 6] & below));
    }
    // The first set bit from k on, below `end`; `end` when there is none.
    std::size_t next(std::size_t k, std::size_t end) const
    {
        while (k < end) {
            const std::uint64_t word = m_words[k >> 6] >> (k & 63);
            if (word != 0)
                return std::min(end, k + static_cast<std::size_t>(std::countr_zero(word)));
            k = (k | 63) + 1;
        }
        return end;
    }

  private:
    std::vector<std::uint64_t> m_words;
    std::vector<std::size_t> m_before;
    std::size_t m_total = 0;
};

// A rectangle of squares in one plane: its corner cells (i0, j0) and (i1, j1).
struct Rect {
    std::int32_t i0, j0, i1, j1;
};

class MeshBuilder {
  public:
    MeshBuilder(const HeightField& field, const MeshOptions& options)
        : m_field(field),
          m_grid(field.grid()),
          m_nx(m_grid.nx),
          m_ny(m_grid.ny),
          m_by_move(options.by_move),
          m_corners(std::size_t(m_nx) * std::size_t(m_ny)),
          m_in_rect(std::size_t(m_nx - 1) * std::size_t(m_ny - 1))
    {
    }

    StockMesh build()
    {
        find_planes();
        m_corners.count();
        if (m_corners.total() > std::numeric_limits<std::uint32_t>::max() / 2) {
            throw std::length_error("the stock's mesh would have too many points");
        }
        put_top_points();
        put_plain_squares();
        for (const Rect& rect : m_rects) put_rect(rect);
        put_walls_and_bottom();
        WeldedMesh& mesh = m_out.mesh;
        if (!mesh.positions.empty()) {
            mesh.min = {mesh.positions[0], mesh.positions[1], mesh.positions[2]};
            mesh.max = mesh.min;
            for (std::size_t p = 0; p < mesh.positions.size(); p += 3) {
                for (int axis = 0; axis < 3; ++axis) {
                    mesh.min[axis] = std::min(mesh.min[axis], mesh.positions[p + axis]);
                    mesh.max[axis] = std::max(mesh.max[axis], mesh.positions[p + axis]);
                }
            }
        }
        return std::move(m_out);
    }

  private:
    std::size_t node(std::int32_t i, std::int32_t j) const
    {
        return std::size_t(j) * std::size_t(m_nx) + std::size_t(i);
    }
    std::size_t square(std::int32_t i, std::int32_t j) const
    {
        return std::size_t(j) * std::size_t(m_nx - 1) + std::size_t(i);
    }
    std::int32_t h(std::int32_t i, std::int32_t j) const { return m_field.at(i, j).height; }
    std::uint16_t mark(std::int32_t i, std::int32_t j) const { return m_field.at(i, j).last_cut; }

    // The plane h = h0 + a (i − i0) + b (j − j0) of a region, and its marks: one for all of it,
    // or, for a strip one square wide, one for each of its two rows (or columns), so that the
    // marks between its points are those the triangles carry across it.
    enum class Marks { none, one, rows, columns };
    struct Plane {
        std::int32_t i0, j0, h0, a, b;
        Marks marks;
        std::uint16_t mark0, mark1;
    };
    bool fits(const Plane& p, std::int32_t i, std::int32_t j) const
    {
        if (h(i, j) != p.h0 + p.a * (i - p.i0) + p.b * (j - p.j0)) return false;
        switch (p.marks) {
            case Marks::none:
                return true;
            case Marks::one:
                return mark(i, j) == p.mark0;
            case Marks::rows:
                return mark(i, j) == (j == p.j0 ? p.mark0 : p.mark1);
            case Marks::columns:
                return mark(i, j) == (i == p.i0 ? p.mark0 : p.mark1);
        }
        return false;
    }

    // The plane of the square at (i, j) and how its marks may run; nullopt when it has none.
    std::optional<Plane> square_plane(std::int32_t i, std::int32_t j) const
    {
        Plane p{i, j, h(i, j), h(i + 1, j) - h(i, j), h(i, j + 1) - h(i, j), Marks::none, 0, 0};
        if (m_by_move) {
            const std::uint16_t m00 = mark(i, j), m10 = mark(i + 1, j);
            const std::uint16_t m01 = mark(i, j + 1), m11 = mark(i + 1, j + 1);
            if (m00 == m10 && m00 == m01 && m00 == m11) {
                p.marks = Marks::one;
                p.mark0 = m00;
            } else if (m00 == m10 && m01 == m11) {
                p.marks = Marks::rows;
                p.mark0 = m00;
                p.mark1 = m01;
            } else if (m00 == m01 && m10 == m11) {
                p.marks = Marks::columns;
                p.mark0 = m00;
                p.mark1 = m10;
            } else {
                return std::nullopt;
            }
        }
        if (!fits(p, i + 1, j) || !fits(p, i, j + 1) || !fits(p, i + 1, j + 1)) return std::nullopt;
        return p;
    }

    // Each square either lies in a rectangle of squares of one plane (at least two squares)
    // or is drawn alone; the corners of both are the mesh's points of the top.
    void find_planes()
    {
        Bits taken(std::size_t(m_nx - 1) * std::size_t(m_ny - 1));
        for (std::int32_t j = 0; j + 1 < m_ny; ++j) {
            for (std::int32_t i = 0; i + 1 < m_nx; ++i) {
                if (taken.test(square(i, j))) continue;
                const std::optional<Plane> found = square_plane(i, j);
                if (!found) {
                    corner_square(i, j, i + 1, j + 1);
                    taken.set(square(i, j));
                    continue;
                }
                const Plane& plane = *found;
                std::int32_t i1 = i + 1;
                if (plane.marks != Marks::columns) {
                    while (i1 + 1 < m_nx && !taken.test(square(i1, j)) && fits(plane, i1 + 1, j) &&
                           fits(plane, i1 + 1, j + 1)) {
                        ++i1;
                    }
                }
                std::int32_t j1 = j + 1;
                while (plane.marks != Marks::rows && j1 + 1 < m_ny) {
                    bool row = true;
                    for (std::int32_t k = i; k < i1 && row; ++k) row = !taken.test(square(k, j1));
                    for (std::int32_t k = i; k <= i1 && row; ++k) row = fits(plane, k, j1 + 1);
                    if (!row) break;
                    ++j1;
                }
                for (std::int32_t jj = j; jj < j1; ++jj) {
                    for (std::int32_t ii = i; ii < i1; ++ii) taken.set(square(ii, jj));
                }
                corner_square(i, j, i1, j1);
                if (i1 - i > 1 || j1 - j > 1) {
                    m_rects.push_back({i, j, i1, j1});
                    for (std::int32_t jj = j; jj < j1; ++jj) {
                        for (std::int32_t ii = i; ii < i1; ++ii) m_in_rect.set(square(ii, jj));
                    }
                }
            }
        }
    }

    void corner_square(std::int32_t i0, std::int32_t j0, std::int32_t i1, std::int32_t j1)
    {
        m_corners.set(node(i0, j0));
        m_corners.set(node(i1, j0));
        m_corners.set(node(i0, j1));
        m_corners.set(node(i1, j1));
    }

    std::uint32_t top_point(std::int32_t i, std::int32_t j) const
    {
        return static_cast<std::uint32_t>(m_corners.rank(node(i, j)));
    }

    std::uint32_t add_point(double x, double y, double z, std::uint16_t cut)
    {
        std::vector<float>& positions = m_out.mesh.positions;
        const auto index = static_cast<std::uint32_t>(positions.size() / 3);
        positions.push_back(static_cast<float>(x));
        positions.push_back(static_cast<float>(y));
        positions.push_back(static_cast<float>(z));
        m_out.last_cut.push_back(cut);
        return index;
    }

    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        if (a == b || b == c || a == c) return;
        m_out.mesh.indices.insert(m_out.mesh.indices.end(), {a, b, c});
    }

    void put_top_points()
    {
        const std::size_t total = m_corners.total();
        m_out.mesh.positions.reserve(3 * (total + total / 8 + 16));
        m_out.last_cut.reserve(total + total / 8 + 16);
        const std::size_t cells = m_grid.cells();
        for (std::size_t k = m_corners.next(0, cells); k < cells;
             k = m_corners.next(k + 1, cells)) {
            const auto i = static_cast<std::int32_t>(k % std::size_t(m_nx));
            const auto j = static_cast<std::int32_t>(k / std::size_t(m_nx));
            add_point(m_grid.x(i), m_grid.y(j), m_field.z(i, j), mark(i, j));
        }
    }

    // A square alone: two triangles, split along the diagonal whose ends differ less in height.
    void put_plain_squares()
    {
        for (std::int32_t j = 0; j + 1 < m_ny; ++j) {
            for (std::int32_t i = 0; i + 1 < m_nx; ++i) {
                if (m_in_rect.test(square(i, j))) continue;
                const std::uint32_t p00 = top_point(i, j);
                const std::uint32_t p10 = top_point(i + 1, j);
                const std::uint32_t p01 = top_point(i, j + 1);
                const std::uint32_t p11 = top_point(i + 1, j + 1);
                if (std::abs(h(i, j) - h(i + 1, j + 1)) <= std::abs(h(i + 1, j) - h(i, j + 1))) {
                    triangle(p00, p10, p11);
                    triangle(p00, p11, p01);
                } else {
                    triangle(p00, p10, p01);
                    triangle(p10, p11, p01);
                }
            }
        }
    }

    // The points of the top along row j from column i0 to i1, both included.
    void row_points(std::int32_t j, std::int32_t i0, std::int32_t i1,
                    std::vector<std::uint32_t>& points, std::vector<std::int32_t>& at) const
    {
        points.clear();
        at.clear();
        const std::size_t end = node(i1, j) + 1;
        for (std::size_t k = m_corners.next(node(i0, j), end); k < end;
             k = m_corners.next(k + 1, end)) {
            points.push_back(static_cast<std::uint32_t>(m_corners.rank(k)));
            at.push_back(static_cast<std::int32_t>(k - node(0, j)));
        }
    }
    void column_points(std::int32_t i, std::int32_t j0, std::int32_t j1,
                       std::vector<std::uint32_t>& points, std::vector<std::int32_t>& at) const
    {
        points.clear();
        at.clear();
        for (std::int32_t j = j0; j <= j1; ++j) {
            if (!m_corners.test(node(i, j))) continue;
            points.push_back(top_point(i, j));
            at.push_back(j);
        }
    }

    // A rectangle in one plane, as the points on its sides allow: triangles between its lower
    // and upper side when its left and right sides hold only their ends, between its left and
    // right side when the lower and upper do, else a fan around a point in its middle.
    void put_rect(const Rect& r)
    {
        row_points(r.j0, r.i0, r.i1, m_low, m_low_at);
        row_points(r.j1, r.i0, r.i1, m_high, m_high_at);
        column_points(r.i0, r.j0, r.j1, m_left, m_left_at);
        column_points(r.i1, r.j0, r.j1, m_right, m_right_at);
        if (m_left.size() == 2 && m_right.size() == 2) {
            std::size_t b = 0;
            std::size_t t = 0;
            while (b + 1 < m_low.size() || t + 1 < m_high.size()) {
                const bool lower = t + 1 == m_high.size() ||
                                   (b + 1 < m_low.size() && m_low_at[b + 1] <= m_high_at[t + 1]);
                if (lower) {
                    triangle(m_low[b], m_low[b + 1], m_high[t]);
                    ++b;
                } else {
                    triangle(m_low[b], m_high[t + 1], m_high[t]);
                    ++t;
                }
            }
            return;
        }
        if (m_low.size() == 2 && m_high.size() == 2) {
            std::size_t l = 0;
            std::size_t k = 0;
            while (l + 1 < m_left.size() || k + 1 < m_right.size()) {
                const bool right =
                    l + 1 == m_left.size() ||
                    (k + 1 < m_right.size() && m_right_at[k + 1] <= m_left_at[l + 1]);
                if (right) {
                    triangle(m_left[l], m_right[k], m_right[k + 1]);
                    ++k;
                } else {
                    triangle(m_left[l], m_right[k], m_left[l + 1]);
                    ++l;
                }
            }
            return;
        }
        // Around the middle, counter-clockwise: the lower side, the right, the upper, the left.
        m_ring.clear();
        m_ring.insert(m_ring.end(), m_low.begin(), m_low.end());
        m_ring.insert(m_ring.end(), m_right.begin() + 1, m_right.end());
        m_ring.insert(m_ring.end(), m_high.rbegin() + 1, m_high.rend());
        m_ring.insert(m_ring.end(), m_left.rbegin() + 1, m_left.rend() - 1);
        // The plane's height in the middle, from its corners.
        const double z = 0.25 * (m_field.z(r.i0, r.j0) + m_field.z(r.i1, r.j0) +
                                 m_field.z(r.i0, r.j1) + m_field.z(r.i1, r.j1));
        const std::uint32_t middle =
            add_point(0.5 * (m_grid.x(r.i0) + m_grid.x(r.i1)),
                      0.5 * (m_grid.y(r.j0) + m_grid.y(r.j1)), z, mark(r.i0, r.j0));
        for (std::size_t p = 0; p < m_ring.size(); ++p) {
            triangle(middle, m_ring[p], m_ring[(p + 1) % m_ring.size()]);
        }
    }

    // The walls down from the top's edges to the bottom, and the bottom. Each side's points are
    // taken in the order that runs left to right seen from outside (the top's edge
    // counter-clockwise seen from above): its flat runs are fans from their lower left corner,
    // the slopes between them quads; a point of the top on the bottom is its own foot.
    void put_walls_and_bottom()
    {
        struct SidePoint {
            std::int32_t i, j;
        };
        std::vector<SidePoint> sides[4];
        for (std::int32_t i = 0; i < m_nx; ++i) {
            if (m_corners.test(node(i, 0))) sides[0].push_back({i, 0});
        }
        for (std::int32_t j = 0; j < m_ny; ++j) {
            if (m_corners.test(node(m_nx - 1, j))) sides[1].push_back({m_nx - 1, j});
        }
        for (std::int32_t i = m_nx - 1; i >= 0; --i) {
            if (m_corners.test(node(i, m_ny - 1))) sides[2].push_back({i, m_ny - 1});
        }
        for (std::int32_t j = m_ny - 1; j >= 0; --j) {
            if (m_corners.test(node(0, j))) sides[3].push_back({0, j});
        }
        std::unordered_map<std::size_t, std::uint32_t> feet;
        const auto foot = [&](const SidePoint& p) {
            if (h(p.i, p.j) == 0) return top_point(p.i, p.j);
            const auto [at, made] = feet.try_emplace(node(p.i, p.j), 0);
            if (made) {
                at->second =
                    add_point(m_grid.x(p.i), m_grid.y(p.j), m_grid.z_bottom, mark(p.i, p.j));
            }
            return at->second;
        };
        for (const std::vector<SidePoint>& side : sides) {
            const std::size_t n = side.size();
            std::size_t k = 0;
            while (k < n) {
                const std::size_t s = k;
                const std::int32_t height = h(side[s].i, side[s].j);
                while (k + 1 < n && h(side[k + 1].i, side[k + 1].j) == height) ++k;
                const std::size_t e = k;
                if (height > 0) {
                    const std::uint32_t start_foot = foot(side[s]);
                    const std::uint32_t end_foot = foot(side[e]);
                    if (e > s) triangle(start_foot, end_foot, top_point(side[e].i, side[e].j));
                    for (std::size_t m = e; m > s; --m) {
                        triangle(start_foot, top_point(side[m].i, side[m].j),
                                 top_point(side[m - 1].i, side[m - 1].j));
                    }
                }
                if (e + 1 < n) {
                    const SidePoint& a = side[e];
                    const SidePoint& b = side[e + 1];
                    const std::uint32_t ta = top_point(a.i, a.j);
                    const std::uint32_t tb = top_point(b.i, b.j);
                    const std::uint32_t fa = foot(a);
                    const std::uint32_t fb = foot(b);
                    triangle(fa, fb, tb);
                    triangle(fa, tb, ta);
                }
                k = e + 1;
            }
        }
        // The bottom's edge: the feet in order around the stock (and the points of the top that
        // lie on the bottom), each corner once; a fan around its middle, facing down.
        std::vector<std::uint32_t> ring;
        for (const std::vector<SidePoint>& side : sides) {
            for (std::size_t k = 0; k + 1 < side.size(); ++k) {
                const SidePoint& p = side[k];
                if (h(p.i, p.j) == 0) {
                    ring.push_back(top_point(p.i, p.j));
                } else if (const auto at = feet.find(node(p.i, p.j)); at != feet.end()) {
                    ring.push_back(at->second);
                }
            }
        }
        const std::uint32_t middle =
            add_point(0.5 * (m_grid.x(0) + m_grid.x(m_nx - 1)),
                      0.5 * (m_grid.y(0) + m_grid.y(m_ny - 1)), m_grid.z_bottom, 0);
        for (std::size_t p = 0; p < ring.size(); ++p) {
            triangle(middle, ring[(p + 1) % ring.size()], ring[p]);
        }
    }

    const HeightField& m_field;
    const Grid& m_grid;
    std::int32_t m_nx;
    std::int32_t m_ny;
    bool m_by_move;
    Bits m_corners;  // cells whose centre is a point of the top
    Bits m_in_rect;  // squares inside a rectangle of m_rects
    std::vector<Rect> m_rects;
    StockMesh m_out;
    // Reused for each rectangle.
    std::vector<std::uint32_t> m_low, m_high, m_left, m_right, m_ring;
    std::vector<std::int32_t> m_low_at, m_high_at, m_left_at, m_right_at;
};

}  // namespace

StockMesh stock_mesh(const HeightField& field, const MeshOptions& options)
{
    return MeshBuilder(field, options).build();
}

}  // namespace tessik::sim
