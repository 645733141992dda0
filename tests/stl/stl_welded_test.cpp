// The welded reading: which corners become one point, soups, and that every form of the reading
// (binary, ASCII, a mesh welded after read_stl) gives the same welded mesh of the file's triangles.
// Its errors are those of read_stl: stl_reader_test.cpp checks each of them against both readings.
#include "stl/stl_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "tests/stl/stl_files.h"

namespace {

using tessik::read_stl;
using tessik::read_stl_buffer;
using tessik::read_stl_welded;
using tessik::read_stl_welded_buffer;
using tessik::StlError;
using tessik::weld_mesh;
using tessik::WeldedMesh;
using namespace tessik::stl_test;

// The point numbers of the corners by the welding rule, found the slow and obvious way: equal bits
// (-0.0 taken as +0.0) are one point, numbered in the order of first appearance.
std::vector<std::uint32_t> reference_indices(const std::vector<float>& vertices)
{
    std::map<std::array<std::uint32_t, 3>, std::uint32_t> seen;
    std::vector<std::uint32_t> indices;
    for (std::size_t c = 0; c < vertices.size(); c += 3) {
        std::array<std::uint32_t, 3> key;
        for (int k = 0; k < 3; ++k) {
            const float v = vertices[c + k];
            key[k] = std::bit_cast<std::uint32_t>(v == 0.0f ? 0.0f : v);
        }
        const auto [it, fresh] = seen.try_emplace(key, static_cast<std::uint32_t>(seen.size()));
        indices.push_back(it->second);
    }
    return indices;
}

std::vector<float> vertices_of(const std::vector<Facet>& facets)
{
    std::vector<float> out;
    out.reserve(facets.size() * 9);
    for (const Facet& f : facets) out.insert(out.end(), f.vertices.begin(), f.vertices.end());
    return out;
}

Facet facet(std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c)
{
    return {{0, 0, 0}, {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]}};
}

// The unit cube: 8 corners, each face two triangles wound outwards.
std::vector<Facet> cube()
{
    auto p = [](int i) {
        return std::array<float, 3>{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)};
    };
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<Facet> out;
    for (const auto& q : quads) {
        out.push_back(facet(p(q[0]), p(q[1]), p(q[2])));
        out.push_back(facet(p(q[0]), p(q[2]), p(q[3])));
    }
    return out;
}

// A closed torus of `around` × `across` grid cells, two triangles each, one point per grid node:
// the last row and column share the points of the first, far from them in file order.
std::vector<Facet> torus(int around, int across)
{
    std::vector<std::array<float, 3>> nodes;
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < across; ++j) {
            const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / across;
            nodes.push_back({static_cast<float>((10 + 3 * std::cos(v)) * std::cos(u)),
                             static_cast<float>((10 + 3 * std::cos(v)) * std::sin(u)),
                             static_cast<float>(3 * std::sin(v))});
        }
    }
    auto node = [&](int i, int j) { return nodes[(i % around) * across + (j % across)]; };
    std::vector<Facet> out;
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < across; ++j) {
            out.push_back(facet(node(i, j), node(i + 1, j), node(i + 1, j + 1)));
            out.push_back(facet(node(i, j), node(i + 1, j + 1), node(i, j + 1)));
        }
    }
    return out;
}

// `count` small triangles no two of which share a corner.
std::vector<Facet> soup(std::size_t count, float z = 0.0f)
{
    std::vector<Facet> out;
    for (std::size_t t = 0; t < count; ++t) {
        const float x = static_cast<float>(t % 1000), y = static_cast<float>(t / 1000);
        out.push_back(facet({x, y, z}, {x + 0.5f, y, z}, {x, y + 0.5f, z + 0.25f}));
    }
    return out;
}

