#pragma once
// Writing a mesh as a binary STL file: an 80-byte header, the triangle count, then for each
// triangle its unit normal (right-hand rule over its corners; zero for a triangle without area),
// its three corners and a zero attribute word, all little-endian. A closed mesh whose faces are
// wound counter-clockwise seen from outside makes a closed STL that other programs take as a
// solid.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "stl/welded_mesh.h"

namespace tessik {

// Receives the file's bytes in order.
using StlSink = std::function<void(std::string_view bytes)>;

// The size of the binary STL of `mesh`: 84 + 50 bytes a triangle.
std::uint64_t binary_stl_size(const WeldedMesh& mesh);

// Writes `mesh` to `sink` in pieces of about 1 MiB. The header is `header`, cut to 80 bytes and
// padded with blanks; it must not start with "solid" (readers would take the file for ASCII).
// Throws std::length_error for a mesh of more triangles than the format counts (2^32 - 1) and
// std::invalid_argument for such a header; whatever `sink` throws goes through.
void write_binary_stl(const WeldedMesh& mesh, std::string_view header, const StlSink& sink);

}  // namespace tessik
