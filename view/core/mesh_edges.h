#pragma once
// The index of a mesh's distinct edges, for drawing each edge once (GL_LINES through the face
// vertices). Two triangles that share an edge give it once; an edge of one triangle only is given
// too. Points are compared bit for bit, as the file stores them: nothing is welded.
//
// The edges are matched through a hash table of the edges still waiting for their second
// triangle, so the working memory follows how far apart in the file neighbours lie, not the size
// of the mesh.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stl/stl_reader.h"

namespace tessik {

// ViewScene::edge_index of any mesh: the loader builds it on its reading thread, so the window
// does not stop for it when a big mesh arrives.
std::vector<std::uint32_t> mesh_edge_index(const TriangleMesh& mesh);

// The same index found first and written later, straight into storage of the caller's (a mapped
// GL buffer), so that no second copy of it is ever made. Holds one bit per half-edge.
class MeshEdges {
  public:
    explicit MeshEdges(const TriangleMesh& mesh);
    // Values of the index: two per distinct edge.
    std::size_t index_size() const { return 2 * m_distinct; }
    // Writes the index_size() values of the index to `out`.
    void write(std::uint32_t* out) const;

  private:
    friend std::vector<std::uint32_t> mesh_edge_index(const TriangleMesh& mesh);
    template <typename F>
    void for_each(F f) const;

    std::size_t m_half_edges;
    std::vector<std::uint64_t> m_supplies;
    std::size_t m_distinct = 0;
};

}  // namespace tessik