// The welded mesh of `facets` by every form of the reading, checked against the file's
// triangles, the rule's numbering and each other; returns the binary reading's.
WeldedMesh expect_welds(const std::vector<Facet>& facets, bool with_ascii = true)
{
    const std::vector<float> vertices = vertices_of(facets);
    const std::string binary = binary_stl(facets);
    const WeldedMesh welded = read_stl_welded_buffer(binary, "binary");
    expect_welded_from(welded, vertices);
    {
        SCOPED_TRACE("welded after read_stl");
        const WeldedMesh after = weld_mesh(read_stl_buffer(binary, "binary"));
        EXPECT_EQ(after.indices, welded.indices);
        expect_same_bits(after.positions, welded.positions);
    }
    if (with_ascii) {
        SCOPED_TRACE("ASCII");
        const WeldedMesh ascii = read_stl_welded_buffer(ascii_stl(facets), "ascii");
        EXPECT_EQ(ascii.indices, welded.indices);
        expect_same_bits(ascii.positions, welded.positions);
        EXPECT_EQ(ascii.min, welded.min);
        EXPECT_EQ(ascii.max, welded.max);
    }
    return welded;
}

TEST(StlWelded, CornersEqualBitForBitAreOnePoint)
{
    const float one_up = std::nextafter(1.0f, 2.0f);
    struct Row {
        const char* name;
        std::vector<Facet> facets;
        std::size_t points;
    } rows[] = {
        {"a cube of 12 triangles", cube(), 8},
        {"two triangles sharing an edge",
         {facet({0, 0, 0}, {1, 0, 0}, {1, 1, 0}), facet({0, 0, 0}, {1, 1, 0}, {0, 1, 0})},
         4},
        {"-0.0 and +0.0 are one point",
         {facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
          facet({-0.0f, 0, -0.0f}, {0, -1, 0}, {1, -0.0f, 0})},
         4},
        {"a point of -0.0 only, stored as +0.0",
         {facet({-0.0f, -0.0f, -0.0f}, {1, 0, 0}, {0, 1, 0})},
         3},
        {"a float's last bit apart stays two points",
         {facet({1, 0, 0}, {one_up, 0, 0}, {1, 1, 0}), facet({1, 0, 0}, {1, 1, 0}, {0, 0, 0})},
         4},
        {"a degenerate triangle is kept", {facet({0, 0, 0}, {0, 0, 0}, {1, 0, 0})}, 2},
        {"a triangle of one point", {facet({5, 5, 5}, {5, 5, 5}, {5, 5, 5})}, 1},
        {"the same triangle twice, once turned",
         {facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), facet({1, 0, 0}, {0, 1, 0}, {0, 0, 0})},
         3},
        {"no triangles", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WeldedMesh welded = expect_welds(row.facets);
        EXPECT_EQ(welded.vertex_count(), row.points);
        EXPECT_EQ(welded.indices, reference_indices(vertices_of(row.facets)));
    }
}

TEST(StlWelded, TrianglesKeepFileOrderAndWinding)
{
    // The second triangle is the first turned over: its own winding, not the first's.
    const WeldedMesh welded = expect_welds({facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                            facet({0, 0, 0}, {0, 1, 0}, {1, 0, 0}),
                                            facet({2, 2, 2}, {0, 1, 0}, {0, 0, 0})});
    EXPECT_EQ(welded.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 1, 3, 2, 0}));
    EXPECT_EQ(welded.min, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(welded.max, (std::array<float, 3>{2, 2, 2}));
}

TEST(StlWelded, AClosedMeshPastTheSoupTestIsWelded)
{
    // 80,000 triangles: past the soup test, and its last rows reach back to its first points.
    const std::vector<Facet> facets = torus(400, 100);
    const WeldedMesh welded = expect_welds(facets, false);
    EXPECT_EQ(welded.vertex_count(), 40000u);
    EXPECT_EQ(welded.indices, reference_indices(vertices_of(facets)));
}

