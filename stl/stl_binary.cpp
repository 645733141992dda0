// The binary form of STL: an 80-byte header, a little-endian triangle count, then one 50-byte
// record per triangle, decoded a chunk at a time straight into the mesh's reserved arrays.

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "stl/stl_parts.h"

namespace tessik::stl_parts {
namespace {

// Triangles decoded per read: about 800 KB of file, so the reader's own buffer stays small beside
// the mesh while each read is large enough to run at the speed of the disk cache.
constexpr std::size_t kBinaryChunkTriangles = 16384;

bool is_finite_bits(float value)
{
    return (std::bit_cast<std::uint32_t>(value) & 0x7f800000u) != 0x7f800000u;
}

void fix_byte_order(float* values, std::size_t count)
{
    if constexpr (std::endian::native == std::endian::big) {
        // The byte swap lives here: as a function of its own, a little-endian build never calls
        // it and clang warns that it is not needed.
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t v = std::bit_cast<std::uint32_t>(values[i]);
            values[i] = std::bit_cast<float>(((v & 0xffu) << 24) | ((v & 0xff00u) << 8) |
                                             ((v >> 8) & 0xff00u) | (v >> 24));
        }
    } else {
        (void)values;
        (void)count;
    }
}

}  // namespace

TriangleMesh read_binary(ByteSource& source, std::uint32_t count, const std::string& name)
{
    TriangleMesh mesh;
    // The count was checked against the file size, so these sizes are bounded by the file.
    mesh.vertices.reserve(std::size_t{count} * 9);
    mesh.normals.reserve(std::size_t{count} * 3);
    advise_huge_pages(mesh.vertices);
    advise_huge_pages(mesh.normals);
    start_bounds(mesh);

    const std::size_t buffer_triangles = std::min<std::size_t>(count, kBinaryChunkTriangles);
    std::unique_ptr<char[]> buffer(new char[buffer_triangles * kBinaryRecordBytes]);
    char header[kBinaryPrefixBytes];
    read_exactly(source, header, sizeof header, name);

    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min<std::size_t>(count - done, buffer_triangles);
        read_exactly(source, buffer.get(), n * kBinaryRecordBytes, name);

        const std::size_t vertex_base = mesh.vertices.size();
        const std::size_t normal_base = mesh.normals.size();
        // Within the reserved capacity: no reallocation, and the fresh part is still in cache
        // when it is overwritten below.
        mesh.vertices.resize(vertex_base + n * 9);
        mesh.normals.resize(normal_base + n * 3);
        float* vertices = mesh.vertices.data() + vertex_base;
        float* normals = mesh.normals.data() + normal_base;
        const char* record = buffer.get();
        for (std::size_t t = 0; t < n; ++t, record += kBinaryRecordBytes) {
            std::memcpy(normals + 3 * t, record, 12);
            std::memcpy(vertices + 9 * t, record + 12, 36);
        }
        fix_byte_order(vertices, n * 9);
        fix_byte_order(normals, n * 3);

        // The view takes its bounds and camera from the vertices, so a NaN or infinite coordinate
        // would spoil the whole picture: such a file is refused, naming the triangle.
        std::uint32_t any_exponent_all_ones = 0;
        for (std::size_t i = 0; i < n * 9; ++i) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(vertices[i]);
            any_exponent_all_ones |=
                static_cast<std::uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
        }
        if (any_exponent_all_ones != 0) {
            for (std::size_t i = 0; i < n * 9; ++i) {
                if (!is_finite_bits(vertices[i])) {
                    fail(name, "triangle " + std::to_string(done + i / 9 + 1) +
                                   " has a coordinate that is not a finite number");
                }
            }
        }
        // Some exporters store a NaN normal for a degenerate facet. The view leaves a zero normal
        // unchanged, so a normal with a NaN or infinite component is kept as zero.
        for (std::size_t t = 0; t < n; ++t) {
            float* normal = normals + 3 * t;
            if (!is_finite_bits(normal[0]) || !is_finite_bits(normal[1]) ||
                !is_finite_bits(normal[2])) {
                normal[0] = normal[1] = normal[2] = 0.0f;
            }
        }
        set_facet_normals(normals, vertices, n);
        grow_bounds(mesh, vertices, n * 3);
        done += n;
    }
    finish_bounds(mesh);
    return mesh;
}

}  // namespace tessik::stl_parts
