#pragma once
// Rational B-spline (NURBS) curves of the plane, as DXF SPLINE entities describe them.
//
// Index conventions: for n + 1 control points P0..Pn and degree p the knot vector U0..Um has
// m + 1 = n + p + 2 knots, and span i is the knot interval [Ui, Ui+1). A rational curve is
// evaluated as a polynomial B-spline over the homogeneous control points [w*x, w*y, w] and
// projected back to the plane.
//
// A curve of degree p is defined over [U(p), U(m-p)], where p + 1 basis functions are non-zero:
// for a clamped knot vector (first and last knot repeated p + 1 times) that is the whole vector,
// for unclamped and periodic ones an inner part of it.
//
// Every failure (inconsistent counts, a parameter outside the defined range, a zero weight sum,
// a zero knot interval) throws DxfError; nothing reads outside its lists.

#include <cstddef>
#include <string>
#include <vector>

#include "dxf/dxf_groups.h"

namespace tessik {

struct PointClass {
    double x = 0.0;
    double y = 0.0;

    PointClass() = default;
    PointClass(double px, double py) : x(px), y(py) {}
    // "X ->%6.3f  Y ->%6.3f": three decimals, right-aligned in six places.
    std::string str() const;
};

class BSplineClass {
  public:
    // Degrees above this are refused: the basis tables grow with the square of the degree.
    static constexpr int kMaxDegree = 64;

    int degree = 0;
    std::vector<double> Knots;
    std::vector<std::vector<double>> CPts;
    std::size_t Knots_len = 0;  // m + 1
    std::size_t CPt_len = 0;    // coordinates per control point
    std::size_t CPts_len = 0;   // n + 1

    BSplineClass() = default;
    // Throws DxfError "SPLINE: degree greater than number of control points." when there are
    // fewer than degree + 1 points, then "SPLINE: Knot/Control Point/degree number error." when
    // the knot count is not points + degree + 1; also for a negative or too high degree, no
    // control points, points of different sizes or knots that decrease.
    BSplineClass(int degree, std::vector<double> knots, std::vector<std::vector<double>> cpts);

    // Rows 0..n: the curve point and its derivatives at u; rows above min(n, degree) are zero.
    // Throws DxfError when u lies in a span beyond the last control point.
    std::vector<std::vector<double>> bspline_ders_evaluate(int n = 0, double u = 0.0) const;
    // The index i of the span [Ui, Ui+1) holding u; U(m-p) and above give m - p - 1.
    std::size_t findspan(double u) const;
    // (n + 1) x (p + 1): row k, column j is the k-th derivative of N(span - p + j, p) at u.
    // Throws DxfError on a zero knot interval.
    std::vector<std::vector<double>> ders_basis_functions(std::size_t span, double u, int n) const;

    // The curve point alone (row 0 of bspline_ders_evaluate), written to `out` (CPt_len values).
    void evaluate_point(double u, double* out) const;

  private:
    void check_span(std::size_t span) const;
    void basis(std::size_t span, double u, double* N) const;
};

class NURBSClass {
  public:
    int degree = 0;
    std::vector<double> Knots;
    std::vector<PointClass> CPoints;
    std::vector<double> Weights;  // at least one per control point; extra ones are ignored
    std::vector<std::vector<double>> HCPts;
    BSplineClass BSpline;

    // Throws DxfError when there are fewer weights than control points, and the errors of
    // BSplineClass.
    NURBSClass(int degree, std::vector<double> knots, std::vector<double> weights,
               std::vector<PointClass> cpoints);

    void CPts_2_HCPts();
    // (X / W, Y / W); throws DxfError when W is 0.
    static PointClass HPt_2_Pt(const std::vector<double>& hpt);
    PointClass NURBS_evaluate(int n = 0, double u = 0.0) const;

    // Points from parameter U(p) to U(m-p), the range over which the curve is defined (the
    // whole knot vector when it is clamped), such that the middle of every chord lies within
    // lin_tol of the curve's point at the middle parameter. A step that can shrink no further
    // is accepted as it stands. Throws DxfError when more than max_points would be needed, or
    // when that range has no span of positive length.
    std::vector<PointClass> calc_curve(int n = 0, double lin_tol = 0.001,
                                       std::size_t max_points = 10'000'000) const;

  private:
    PointClass point_at(double u) const;
};

}  // namespace tessik
