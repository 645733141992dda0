#include "view/core/camera.h"

#include "base/console_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessik {

namespace {

struct Turn {
    double angle, x, y, z;
};

struct NamedView {
    std::string_view name;
    int count;
    Turn turns[4];
};

// Zoom: each step of Vscale changes the visible size by 1 % (kZoomMultiplier steps per unit of
// scale factor), and the scale factor stays within [kScaleFactorMin, kScaleFactorMax].
constexpr double kZoomMultiplier = 100.0;
constexpr double kScaleFactorMin = 0.01;
constexpr double kScaleFactorMax = 5.0;

// The twelve orientations, each a list of turns applied in order on the right.
constexpr NamedView kViews[] = {
    {"front", 1, {{-90, 1, 0, 0}}},
    {"left", 2, {{-90, 1, 0, 0}, {90, 0, 0, 1}}},
    {"right", 2, {{-90, 1, 0, 0}, {-90, 0, 0, 1}}},
    {"top", 0, {}},
    {"bottom", 1, {{180, 1, 0, 0}}},
    {"back", 2, {{90, 1, 0, 0}, {180, 0, 1, 0}}},
    {"iso0", 3, {{-90, 1, 0, 0}, {45, 1, 0, 0}, {45, 0, 0, -1}}},
    {"iso1", 3, {{-90, 1, 0, 0}, {45, 1, 0, 0}, {-45, 0, 0, -1}}},
    {"iso2", 3, {{-90, 1, 0, 0}, {-45, 1, 0, 0}, {-45, 0, 0, -1}}},
    {"iso3", 3, {{-90, 1, 0, 0}, {-45, 1, 0, 0}, {45, 0, 0, -1}}},
    {"iso4", 4, {{90, 1, 0, 0}, {180, 0, 1, 0}, {-45, 1, 0, 0}, {-45, 0, 0, -1}}},
    {"iso5", 4, {{90, 1, 0, 0}, {180, 0, 1, 0}, {45, 1, 0, 0}, {-45, 0, 0, -1}}},
};

}  // namespace

void Camera::set_view(std::string_view orientation)
{
    Vscale = VscaleDefault;
    mPanX = 0.0f;
    mPanY = 0.0f;
    scale_factor_last = 1.0f;
    mAccumulatedRotation = identity_matrix();
    for (const NamedView& view : kViews) {
        if (view.name != orientation) continue;
        for (int i = 0; i < view.count; ++i) {
            const Turn& t = view.turns[i];
            mAccumulatedRotation = rotate_matrix(mAccumulatedRotation, t.angle, t.x, t.y, t.z);
        }
        break;
    }
}

