// Curves flattened into chords within the tolerance: polyline bulges, ARC and CIRCLE, SPLINE
// (through NURBSClass) and ELLIPSE.

#include "dxf/flatten_parts.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tessik {

using dxf::kDeg;
using dxf::kPi;
using dxf::need;
using dxf::need_int;
using dxf::opt;

// Turns curved entities into chains of straight chords. The entity evaluators read group values,
// work out points along the curve and hand each pair of neighbouring points to store with a
// placement and a style, so a chord begins exactly where the last one ended. Polyline bulges take
// another path: bulge_chords returns a list, using Get_Angle for the direction of the chord and
// Transform to turn points into it, and bulge_coords changes its refusal into an error. Arcs,
// bulges and splines put a bound on their number of chords before any is stored, while the ellipse
// finds its steps as it goes.
std::array<double, 2> DXF_CLASS::Transform(double x, double y, double angle)
{
    return {x * std::cos(angle) - y * std::sin(angle), x * std::sin(angle) + y * std::cos(angle)};
}

double DXF_CLASS::Get_Angle(double y, double x)
{
    // With its arguments swapped, atan2 measures from the y axis, so 90 minus it is the
    // counter-clockwise angle from the x axis, brought into 0 up to 360. For y = -1, x = 0 this is
    // 90 - 180 = -90, hence 270.
    double angle = 90.0 - std::atan2(x, y) / kDeg;
    if (angle < 0.0) angle += 360.0;
    return angle;
}

DxfSegmentList DXF_CLASS::bulge_coords(double x0, double y0, double x1, double y1, double bulge,
                                       double lin_tol)
{
    auto chords = bulge_chords(x0, y0, x1, y1, bulge, lin_tol, kMaxSegments);
    if (!chords) {
        throw DxfError("DXF Import: more than " + std::to_string(kMaxSegments) +
                       " segments needed; drawing not loaded completely.");
    }
    return std::move(*chords);
}

// Works in a frame with the start point at the origin and the chord along x, then turns and shifts
// each point into place. From (0,0) to (2,0) with bulge 1, alpha is 90 degrees, R is 1 and L is 0;
// the middle point is (1,1), which side = -1 turns into (1,-1). An empty result means more than
// limit chords are needed.
std::optional<DxfSegmentList> DXF_CLASS::bulge_chords(double x0, double y0, double x1, double y1,
                                                      double bulge, double lin_tol,
                                                      std::size_t limit)
{
    double side = -1.0;
    if (bulge < 0.0) {
        bulge = -bulge;
        side = 1.0;
    }
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double c = std::sqrt(dx * dx + dy * dy);
    // A chord of no length, or no bulge at all, is one straight segment.
    if (c < Zero || bulge == 0.0) return DxfSegmentList{{x0, y0, x1, y1}};
    const double alpha = 2.0 * std::atan(bulge);  // half the included angle
    const double R = c / (2.0 * std::sin(alpha));
    // Signed distance from the chord to the centre: it goes negative once the bulge exceeds 1,
    // which lets the same formulas serve arcs larger than a half circle.
    const double L = R * std::cos(alpha);
    // A chord spanning the angle s departs from its arc by R * (1 - cos(s / 2)); solving for
    // lin_tol gives the step. R = 1 and a tolerance of 0.01 give about 0.283, so a half circle
    // takes 12 chords.
    const double step = lin_tol < R ? 2.0 * std::acos((R - lin_tol) / R) : kPi / 4.0;
    // When the step rounds to zero, a bulge so small that its sagitta (bulge * chord / 2) is
    // within the tolerance is one chord; anything else would need more chords than counted.
    const double n_real = step > 0.0                   ? std::ceil(2.0 * alpha / step)
                          : bulge * c / 2.0 <= lin_tol ? 1.0
                                                       : HUGE_VAL;
    // Written as a negated comparison so that NaN is refused along with HUGE_VAL, before the
    // conversion to an integer.
    if (!(n_real <= static_cast<double>(limit))) return std::nullopt;
    const auto n = static_cast<std::size_t>(std::max(1.0, n_real));
    const double phi = Get_Angle(dy / c, dx / c) * kDeg;
    DxfSegmentList out;
    out.reserve(n);
    double px = x0, py = y0;
    for (std::size_t k = 1; k < n; ++k) {
        const double theta =
            alpha - static_cast<double>(k) * (2.0 * alpha / static_cast<double>(n));
        const double xp = c / 2.0 - R * std::sin(theta);
        const double yp = R * std::cos(theta) - L;
        const auto t = Transform(xp, side * yp, phi);
        const double qx = t[0] + x0, qy = t[1] + y0;
        out.push_back({px, py, qx, qy});
        px = qx, py = qy;
    }
    // The last chord ends on the given end point, not a computed one, so rounding leaves no gap
    // before the next polyline segment.
    out.push_back({px, py, x1, y1});
    return out;
}

