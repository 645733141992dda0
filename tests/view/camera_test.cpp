// The camera: the twelve orientations' screen axes, camera reset, and the frame step
// (rotation, aspect, zoom clamp, pan rescale, window, depth, guards, light), plus the guards for a
// zero-size surface and a frame that allocates nothing.

#include "view/core/camera.h"
#include "tests/view/allocation_counter.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

namespace tessik {
namespace {

// The square root of 3 is the radius of the sphere around the cube from -1 to 1 on each axis.
// Almost every test passes it as the scene radius, so expected windows and depths are written as
// multiples of it.
constexpr double kR = 1.7320508075688772;

struct Axes {
    std::array<float, 3> right, up, towards;
};

// The scene directions that point right, up and towards the viewer: rows 0, 1, 2 of the model
// rotation (the view matrix only translates).
Axes screen_axes(const Mat4& m)
{
    // The first index is the row, so each axis is read along a row, and the translation in column
    // 3 is left out.
    return {{m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]}};
}

void expect_vec(const std::array<float, 3>& got, std::array<float, 3> want, const char* what)
{
    SCOPED_TRACE(what);
    // The tolerance is absolute and applies to each component. EXPECT rather than ASSERT lets one
    // failure report all three, with the trace naming the vector.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2e-3f) << "component " << i;
}

// Each row is a right-handed frame, right = up x towards, and a new row must keep to that. For
// "front", (0, 0, 1) x (0, -1, 0) = (1, 0, 0). The last two rows fix the fallback: "iso" without a
// digit and an unknown name both give the same axes as "top".
TEST(Camera, TwelveOrientationsScreenAxes)
{
    // The square root of one half, which makes the oblique rows unit vectors: 0.25 + 0.25 + 0.5 =
    // 1.
    const float h = 0.70710678f;
    struct Row {
        const char* name;
        std::array<float, 3> towards, up, right;
    } rows[] = {
        {"front", {0, -1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"left", {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"right", {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"top", {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {"bottom", {0, 0, -1}, {0, -1, 0}, {1, 0, 0}},
        {"back", {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
        {"iso0", {0.5f, -0.5f, h}, {-0.5f, 0.5f, h}, {h, h, 0}},
        {"iso1", {-0.5f, -0.5f, h}, {0.5f, 0.5f, h}, {h, -h, 0}},
        {"iso2", {-0.5f, -0.5f, -h}, {-0.5f, -0.5f, h}, {h, -h, 0}},
        {"iso3", {0.5f, -0.5f, -h}, {0.5f, -0.5f, h}, {h, h, 0}},
        {"iso4", {0.5f, 0.5f, h}, {-0.5f, -0.5f, h}, {-h, h, 0}},
        {"iso5", {0.5f, 0.5f, -h}, {0.5f, 0.5f, h}, {-h, h, 0}},
        {"iso", {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {"no such view", {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Camera cam;
        cam.reset(kR);
        cam.set_view(row.name);
        const CameraFrame f = cam.step(kR, 500, 500);
        const Axes a = screen_axes(f.mv);
        expect_vec(a.towards, row.towards, "towards viewer");
        expect_vec(a.up, row.up, "screen up");
        expect_vec(a.right, row.right, "screen right");
    }
}

// Each field starts away from its reset value, so one that set_view wrongly skips or wrongly
// clears shows up. A pending turn in DH and DV has to survive, since only step and fit consume it
// here.
TEST(Camera, SetViewResetsZoomPanOnly)
{
    Camera cam;
    cam.reset(kR);
    cam.Vscale = 55;
    cam.mPanX = 3;
    cam.mPanY = -4;
    cam.scale_factor_last = 2;
    cam.DH = 7;
    cam.DV = 8;
    const Mat4 view = cam.mViewMatrix;
    cam.set_view("front");
    EXPECT_EQ(cam.Vscale, 1.0f);
    EXPECT_EQ(cam.mPanX, 0.0f);
    EXPECT_EQ(cam.mPanY, 0.0f);
    EXPECT_EQ(cam.scale_factor_last, 1.0f);
    EXPECT_EQ(cam.DH, 7.0f);
    EXPECT_EQ(cam.DV, 8.0f);
    EXPECT_EQ(cam.mViewMatrix, view);
}

// The scene is moved instead of the eye: radius 2 gives a translation of -5 * 2 = -10 along view
// z. Both scale fields are set first to prove that reset overwrites them.
TEST(Camera, ResetPutsTheEyeFiveRadiiAway)
{
    Camera cam;
    cam.Vscale = 30;
    cam.VscaleDefault = 4;
    cam.reset(2.0);
    Mat4 expected = identity_matrix();
    expected[2][3] = -10.0f;
    EXPECT_EQ(cam.mViewMatrix, expected);
    EXPECT_EQ(cam.Vscale, 1.0f);
    EXPECT_EQ(cam.VscaleDefault, 1.0f);
    // This camera is never reset, so its rotation comes from set_view alone. Comparing with it
    // shows that reset leaves the "iso0" orientation.
    Camera iso;
    iso.set_view("iso0");
    EXPECT_EQ(cam.mAccumulatedRotation, iso.mAccumulatedRotation);
}

TEST(Camera, ZoomClamp)
{
    // Vscale is limited to -98 to 401, and the factor follows 1 + (Vscale - 1) / 100. So 401 gives
    // 5, -98 gives 0.01 and 1 gives 1. The lower limit keeps the factor above zero.
    struct Row {
        const char* name;
        float vscale, clamped;
        double factor;
    } rows[] = {{"far out", 1000, 401, 5.0}, {"far in", -500, -98, 0.01}, {"fit", 1, 1, 1.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Camera cam;
        cam.reset(kR);
        cam.Vscale = row.vscale;
        const CameraFrame f = cam.step(kR, 500, 500);
        EXPECT_EQ(cam.Vscale, row.clamped);
        EXPECT_NEAR(f.scale_factor, row.factor, 1e-12);
        // The camera keeps the factor as a float while the frame holds a double, so the expected
        // value is narrowed first; 0.01 would not compare equal otherwise.
        EXPECT_EQ(cam.scale_factor_last, static_cast<float>(row.factor));
    }
}

TEST(Camera, PanRescaleKeepsSceneDistance)
{
    Camera cam;
    cam.reset(kR);
    cam.mPanX = 40;
    cam.mPanY = -10;
    cam.Vscale = 101;  // scale factor 2
    const CameraFrame f = cam.step(kR, 500, 500);
    // Pan is kept in pixels, and a pixel covers twice as much scene when the factor goes from 1 to
    // 2. The step therefore multiplies the pan by old over new factor: 40 * 1 / 2 = 20.
    EXPECT_FLOAT_EQ(cam.mPanX, 20.0f);
    EXPECT_FLOAT_EQ(cam.mPanY, -5.0f);
    // 20 pixels of 2 * R * 2 / 500 scene units each: the window centre moved by 40 * 2R / 500.
    EXPECT_NEAR((f.left + f.right) / 2, 40 * 2 * kR / 500, 1e-9);
    EXPECT_NEAR((f.bottom + f.top) / 2, -10 * 2 * kR / 500, 1e-9);
}

// The shorter side always spans R each way from the centre, and the longer one grows by the aspect
// ratio: 800 by 400 gives 2R across and R up.
TEST(Camera, AspectAndWindow)
{
    struct Row {
        const char* name;
        int w, h;
        double wmax, hmax;
    } rows[] = {{"square", 500, 500, kR, kR},
                {"wide", 800, 400, 2 * kR, kR},
                {"tall", 400, 800, kR, 2 * kR}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Camera cam;
        cam.reset(kR);
        const CameraFrame f = cam.step(kR, row.w, row.h);
        EXPECT_NEAR(f.wmax, row.wmax, 1e-12);
        EXPECT_NEAR(f.hmax, row.hmax, 1e-12);
        EXPECT_NEAR(f.left, -row.wmax, 1e-12);
        EXPECT_NEAR(f.top, row.hmax, 1e-12);
        // The depth range reaches 10R both ways from the eye. With the centre 5R away, the sphere
        // lies between 4R and 6R, well inside. A negative near value works because the projection
        // is parallel.
        EXPECT_NEAR(f.far_, 10 * kR, 1e-12);
        EXPECT_NEAR(f.near_, -10 * kR, 1e-12);
    }
}

TEST(Camera, ProjectionPutsTheSphereOnTheShorterSide)
{
    // Top view, square surface: the point (R, 0, 0) lands on the right edge, (0, R, 0) on the top.
    Camera cam;
    cam.reset(kR);
    cam.set_view("top");
    const CameraFrame f = cam.step(kR, 300, 300);
    // The projection is parallel, so w stays 1 and the results can be compared without dividing by
    // it.
    const Vec4 p = transform(f.mvp, {static_cast<float>(kR), 0, 0, 1});
    const Vec4 q = transform(f.mvp, {0, static_cast<float>(kR), 0, 1});
    const Vec4 c = transform(f.mvp, {0, 0, 0, 1});
    EXPECT_NEAR(p[0], 1.0f, 1e-6f);
    EXPECT_NEAR(q[1], 1.0f, 1e-6f);
    EXPECT_NEAR(c[0], 0.0f, 1e-6f);
    EXPECT_NEAR(c[1], 0.0f, 1e-6f);
    EXPECT_GT(c[2], -1.0f);  // inside the depth range
    EXPECT_LT(c[2], 1.0f);
}

TEST(Camera, DragTurnsAboutScreenAxes)
{
    Camera cam;
    cam.reset(kR);
    cam.set_view("top");
    // DH and DV are pending turns in degrees. The step applies them to the accumulated rotation
    // and sets them back to zero, so a drag is not applied twice.
    cam.DH = 90;
    CameraFrame f = cam.step(kR, 500, 500);
    EXPECT_EQ(cam.DH, 0.0f);
    EXPECT_EQ(cam.DV, 0.0f);
    // The point nearest the viewer, (0, 0, 1), has moved right.
    Vec4 p = transform(f.mv, {0, 0, 1, 0});
    // The input has w = 0, so the view translation drops out and only the rotation is tested.
    EXPECT_NEAR(p[0], 1.0f, 1e-6f);

    Camera down;
    down.reset(kR);
    down.set_view("top");
    down.DV = 90;
    f = down.step(kR, 500, 500);
    p = transform(f.mv, {0, 0, 1, 0});
    EXPECT_NEAR(p[1], -1.0f, 1e-6f);  // moved down

    // Turns accumulate on the left: from "front", DH turns about the screen vertical (+z).
    Camera front;
    // "top" is the identity rotation, so it cannot tell a turn multiplied on the left from one on
    // the right. "front" can: a turn on the right would be about the scene's y axis and would take
    // +z off the screen vertical.
    front.reset(kR);
    front.set_view("front");
    front.DH = 90;
    f = front.step(kR, 500, 500);
    const Vec4 up = transform(f.mv, {0, 0, 1, 0});
    EXPECT_NEAR(up[1], 1.0f, 1e-6f);  // +z is still up on screen
}

// The light is given in eye coordinates, halfway between the eye and the scene centre at -5R.
// Uneven turns are pending on purpose: a light that followed the scene would leave this place.
TEST(Camera, LightIsFixedToTheCamera)
{
    for (const char* name : {"iso0", "front", "bottom", "iso5"}) {
        SCOPED_TRACE(name);
        Camera cam;
        cam.reset(kR);
        cam.set_view(name);
        cam.DH = 33;
        cam.DV = -71;
        const CameraFrame f = cam.step(kR, 640, 480);
        EXPECT_NEAR(f.light[0], 0.0f, 1e-6f);
        EXPECT_NEAR(f.light[1], 0.0f, 1e-6f);
        EXPECT_NEAR(f.light[2], static_cast<float>(-2.5 * kR), 1e-5f);
    }
}

TEST(Camera, GuardsWidenADegenerateWindow)
{
    Camera cam;
    cam.reset(kR);
    // Capture has to end before another one starts, so the text is fetched straight after the step
    // and compared later.
    testing::internal::CaptureStdout();
    // A radius of zero collapses width, height and depth together, so all three guards fire in
    // this one step, in the order of the expected text.
    const CameraFrame f = cam.step(0.0, 500, 500);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "right==left\ntop==bottom\nnear==far\n");
    EXPECT_EQ(f.right, 1.0);
    EXPECT_EQ(f.top, 1.0);
    EXPECT_EQ(f.far_, 1.0);
    for (const auto& row : f.mvp)
        for (float v : row) EXPECT_TRUE(std::isfinite(v));
}

TEST(Camera, NormalFrameWritesNothing)
{
    Camera cam;
    cam.reset(kR);
    testing::internal::CaptureStdout();
    cam.step(kR, 500, 500);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A zero-size surface is taken as one pixel, so nothing divides by zero.
TEST(Camera, ZeroSizeSurfaceStaysFinite)
{
    // Covers both sides zero, each side alone, and negative sizes. The pan is non-zero so that its
    // conversion from pixels to scene units is exercised too. Empty output shows that the size is
    // corrected before the window guards are reached.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 300}, std::pair{300, 0}, std::pair{-5, -5}}) {
        Camera cam;
        cam.reset(kR);
        cam.mPanX = 12;
        testing::internal::CaptureStdout();
        const CameraFrame f = cam.step(kR, w, h);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        for (const auto& row : f.mvp)
            for (float v : row) EXPECT_TRUE(std::isfinite(v)) << w << "x" << h;
    }
}

TEST(Camera, StepAllocatesNothing)
{
    Camera cam;
    cam.reset(kR);
    // One step runs before counting, so anything allocated only on first use is not held against
    // the loop.
    cam.step(kR, 500, 500);
    const long before = g_allocations.load();
    t_counting = true;
    // Each pass has a new turn and a new zoom, so the rotation and pan rescale paths run too, not
    // just an idle frame.
    for (int i = 0; i < 100; ++i) {
        cam.DH = 1;
        cam.Vscale = static_cast<float>(i);
        cam.step(kR, 500, 400);
    }
    // Counting stops before the check, because the test framework may allocate.
    t_counting = false;
    EXPECT_EQ(g_allocations.load(), before);
}

// Fit: whatever the zoom, pan and pending turn, the box's turned corners fill the window's
// shorter extent (with the margin) and sit in its middle.
TEST(Camera, FitFillsTheWindowWithTheBox)
{
    struct Row {
        const char* name;
        const char* view;
        float dh;
        int width, height;
    } rows[] = {{"top, wide", "top", 0, 800, 400},
                {"front, tall", "front", 0, 300, 600},
                {"iso0 with a pending turn", "iso0", 30, 500, 500}};
    // The order is x min, x max, y min, y max, z min, z max. The box is off the scene centre, so a
    // fit that only zoomed would fail the centring checks.
    const std::array<double, 6> box{0.5, 2.5, -1.0, 0.0, -0.2, 0.3};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Camera c;
        c.reset(kR);
        c.set_view(row.view);
        c.Vscale = 250;
        c.mPanX = 70;
        c.mPanY = -30;
        c.DH = row.dh;
        c.fit(box, kR, row.width, row.height, 0.05);
        // The fit takes the pending turn into account and clears it; otherwise the next step would
        // turn the box again after it was measured.
        EXPECT_EQ(c.DH, 0.0f);
        const CameraFrame f = c.step(kR, row.width, row.height);
        double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
        // The three bits of k choose min or max for x, y and z. For k = 5 the corner is (2.5,
        // -1.0, 0.3).
        for (int k = 0; k < 8; ++k) {
            const Vec4 p{float(box[(k & 1) ? 1 : 0]), float(box[(k & 2) ? 3 : 2]),
                         float(box[(k & 4) ? 5 : 4]), 1.0f};
            const Vec4 clip = transform(f.mvp, p);
            for (int a = 0; a < 2; ++a) {
                lo[a] = std::min(lo[a], double(clip[a]));
                hi[a] = std::max(hi[a], double(clip[a]));
            }
        }
        // In normalised coordinates: the tighter axis spans 2 / 1.05, the box is centred.
        const double span = std::max(hi[0] - lo[0], hi[1] - lo[1]);
        EXPECT_NEAR(span, 2.0 / 1.05, 1e-3);
        // Neither axis may pass the margin. Seen from "front" at 300 by 600 the box is 2 by 0.5,
        // so the width is the tight axis and the height stays well below the limit.
        EXPECT_LE(hi[0] - lo[0], 2.0 / 1.05 + 1e-3);
        EXPECT_LE(hi[1] - lo[1], 2.0 / 1.05 + 1e-3);
        EXPECT_NEAR(lo[0] + hi[0], 0.0, 1e-3);
        EXPECT_NEAR(lo[1] + hi[1], 0.0, 1e-3);
    }
}

// Zooming about a pixel keeps the scene point under it, in and out, with a pan already made and
// several zooms before a frame; the clamp still holds.
TEST(Camera, ZoomAboutKeepsThePointUnderThePixel)
{
    Camera c;
    c.reset(kR);
    c.set_view("top");
    c.mPanX = 25;
    CameraFrame f = c.step(kR, 640, 480);
    const double px = 500, py = 120;
    // The scene point under (px, py) now.
    const auto under = [](const CameraFrame& frame, double x, double y) {
        // One scale serves both directions because pixels are square. Pixel y counts down from the
        // top edge, hence the minus sign below.
        const double k = (frame.right - frame.left) / 640.0;
        return std::array<double, 2>{frame.left + x * k, frame.top - y * k};
    };
    const std::array<double, 2> before = under(f, px, py);
    // No step runs between these calls, so each has to build on the zoom and pan left by the one
    // before, not on the last drawn frame.
    for (const float steps : {-30.0f, -30.0f, 45.0f}) c.zoom_about(steps, px, py, 640, 480);
    f = c.step(kR, 640, 480);
    const std::array<double, 2> after = under(f, px, py);
    EXPECT_NEAR(after[0], before[0], 1e-4);
    EXPECT_NEAR(after[1], before[1], 1e-4);
    // Steps add up in Vscale: -30 - 30 + 45 = -15.
    EXPECT_FLOAT_EQ(c.Vscale, 1.0f - 15.0f);
    // The limit is checked without a step, so zoom_about has to clamp by itself.
    c.zoom_about(-1000, px, py, 640, 480);
    EXPECT_FLOAT_EQ(c.Vscale, -98.0f);
}

}  // namespace
}  // namespace tessik
