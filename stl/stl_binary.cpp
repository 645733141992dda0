// The binary form of STL: an 80-byte header, a little-endian triangle count, then one 50-byte
// record per triangle, decoded a chunk at a time straight into the room the sink gives (for
// read_stl, the mesh's reserved arrays).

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

void read_binary(ByteSource& source, std::uint32_t count, const std::string& name,
                 TriangleSink& sink)
{
    // The count was checked against the file size, so what the sink reserves for it is bounded
    // by the file.
    sink.expect(count, true);

    const std::size_t buffer_triangles = std::min<std::size_t>(count, kBinaryChunkTriangles);
    std::unique_ptr<char[]> buffer(new char[buffer_triangles * kBinaryRecordBytes]);
    char header[kBinaryPrefixBytes];
    read_exactly(source, header, sizeof header, name);

    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min<std::size_t>(count - done, buffer_triangles);
        read_exactly(source, buffer.get(), n * kBinaryRecordBytes, name);

        const TriangleSink::Room room = sink.room(n);
        float* vertices = room.vertices;
        const char* record = buffer.get();
        if (room.normals != nullptr) {
            for (std::size_t t = 0; t < n; ++t, record += kBinaryRecordBytes) {
                std::memcpy(room.normals + 3 * t, record, 12);
                std::memcpy(vertices + 9 * t, record + 12, 36);
            }
            fix_byte_order(room.normals, n * 3);
        } else {
            for (std::size_t t = 0; t < n; ++t, record += kBinaryRecordBytes) {
                std::memcpy(vertices + 9 * t, record + 12, 36);
            }
        }
        fix_byte_order(vertices, n * 9);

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
        sink.commit(n);
        done += n;
    }
}

}  // namespace tessik::stl_parts
