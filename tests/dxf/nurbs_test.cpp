// NURBS and B-spline evaluation against points of the true curves.

#include <gtest/gtest.h>

#include <cmath>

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

TEST(Nurbs, KnotVectorEnds)
{
    // First knots not repeated: sampled from 0 without error, not starting at the first point.
    const NURBSClass open_start(3, {0, 0.1, 0.2, 0.3, 1, 1, 1, 1}, {1, 1, 1, 1},
                                {{0, 0}, {1, 2}, {3, 2}, {4, 0}});
    const auto pts = open_start.calc_curve(0, 0.0005);
    ASSERT_FALSE(pts.empty());
    EXPECT_GT(std::hypot(pts.front().x, pts.front().y), 1e-3);
    // Last knots not repeated: the curve needs points beyond the last, which fails.
    const NURBSClass open_end(3, {0, 0, 0, 0, 0.7, 0.8, 0.9, 1}, {1, 1, 1, 1},
                              {{0, 0}, {1, 2}, {3, 2}, {4, 0}});
    EXPECT_THROW(open_end.calc_curve(0, 0.0005), DxfError);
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
