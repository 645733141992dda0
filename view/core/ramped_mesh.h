#pragma once
// A mesh whose faces are coloured along a ramp rather than in the face colour: the carved stock
// of a simulation, coloured by its depth below the stock's top or by a value of each of its
// points (the move that cut it last). The view shows one in place of its scene's mesh
// (EZ_OpenGL_Frame::show_ramped_mesh) without touching the rest of the scene.
//
// The ramp runs over t from 0 to 1: the depth below `top` as a share of top - bottom, or a
// point's value as a share of `value_end`. At t = 0 (the uncut top, a value of 0) a face takes
// the face colour; above 0 it takes face_ramp_colour(ramp, t). A block's outer walls (faces in
// the planes of `sides`) keep the face colour too, so what was cut stands out from them. The faces'
// program computes the same colours (view/shaders.h); this copy is for tests and for pictures drawn
// without GL.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "stl/welded_mesh.h"

namespace tessik {

enum class FaceRamp : std::uint8_t {
    depth,  // by the depth below the top: shallow cuts cyan, through blue and purple to crimson
            // at the bottom
    value,  // by the points' values: blue for the first, through cyan, green and orange to red
            // for the last
};

// The colour (red, green, blue, 0 to 1) of `ramp` at t in (0, 1]; t is clamped.
std::array<float, 3> face_ramp_colour(FaceRamp ramp, float t);

// The stops of a ramp: colours at t = 0, 0.25, 0.5, 0.75 and 1 (the first stands for values just
// above 0), joined by straight lines.
using RampStops = std::array<std::array<float, 3>, 5>;
const RampStops& face_ramp_stops(FaceRamp ramp);

struct RampedMesh {
    WeldedMesh mesh;
    // One value a point (0: the face colour, the ramp's t is value / value_end), or empty when
    // the mesh is only coloured by depth.
    std::vector<std::uint16_t> values;
    float value_end = 65535.0f;
    // The heights the depth ramp spans: t is (top - z) / (top - bottom).
    double bottom = 0.0;
    double top = 1.0;
    // The lowest and highest x and y of a block's walls (x0, y0, x1, y1), whose faces keep the
    // face colour; none: no face is a wall.
    std::optional<std::array<double, 4>> sides;
    // A reduced copy with its own values, drawn while the camera moves; empty for none.
    WeldedMesh stand_in;
    std::vector<std::uint16_t> stand_in_values;

    // The range of points each block of kIndexBlockTriangles triangles uses, of the mesh and of
    // its stand-in: made by prepare_ramped_mesh.
    std::vector<std::array<std::uint32_t, 2>> blocks;
    std::vector<std::array<std::uint32_t, 2>> stand_in_blocks;
};

// Makes what the view needs of `mesh` besides its arrays (the blocks), on the thread that built
// it, so that showing it costs the window's thread nothing but the hand-over.
void prepare_ramped_mesh(RampedMesh& mesh);

}  // namespace tessik
