#pragma once
// The orthographic camera of the 3D view.
//
// The camera looks along -z from five bounding-sphere radii R away at the scene's centre, which
// the scene arrays have already moved to the origin. The scene turns under the camera: its
// orientation `mAccumulatedRotation` is a pure rotation that mouse drags multiply on the left
// (screen axes). The input handlers of the shell only add to `DH`, `DV`, `mPanX`, `mPanY` and
// `Vscale`; the per-frame `step` consumes them. At zoom 1 the shorter side of the surface spans
// the sphere's diameter; one zoom step changes the visible size by 1 %.

#include <string_view>

#include "view/core/matrix.h"

namespace tessik {

// What one camera step yields for the shader program.
struct CameraFrame {
    Mat4 mv{};                     // model-view matrix
    Mat4 mvp{};                    // model-view-projection matrix
    std::array<float, 3> light{};  // light position in eye space
    // The projection window (after the guards), for tests and diagnostics.
    double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0, near_ = 0.0, far_ = 0.0;
    double wmax = 0.0, hmax = 0.0, scale_factor = 1.0;
};

struct Camera {
    // Public fields the shell writes: pending rotation in degrees, pan in pixels,
    // zoom in steps.
    float DH = 0.0f;
    float DV = 0.0f;
    float mPanX = 0.0f;
    float mPanY = 0.0f;
    float Vscale = 1.0f;

    float VscaleDefault = 1.0f;
    float scale_factor_last = 1.0f;
    Mat4 mAccumulatedRotation = identity_matrix();
    Mat4 mViewMatrix = identity_matrix();
    Vec4 mLightPosInModelSpace{0.0f, 0.0f, 0.0f, 1.0f};

    // Resets zoom, pan and orientation to one of the twelve named views ("front", "left",
    // "right", "top", "bottom", "back", "iso0" ... "iso5"); any other name, the default "iso"
    // among them, gives the "top" picture. Leaves DH, DV and mViewMatrix alone.
    void set_view(std::string_view orientation = "iso");

    // The camera reset of every new scene (update_VBO): zoom 1, light, view "iso0", eye at
    // (0, 0, 5 R). `radius` is the raised bounding-sphere radius (>= sqrt(3)).
    void reset(double radius);

    // The camera step of one frame for a surface of width x height pixels: consumes DH and DV,
    // clamps Vscale to [-98, 401], rescales the pan, and returns the matrices and the light.
    // Writes "right==left", "top==bottom" or "near==far" to standard output when it has to widen
    // a degenerate window. Sizes below 1 are taken as 1, so a zero-size surface
    // never divides by zero. Allocates nothing.
    CameraFrame step(double radius, int width, int height);

    // Zooms and pans so that the box `box` (xmin, xmax, ymin, ymax, zmin, zmax, in the scene's
    // coordinates, centred as drawn) fills a width x height surface with a `margin` (a share of
    // its size) around it, as seen in the orientation after the pending rotation, which is
    // applied now. The zoom keeps within the step's range.
    void fit(const std::array<double, 6>& box, double radius, int width, int height,
             double margin = 0.05);

    // Vscale += steps, panning so that what the pixel (x, y) of a width x height surface shows
    // (top-left origin) stays under it. The zoom keeps within the step's range.
    void zoom_about(float steps, double x, double y, int width, int height);
};

}  // namespace tessik
