#pragma once

#include <vek/base/counted.h>
#include <vek/base/orientation.h>
#include <vek/geometry/curves/curve.h>

#include <optional>

class VekEdge;

/// An end of an arc, in the direction of travel.
enum class VekFrFArcEnd { kStart = 1, kEnd = 2 };

/// One link of a composite curve: a part of a curve, run in one sense. It holds the curve and does not copy it.
struct VEK_API VekFrFArc {
  VekRef<VekCurve> curve;
  /// They may differ from the curve's current limits, and lie beyond them.
  VekCrvLimits limits = {};
  /// +1 when travel follows the curve's parameter.
  VekOrientation orientation = kVekPositive;
  /// The sign of the support's normal against that of its surface; 0 when no support was declared.
  VekOrientation normal_sign = 0;
  /// The number, from 1, of the connected part. Arcs of different parts need not touch.
  int domain = 1;
  /// Optional: the edge curve that `curve` is a member of, or whose parameter it has.
  VekRef<VekEdgeCurve> edge_curve = nullptr;
  /// Optional: the trace of a curve in space on its support. It is a member of `edge_curve`, or else has the parameter
  /// of `curve`.
  VekRef<VekPCurve> pcurve = nullptr;

  /// A curve between its current limits.
  static VekFrFArc Of(VekCurve& curve, VekOrientation orientation = kVekPositive);
  /// An edge as run with a sign, on the first representation of its edge curve.
  static VekFrFArc Of(const VekEdge& edge, VekOrientation sign = kVekPositive);

  VekCrvParam GetStart() const { return orientation > 0 ? limits.low : limits.high; }
  VekCrvParam GetEnd() const { return orientation > 0 ? limits.high : limits.low; }
  VekCrvParam GetExtremity(VekFrFArcEnd end) const { return end == VekFrFArcEnd::kStart ? GetStart() : GetEnd(); }
  VekFrFArc Reversed() const;

  VekMathPoint EvalPoint(VekCrvParam param) const { return curve->EvalPoint(param); }
  VekMathPoint GetStartPoint() const { return EvalPoint(GetStart()); }
  VekMathPoint GetEndPoint() const { return EvalPoint(GetEnd()); }
  /// Derivatives in the direction of travel; at an end of the arc, from inside it.
  VekCrvEvalResult Eval(VekCrvParam param, int order = 1) const;
  /// The unit tangent in the direction of travel.
  VekMathVector EvalTangent(VekCrvParam param) const;
  /// Towards the centre of curvature; its norm is the curvature.
  VekMathVector EvalCurvature(VekCrvParam param) const;
  double GetLength() const;

  /// The parameter of the same place on `edge_curve`; the same value without one.
  VekCrvParam ToEdgeCurve(VekCrvParam param) const;
  /// `pcurve`, or else `curve` if that is a p-curve, or else null.
  VekPCurve* GetSupportCurve() const;
  /// The parameter of the same place on the support curve.
  VekCrvParam ToSupportCurve(VekCrvParam param) const;
  /// The unit normal of the support curve's surface, reversed when `normal_sign` is -1; nothing without such a curve.
  std::optional<VekMathVector> EvalSupportNormal(VekCrvParam param) const;
};

/// A place on a composite curve. The end of an arc and the start of the next are two values for one place, so compare
/// places with VekFrFCompositeCurve::Compare.
struct VekFrFCCvParam {
  int index = 0;  ///< of the arc, from 0
  VekCrvParam param = 0;
};

/// A stretch of a composite curve.
struct VekFrFCCvLimits {
  VekFrFCCvParam start;
  VekFrFCCvParam end;
};
