// The edge index of a mesh (mesh_edge_index, MeshEdges in view/core/scene.h): an open-addressed
// hash table of the edges that wait for their second triangle, and a bit per half-edge saying
// which ones supply an edge. Points are compared bit for bit, as the file stores them: nothing is
// welded.

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "view/core/scene.h"

namespace tessik {

namespace {

// Points are compared bit for bit: 12 bytes as one 8-byte and one 4-byte word.
bool same_point(const float* p, const float* q)
{
    std::uint64_t p01, q01;
    std::uint32_t p2, q2;
    std::memcpy(&p01, p, 8);
    std::memcpy(&q01, q, 8);
    std::memcpy(&p2, p + 2, 4);
    std::memcpy(&q2, q + 2, 4);
    return ((p01 ^ q01) | (p2 ^ q2)) == 0;
}

// A hash of a point's bits. An edge's hash mixes the sum of its two points' hashes, so A-B and
// B-A hash alike without first ordering their points.
std::uint64_t point_hash(const float* p)
{
    std::uint64_t xy;
    std::uint32_t z;
    std::memcpy(&xy, p, 8);
    std::memcpy(&z, p + 2, 4);
    std::uint64_t h = (xy ^ 0x9E3779B97F4A7C15ull) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
    h = (h ^ z) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

std::uint32_t edge_tag(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t h = (a + b) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// The end points of half-edge h: edge h % 3 (A-B, B-C, C-A) of triangle h / 3.
std::uint32_t edge_start(std::uint32_t h)
{
    return h;
}
std::uint32_t edge_end(std::uint32_t h)
{
    return h % 3 == 2 ? h - 2 : h + 1;
}

// Whether half-edge `other` joins the points a and b, in either direction.
bool joins(const float* vertices, std::uint32_t other, const float* a, const float* b)
{
    const float* s = vertices + 3 * std::size_t{edge_start(other)};
    const float* e = vertices + 3 * std::size_t{edge_end(other)};
    // A neighbour usually runs the other way.
    return (same_point(a, e) && same_point(b, s)) || (same_point(a, s) && same_point(b, e));
}

// The edges waiting for their second triangle: an open-addressed table (linear probing) of
// half-edges, each slot holding 1 + the half-edge (0: empty) and 32 bits of the edge's hash, which
// also give its home slot. An edge leaves the table when its second triangle arrives, so for the
// usual file, whose neighbouring triangles come near each other, the table stays small and in
// cache; it doubles when 70 % full.
class OpenEdges {
  public:
    OpenEdges() : m_slots(std::size_t{1} << 12, Slot{0, 0}), m_mask(m_slots.size() - 1) {}

    // Finds the edge a-b (hash `tag`) and removes it, returning true, or adds it as half-edge `h`
    // and returns false.
    bool take_or_add(const float* a, const float* b, std::uint32_t tag, std::uint32_t h,
                     const float* vertices)
    {
        for (std::size_t i = tag & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.edge_plus_one == 0) {
                slot = Slot{h + 1, tag};
                if (++m_count * 10 > m_slots.size() * 7) grow();
                return false;
            }
            if (slot.tag == tag && joins(vertices, slot.edge_plus_one - 1, a, b)) {
                erase(i);
                return true;
            }
        }
    }

    // Calls f(half-edge) for each edge still waiting.
    template <typename F>
    void for_each(F f) const
    {
        for (const Slot& slot : m_slots)
            if (slot.edge_plus_one != 0) f(slot.edge_plus_one - 1);
    }

  private:
    struct Slot {
        std::uint32_t edge_plus_one;
        std::uint32_t tag;
    };

    // Removes slot i and moves later members of its run back, so no probe sequence is broken.
    void erase(std::size_t i)
    {
        std::size_t j = i;
        for (;;) {
            j = (j + 1) & m_mask;
            if (m_slots[j].edge_plus_one == 0) break;
            const std::size_t home = m_slots[j].tag & m_mask;
            // Slot j may move to i when its home does not lie cyclically in (i, j].
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!stays) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i] = Slot{0, 0};
        --m_count;
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2, Slot{0, 0});
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.edge_plus_one == 0) continue;
            std::size_t i = slot.tag & m_mask;
            while (m_slots[i].edge_plus_one != 0) i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask;
    std::size_t m_count = 0;
};

}  // namespace

MeshEdges::MeshEdges(const TriangleMesh& mesh) : m_half_edges(3 * mesh.triangle_count())
{
    const float* vertices = mesh.vertices.data();
    // Which half-edges supply an edge: the second of two triangles sharing it (the later one,
    // drawn on top before), and every edge no second triangle claimed. A third triangle on the
    // same edge starts it again, so such an edge is drawn twice, as it was drawn three times.
    m_supplies.assign((m_half_edges + 63) / 64, 0);
    OpenEdges open;
    const auto supply = [this](std::uint32_t h) {
        m_supplies[h / 64] |= std::uint64_t{1} << (h % 64);
        ++m_distinct;
    };
    for (std::uint32_t first = 0; first < m_half_edges; first += 3) {
        const float* p[3] = {vertices + 3 * std::size_t{first},
                             vertices + 3 * std::size_t{first} + 3,
                             vertices + 3 * std::size_t{first} + 6};
        const std::uint64_t hash[3] = {point_hash(p[0]), point_hash(p[1]), point_hash(p[2])};
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t next = k == 2 ? 0 : k + 1;
            if (open.take_or_add(p[k], p[next], edge_tag(hash[k], hash[next]), first + k,
                                 vertices)) {
                supply(first + k);
            }
        }
    }
    open.for_each(supply);
}

template <typename F>
void MeshEdges::for_each(F f) const
{
    for (std::size_t word = 0; word < m_supplies.size(); ++word) {
        for (std::uint64_t bits = m_supplies[word]; bits != 0; bits &= bits - 1) {
            const auto h = static_cast<std::uint32_t>(64 * word + std::countr_zero(bits));
            f(edge_start(h), edge_end(h));
        }
    }
}

void MeshEdges::write(std::uint32_t* out) const
{
    for_each([&out](std::uint32_t a, std::uint32_t b) {
        out[0] = a;
        out[1] = b;
        out += 2;
    });
}

std::vector<std::uint32_t> mesh_edge_index(const TriangleMesh& mesh)
{
    const MeshEdges edges(mesh);
    std::vector<std::uint32_t> index;
    index.reserve(edges.index_size());
    edges.for_each([&index](std::uint32_t a, std::uint32_t b) {
        index.push_back(a);
        index.push_back(b);
    });
    return index;
}

}  // namespace tessik
