#include "view/core/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gcode/huge_pages.h"
#include "stl/mesh_extent.h"

namespace tessik {

namespace {

constexpr double kNone = 99999.0;

// Triangles that have both their nine vertex values and their three normal values.
std::size_t usable_triangles(const TriangleMesh& mesh)
{
    return std::min(mesh.vertices.size() / 9, mesh.normals.size() / 3);
}

// Gives `array` exactly `count` elements whose values the caller is about to write. An array of
// the same size is reused as it is; otherwise the old storage is freed first (so two big
// generations never coexist) and fresh storage is taken without copying the old values, then
// advised to use huge pages before the caller's first write touches it.
void size_for_overwrite(SceneArray& array, std::size_t count)
{
    if (array.size() == count) return;
    SceneArray().swap(array);
    array.resize(count);
    advise_huge_pages(array.data(), count * sizeof(float));
}

}  // namespace

TriangleMesh empty_placeholder_mesh()
{
    TriangleMesh mesh;
    mesh.vertices.assign(27, 0.0f);
    mesh.normals.assign(9, 0.0f);
    return mesh;
}

std::array<double, 4> Bounding_Sphere(const TriangleMesh& mesh, const PathPointList& ecoords,
                                      std::array<double, 6>& BOUNDS)
{
    double xmin = kNone, ymin = kNone, zmin = kNone;
    double xmax = -kNone, ymax = -kNone, zmax = -kNone;

    // 1-2. The mesh's extent, unless it is empty: no triangles, or every coordinate 0 (the
    // placeholder). Testing only the three maxima would drop a real model lying in the
    // negative octant with a corner at the origin.
    const std::size_t n = usable_triangles(mesh);
    if (n > 0) {
        const float* v = mesh.vertices.data();
        std::array<float, 3> lo{v[0], v[1], v[2]};
        std::array<float, 3> hi = lo;
        if (grow_extent(v, n * 9, lo, hi)) {
            xmin = lo[0];
            xmax = hi[0];
            ymin = lo[1];
            ymax = hi[1];
            zmin = lo[2];
            zmax = hi[2];
        }
    }

    // 3. The path points.
    for (const PathPoint& p : ecoords) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
        zmin = std::min(zmin, p.z);
        zmax = std::max(zmax, p.z);
    }

    // 4. An axis nothing covered gets 0, 0.
    if (xmin == kNone) xmin = xmax = 0.0;
    if (ymin == kNone) ymin = ymax = 0.0;
    if (zmin == kNone) zmin = zmax = 0.0;

    BOUNDS = {xmin, xmax, ymin, ymax, zmin, zmax};

    const double xcent = (xmin + xmax) / 2.0;
    const double ycent = (ymin + ymax) / 2.0;
    const double zcent = (zmin + zmax) / 2.0;
    const double dx = xmax - xcent;
    const double dy = ymax - ycent;
    const double dz = zmax - zcent;
    return {xcent, ycent, zcent, std::sqrt(dx * dx + dy * dy + dz * dz)};
}

void ViewScene::init_VBO(Camera& camera)
{
    ecoords.clear();
    STLmesh = empty_placeholder_mesh();
    update_VBO(camera);
}

void ViewScene::update_VBO(Camera& camera)
{
    build_arrays();
    // 3. Camera reset.
    camera.reset(radius());
}

