#pragma once
// One cubic Bezier segment in the plane (x time, y value) and its root solver, used by smooth and ease
// interpolation and by anything else that draws or samples a curve through tangent handles.

#include "scene/KeyFrame.h"

namespace kesto {

class CSpline {
public:
  static constexpr double kEpsilon = 1.1920928955078125e-07;  // 2^-23

  // Points in the order start, end, first control, second control.
  CSpline(KeyPoint p0, KeyPoint p3, KeyPoint p1, KeyPoint p2) : p0(p0), p3(p3), p1(p1), p2(p2) {}
  virtual ~CSpline() = default;

  KeyPoint PointAt(double t) const;
  double ValueAt(double t) const { return PointAt(t).y; }
  // The first parameter whose x equals x, 0 when none lies in [0, 1].
  double ParameterAt(double x) const;
  double ValueAtX(double x) const { return ValueAt(ParameterAt(x)); }

  // Solves x(t) = x for the curve with these x control values; keeps roots in [0, 1] (with a tolerance
  // of epsilon at both ends), in the solver's order. Returns how many were kept.
  static int FindParameters(double x0, double x1, double x2, double x3, double x, double* out);
  // Real roots of c3 t^3 + c2 t^2 + c1 t + c0 (Cardano). A zero leading coefficient solves the
  // quadratic (or linear) equation instead. At most three roots are written to out when it is given.
  static int SolveCubic(double c3, double c2, double c1, double c0, double* out);
  static bool IsNearZero(double v) { return v < kEpsilon && v > -kEpsilon; }

  KeyPoint p0, p3, p1, p2;
};

}  // namespace kesto
