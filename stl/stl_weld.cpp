// Welding as the file streams in: each chunk of decoded triangles is welded into the points of a
// WeldedMesh before the next one is decoded into the same room, so the file's corners are never
// held unwelded. The rule and its reasons are in stl_reader.h.
//
// The points are found again through an open-addressed hash table of 8-byte slots, each a 32-bit
// tag (the low half of the point's 64-bit hash) and the point's number plus one (0: a free slot),
// probed linearly from the slot the hash's high bits name, and grown (rebuilt from the stored
// points) when it is 70 % full. A tag that matches is checked against the stored position, so
// the table never welds two different points.
//
// Most corners never reach the table: the table of a big mesh is far larger than the cache, and
// waiting for each of its slots in turn would cost most of the time. A chunk is welded in two
// steps: corners equal to a corner of the triangle just before are marked as that corner (in
// file order neighbouring triangles come one after the other); the others are looked up, first
// among the recent points (a small direct-mapped cache that catches a grid's next row), then in
// the table, whose slot is asked for some lookups ahead, and the marked corners take the points
// of the corners they equal as the lookups pass them.

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>

#include "stl/stl_parts.h"

namespace tessik::stl_parts {
namespace {

// The soup test is made after this many triangles (see stl_reader.h).
constexpr std::size_t kSoupProbeTriangles = 65536;
// A mesh is a soup when fewer than one corner in this many was shared in the probe.
constexpr std::size_t kSoupShareDivisor = 32;
// Triangles per chunk of weld_mesh.
constexpr std::size_t kWeldChunkTriangles = 16384;
// How many lookups ahead the probe asks for a slot.
constexpr std::size_t kPrefetchLookups = 32;
// The recent points: a direct-mapped cache of table entries by the low bits of the tag. In a
// mesh written in any coherent order a corner comes back within a few thousand points (the
// neighbouring triangles, the next row of a grid), and is found there without touching the
// table.
constexpr std::size_t kRecentPoints = 32768;
// While a chunk is welded, a corner equal to corner k of the triangle before it is marked
// kSameAsCorner + k in place of its point number.
constexpr std::uint32_t kSameAsCorner = 0xFFFFFFF0u;
// Point numbers are 32 bits below the marks (and a slot keeps the number plus one): at most this
// many corners are welded. A file within the size limit never comes near it: a binary triangle
// takes 50 bytes, an ASCII one far more.
constexpr std::uint64_t kMaxPoints = kSameAsCorner - 1;
static_assert(kMaxStlFileBytes / kBinaryRecordBytes * 3 < kMaxPoints);

std::uint32_t bits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// A 64-bit mix of a point's three coordinate bit patterns: coordinates on a grid (integers, or
// multiples of a tenth) differ in few bits, and those bits must reach both the slot number (the
// high bits) and the tag (the low half).
std::uint64_t hash_point(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    std::uint64_t h = ((std::uint64_t{x} << 32) | y) * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t{z} + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

std::uint64_t hash_at(const float* point)
{
    return hash_point(bits(point[0]), bits(point[1]), bits(point[2]));
}

bool same_point(const float* a, const float* b)
{
    return bits(a[0]) == bits(b[0]) && bits(a[1]) == bits(b[1]) && bits(a[2]) == bits(b[2]);
}

}  // namespace

// The hash table of the points welded so far.
class CornerWelder::Table {
  public:
    // Room for `points` points below the load limit.
    explicit Table(std::size_t points) { allocate(points); }

    // Makes room for `points` points below the load limit, keeping the `stored` points there
    // (x, y, z each, all distinct).
    void reserve(std::size_t points, const std::vector<float>& stored)
    {
        if (points <= m_limit) return;
        allocate(points);
        const std::size_t count = stored.size() / 3;
        for (std::size_t p = 0; p < count; ++p) {
            const std::uint64_t h = hash_at(stored.data() + 3 * p);
            std::size_t i = slot_of(h);
            while (m_slots[i] != 0) i = (i + 1) & m_mask;
            m_slots[i] = entry(h, p);
        }
    }

