#pragma once
// A triangle mesh whose corners are shared: each distinct point is stored once, and each triangle
// is three numbers of its points, in the order and winding the file gives them.
//
// This is the form the view draws (an indexed draw shades each point once, and the edges come
// from the same points) and the form every mesh producer hands over: the STL reader welds its
// corners as it reads, and the simulated stock makes its surface in it directly. For a closed
// mesh (about half as many points as triangles) it takes 6 bytes a triangle for the points and
// 12 for the triangles, against 48 for nine corner floats and a facet normal.
//
// Normals are not stored: a face's normal is the right-hand-rule normal of its three points, as
// the STL reader has always shaded it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessik {

struct WeldedMesh {
    // x, y, z of each distinct point.
    std::vector<float> positions;
    // Three point numbers per triangle, in file order; A, B, C wound as in the file.
    std::vector<std::uint32_t> indices;
    // Minimum and maximum of every point's x, y, z; all zero for a mesh without triangles.
    std::array<float, 3> min{0.0f, 0.0f, 0.0f};
    std::array<float, 3> max{0.0f, 0.0f, 0.0f};

    std::size_t triangle_count() const { return indices.size() / 3; }
    std::size_t vertex_count() const { return positions.size() / 3; }
    bool empty() const { return indices.empty(); }
};

}  // namespace tessik