void Camera::reset(double radius)
{
    Vscale = 1.0f;
    VscaleDefault = 1.0f;
    mLightPosInModelSpace = {0.0f, 0.0f, 0.0f, 1.0f};
    set_view("iso0");
    mViewMatrix = setLookAtM(0.0, 0.0, 0.0 + 5.0 * radius, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

CameraFrame Camera::step(double radius, int width, int height)
{
    CameraFrame f;

    // 1. Light: fixed to the camera, halfway between the eye and the scene's centre.
    const Mat4 light_model = translate_matrix(identity_matrix(), 0.0, 0.0, 2.5 * radius);
    const Vec4 light_scene = transform(light_model, mLightPosInModelSpace);
    const Vec4 light_eye = transform(mViewMatrix, light_scene);
    f.light = {light_eye[0], light_eye[1], light_eye[2]};

    // 2. Rotation about the screen's axes, multiplied on the left.
    const Mat4 c =
        rotate_matrix(rotate_matrix(identity_matrix(), DH, 0.0, 1.0, 0.0), DV, 1.0, 0.0, 0.0);
    mAccumulatedRotation = multiply(c, mAccumulatedRotation);
    const Mat4 model = multiply(identity_matrix(), mAccumulatedRotation);
    DV = 0.0f;
    DH = 0.0f;

    // 3. Aspect. A surface below one pixel is taken as one pixel (never divide by zero).
    const double w = static_cast<double>(static_cast<float>(std::max(width, 1)));
    const double h = static_cast<double>(static_cast<float>(std::max(height, 1)));
    const double ratio = w / h;
    const double wmax = ratio <= 1.0 ? radius : radius * ratio;
    const double hmax = wmax / ratio;

    // 4. Zoom clamp: scale factor in [0.01, 5.0].
    const double vscale_min = (kScaleFactorMin - 1.0) * kZoomMultiplier + 1.0;
    const double vscale_max = (kScaleFactorMax - 1.0) * kZoomMultiplier + 1.0;
    double vscale = std::max(vscale_min, static_cast<double>(Vscale));
    vscale = std::min(vscale_max, vscale);
    Vscale = static_cast<float>(vscale);
    const double scale_factor = 1.0 + (static_cast<double>(Vscale) - 1.0) / kZoomMultiplier;

    // 5. Pan rescale: the panned distance in scene units survives a change of zoom.
    const double pan_ratio = static_cast<double>(scale_factor_last) / scale_factor;
    mPanX = static_cast<float>(mPanX * pan_ratio);
    mPanY = static_cast<float>(mPanY * pan_ratio);

    // 6. Window; k is the size of one pixel in scene units.
    const double k = (wmax * scale_factor) / w * 2.0;
    double left = -wmax * scale_factor + mPanX * k;
    double right = wmax * scale_factor + mPanX * k;
    double bottom = -hmax * scale_factor + mPanY * k;
    double top = hmax * scale_factor + mPanY * k;

    // 7. Depth: -10 R .. 10 R around the eye.
    double far_ = 10.0 * std::min(wmax, hmax);
    double near_ = -far_;

    // 8.
    scale_factor_last = static_cast<float>(scale_factor);

    // 9. Guards.
    if (right == left) {
        right += 1.0;
        console_line("right==left");
    }
    if (top == bottom) {
        top += 1.0;
        console_line("top==bottom");
    }
    if (near_ == far_) {
        far_ += 1.0;
        console_line("near==far");
    }

    const Mat4 projection = orthoM(left, right, bottom, top, near_, far_);
    f.mv = multiply(mViewMatrix, model);
    f.mvp = multiply(projection, f.mv);
    f.left = left;
    f.right = right;
    f.bottom = bottom;
    f.top = top;
    f.near_ = near_;
    f.far_ = far_;
    f.wmax = wmax;
    f.hmax = hmax;
    f.scale_factor = scale_factor;
    return f;
}

namespace {

double vscale_clamped(double vscale)
{
    const double vscale_min = (kScaleFactorMin - 1.0) * kZoomMultiplier + 1.0;
    const double vscale_max = (kScaleFactorMax - 1.0) * kZoomMultiplier + 1.0;
    return std::min(vscale_max, std::max(vscale_min, vscale));
}

double scale_factor_of(float vscale)
{
    return 1.0 + (static_cast<double>(vscale) - 1.0) / kZoomMultiplier;
}

}  // namespace

void Camera::fit(const std::array<double, 6>& box, double radius, int width, int height,
                 double margin)
{
    // The pending rotation first, as the next step would apply it.
    const Mat4 c =
        rotate_matrix(rotate_matrix(identity_matrix(), DH, 0.0, 1.0, 0.0), DV, 1.0, 0.0, 0.0);
    mAccumulatedRotation = multiply(c, mAccumulatedRotation);
    DH = 0.0f;
    DV = 0.0f;
    // The box's extent across the screen: its corners turned (the view matrix only moves along
    // the line of sight).
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {box[(corner & 1) != 0 ? 1 : 0], box[(corner & 2) != 0 ? 3 : 2],
                             box[(corner & 4) != 0 ? 5 : 4]};
        for (int axis = 0; axis < 2; ++axis) {
            const auto& row = mAccumulatedRotation[static_cast<std::size_t>(axis)];
            const double v = row[0] * p[0] + row[1] * p[1] + row[2] * p[2];
            lo[axis] = std::min(lo[axis], v);
            hi[axis] = std::max(hi[axis], v);
        }
    }
    const double w = static_cast<double>(static_cast<float>(std::max(width, 1)));
    const double h = static_cast<double>(static_cast<float>(std::max(height, 1)));
    const double ratio = w / h;
    const double wmax = ratio <= 1.0 ? radius : radius * ratio;
    const double hmax = wmax / ratio;
    // The scale factor at which the box's width and height fit; a box of no size keeps the zoom.
    const double wanted =
        std::max((hi[0] - lo[0]) / (2.0 * wmax), (hi[1] - lo[1]) / (2.0 * hmax)) * (1.0 + margin);
    if (wanted > 0.0 && std::isfinite(wanted)) {
        Vscale = static_cast<float>(vscale_clamped((wanted - 1.0) * kZoomMultiplier + 1.0));
    } else {
        Vscale = static_cast<float>(vscale_clamped(Vscale));
    }
    const double scale_factor = scale_factor_of(Vscale);
    // The pan that puts the box's middle in the middle: k = 2 wmax sf / width scene units a pixel.
    const double k = (wmax * scale_factor) / w * 2.0;
    mPanX = static_cast<float>((lo[0] + hi[0]) / 2.0 / k);
    mPanY = static_cast<float>((lo[1] + hi[1]) / 2.0 / k);
    scale_factor_last = static_cast<float>(scale_factor);
}

void Camera::zoom_about(float steps, double x, double y, int width, int height)
{
    const double w = static_cast<double>(std::max(width, 1));
    const double h = static_cast<double>(std::max(height, 1));
    // The zoom and pan the next step would use now, and after the change.
    const double before = scale_factor_of(static_cast<float>(vscale_clamped(Vscale)));
    const double pan_x = mPanX * (scale_factor_last / before);
    const double pan_y = mPanY * (scale_factor_last / before);
    Vscale = static_cast<float>(vscale_clamped(static_cast<double>(Vscale) + steps));
    const double after = scale_factor_of(Vscale);
    // A pixel p shows the scene at (2 wmax sf / width) * (pan + p - width / 2) across (and the
    // same with height / 2 - p upwards): keep that while sf changes.
    const double dx = x - w / 2.0;
    const double dy = h / 2.0 - y;
    const double new_x = before / after * (pan_x + dx) - dx;
    const double new_y = before / after * (pan_y + dy) - dy;
    // The step rescales the pan by scale_factor_last / sf: undo that here.
    mPanX = static_cast<float>(new_x * (after / scale_factor_last));
    mPanY = static_cast<float>(new_y * (after / scale_factor_last));
}

}  // namespace tessik