void ViewScene::build_arrays()
{
    // 1-2. Sphere, raised radius, offset.
    BSphere = Bounding_Sphere(STLmesh, ecoords, BOUNDS);
    BSphere[3] = std::max(BSphere[3], kMinSceneRadius);
    const double radius = BSphere[3];
    offset = {static_cast<float>(BSphere[0]), static_cast<float>(BSphere[1]),
              static_cast<float>(BSphere[2])};
    const float ox = offset[0], oy = offset[1], oz = offset[2];

    // 4-5. Faces and edges: nothing to build here. The widget uploads the mesh's own vertices,
    //      its normals (fill_vertex_normals) and, when drawn, its edges (edge_index).

    // 6. Paths: one separate pair of points per segment between rows of equal loop number.
    const std::size_t segments = segment_count(ecoords);
    size_for_overwrite(PATH_array, segments * 6);
    if (segments > 0) {
        float* pa = PATH_array.data();
        for_each_segment(ecoords, [&](const PathPoint& a, const PathPoint& b) {
            pa[0] = static_cast<float>(a.x) - ox;
            pa[1] = static_cast<float>(a.y) - oy;
            pa[2] = static_cast<float>(a.z) - oz;
            pa[3] = static_cast<float>(b.x) - ox;
            pa[4] = static_cast<float>(b.y) - oy;
            pa[5] = static_cast<float>(b.z) - oz;
            pa += 6;
        });
    }

    show_all_paths();

    // 7. Axes of length R from the scene's own origin, shifted like everything else.
    const float len = static_cast<float>(radius);
    // clang-format off
    AXIS_vertices = {-ox,       -oy,       -oz,        len - ox, -oy,       -oz,
                     -ox,       -oy,       -oz,        -ox,      len - oy,  -oz,
                     -ox,       -oy,       -oz,        -ox,      -oy,       len - oz};
    // clang-format on
    AXIS_colors = {1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1};

    // 8. Box around the origin, from the half-extents of BOUNDS.
    const double xc = (BOUNDS[0] + BOUNDS[1]) / 2.0;
    const double yc = (BOUNDS[2] + BOUNDS[3]) / 2.0;
    const double zc = (BOUNDS[4] + BOUNDS[5]) / 2.0;
    const float x = static_cast<float>(BOUNDS[1] - xc);
    const float y = static_cast<float>(BOUNDS[3] - yc);
    const float z = static_cast<float>(BOUNDS[5] - zc);
    BOX_vertices = {
        -x, -y, -z, x,  -y, -z,  // 0
        x,  -y, -z, x,  y,  -z,  // 1
        x,  y,  -z, -x, y,  -z,  // 2
        -x, y,  -z, -x, -y, -z,  // 3
        -x, -y, z,  x,  -y, z,   // 4
        x,  -y, z,  x,  y,  z,   // 5
        x,  y,  z,  -x, y,  z,   // 6
        -x, y,  z,  -x, -y, z,   // 7
        -x, -y, -z, -x, -y, z,   // 8
        x,  -y, -z, x,  -y, z,   // 9
        x,  y,  -z, x,  y,  z,   // 10
        -x, y,  -z, -x, y,  z,   // 11
    };

    ++generation;
}

void ViewScene::show_path_rows(const std::vector<std::array<std::size_t, 2>>& rows)
{
    show_all_paths();
    path_filtered = true;
    std::size_t segment = 0;  // segments ending before row i
    std::size_t range = 0;
    for (std::size_t i = 1; i < ecoords.size(); ++i) {
        if (!makes_segment(ecoords[i - 1], ecoords[i])) continue;
        while (range < rows.size() && rows[range][1] <= i) ++range;
        if (range < rows.size() && rows[range][0] <= i) {
            const auto first = static_cast<std::int32_t>(2 * segment);
            if (!path_firsts.empty() && path_firsts.back() + path_counts.back() == first) {
                path_counts.back() += 2;
            } else {
                path_firsts.push_back(first);
                path_counts.push_back(2);
            }
        }
        ++segment;
    }
}

void ViewScene::show_all_paths()
{
    path_filtered = false;
    std::vector<std::int32_t>().swap(path_firsts);
    std::vector<std::int32_t>().swap(path_counts);
}

std::size_t ViewScene::shown_path_segments() const
{
    if (!path_filtered) return path_vertex_count() / 2;
    std::size_t vertices = 0;
    for (const std::int32_t count : path_counts) vertices += static_cast<std::size_t>(count);
    return vertices / 2;
}

std::size_t ViewScene::triangle_count() const
{
    return usable_triangles(STLmesh);
}

void ViewScene::fill_vertex_normals(std::size_t first, std::size_t count, std::int16_t* out) const
{
    mesh_vertex_normals(STLmesh, first, count, out);
}

std::size_t mesh_drawn_triangles(const TriangleMesh& mesh)
{
    return usable_triangles(mesh);
}

void mesh_vertex_normals(const TriangleMesh& mesh, std::size_t first, std::size_t count,
                         std::int16_t* out)
{
    const float* normals = mesh.normals.data() + 3 * first;
    for (std::size_t t = 0; t < count; ++t, normals += 3, out += 9) {
        const float nx = normals[0], ny = normals[1], nz = normals[2];
        float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length == 0.0f) length = 1.0f;
        const float unit[3] = {nx / length, ny / length, nz / length};
        std::int16_t packed[3];
        for (int a = 0; a < 3; ++a) {
            // Rounded half away from zero: in double the added half is exact for any float of
            // this size, and the conversion cuts towards zero.
            double scaled = double{std::clamp(unit[a], -1.0f, 1.0f) * 32767.0f};
            if (std::isnan(scaled)) scaled = 0.0;
            packed[a] = static_cast<std::int16_t>(scaled + std::copysign(0.5, scaled));
        }
        for (int k = 0; k < 3; ++k) std::memcpy(out + 3 * k, packed, sizeof packed);
    }
}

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

std::vector<std::uint32_t> ViewScene::edge_index() const
{
    return mesh_edge_index(STLmesh);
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
