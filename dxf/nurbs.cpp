/*
 * Evaluates rational B-splines and turns them into point lists for chords. The NURBSClass
 * constructor multiplies each control point by its weight and hands the resulting triples to a
 * BSplineClass, whose constructor checks counts, degree and knot order before anything is
 * evaluated. For a parameter, findspan picks the knot span, the basis functions of that span blend
 * degree + 1 triples, and dividing by the blended weight gives the plane point. calc_curve drives
 * this through point_at, letting walk_chords choose the parameters.
 */
#include "dxf/nurbs.h"

#include "dxf/chord_walk.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tessik {
namespace {

// "%6.3f": fixed notation, three decimals, right-aligned in six places.
std::string fixed3_width6(double v)
{
    std::array<char, 64> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 3);
    std::string s(buf.data(), res.ptr);
    // Six is a minimum width: 1.5 becomes "1.500" with one space before it, while 1234.5 keeps all
    // eight characters.
    if (s.size() < 6) s.insert(0, 6 - s.size(), ' ');
    return s;
}

// Below this fraction of the parameter range a sampling step no longer halves: such a stretch
// is a jump in the curve (degree 0, or a knot repeated beyond the degree), and its chord is
// accepted as it stands.
constexpr double kMinStepFraction = 1e-12;

}  // namespace

std::string PointClass::str() const
{
    return "X ->" + fixed3_width6(x) + "  Y ->" + fixed3_width6(y);
}

BSplineClass::BSplineClass(int p, std::vector<double> knots, std::vector<std::vector<double>> cpts)
    : degree(p), Knots(std::move(knots)), CPts(std::move(cpts))
{
    // The evaluation loops use these stored lengths as bounds, so they must stay in step with the
    // public lists.
    Knots_len = Knots.size();
    CPts_len = CPts.size();
    CPt_len = CPts.empty() ? 0 : CPts.front().size();
    // The sign is tested before the cast, since a negative degree would turn into a huge unsigned
    // number.
    if (degree >= 0 && CPts_len < static_cast<std::size_t>(degree) + 1) {
        throw DxfError("SPLINE: degree greater than number of control points.");
    }
    // Degree 3 with 4 control points, for example, needs exactly 8 knots.
    if (degree < 0 || Knots_len != CPts_len + static_cast<std::size_t>(degree) + 1) {
        throw DxfError("SPLINE: Knot/Control Point/degree number error.");
    }
    // basis and evaluate_point use fixed arrays of kMaxDegree + 1 entries, which a higher degree
    // would overrun.
    if (degree > kMaxDegree) {
        throw DxfError("SPLINE: degree greater than " + std::to_string(kMaxDegree) +
                       " is not supported.");
    }
    for (const auto& pt : CPts) {
        if (pt.size() != CPt_len || CPt_len == 0) {
            throw DxfError("SPLINE: control points of different sizes.");
        }
    }
    // Equal neighbours pass, because repeated knots are how a vector is clamped.
    for (std::size_t i = 1; i < Knots_len; ++i) {
        if (Knots[i] < Knots[i - 1]) throw DxfError("SPLINE: knots are not in ascending order.");
    }
}

// Bisection over the knots. With degree 2 and knots 0,0,0,1,2,2,2, u = 0.5 tries spans 4 and 3 and
// settles on 2, while u = 2 takes the early return and gives 3.
std::size_t BSplineClass::findspan(double u) const
{
    const std::size_t p = static_cast<std::size_t>(degree);
    const std::size_t m = Knots_len - 1;
    // The curve is defined over [U(p), U(m-p)]; its end U(m-p) closes span n = m - p - 1 (for a
    // clamped vector U(m-p) is the last knot). A parameter a rounding error beyond it is taken
    // as the end too.
    if (u >= Knots[m - p]) return m - p - 1;
    std::size_t low = p;
    std::size_t high = m + 1;
    std::size_t mid = (low + high) / 2;
    // Ascending knots keep u below U[high], so every round narrows [low, high]; the bound on
    // rounds is a second guard.
    for (int round = 0; round < 200; ++round) {
        // The order of the tests matters: for degree 0 and two knots the first mid is the last
        // index, and u < Knots[mid] then keeps Knots[mid + 1] from being read.
        if (!(u < Knots[mid] || u >= Knots[mid + 1])) break;
        if (u < Knots[mid]) {
            high = mid;
        } else {
            low = mid;
        }
        mid = (low + high) / 2;
        // The ends meet when u lies below U(p); the result is then p.
        if (low == high) break;
    }
    return mid;
}

// A span blends control points span - degree to span, so span itself must be a valid index into
// CPts.
void BSplineClass::check_span(std::size_t span) const
{
    if (span + 1 > CPts_len) {
        throw DxfError(
            "SPLINE: knot vector not clamped at its end (the curve needs control points beyond "
            "the last).");
    }
}