TEST(StlWelded, PointsFarBackAreFoundAfterTheTableGrows)
{
    // Many new points (the table sized for fewer grows), then the same triangles again, far
    // enough back that only the table can find their points.
    const std::vector<Facet> first = soup(20000);
    std::vector<Facet> twice = first;
    twice.insert(twice.end(), first.begin(), first.end());
    // Past the soup test: a closed mesh, new points beyond what it foretold, then the closed mesh
    // again.
    const std::vector<Facet> closed = torus(400, 100);
    const std::vector<Facet> other = soup(20000, 50.0f);
    std::vector<Facet> mixed = closed;
    mixed.insert(mixed.end(), other.begin(), other.end());
    mixed.insert(mixed.end(), closed.begin(), closed.end());
    struct Row {
        const char* name;
        const std::vector<Facet>& facets;
        std::size_t points;
    } rows[] = {
        {"below the soup test", twice, 60000},
        {"past the soup test", mixed, 100000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WeldedMesh welded = expect_welds(row.facets, false);
        EXPECT_EQ(welded.vertex_count(), row.points);
        EXPECT_EQ(welded.indices, reference_indices(vertices_of(row.facets)));
    }
}

TEST(StlWelded, ASoupIsFoundAndEachCornerIsItsOwnPoint)
{
    struct Row {
        const char* name;
        std::vector<Facet> facets;
    } rows[] = {
        // Decided before the soup test: welded all the way, its table growing as the points come.
        {"a soup too small for the test", soup(30000)},
        {"a soup past the test", soup(70000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WeldedMesh welded = expect_welds(row.facets, false);
        std::vector<std::uint32_t> each_its_own(row.facets.size() * 3);
        std::iota(each_its_own.begin(), each_its_own.end(), 0u);
        EXPECT_EQ(welded.indices, each_its_own);
    }
}

TEST(StlWelded, AMeshThatStartsAsASoupIsStillItsTriangles)
{
    // 65,536 unshared triangles, then a closed torus: after the soup test nothing more is welded,
    // and the mesh still draws exactly the file's triangles, in every form of the reading.
    std::vector<Facet> facets = soup(65536);
    const std::vector<Facet> closed = torus(40, 25);
    facets.insert(facets.end(), closed.begin(), closed.end());
    const WeldedMesh welded = expect_welds(facets);
    EXPECT_EQ(welded.vertex_count(), facets.size() * 3);

    // A closed mesh first and then a soup is welded throughout.
    std::vector<Facet> shared_first = torus(400, 100);
    const std::vector<Facet> tail = soup(1000, 50.0f);
    shared_first.insert(shared_first.end(), tail.begin(), tail.end());
    const WeldedMesh shared = expect_welds(shared_first, false);
    EXPECT_EQ(shared.vertex_count(), 40000u + 3000u);
}

TEST(StlWelded, ProgressAndStopAsForRead)
{
    TempDir dir;
    const std::string path = dir.write("torus.stl", binary_stl(torus(400, 100)));
    const auto size = std::filesystem::file_size(path);
    std::vector<std::uint64_t> plain_calls, welded_calls;
    auto recorder = [](std::vector<std::uint64_t>& calls, std::uint64_t total) {
        return tessik::ReadProgress([&calls, total](std::uint64_t done, std::uint64_t of) {
            EXPECT_EQ(of, total);
            EXPECT_TRUE(calls.empty() || done >= calls.back());
            calls.push_back(done);
            return true;
        });
    };
    read_stl(path, recorder(plain_calls, size));
    const WeldedMesh welded = read_stl_welded(path, recorder(welded_calls, size));
    EXPECT_EQ(welded.vertex_count(), 40000u);
    EXPECT_EQ(welded_calls, plain_calls);
    ASSERT_FALSE(welded_calls.empty());
    EXPECT_EQ(welded_calls.back(), size);

    int calls = 0;
    try {
        read_stl_welded(path, [&calls](std::uint64_t, std::uint64_t) { return ++calls < 3; });
        ADD_FAILURE() << "not stopped";
    } catch (const StlError& e) {
        EXPECT_EQ(e.reason(), tessik::kStlReadStopped);
        EXPECT_EQ(calls, 3);
    }
}

TEST(StlWeldedCorpus, SamplesFromOtherProgramsWeldAsTheyRead)
{
    const std::filesystem::path dir = std::filesystem::path(TESSIK_CORPUS_DIR) / "stl";
    for (const char* name :
         {"Spider_binary.stl", "Spider_ascii.stl", "3DSMaxExport.STL", "import_bin_solid.stl"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        const tessik::TriangleMesh mesh = read_stl(path);
        const WeldedMesh welded = read_stl_welded(path);
        expect_welded_from(welded, mesh.vertices);
        EXPECT_EQ(welded.indices, reference_indices(mesh.vertices));
        const WeldedMesh after = weld_mesh(mesh);
        EXPECT_EQ(after.indices, welded.indices);
        expect_same_bits(after.positions, welded.positions);
        EXPECT_EQ(welded.min, mesh.min);
        EXPECT_EQ(welded.max, mesh.max);
    }
}

}  // namespace
