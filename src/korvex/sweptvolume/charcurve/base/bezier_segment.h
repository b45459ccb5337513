#pragma once

// Hermite curves between samples of a characteristic solution, as Bezier segments of degree 3 or 5: in time between a
// leaf and its next copy, and in s between two leaves of one front.

#include <vek/math/tolerance.h>
#include <vek/math/vector.h>

#include <array>
#include <span>

#include "sweptvolume/charcurve/base/solution_front.h"

namespace korvex::sweptvolume {

class NoxVswpRkStepper;

/// Value and derivatives of a segment at one parameter; only those asked for are computed.
struct NoxVswpBezierValue {
  VekMathVector value;
  VekMathVector first;
  VekMathVector second;
  VekMathVector third;
};

/// A Bezier segment over [a, b] (b may lie below a), a value on its user's stack. Points are held as vectors from
/// the origin.
template <int Degree>
class NoxVswpBezierSegment {
  static_assert(Degree == 3 || Degree == 5);

 public:
  using ControlPoints = std::array<VekMathVector, Degree + 1>;

  /// Contract: |b - a| > tolerance.
  NoxVswpBezierSegment(double a, double b, const ControlPoints& points, double tolerance);
  /// The Hermite segment of the value and first derivative at both ends (degree 3), and the second too (degree 5).
  static NoxVswpBezierSegment Hermite(double a, double b, const NoxVswpStateVectors& start,
                                      const NoxVswpStateVectors& end, double tolerance);

  /// De Casteljau of the first `count` points at t; outside [a, b] it extrapolates. One point gives itself.
  static VekMathVector EvalPoint(double a, double b, std::span<const VekMathVector> points, double t);
  static VekMathVector EvalVector(double a, double b, std::span<const VekMathVector> vectors, double t) {
    return EvalPoint(a, b, vectors, t);
  }
  /// The value and the first `derivatives` derivatives (0 to 3).
  NoxVswpBezierValue Eval(double t, int derivatives) const;

  double GetStart() const { return a_; }
  double GetEnd() const { return b_; }
  const ControlPoints& GetPoints() const { return points_; }

 private:
  double a_;
  double b_;
  ControlPoints points_;
};

extern template class NoxVswpBezierSegment<3>;
extern template class NoxVswpBezierSegment<5>;

/// R between leaves A and B of one front in s: writes R's X, X_s and X_ss from the Hermite curve in s (quintic when the
/// stepper integrates second variations, else cubic).
bool InterpolateAlongFront(const NoxVswpRkStepper& stepper, const NoxVswpSolutionPtData& a,
                           const NoxVswpSolutionPtData& b, NoxVswpSolutionPtData& r);
/// R between leaf A and its next copy B in time: writes R's X, X_t and X_tt from the quintic Hermite curve in time.
bool InterpolateInTime(const NoxVswpRkStepper& stepper, const NoxVswpSolutionPtData& a, const NoxVswpSolutionPtData& b,
                       NoxVswpSolutionPtData& r);
/// As InterpolateAlongFront, then the base and first-variation systems relax the curve point onto the true
/// characteristic curve and fill R. False when there is no first-variation system or a relaxation fails.
bool InterpolateAlongFrontAndInit(const NoxVswpRkStepper& stepper, const NoxVswpSolutionPtData& a,
                                  const NoxVswpSolutionPtData& b, NoxVswpSolutionPtData& r);

}  // namespace korvex::sweptvolume