// Builds the basis degree by degree in ndu, then derives each derivative from differences of
// lower-degree values. In ndu, entries on and above the diagonal are basis values, with the degree
// as column; those below it are the knot differences, kept as divisors for the second half.
std::vector<std::vector<double>> BSplineClass::ders_basis_functions(std::size_t span, double u,
                                                                    int n) const
{
    const int p = degree;
    const auto up = static_cast<std::size_t>(p);
    // The loops read Knots[span + 1 - p] to Knots[span + p]; this check keeps both ends inside the
    // vector.
    if (span < up || span + up >= Knots_len) {
        throw DxfError("SPLINE: span outside the knot vector.");
    }
    // Derivatives above the degree vanish, so no rows are made for them; bspline_ders_evaluate
    // supplies those as zeros.
    n = std::clamp(n, 0, p);
    const auto U = [&](std::size_t i) { return Knots[i]; };
    std::vector<std::vector<double>> ndu(up + 1, std::vector<double>(up + 1, 0.0));
    std::vector<double> left(up + 1, 0.0), right(up + 1, 0.0);
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - U(span + 1 - j);
        right[j] = U(span + j) - u;
        double saved = 0.0;
        // Each lower-degree value is shared between two neighbours, and saved carries the
        // right-hand part to the next r. For degree 1, knots 0,0,1,1 and u = 0.25 the values
        // become 0.75 and 0.25.
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];
            if (ndu[j][r] == 0.0) throw DxfError("SPLINE: division by zero (zero knot interval).");
            const double temp = ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    std::vector<std::vector<double>> ders(static_cast<std::size_t>(n) + 1,
                                          std::vector<double>(up + 1, 0.0));
    for (int j = 0; j <= p; ++j) ders[0][j] = ndu[j][p];
    // Two rows suffice, since the coefficients of derivative k need only those of k - 1; s1 and s2
    // swap roles after each k.
    std::vector<std::vector<double>> a(2, std::vector<double>(up + 1, 0.0));
    const auto divide = [](double num, double den) {
        if (den == 0.0) throw DxfError("SPLINE: division by zero (zero knot interval).");
        return num / den;
    };
    for (int r = 0; r <= p; ++r) {
        int s1 = 0;
        int s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= n; ++k) {
            double d = 0.0;
            const int rk = r - k;
            const int pk = p - k;
            if (r >= k) {
                a[s2][0] = divide(a[s1][0], ndu[pk + 1][rk]);
                d = a[s2][0] * ndu[rk][pk];
            }
            // j1 and j2 keep rk + j between 0 and pk, so only existing functions of degree p - k
            // are touched.
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][j] = divide(a[s1][j] - a[s1][j - 1], ndu[pk + 1][rk + j]);
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = divide(-a[s1][k - 1], ndu[pk + 1][r]);
                d += a[s2][k] * ndu[r][pk];
            }
            ders[k][r] = d;
            std::swap(s1, s2);
        }
    }
    // The rows still lack the factor p(p-1)...(p-k+1): for degree 3 that is 3, 6 and 6 for the
    // first, second and third derivative.
    double factor = p;
    for (int k = 1; k <= n; ++k) {
        for (int j = 0; j <= p; ++j) ders[k][j] *= factor;
        factor *= p - k;
    }
    return ders;
}

std::vector<std::vector<double>> BSplineClass::bspline_ders_evaluate(int n, double u) const
{
    n = std::max(n, 0);
    const std::size_t span = findspan(u);
    check_span(span);
    const int du = std::min(n, degree);
    const auto nders = ders_basis_functions(span, u, du);
    std::vector<std::vector<double>> ck(static_cast<std::size_t>(n) + 1,
                                        std::vector<double>(CPt_len, 0.0));
    // Basis column j belongs to control point span - degree + j.
    const std::size_t first = span - static_cast<std::size_t>(degree);
    for (int k = 0; k <= du; ++k) {
        for (int j = 0; j <= degree; ++j) {
            const auto& pt = CPts[first + static_cast<std::size_t>(j)];
            for (std::size_t c = 0; c < CPt_len; ++c) ck[k][c] += nders[k][j] * pt[c];
        }
    }
    return ck;
}