// ARC and CIRCLE (the whole turn): chords of equal angle, each within the tolerance, at least two.
void DXF_CLASS::eval_arc(const dxf::Entity& e, const Context& ctx)
{
    const double lin_tol = ctx.lin_tol;
    const double x = need(e, 10), y = need(e, 20), r = need(e, 40);
    double start = 0.0, end = 360.0;
    if (e.type == "ARC") start = need(e, 50), end = need(e, 51);
    // An arc across zero degrees is unwrapped: 350 to 10 becomes 350 to 370, a sweep of 20.
    if (end < start) end += 360.0;
    const double delta = end - start;
    const double step = lin_tol < r ? 2.0 * std::acos((r - lin_tol) / r) / kDeg : 45.0;
    double n_real = step > 0.0 ? std::floor(delta / step) : (delta > 0.0 ? HUGE_VAL : 0.0);
    // NaN becomes HUGE_VAL, so reserve_segments gets it as an excessive count and not as two
    // chords.
    if (!(n_real >= 2.0)) n_real = std::isnan(n_real) ? HUGE_VAL : 2.0;
    reserve_segments(n_real);
    const auto n = static_cast<std::size_t>(n_real);
    const dxf::Affine at = ctx.place.then_after(dxf::ocs_of(e, opt(e, 30, 0.0)));
    const double inc = delta / static_cast<double>(n);
    double px = x + r * std::cos(start * kDeg), py = y + r * std::sin(start * kDeg);
    for (std::size_t k = 1; k <= n; ++k) {
        const double ang = (start + static_cast<double>(k) * inc) * kDeg;
        const double qx = x + r * std::cos(ang), qy = y + r * std::sin(ang);
        store({px, py, qx, qy}, at, ctx.style);
        px = qx, py = qy;
    }
}

void DXF_CLASS::eval_spline(const dxf::Entity& e, const Context& ctx)
{
    need_int(e, 70);  // flags: no bit of them changes the curve
    // The clamp keeps the later cast to int from changing the value.
    const auto degree = std::clamp<std::int64_t>(need_int(e, 71), -1, 1 << 20);
    auto knots = e.data.numbers(40);
    if (knots.empty()) dxf::missing_code(e, 40);
    auto weights = e.data.has(41) ? e.data.numbers(41) : std::vector<double>(knots.size(), 1.0);
    if (knots.size() == 1) throw DxfError("DXF Import: SPLINE with a single knot");
    const auto [kmin, kmax] = std::minmax_element(knots.begin(), knots.end());
    // Both values are copied before the loop below overwrites the knots that kmin and kmax point
    // to. Knots 2, 2, 4, 6, 6 become 0, 0, 0.5, 1, 1.
    const double lo = *kmin, range = *kmax - *kmin;
    if (range == 0.0) throw DxfError("DXF Import: SPLINE whose knots are all equal");
    if (!std::isfinite(range)) throw DxfError("DXF Import: SPLINE knots out of range");
    for (auto& k : knots) k = (k - lo) / range;
    const auto xs = e.data.numbers(10), ys = e.data.numbers(20);
    if (xs.size() < 2 || ys.size() < 2) {
        dxf_message("DXF Import zero length SPLINE Ignored");
        return;
    }
    std::vector<PointClass> cpoints;
    const std::size_t count = std::min(xs.size(), ys.size());
    cpoints.reserve(count);
    for (std::size_t k = 0; k < count; ++k) cpoints.emplace_back(xs[k], ys[k]);
    const NURBSClass curve(static_cast<int>(degree), std::move(knots), std::move(weights),
                           std::move(cpoints));
    // A chain of n points makes n - 1 segments, hence one point more than the segments left.
    const auto points = curve.calc_curve(0, ctx.lin_tol, segments_left() + 1);
    for (std::size_t k = 1; k < points.size(); ++k) {
        store({points[k - 1].x, points[k - 1].y, points[k].x, points[k].y}, ctx.place, ctx.style);
    }
}

