#pragma once
// The carved stock of a simulation as the view draws it: its mesh with the mark of the move that
// cut each point last, the heights its depth ramp spans, and, for a big one, a stand-in made from
// a coarser copy of its field. The window and `tessik simulate -o PNG` draw the same.

#include <cstddef>

#include "sim/height_field.h"
#include "view/core/ramped_mesh.h"

namespace tessik {

// The mesh of `field` carved by the first moves of a program of `moves` moves (the ramp by value
// runs over the marks of all of them, so colours stay put as more is carved), prepared for the
// view (prepare_ramped_mesh). Throws std::length_error or std::bad_alloc as sim::stock_mesh does.
RampedMesh stock_picture(const sim::HeightField& field, std::size_t moves);

}  // namespace tessik
