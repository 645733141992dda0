// NURBS and B-spline evaluation against points of the true curves.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "dxf/nurbs.h"

namespace tessik {
namespace {

NURBSClass quarter_circle()
{
    return NURBSClass(2, {0, 0, 0, 1, 1, 1}, {1, std::sqrt(0.5), 1}, {{1, 0}, {1, 1}, {0, 1}});
}

TEST(Nurbs, PointText)
{
    EXPECT_EQ(PointClass(1.5, -2).str(), "X -> 1.500  Y ->-2.000");
    EXPECT_EQ(PointClass().str(), "X -> 0.000  Y -> 0.000");
    EXPECT_EQ(PointClass(-123.4567, 1234.5).str(), "X ->-123.457  Y ->1234.500");
}

TEST(Nurbs, QuarterCircleIsExact)
{
    const auto curve = quarter_circle();
    const auto pts = curve.calc_curve(0, 0.0005);
    ASSERT_EQ(pts.size(), 45u);
    EXPECT_EQ(pts.front().x, 1.0);
    EXPECT_EQ(pts.front().y, 0.0);
    EXPECT_NEAR(pts.back().x, 0.0, 1e-15);
    EXPECT_NEAR(pts.back().y, 1.0, 1e-15);
    for (const auto& p : pts) EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12);
    // Every chord's middle lies within the tolerance of the arc.
    for (std::size_t k = 1; k < pts.size(); ++k) {
        const double mx = (pts[k - 1].x + pts[k].x) / 2, my = (pts[k - 1].y + pts[k].y) / 2;
        EXPECT_LE(1.0 - std::hypot(mx, my), 0.0005);
    }
    // The rational quadratic's parameter 1/2 is the point at 45 degrees.
    const auto mid = curve.NURBS_evaluate(0, 0.5);
    EXPECT_NEAR(mid.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(mid.y, std::sqrt(0.5), 1e-15);
}

TEST(Nurbs, CubicBezier)
{
    const NURBSClass curve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1},
                           {{0, 0}, {1, 2}, {3, 2}, {4, 0}});
    const auto pts = curve.calc_curve(0, 0.0005);
    ASSERT_EQ(pts.size(), 97u);
    EXPECT_EQ(pts.front().x, 0.0);
    EXPECT_EQ(pts.back().x, 4.0);
    EXPECT_EQ(pts.back().y, 0.0);
    // Bernstein form, computed independently: B(t) = sum C(3,i) t^i (1-t)^(3-i) P_i.
    for (const double t : {0.1, 0.25, 0.5, 0.8}) {
        const double s = 1 - t;
        const double x = 3 * s * s * t * 1 + 3 * s * t * t * 3 + t * t * t * 4;
        const double y = 3 * s * s * t * 2 + 3 * s * t * t * 2;
        const auto p = curve.NURBS_evaluate(0, t);
        EXPECT_NEAR(p.x, x, 1e-14);
        EXPECT_NEAR(p.y, y, 1e-14);
    }
}

TEST(Nurbs, SpansAndDerivatives)
{
    const BSplineClass b(3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1},
                         {{0, 0}, {1, 2}, {3, 2}, {4, 0}, {5, 1}});
    EXPECT_EQ(b.findspan(1.0), 4u);  // the last knot gives n
    EXPECT_EQ(b.findspan(0.0), 3u);
    EXPECT_EQ(b.findspan(0.2), 3u);
    EXPECT_EQ(b.findspan(0.5), 4u);
    const auto d = b.bspline_ders_evaluate(5, 0.3);
    ASSERT_EQ(d.size(), 6u);
    for (int k = 4; k <= 5; ++k) {
        for (const double v : d[k]) EXPECT_EQ(v, 0.0);
    }
    // First derivative against a central difference.
    const double h = 1e-6;
    const auto lo = b.bspline_ders_evaluate(0, 0.3 - h), hi = b.bspline_ders_evaluate(0, 0.3 + h);
    EXPECT_NEAR(d[1][0], (hi[0][0] - lo[0][0]) / (2 * h), 1e-5);
    EXPECT_NEAR(d[1][1], (hi[0][1] - lo[0][1]) / (2 * h), 1e-5);
    // Basis functions sum to one, their derivatives to zero.
    const auto n = b.ders_basis_functions(3, 0.3, 2);
    double sum0 = 0, sum1 = 0;
    for (int j = 0; j <= 3; ++j) sum0 += n[0][j], sum1 += n[1][j];
    EXPECT_NEAR(sum0, 1.0, 1e-15);
    EXPECT_NEAR(sum1, 0.0, 1e-12);
}

// The curve point at u by de Boor's algorithm on the homogeneous points (w x, w y, w),
// independent of the basis-function code under test. The span k is the last with U[k] <= u,
// at most n (so u = U(m-p) is evaluated on span n).
PointClass de_boor(int p, const std::vector<double>& U, const std::vector<PointClass>& P,
                   const std::vector<double>& w, double u)
{
    const int n = static_cast<int>(P.size()) - 1;
    int k = p;
    while (k < n && U[k + 1] <= u) ++k;
    std::vector<std::array<double, 3>> d;
    for (int j = 0; j <= p; ++j) {
        const auto& q = P[k - p + j];
        const double wj = w[k - p + j];
        d.push_back({q.x * wj, q.y * wj, wj});
    }
    for (int r = 1; r <= p; ++r) {
        for (int j = p; j >= r; --j) {
            const double a = (u - U[j + k - p]) / (U[j + 1 + k - r] - U[j + k - p]);
            for (int c = 0; c < 3; ++c) d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
        }
    }
    return {d[p][0] / d[p][2], d[p][1] / d[p][2]};
}