// ELLIPSE: steps halved until the chord's middle lies within the tolerance, doubled after each
// accepted chord.
void DXF_CLASS::eval_ellipse(const dxf::Entity& e, const Context& ctx)
{
    const double cx = need(e, 10), cy = need(e, 20);
    const double mx = need(e, 11), my = need(e, 21);
    const double ratio = need(e, 40);
    double start = need(e, 41) / kDeg, end = need(e, 42) / kDeg;
    // The parameters arrive in radians and are held in degrees only for this unwrapping.
    if (end < start) end += 360.0;
    start *= kDeg, end *= kDeg;
    const double rotation = std::atan2(my, mx);
    const double a = std::hypot(mx, my), b = a * ratio;
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    // The minor axis is the extrusion crossed with the major axis; with the default
    // extrusion this is the major axis turned a quarter counter-clockwise.
    const double nx0 = opt(e, 210, 0.0), ny0 = opt(e, 220, 0.0), nz0 = opt(e, 230, 1.0);
    const double nlen = std::sqrt(nx0 * nx0 + ny0 * ny0 + nz0 * nz0);
    const bool plain =
        (nx0 == 0.0 && ny0 == 0.0 && nz0 > 0.0) || !(nlen > 0.0) || !std::isfinite(nlen);
    double vx = 0.0, vy = 0.0;
    if (!plain) {
        const double nx = nx0 / nlen, ny = ny0 / nlen, nz = nz0 / nlen;
        const double mz = opt(e, 31, 0.0);
        // Only x and y of the cross product are kept. Extrusion (0,0,-1), major axis (2,0) and
        // ratio 0.5 give (0,-1), so the curve runs clockwise.
        vx = ratio * (ny * mz - nz * my);
        vy = ratio * (nz * mx - nx * mz);
    }
    const auto point = [&](double t) -> std::array<double, 2> {
        if (plain) {
            return {cx + a * std::cos(t) * cr - b * std::sin(t) * sr,
                    cy + a * std::cos(t) * sr + b * std::sin(t) * cr};
        }
        return {cx + std::cos(t) * mx + std::sin(t) * vx, cy + std::cos(t) * my + std::sin(t) * vy};
    };
    double phi = start;
    auto p1 = point(start);
    double step = kPi / 90.0;
    // Scaled with the end parameter, because a step too small beside phi would be lost in rounding
    // and the loop would not advance.
    const double min_step = std::max(1.0, std::abs(end)) * 1e-12;
    while (phi < end) {
        const bool to_end = step >= end - phi;
        if (to_end) step = end - phi;
        // Taking end itself, not a rounded sum, makes the loop finish exactly there.
        const double phi2 = to_end ? end : phi + step;
        const auto p2 = point(phi2);
        const auto pm = point(phi + step / 2.0);
        const double t = std::hypot(pm[0] - (p1[0] + p2[0]) / 2.0, pm[1] - (p1[1] + p2[1]) / 2.0);
        // A step that can shrink no further is accepted as it stands.
        if (t > ctx.lin_tol && step > min_step && phi + step / 2.0 > phi) {
            // phi and p1 stay as they are, so the same chord is tried again at half the length.
            step /= 2.0;
            continue;
        }
        store({p1[0], p1[1], p2[0], p2[1]}, ctx.place, ctx.style);
        phi = phi2;
        step *= 2.0;
        p1 = p2;
    }
}

}  // namespace tessik