    // The number of points at which the table must grow.
    std::size_t limit() const { return m_limit; }

    std::size_t slot_of(std::uint64_t hash) const
    {
        return static_cast<std::size_t>(hash >> m_shift);
    }
    std::size_t next(std::size_t slot) const { return (slot + 1) & m_mask; }
    const std::uint64_t* slot_address(std::uint64_t hash) const
    {
        return m_slots.data() + slot_of(hash);
    }
    std::uint64_t& operator[](std::size_t slot) { return m_slots[slot]; }

    static std::uint64_t entry(std::uint64_t hash, std::size_t point)
    {
        return (hash << 32) | (static_cast<std::uint64_t>(point) + 1);
    }
    static std::uint32_t tag_of_entry(std::uint64_t entry)
    {
        return static_cast<std::uint32_t>(entry >> 32);
    }
    static std::uint32_t tag_of_hash(std::uint64_t hash)
    {
        return static_cast<std::uint32_t>(hash);
    }
    static std::size_t point_of(std::uint64_t entry)
    {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(entry) - 1);
    }

  private:
    void allocate(std::size_t points)
    {
        std::size_t capacity = 1024;
        unsigned log2 = 10;
        while (capacity / 10 * 7 < points) {
            capacity *= 2;
            ++log2;
        }
        std::vector<std::uint64_t> slots;
        slots.reserve(capacity);
        advise_huge_pages(slots);
        slots.resize(capacity);
        m_slots = std::move(slots);
        m_mask = capacity - 1;
        m_shift = 64 - log2;
        m_limit = capacity / 10 * 7;
    }

