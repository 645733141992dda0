#pragma once
// STL files made in the tests, and what a welded mesh must be: shared by the reader's tests.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "stl/stl_reader.h"

namespace tessik::stl_test {

// One triangle as a file stores it: the normal, then three vertices.
struct Facet {
    std::array<float, 3> normal;
    std::array<float, 9> vertices;
};

inline void put_u32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

inline void put_float(std::string& out, float value)
{
    put_u32(out, std::bit_cast<std::uint32_t>(value));
}

inline std::string binary_stl(const std::vector<Facet>& facets, std::string header = "binary test",
                              std::int64_t stated_count = -1)
{
    header.resize(80, ' ');
    std::string out = header;
    out.reserve(84 + 50 * facets.size());
    put_u32(out, stated_count < 0 ? static_cast<std::uint32_t>(facets.size())
                                  : static_cast<std::uint32_t>(stated_count));
    for (const Facet& f : facets) {
        for (float v : f.normal) put_float(out, v);
        for (float v : f.vertices) put_float(out, v);
        out += std::string(2, '\0');
    }
    return out;
}

// Shortest text that reads back as the same float.
inline std::string text(float value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

inline std::string ascii_stl(const std::vector<Facet>& facets, const std::string& name = "model")
{
    std::string out = "solid " + name + "\n";
    for (const Facet& f : facets) {
        out += "  facet normal " + text(f.normal[0]) + " " + text(f.normal[1]) + " " +
               text(f.normal[2]) + "\n    outer loop\n";
        for (int v = 0; v < 3; ++v) {
            out += "      vertex " + text(f.vertices[3 * v]) + " " + text(f.vertices[3 * v + 1]) +
                   " " + text(f.vertices[3 * v + 2]) + "\n";
        }
        out += "    endloop\n  endfacet\n";
    }
    return out + "endsolid " + name + "\n";
}

inline void expect_same_bits(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(actual[i]),
                  std::bit_cast<std::uint32_t>(expected[i]))
            << "float " << i << ": " << actual[i] << " vs " << expected[i];
    }
}

// The corners of a welded mesh drawn back as triangles, nine floats each; fails the test at a
// point number out of range.
inline std::vector<float> drawn_triangles(const WeldedMesh& mesh)
{
    std::vector<float> out;
    out.reserve(mesh.indices.size() * 3);
    for (std::uint32_t index : mesh.indices) {
        EXPECT_LT(index, mesh.vertex_count());
        if (index >= mesh.vertex_count()) return {};
        out.insert(out.end(), mesh.positions.begin() + 3 * index,
                   mesh.positions.begin() + 3 * index + 3);
    }
    return out;
}

// A file's corners as the welded mesh keeps them: -0.0 as +0.0.
inline std::vector<float> without_negative_zero(std::vector<float> values)
{
    for (float& v : values) {
        if (v == 0.0f) v = 0.0f;
    }
    return values;
}

// What every welded mesh must be, for the triangles `vertices` (nine floats each, as the file
// has them): those triangles drawn back bit for bit (but for -0.0), no point twice, and the bounds
// of its points.
inline void expect_welded_from(const WeldedMesh& mesh, const std::vector<float>& vertices)
{
    ASSERT_EQ(mesh.positions.size() % 3, 0u);
    ASSERT_EQ(mesh.triangle_count() * 9, vertices.size());
    expect_same_bits(drawn_triangles(mesh), without_negative_zero(vertices));
    std::array<float, 3> min{0, 0, 0};
    std::array<float, 3> max{0, 0, 0};
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const float v = mesh.positions[i];
        EXPECT_NE(std::bit_cast<std::uint32_t>(v), 0x80000000u) << "a -0.0 kept at " << i;
        if (i < 3 || v < min[i % 3]) min[i % 3] = v;
        if (i < 3 || v > max[i % 3]) max[i % 3] = v;
    }
    EXPECT_EQ(mesh.min, min);
    EXPECT_EQ(mesh.max, max);
}

class TempDir {
  public:
    TempDir()
    {
        static int serial = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("tessik_stl_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path file = m_path / name;
        std::ofstream(file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    std::filesystem::path path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

}  // namespace tessik::stl_test
