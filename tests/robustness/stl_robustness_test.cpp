// Every sampled prefix of a few valid STL files, ASCII and binary, ends in StlError or in a mesh
// holding the first triangles of the whole file unchanged: never a crash, never another
// exception, never a made-up or altered triangle. The welded reading of each prefix ends the same
// way: the same error, or a welded mesh of the same triangles.
#include "stl/stl_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tests/robustness/prefixes.h"

namespace {

using tessik::read_stl_buffer;
using tessik::read_stl_welded_buffer;
using tessik::StlError;
using tessik::TriangleMesh;
using tessik::WeldedMesh;
using tessik::robustness::NamedFile;
using tessik::robustness::sampled_prefix_lengths;

// Appends the value least significant byte first whatever the byte order of the host, which is the
// order binary STL stores its numbers in: 0x01020304 goes out as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Builds an 80-byte header, a four-byte count and 50 bytes per facet, so the four rows of kFacets
// give 84 + 4 * 50 = 284 bytes.
std::string binary_stl(std::string header, const std::vector<std::vector<float>>& facets)
{
    // Pads a short header and cuts a long one, because the triangle count has to start at byte 80.
    header.resize(80, ' ');
    std::string out = header;
    put_u32(out, static_cast<std::uint32_t>(facets.size()));
    for (const auto& facet : facets) {
        for (float v : facet) put_u32(out, std::bit_cast<std::uint32_t>(v));
        // The two-byte attribute field closes the record: 12 floats of 4 bytes plus 2 make 50.
        out += std::string(2, '\0');
    }
    return out;
}

// Each row is a normal followed by three corners. It must hold exactly 12 floats, since binary_stl
// writes whatever it is given and another length would shift every later record.
const std::vector<std::vector<float>> kFacets = {
    {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0},
    {0, 0, -1, 0, 0, 0, 0, 1, 0, 1, 0, 0},
    {1, 0, 0, 2.5f, -1, 3, 2.5f, 4, 3, 2.5f, 0, -7},
    {0, 1, 0, -1e3f, 5, 1e-3f, 6, 5, 2, 7, 5, -3},
};

const char kAsciiCrlf[] =
    "solid cut short\r\n"
    "  facet normal 0 0 1\r\n"
    "    outer loop\r\n"
    "      vertex 0 0 0\r\n"
    "      vertex 1 0 0\r\n"
    "      vertex 0 1 0\r\n"
    "    endloop\r\n"
    "  endfacet\r\n"
    "  FACET NORMAL -1.5e-1 2E+0 0\r\n"
    "    OUTER LOOP\r\n"
    "      VERTEX 12.25 -3 4e2\r\n"
    "      VERTEX 1 1 1\r\n"
    "      VERTEX -0.5 -0.5 8\r\n"
    "    ENDLOOP\r\n"
    "  ENDFACET\r\n"
    "endsolid cut short\r\n";

// The second solid sits on one line and ends without a newline, so line breaks cannot be what
// separates its tokens.
const char kAsciiTwoSolids[] =
    "solid a\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n"
    "   vertex 0 1 0\n  endloop\n endfacet\nendsolid a\n"
    "solid b facet normal 0 0 -1 outer loop vertex 0 0 1 vertex 0 1 1 vertex 1 0 1 endloop "
    "endfacet endsolid b";

std::vector<NamedFile> stl_files()
{
    // These four are each shorter than the default 600 samples, so every one of their prefixes is
    // tried.
    std::vector<NamedFile> files = {
        {"ascii crlf", kAsciiCrlf},
        {"ascii two solids", kAsciiTwoSolids},
        {"binary", binary_stl("binary test", kFacets)},
        {"binary whose header starts with solid", binary_stl("solid trap", kFacets)},
    };
    // Large files: fewer samples, so the sanitizer build stays quick.
    tessik::robustness::add_corpus_files(
        files, {"stl/Spider_ascii.stl", "stl/Spider_binary.stl", "stl/import_bin_solid.stl"}, 160);
    return files;
}

// Whether the welded mesh draws exactly `vertices` (nine floats per triangle), -0.0 as +0.0.
bool draws(const WeldedMesh& welded, const std::vector<float>& vertices)
{
    // One index stands for one corner of three floats. Equal totals also keep the reads of
    // `vertices` below in range.
    if (welded.indices.size() * 3 != vertices.size()) return false;
    for (std::size_t c = 0; c < welded.indices.size(); ++c) {
        const std::size_t point = welded.indices[c];
        if (point >= welded.vertex_count()) return false;
        for (int k = 0; k < 3; ++k) {
            // -0.0f == 0.0f holds, so either zero becomes +0.0 here. The bit comparison that
            // follows then rejects a welded position still stored as -0.0.
            const float expected = vertices[3 * c + k] == 0.0f ? 0.0f : vertices[3 * c + k];
            if (std::bit_cast<std::uint32_t>(welded.positions[3 * point + k]) !=
                std::bit_cast<std::uint32_t>(expected)) {
                return false;
            }
        }
    }
    return true;
}

// Compares bit patterns, so -0.0 differs from +0.0 and a NaN matches itself. The size check comes
// first because std::equal would otherwise read past the end of `whole`. An empty part passes.
bool starts_with(const std::vector<float>& whole, const std::vector<float>& part)
{
    return part.size() <= whole.size() &&
           std::equal(part.begin(), part.end(), whole.begin(), [](float a, float b) {
               return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
           });
}

TEST(StlTruncation, EveryPrefixEndsInTheFirstTrianglesOrStlError)
{
    for (const NamedFile& file : stl_files()) {
        SCOPED_TRACE(file.name);
        const TriangleMesh whole = read_stl_buffer(file.bytes, file.name);
        ASSERT_GT(whole.triangle_count(), 0u);
        // Decided by size, not by the header, so the file starting with "solid" counts as binary
        // too.
        const bool binary = file.bytes.size() == 84 + 50 * whole.triangle_count();
        std::size_t results = 0;
        for (std::size_t n : sampled_prefix_lengths(file.bytes.size(), file.samples)) {
            SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
            const tessik::robustness::PrefixCopy copy(file.bytes, n);
            const std::string_view prefix = copy.view();
            // The plain reading fills one of these, and the welded reading is then judged against
            // them: an empty message means a mesh was read.
            std::vector<float> vertices;
            std::string message;
            try {
                const TriangleMesh mesh = read_stl_buffer(prefix, "cut.stl");
                ++results;
                // A binary file cut short never matches its triangle count.
                EXPECT_FALSE(binary && n < file.bytes.size());
                EXPECT_TRUE(starts_with(whole.vertices, mesh.vertices));
                EXPECT_TRUE(starts_with(whole.normals, mesh.normals));
                EXPECT_EQ(mesh.vertices.size(), mesh.triangle_count() * 9);
                vertices = mesh.vertices;
            } catch (const StlError& error) {
                message = error.what();
                // The error must open with the name passed in; "cut.stl:" is eight characters.
                EXPECT_EQ(std::string_view(error.what()).substr(0, 8), "cut.stl:");
            } catch (const std::exception& error) {
                ADD_FAILURE() << "not an StlError: " << error.what();
            }
            try {
                const WeldedMesh welded = read_stl_welded_buffer(prefix, "cut.stl");
                EXPECT_EQ(message, "") << "only the welded reading gave a mesh";
                EXPECT_TRUE(draws(welded, vertices));
            } catch (const StlError& error) {
                // If the plain reading gave a mesh, the message is still empty and a welded error
                // with any text fails here.
                EXPECT_EQ(error.what(), message);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "welded: not an StlError: " << error.what();
            }
        }
        // The sampled lengths include the full size, so a count of zero means that even the uncut
        // copy was refused.
        EXPECT_GE(results, 1u);  // the whole file at least
    }
}

}  // namespace