    std::vector<std::uint64_t> m_slots;
    std::size_t m_mask = 0;
    unsigned m_shift = 64;
    std::size_t m_limit = 0;
};

CornerWelder::CornerWelder()
{
    start_bounds(m_mesh.min, m_mesh.max);
}

CornerWelder::~CornerWelder() = default;

void CornerWelder::expect(std::size_t triangles, bool exact)
{
    // An estimate (ASCII) is used as if exact: the arrays and the table grow past it.
    (void)exact;
    if (triangles > kMaxPoints / 3) throw std::length_error("too many triangles to weld");
    m_expected = triangles;
    m_mesh.indices.reserve(triangles * 3);
    advise_huge_pages(m_mesh.indices);
    // Room for a point per triangle, twice what a closed mesh needs: capacity that is never
    // written costs no memory, only address space. The probe may find up to three points per
    // triangle before the soup test; a soup then reserves its exact size.
    const std::size_t probe = std::min(triangles, kSoupProbeTriangles);
    m_mesh.positions.reserve(3 * std::max(triangles, 3 * probe));
    advise_huge_pages(m_mesh.positions);
    // Until the soup test, the table is sized for the probe's points of a closed mesh; it grows
    // if there are more.
    m_table = std::make_unique<Table>(probe / 2);
    // No more recent points than the mesh has corners, so that a small mesh reads quickly.
    std::size_t recent = 64;
    while (recent < kRecentPoints && recent < 3 * triangles) recent *= 2;
    m_recent.assign(recent, 0);
}

TriangleSink::Room CornerWelder::room(std::size_t count)
{
    if (m_room.size() < count * 9) {
        m_room.resize(count * 9);
    }
    return {m_room.data(), nullptr};
}

void CornerWelder::commit(std::size_t count)
{
    if ((m_triangles + count) * 3 > kMaxPoints)
        throw std::length_error("too many triangles to weld");
    float* vertices = m_room.data();
    // -0.0 and +0.0 are one point, stored as +0.0 (written without a branch, so the loop is a
    // few vector instructions).
    for (std::size_t i = 0; i < count * 9; ++i) {
        const std::uint32_t u = bits(vertices[i]);
        vertices[i] = std::bit_cast<float>(u == 0x80000000u ? 0u : u);
    }
    grow_extent(vertices, count * 9, m_mesh.min, m_mesh.max);

    std::size_t done = 0;
    if (!m_decided) {
        const std::size_t before_test = std::min(count, kSoupProbeTriangles - m_triangles);
        weld_hashed(vertices, before_test);
        done = before_test;
        m_triangles += before_test;
        if (m_triangles == kSoupProbeTriangles) decide_soup();
    }
    if (done < count) {
        if (m_table) {
            weld_hashed(vertices + 9 * done, count - done);
        } else {
            append_unshared(vertices + 9 * done, count - done);
        }
        m_triangles += count - done;
    }
}

void CornerWelder::weld_hashed(const float* vertices, std::size_t triangles)
{
    const std::size_t corners = triangles * 3;
    std::vector<float>& positions = m_mesh.positions;
    std::vector<std::uint32_t>& indices = m_mesh.indices;
    // Every corner may be a new point: make room first, so that the positions grow in one step.
    if (positions.capacity() < positions.size() + corners * 3) {
        positions.reserve(std::max(positions.capacity() * 2, positions.size() + corners * 3));
        advise_huge_pages(positions);
    }
    const std::size_t index_base = indices.size();
    indices.resize(index_base + corners);
    std::uint32_t* out = indices.data() + index_base;

    // 1. A corner equal to a corner of the triangle before it in the chunk (most exporters write
    // neighbouring triangles one after the other, as strips or fans of a grid) is that corner's
    // point: marked, and filled in as step 2 passes it. The others are hashed for step 2.
    if (m_lookup_room < corners) {
        m_lookups.reset(new Lookup[corners]);
        m_lookup_room = corners;
    }
    Lookup* lookup = m_lookups.get();
    std::size_t lookups = 0;
    for (std::size_t c = 0; c < std::min<std::size_t>(corners, 3); ++c) {
        lookup[lookups++] = {hash_at(vertices + 3 * c), c};
    }
    for (std::size_t c = 3; c < corners; ++c) {
        const float* corner = vertices + 3 * c;
        const float* before = vertices + 9 * (c / 3 - 1);
        if (same_point(corner, before)) {
            out[c] = kSameAsCorner;
        } else if (same_point(corner, before + 3)) {
            out[c] = kSameAsCorner + 1;
        } else if (same_point(corner, before + 6)) {
            out[c] = kSameAsCorner + 2;
        } else {
            lookup[lookups++] = {hash_at(corner), c};
        }
    }

    // 2. The others looked up in file order, first among the recent points, then in the table,
    // asking for the table's slot of a lookup some way ahead. The marked corners before each
    // lookup take the point of the earlier corner they equal, which is known by then.
    Table& table = *m_table;
    std::uint64_t* recent = m_recent.data();
    const std::uint32_t recent_mask = static_cast<std::uint32_t>(m_recent.size() - 1);
    std::size_t points = positions.size() / 3;
    std::size_t filled = 0;  // the corners before it have their points
    auto fill_marked = [out, &filled](std::size_t end) {
        for (; filled < end; ++filled) {
            out[filled] = out[(filled / 3 - 1) * 3 + (out[filled] - kSameAsCorner)];
        }
    };
    for (std::size_t l = 0; l < lookups; ++l) {
        if (l + kPrefetchLookups < lookups) {
            __builtin_prefetch(table.slot_address(lookup[l + kPrefetchLookups].hash));
        }
        const std::uint64_t h = lookup[l].hash;
        const std::size_t c = lookup[l].corner;
        fill_marked(c);
        filled = c + 1;
        const float* corner = vertices + 3 * c;
        const std::uint32_t tag = Table::tag_of_hash(h);
        std::uint64_t& recent_entry = recent[tag & recent_mask];
        if (Table::tag_of_entry(recent_entry) == tag && recent_entry != 0) {
            const std::size_t point = Table::point_of(recent_entry);
            if (same_point(positions.data() + 3 * point, corner)) {
                out[c] = static_cast<std::uint32_t>(point);
                continue;
            }
        }
        std::size_t slot = table.slot_of(h);
        for (;;) {
            const std::uint64_t entry = table[slot];
            if (entry == 0) {
                table[slot] = Table::entry(h, points);
                recent_entry = table[slot];
                positions.push_back(corner[0]);
                positions.push_back(corner[1]);
                positions.push_back(corner[2]);
                out[c] = static_cast<std::uint32_t>(points);
                ++points;
                if (points > table.limit()) table.reserve(points * 2, positions);
                break;
            }
            if (Table::tag_of_entry(entry) == tag) {
                const std::size_t point = Table::point_of(entry);
                if (same_point(positions.data() + 3 * point, corner)) {
                    recent_entry = entry;
                    out[c] = static_cast<std::uint32_t>(point);
                    break;
                }
            }
            slot = table.next(slot);
        }
    }

    fill_marked(corners);
}

void CornerWelder::append_unshared(const float* vertices, std::size_t triangles)
{
    std::vector<float>& positions = m_mesh.positions;
    std::vector<std::uint32_t>& indices = m_mesh.indices;
    const std::size_t first = positions.size() / 3;
    positions.insert(positions.end(), vertices, vertices + 9 * triangles);
    const std::size_t index_base = indices.size();
    indices.resize(index_base + 3 * triangles);
    std::iota(indices.begin() + static_cast<std::ptrdiff_t>(index_base), indices.end(),
              static_cast<std::uint32_t>(first));
}

void CornerWelder::decide_soup()
{
    m_decided = true;
    const std::size_t corners = 3 * kSoupProbeTriangles;
    const std::size_t points = m_mesh.vertex_count();
    const std::size_t shared = corners - points;
    const std::size_t expected = std::max(m_expected, m_triangles);
    const std::size_t remaining = expected - m_triangles;
    if (shared * kSoupShareDivisor < corners) {
        // A soup: from here on every corner is a point of its own.
        m_table.reset();
        m_lookups.reset();
        m_recent = {};
        m_mesh.positions.reserve(3 * (points + 3 * remaining));
        advise_huge_pages(m_mesh.positions);
        return;
    }
    // Welded: the table sized once for the points the probe foretells (at least the half a
    // closed mesh has), and the positions likewise, growing only past that. (At most 3 × 65,536
    // points times about 21 million triangles: no overflow.)
    const std::size_t foretold =
        std::min(std::max(expected / 2, points * expected / kSoupProbeTriangles), 3 * expected);
    m_table->reserve(foretold, m_mesh.positions);
    if (m_mesh.positions.capacity() < 3 * foretold) {
        m_mesh.positions.reserve(3 * (foretold + foretold / 4));
        advise_huge_pages(m_mesh.positions);
    }
}

WeldedMesh CornerWelder::take()
{
    m_table.reset();
    m_room = {};
    m_lookups.reset();
    m_recent = {};
    finish_bounds(m_mesh.min, m_mesh.max, m_mesh.empty());
    return std::move(m_mesh);
}

}  // namespace tessik::stl_parts

namespace tessik {

WeldedMesh weld_mesh(const TriangleMesh& mesh)
{
    const std::size_t triangles = mesh.vertices.size() / 9;
    stl_parts::CornerWelder welder;
    welder.expect(triangles, true);
    for (std::size_t done = 0; done < triangles;) {
        const std::size_t n = std::min(triangles - done, stl_parts::kWeldChunkTriangles);
        welder.append(mesh.vertices.data() + 9 * done, nullptr, n);
        done += n;
    }
    return welder.take();
}

}  // namespace tessik
