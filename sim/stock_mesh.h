#pragma once
// The carved stock as a closed triangle mesh: the carved top surface through the cells' centres,
// four walls down from its edges and a flat bottom, every face wound counter-clockwise seen from
// outside.
//
// The top is the surface the cells' heights span (each square of four neighbouring cells two
// triangles), but wherever a rectangle of squares lies in one plane (a pocket's floor, the
// uncut top, a straight wall along the grid) it is one polygon of as few triangles as its
// corners and the points its neighbours share with it need; the surface is the same. No point
// lies on another triangle's edge, so every edge has exactly two triangles, one on each side.
// Where the tool has cut through to the bottom, the top lies on the bottom face.

#include <cstdint>
#include <vector>

#include "sim/height_field.h"
#include "stl/welded_mesh.h"

namespace tessik::sim {

struct StockMesh {
    WeldedMesh mesh;
    // For each point of the mesh, the mark of the moves that cut its cell last (Cell::last_cut;
    // 0 for an uncut cell and for the middle of the bottom).
    std::vector<std::uint16_t> last_cut;
};

struct MeshOptions {
    // Keeps apart the faces of cells that different moves cut last, so that faces coloured by
    // the move that cut them stay true; off for the bare solid (an STL file), which then joins
    // every plane whatever cut it.
    bool by_move = true;
};

// The mesh of the field's stock. Throws std::length_error when it would need more than 2^32 - 1
// points.
StockMesh stock_mesh(const HeightField& field, const MeshOptions& options = {});

}  // namespace tessik::sim
