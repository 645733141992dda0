/*
 * Blends a ramp's colour from five fixed stops, and records which points each block of a mesh's
 * triangles uses.
 */
#include "view/core/ramped_mesh.h"

#include <algorithm>

#include "view/core/scene.h"

namespace tessik {

const RampStops& face_ramp_stops(FaceRamp ramp)
{
    // Both ramps keep clear of the default face colour (yellow), so the uncut stock stands
    // apart from every cut.
    static constexpr RampStops depth{{{0.20f, 0.80f, 1.00f},
                                      {0.15f, 0.45f, 0.95f},
                                      {0.35f, 0.25f, 0.90f},
                                      {0.60f, 0.20f, 0.75f},
                                      {0.85f, 0.15f, 0.35f}}};
    static constexpr RampStops value{{{0.25f, 0.35f, 1.00f},
                                      {0.10f, 0.80f, 0.90f},
                                      {0.30f, 0.85f, 0.30f},
                                      {0.95f, 0.55f, 0.10f},
                                      {0.90f, 0.15f, 0.15f}}};
    return ramp == FaceRamp::depth ? depth : value;
}

// At t = 0 this gives the first stop, not the face colour, so uncut faces and walls are the
// caller's to handle.
std::array<float, 3> face_ramp_colour(FaceRamp ramp, float t)
{
    const RampStops& stops = face_ramp_stops(ramp);
    const float at = std::clamp(t, 0.0f, 1.0f) * 4.0f;
    // t = 0.6 gives at = 2.4, mixing stops 2 and 3 as 0.6 to 0.4; the cap lets t = 1 land on stop
    // 4 without reading past it.
    const int k = std::min(3, static_cast<int>(at));
    const float f = at - static_cast<float>(k);
    std::array<float, 3> c{};
    for (int i = 0; i < 3; ++i) {
        c[std::size_t(i)] = stops[std::size_t(k)][std::size_t(i)] * (1.0f - f) +
                            stops[std::size_t(k) + 1][std::size_t(i)] * f;
    }
    return c;
}

void prepare_ramped_mesh(RampedMesh& mesh)
{
    // Computed from the current indices, so changing them needs another call; a mesh without
    // triangles gets an empty table.
    mesh.blocks = index_block_ranges(mesh.mesh.indices, kIndexBlockTriangles);
    mesh.stand_in_blocks = index_block_ranges(mesh.stand_in.indices, kIndexBlockTriangles);
}

}  // namespace tessik