TEST(Nurbs, UnclampedAndPeriodicCurvesSpanTheirDefinedRange)
{
    // The closed curves repeat their first p control points at the end over a uniform knot
    // vector, as periodic splines are written: the curve over [U(p), U(m-p)] closes on itself.
    const std::vector<PointClass> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const auto closed = [&square](int p) {
        std::vector<PointClass> pts = square;
        for (int j = 0; j < p; ++j) pts.push_back(square[j]);
        return pts;
    };
    const auto uniform = [](std::size_t count) {
        std::vector<double> knots;
        for (std::size_t i = 0; i < count; ++i) knots.push_back(static_cast<double>(i));
        return knots;
    };
    struct Row {
        const char* name;
        int degree;
        std::vector<double> knots;
        std::vector<PointClass> points;
        std::vector<double> weights;
        bool closes;
    };
    const Row rows[] = {
        {"closed quadratic", 2, uniform(9), closed(2), {1, 1, 1, 1, 1, 1}, true},
        {"closed cubic", 3, uniform(11), closed(3), {1, 1, 1, 1, 1, 1, 1}, true},
        {"closed rational cubic", 3, uniform(11), closed(3), {1, 2, 0.5, 1, 1, 2, 0.5}, true},
        {"unclamped start",
         3,
         {0, 0.1, 0.2, 0.3, 1, 1, 1, 1},
         {{0, 0}, {1, 2}, {3, 2}, {4, 0}},
         {1, 1, 1, 1},
         false},
        {"unclamped end",
         3,
         {0, 0, 0, 0, 0.7, 0.8, 0.9, 1},
         {{0, 0}, {1, 2}, {3, 2}, {4, 0}},
         {1, 1, 1, 1},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const NURBSClass curve(row.degree, row.knots, row.weights, row.points);
        const auto pts = curve.calc_curve(0, 0.0005);
        ASSERT_GE(pts.size(), 8u);
        const auto p = static_cast<std::size_t>(row.degree);
        const double u0 = row.knots[p], u1 = row.knots[row.knots.size() - 1 - p];
        const auto first = de_boor(row.degree, row.knots, row.points, row.weights, u0);
        const auto last = de_boor(row.degree, row.knots, row.points, row.weights, u1);
        EXPECT_NEAR(pts.front().x, first.x, 1e-12);
        EXPECT_NEAR(pts.front().y, first.y, 1e-12);
        EXPECT_NEAR(pts.back().x, last.x, 1e-12);
        EXPECT_NEAR(pts.back().y, last.y, 1e-12);
        if (row.closes) {
            EXPECT_NEAR(pts.front().x, pts.back().x, 1e-12);
            EXPECT_NEAR(pts.front().y, pts.back().y, 1e-12);
        }
        // Points inside the range agree with de Boor.
        for (int i = 0; i <= 20; ++i) {
            const double u = u0 + (u1 - u0) * i / 20.0;
            const auto a = curve.NURBS_evaluate(0, u);
            const auto b = de_boor(row.degree, row.knots, row.points, row.weights, u);
            EXPECT_NEAR(a.x, b.x, 1e-12);
            EXPECT_NEAR(a.y, b.y, 1e-12);
        }
    }
}

TEST(Nurbs, Errors)
{
    struct Row {
        const char* name;
        int degree;
        std::vector<double> knots;
        std::vector<double> weights;
        std::vector<PointClass> points;
        const char* message;  // null: any error
    };
    const Row rows[] = {
        {"degree above points",
         3,
         {0, 0, 0, 1, 1, 1},
         {1, 1},
         {{0, 0}, {1, 1}},
         "SPLINE: degree greater than number of control points."},
        {"knot count",
         2,
         {0, 0, 0, 1, 1, 1},
         {1, 1, 1, 1},
         {{0, 0}, {1, 1}, {2, 0}, {3, 1}},
         "SPLINE: Knot/Control Point/degree number error."},
        {"too few weights", 2, {0, 0, 0, 1, 1, 1}, {1, 1}, {{0, 0}, {1, 1}, {2, 0}}, nullptr},
        {"descending knots", 1, {0, 0, 1, 0.5, 1}, {1, 1, 1}, {{0, 0}, {1, 1}, {2, 0}}, nullptr},
        {"negative degree", -1, {0, 1}, {1, 1}, {{0, 0}, {1, 1}}, nullptr},
        {"huge degree", 100, std::vector<double>(202, 0.0), std::vector<double>(101, 1.0),
         std::vector<PointClass>(101), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            NURBSClass(row.degree, row.knots, row.weights, row.points);
            ADD_FAILURE() << "no error";
        } catch (const DxfError& e) {
            if (row.message) {
                EXPECT_STREQ(e.what(), row.message);
            }
        }
    }
    // A zero first weight of a clamped curve divides by zero at parameter 0.
    const NURBSClass zero(2, {0, 0, 0, 1, 1, 1}, {0, 1, 1}, {{1, 0}, {1, 1}, {0, 1}});
    EXPECT_THROW(zero.calc_curve(0, 0.0005), DxfError);
}

TEST(Nurbs, GapsAndBadTolerancesEnd)
{
    // Degree 0 jumps from point to point: no chord across a jump ever passes the midpoint test.
    const NURBSClass steps(0, {0, 0.5, 1}, {1, 1}, {{0, 0}, {5, 5}});
    const auto pts = steps.calc_curve(0, 0.001);
    EXPECT_LE(pts.size(), 200u);
    EXPECT_EQ(pts.back().x, 5.0);
    // A tolerance of zero on a curved stretch stops at the point limit with an error.
    EXPECT_THROW(quarter_circle().calc_curve(0, 0.0, 100'000), DxfError);
}

}  // namespace
}  // namespace tessik
