/*
 * Streams a welded mesh as binary STL bytes to a callback, so the whole file is never held in
 * memory. Both refusals come before the first piece, so a rejected mesh or header sends nothing.
 * One buffer starts with the header and count, gathers triangle records until full and is reused
 * after each piece, so the callback must copy any bytes it keeps.
 */
#include "stl/stl_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tessik {

namespace {

// Little-endian, whatever the machine's order.
void put_u32(char* at, std::uint32_t value)
{
    for (int byte = 0; byte < 4; ++byte)
        at[byte] = static_cast<char>((value >> (8 * byte)) & 0xffu);
}

void put_float(char* at, float value)
{
    put_u32(at, std::bit_cast<std::uint32_t>(value));
}

}  // namespace

std::uint64_t binary_stl_size(const WeldedMesh& mesh)
{
    return 84 + 50 * std::uint64_t(mesh.triangle_count());
}

void write_binary_stl(const WeldedMesh& mesh, std::string_view header, const StlSink& sink)
{
    const std::size_t triangles = mesh.triangle_count();
    if (triangles > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("the mesh has more triangles than an STL file can count");
    }
    std::string head(80, ' ');
    header = header.substr(0, 80);
    std::copy(header.begin(), header.end(), head.begin());
    if (head.compare(0, 5, "solid") == 0) {
        throw std::invalid_argument("a binary STL header must not start with \"solid\"");
    }
    std::string block = head;
    block.resize(84);
    put_u32(block.data() + 80, static_cast<std::uint32_t>(triangles));
    // Whole records per piece: 1048576 / 50 = 20971, or 1048550 bytes. The leading 84 bytes make a
    // full first piece 20970 triangles, 1048584 bytes.
    constexpr std::size_t kPerBlock = (std::size_t{1} << 20) / 50;
    const float* points = mesh.positions.data();
    const std::uint32_t* corners = mesh.indices.data();
    for (std::size_t t = 0; t < triangles; ++t) {
        if (block.size() >= kPerBlock * 50) {
            sink(block);
            block.clear();
        }
        // Widened before multiplying: three times a point number above 1431655765 would wrap in 32
        // bits.
        const float* p[3] = {points + 3 * std::size_t(corners[3 * t]),
                             points + 3 * std::size_t(corners[3 * t + 1]),
                             points + 3 * std::size_t(corners[3 * t + 2])};
        // In double, because an edge of 1e-12 gives squares near 1e-48 below, which a float would
        // flush to zero.
        const double u[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1],
                             double(p[1][2]) - p[0][2]};
        const double v[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1],
                             double(p[2][2]) - p[0][2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A NaN length fails the first test and an infinite one the second, so both give a zero
        // normal.
        for (double& c : n) c = length > 0.0 && std::isfinite(length) ? c / length : 0.0;
        char record[50];
        for (int c = 0; c < 3; ++c) put_float(record + 4 * c, static_cast<float>(n[c]));
        for (int corner = 0; corner < 3; ++corner) {
            for (int c = 0; c < 3; ++c) put_float(record + 12 + 12 * corner + 4 * c, p[corner][c]);
        }
        record[48] = 0;
        record[49] = 0;
        block.append(record, sizeof record);
    }
    // Never empty: a cleared block gains a record in the same pass, and a mesh without triangles
    // still sends its 84 bytes.
    sink(block);
}

}  // namespace tessik
