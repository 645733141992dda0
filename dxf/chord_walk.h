#pragma once
// Flattening a parametric curve into chords by adaptive steps, as SPLINE and ELLIPSE are.

#include <array>
#include <cmath>

namespace tessik::dxf {

// Walks the curve point_at(u), u from `first` to `last`, in chords. A step is halved while the
// curve's point at the step's middle lies farther than lin_tol from the chord's middle, unless
// it can shrink no further (it is not above min_step, or half of it no longer moves u); after
// each chord the step doubles. The last chord ends exactly at `last`. point_at returns
// std::array<double, 2>; chord(p1, p2) is told each chord in order, starting at point_at(first).
template <typename PointAt, typename Chord>
void walk_chords(const PointAt& point_at, double first, double last, double step, double min_step,
                 double lin_tol, const Chord& chord)
{
    double u = first;
    std::array<double, 2> p1 = point_at(u);
    while (u < last) {
        const bool to_end = step >= last - u;
        if (to_end) step = last - u;
        const double u2 = to_end ? last : u + step;
        const std::array<double, 2> p2 = point_at(u2);
        const std::array<double, 2> pm = point_at(u + step / 2.0);
        const double t = std::hypot(pm[0] - (p1[0] + p2[0]) / 2.0, pm[1] - (p1[1] + p2[1]) / 2.0);
        if (t > lin_tol && step > min_step && u + step / 2.0 > u) {
            step /= 2.0;
            continue;
        }
        chord(p1, p2);
        u = u2;
        step *= 2.0;
        p1 = p2;
    }
}

}  // namespace tessik::dxf
