// Fuzz target: the STL reader on any bytes. Either a mesh comes back, consistent with itself, or
// StlError; anything else (a crash, a sanitizer report, another exception) is a finding.
#include "stl/stl_reader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tessik::TriangleMesh mesh;
    try {
        mesh = tessik::read_stl_buffer(bytes, "fuzz.stl");
    } catch (const tessik::StlError&) {
        return 0;
    }
    // What the view relies on: 9 vertex floats and 3 normal floats per triangle, finite vertices
    // and normals, and bounds that hold every vertex.
    if (mesh.vertices.size() != mesh.triangle_count() * 9 || mesh.normals.size() % 3 != 0) {
        std::abort();
    }
    for (float n : mesh.normals) {
        if (!std::isfinite(n)) std::abort();
    }
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const float v = mesh.vertices[i];
        if (!std::isfinite(v) || v < mesh.min[i % 3] || v > mesh.max[i % 3]) std::abort();
    }
    return 0;
}
