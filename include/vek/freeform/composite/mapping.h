#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/math/interval.h>

/// Converts between places on a composite curve and w in [0, 1], the length from its start over its whole length. The
/// end of a closed curve is 1. A conversion takes logarithmic time, and the value is cheap to make and to copy.
///
/// The precise form, the default, measures w by length inside each arc too. The older form shares w out between the
/// arcs by their lengths as well, but inside an arc takes w in proportion to the arc's own parameter, so the two agree
/// at the junctions and on arcs whose speed is constant, and differ inside the others.
class VEK_API VekFrFCompositeCurveMapping {
 public:
  explicit VekFrFCompositeCurveMapping(const VekFrFCompositeCurve& curve, bool precise = true);

  bool IsPrecise() const { return precise_; }

  const VekFrFCompositeCurve& GetCompositeCurve() const { return *curve_; }
  double GetLength() const;
  /// The values of w at the start and at the end of an arc.
  VekMathInterval GetArcInterval(int index) const;

  double ToW(const VekFrFCCvParam& place) const;
  /// A junction gives the start of the arc after it, unless `preferred_arc` is the arc before. A value outside [0, 1]
  /// is brought back by whole turns on a closed curve, and to the nearer end on an open one.
  VekFrFCCvParam ToParam(double w, int preferred_arc = -1) const;

  VekMathPoint EvalPoint(const VekFrFCCvParam& place) const;
  VekMathPoint EvalPoint(double w, int preferred_arc = -1) const;
  /// The unit tangent.
  VekMathVector EvalTangent(double w, int preferred_arc = -1) const;

  /// For the kernel: the chain as it was when the mapping was made.
  const std::shared_ptr<const vek::freeform::ArcPath>& GetPath() const { return path_; }

 private:
  VekRef<const VekFrFCompositeCurve> curve_;
  std::shared_ptr<const vek::freeform::ArcPath> path_;
  bool precise_ = true;
};

inline VekFrFCompositeCurveMapping CreatePreciseCompositeCurveMapping(const VekFrFCompositeCurve& curve) {
  return VekFrFCompositeCurveMapping(curve, true);
}

/// The older form, with w in proportion to the parameter inside each arc.
inline VekFrFCompositeCurveMapping CreateCompositeCurveMapping(const VekFrFCompositeCurve& curve) {
  return VekFrFCompositeCurveMapping(curve, false);
}
