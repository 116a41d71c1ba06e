/*
 * Evaluates a cubic Bezier segment and finds the parameter at which it reaches a given x. The
 * search turns the x control values into polynomial coefficients, solves for real roots and keeps
 * those within the segment. ParameterAt takes the first kept root, which PointAt can turn back
 * into a point. The solvers hold no state.
 */
#include "scene/Spline.h"

#include <cmath>

namespace kesto {

namespace {

double CubeRoot(double x) {
  double r = std::pow(x, 1.0 / 3.0);
  // pow gives NaN for a negative base with a fractional exponent, so the root is taken of the
  // magnitude and negated.
  if (std::isnan(r) && x < 0) r = -std::pow(-x, 1.0 / 3.0);
  return r;
}

int SolveQuadratic(double c2, double c1, double c0, double* roots) {
  if (CSpline::IsNearZero(c2)) {
    if (CSpline::IsNearZero(c1)) return 0;
    roots[0] = -c0 / c1;
    return 1;
  }
  double d = c1 * c1 - 4.0 * c2 * c0;
  if (d < 0) return 0;
  if (d == 0) {
    roots[0] = -c1 / (2.0 * c2);
    return 1;
  }
  double s = std::sqrt(d);
  roots[0] = (-c1 + s) / (2.0 * c2);
  roots[1] = (-c1 - s) / (2.0 * c2);
  return 2;
}

}  // namespace

KeyPoint CSpline::PointAt(double t) const {
  double u = 1.0 - t;
  double b0 = u * u * u, b1 = 3.0 * t * u * u, b2 = 3.0 * t * t * u, b3 = t * t * t;
  return {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
}

double CSpline::ParameterAt(double x) const {
  double roots[3];
  int n = FindParameters(p0.x, p1.x, p2.x, p3.x, x, roots);
  return n > 0 ? roots[0] : 0.0;
}

int CSpline::FindParameters(double x0, double x1, double x2, double x3, double x, double* out) {
  // With x values 0, 10, 20, 30, c3 and c2 are 0 and c1 is 30, so x = 15 gives t = 0.5.
  double c3 = x3 - 3.0 * x2 + 3.0 * x1 - x0;
  double c2 = 3.0 * (x0 - 2.0 * x1 + x2);
  double c1 = 3.0 * (x1 - x0);
  double c0 = x0 - x;
  double roots[3];
  int n = SolveCubic(c3, c2, c1, c0, roots);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    double r = roots[i];
    // A root a rounding step past either end still names that end.
    bool inside = IsNearZero(r) || (r >= 0.0 && r <= 1.0) || IsNearZero(r - 1.0);
    if (!inside) continue;
    if (out) out[kept] = r;
    ++kept;
  }
  return kept;
}

int CSpline::SolveCubic(double c3, double c2, double c1, double c0, double* out) {
  double roots[3];
  int n = 0;
  if (IsNearZero(c3)) {
    // Handles at one and two thirds make the curve's x quadratic (or linear) in t.
    n = SolveQuadratic(c2, c1, c0, roots);
  } else {
    double A = c2 / c3, B = c1 / c3, C = c0 / c3;
    // Substituting t = s - A/3 leaves s^3 + 3ps + 2q = 0; the sign of D then tells how many real
    // roots exist.
    double p = (B - A * A / 3.0) / 3.0;
    double q = (C - A * B / 3.0) / 2.0 + A * A * A / 27.0;
    double D = p * p * p + q * q;
    if (IsNearZero(D)) {
      if (IsNearZero(q)) {
        roots[n++] = 0.0;
      } else {
        // A double root: s^3 - 3s + 2 has p = -1, q = 1, so u = -1 and the roots are 1 and -2.
        double u = CubeRoot(-q);
        roots[n++] = -u;
        roots[n++] = 2.0 * u;
      }
    } else if (D < 0) {
      // D < 0 forces p < 0, so both square roots are real.
      double phi = std::acos(-q / std::sqrt(-p * p * p)) / 3.0;
      double m = 2.0 * std::sqrt(-p);
      roots[n++] = m * std::cos(phi);
      roots[n++] = -m * std::cos(phi + M_PI / 3.0);
      roots[n++] = -m * std::cos(phi - M_PI / 3.0);
    } else {
      double sq = std::sqrt(D);
      double u = CubeRoot(sq - q);
      double v = -CubeRoot(sq + q);
      roots[n++] = u + v;
    }
    for (int i = 0; i < n; ++i) roots[i] -= A / 3.0;
  }
  if (out)
    for (int i = 0; i < n; ++i) out[i] = roots[i];
  return n;
}

}  // namespace kesto
