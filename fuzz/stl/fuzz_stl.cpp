// Fuzz target: both STL readings on any bytes. Either a mesh comes back, consistent with itself,
// or StlError; the welded reading ends as read_stl does (the same message, or a welded mesh that
// draws exactly read_stl's triangles). Anything else (a crash, a sanitizer report, another
// exception, two readings that disagree) is a finding.
#include "stl/stl_reader.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The welded reading against read_stl's outcome: `message` empty when read_stl gave `mesh`.
void check_welded(std::string_view bytes, const std::string& message,
                  const tessik::TriangleMesh& mesh)
{
    tessik::WeldedMesh welded;
    try {
        welded = tessik::read_stl_welded_buffer(bytes, "fuzz.stl");
    } catch (const tessik::StlError& error) {
        if (error.what() != message) std::abort();
        return;
    }
    if (!message.empty()) std::abort();
    if (welded.indices.size() * 3 != mesh.vertices.size() || welded.positions.size() % 3 != 0 ||
        welded.min != mesh.min || welded.max != mesh.max) {
        std::abort();
    }
    // Each corner drawn back is the file's corner, -0.0 as +0.0.
    for (std::size_t c = 0; c < welded.indices.size(); ++c) {
        const std::size_t point = welded.indices[c];
        if (point >= welded.vertex_count()) std::abort();
        for (int k = 0; k < 3; ++k) {
            const float v = mesh.vertices[3 * c + k];
            if (std::bit_cast<std::uint32_t>(welded.positions[3 * point + k]) !=
                std::bit_cast<std::uint32_t>(v == 0.0f ? 0.0f : v)) {
                std::abort();
            }
        }
    }
    // Welding a mesh read the old way gives the same points.
    const tessik::WeldedMesh after = tessik::weld_mesh(mesh);
    if (after.indices != welded.indices || after.positions.size() != welded.positions.size()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tessik::TriangleMesh mesh;
    try {
        mesh = tessik::read_stl_buffer(bytes, "fuzz.stl");
    } catch (const tessik::StlError& error) {
        check_welded(bytes, error.what(), mesh);
        return 0;
    }
    check_welded(bytes, "", mesh);
    // What the view relies on: 9 vertex floats and 3 normal floats per triangle, finite vertices
    // and normals, and bounds that hold every vertex.
    if (mesh.vertices.size() != mesh.triangle_count() * 9 || mesh.normals.size() % 3 != 0) {
        std::abort();
    }
    for (float n : mesh.normals) {
        if (!std::isfinite(n)) std::abort();
    }
    // A triangle with area has the unit normal of its vertices.
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        const float* v = mesh.vertices.data() + 9 * t;
        const double ax = double{v[3]} - v[0], ay = double{v[4]} - v[1], az = double{v[5]} - v[2];
        const double bx = double{v[6]} - v[0], by = double{v[7]} - v[1], bz = double{v[8]} - v[2];
        const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        if (cx == 0.0 && cy == 0.0 && cz == 0.0) continue;
        const float* n = mesh.normals.data() + 3 * t;
        const double length =
            std::sqrt(double{n[0]} * n[0] + double{n[1]} * n[1] + double{n[2]} * n[2]);
        const double along =
            (cx * n[0] + cy * n[1] + cz * n[2]) / std::sqrt(cx * cx + cy * cy + cz * cz);
        if (std::fabs(length - 1.0) > 1e-5 || along < 1.0 - 1e-5) std::abort();
    }
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const float v = mesh.vertices[i];
        if (!std::isfinite(v) || v < mesh.min[i % 3] || v > mesh.max[i % 3]) std::abort();
    }
    return 0;
}