// N must have room for degree + 1 values.
void BSplineClass::basis(std::size_t span, double u, double* N) const
{
    // Row 0 of ders_basis_functions, by the same operations in the same order, without the
    // derivative tables.
    const int p = degree;
    std::array<double, kMaxDegree + 1> left{};
    std::array<double, kMaxDegree + 1> right{};
    N[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - Knots[span + 1 - j];
        right[j] = Knots[span + j] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double den = right[r + 1] + left[j - r];
            if (den == 0.0) throw DxfError("SPLINE: division by zero (zero knot interval).");
            // N[r] is read into temp before the next line overwrites it, which lets one array hold
            // both the old and the new degree.
            const double temp = N[r] / den;
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
}

void BSplineClass::evaluate_point(double u, double* out) const
{
    const std::size_t span = findspan(u);
    check_span(span);
    std::array<double, kMaxDegree + 1> N{};
    basis(span, u, N.data());
    for (std::size_t c = 0; c < CPt_len; ++c) out[c] = 0.0;
    const std::size_t first = span - static_cast<std::size_t>(degree);
    for (int j = 0; j <= degree; ++j) {
        const auto& pt = CPts[first + static_cast<std::size_t>(j)];
        for (std::size_t c = 0; c < CPt_len; ++c) out[c] += N[j] * pt[c];
    }
}

NURBSClass::NURBSClass(int p, std::vector<double> knots, std::vector<double> weights,
                       std::vector<PointClass> cpoints)
    : degree(p), Knots(std::move(knots)), CPoints(std::move(cpoints)), Weights(std::move(weights))
{
    CPts_2_HCPts();
    // HCPts must be filled by now. BSpline gets its own copies, so later changes to Knots or HCPts
    // do not reach the evaluation.
    BSpline = BSplineClass(degree, Knots, HCPts);
}

void NURBSClass::CPts_2_HCPts()
{
    if (Weights.size() < CPoints.size()) {
        throw DxfError("SPLINE: fewer weights than control points.");
    }
    // Points are appended to HCPts without clearing it, so a second call would add them all again.
    HCPts.reserve(HCPts.size() + CPoints.size());
    for (std::size_t i = 0; i < CPoints.size(); ++i) {
        const double w = Weights[i];
        // Point (2, 3) with weight 0.5 is stored as (1, 1.5, 0.5).
        HCPts.push_back({CPoints[i].x * w, CPoints[i].y * w, w});
    }
}

PointClass NURBSClass::HPt_2_Pt(const std::vector<double>& hpt)
{
    if (hpt.size() < 3) throw DxfError("SPLINE: homogeneous point without weight.");
    const double w = hpt.back();
    if (w == 0.0) throw DxfError("SPLINE: division by zero (weight sum 0 at a curve point).");
    return PointClass(hpt[0] / w, hpt[1] / w);
}

PointClass NURBSClass::NURBS_evaluate(int n, double u) const
{
    const auto ck = BSpline.bspline_ders_evaluate(n, u);
    // Only row 0, the point itself, is used; a larger n adds work but does not change the result.
    return HPt_2_Pt(ck[0]);
}

PointClass NURBSClass::point_at(double u) const
{
    // Three values match the triples that CPts_2_HCPts builds.
    double h[3];
    BSpline.evaluate_point(u, h);
    if (h[2] == 0.0) throw DxfError("SPLINE: division by zero (weight sum 0 at a curve point).");
    return PointClass(h[0] / h[2], h[1] / h[2]);
}

std::vector<PointClass> NURBSClass::calc_curve(int /*n*/, double lin_tol,
                                               std::size_t max_points) const
{
    if (Knots.empty()) throw DxfError("SPLINE: no knots.");
    // The curve is defined from U(p) to U(m-p): outside that range fewer than p + 1 basis
    // functions are non-zero. A clamped vector repeats its first and last knot p + 1 times, so
    // there the range is the whole vector; unclamped and periodic vectors start later and end
    // earlier.
    const auto p = static_cast<std::size_t>(std::max(degree, 0));
    // With at least 2p + 2 knots, both indices below are valid and first comes before last.
    if (Knots.size() < 2 * p + 2) throw DxfError("SPLINE: Knot/Control Point/degree number error.");
    const double first = Knots[p];
    const double last = Knots[Knots.size() - 1 - p];
    // The first step is a third of the first knot span with a length.
    double step = 0.0;
    // Knots equal to the start are skipped: 0,0,0,1,2,2,2 with degree 2 gives a step of 1/3.
    for (std::size_t i = p + 1; i < Knots.size(); ++i) {
        if (Knots[i] != first) {
            step = (Knots[i] - first) / 3.0;
            break;
        }
    }
    // The negated comparisons also refuse NaN.
    if (!(step > 0.0) || !std::isfinite(step) || !(last > first)) {
        throw DxfError("SPLINE: knot vector without a span of positive length.");
    }
    // The floor grows with the size of the parameters, not just their spread: knots reaching 1000
    // give 1e-9, so a step does not vanish in rounding when added to u.
    const double min_step = std::max({std::abs(last), std::abs(first), 1.0}) * kMinStepFraction;

    std::vector<PointClass> points;
    // The callback below adds only the end of each chord, so the start of the curve is stored
    // here.
    points.push_back(point_at(first));
    const auto point = [this](double u) {
        const PointClass at = point_at(u);
        return std::array<double, 2>{at.x, at.y};
    };
    dxf::walk_chords(point, first, last, step, min_step, lin_tol,
                     [&](const std::array<double, 2>&, const std::array<double, 2>& p2) {
                         // The starting point counts towards max_points too.
                         if (points.size() >= max_points) {
                             throw DxfError("SPLINE: more than " + std::to_string(max_points) +
                                            " points needed for the tolerance.");
                         }
                         points.push_back(PointClass(p2[0], p2[1]));
                     });
    return points;
}

}  // namespace tessik
