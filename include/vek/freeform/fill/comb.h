#pragma once

#include <vek/base/export.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/spline.h>
#include <vek/math/point.h>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

/// A place along a composite curve by w in [0, 1], the share of its length from its start, both ways. Within an arc
/// the parameter runs in proportion, which parameters close to arc length make close to the length itself.
class VEK_API VekFrFLengthMap {
 public:
  explicit VekFrFLengthMap(const VekFrFCompositeCurve& curve);

  double GetLength() const { return cumulated_.back(); }
  VekFrFCCvParam ToPlace(double w) const;
  double ToShare(const VekFrFCCvParam& place) const;
  /// The point and its first and second derivatives by w.
  VekMathPoint EvalPoint(double w) const;
  VekMathVector EvalDerivative(double w) const;
  VekMathVector EvalSecondDerivative(double w) const;
  /// The shares at which arcs meet, without the ends.
  std::vector<double> GetJunctions() const;
  /// The unit normal of the support at w, if the arc there lies on one.
  std::optional<VekMathVector> EvalSupportNormal(double w) const;
  const VekFrFCompositeCurve& GetCurve() const { return *curve_; }

 private:
  VekRef<const VekFrFCompositeCurve> curve_;
  std::vector<double> cumulated_;  ///< from 0 at the start, one entry per arc end
};

/// A tooth of a comb: the point on the curve, the derivative of the curve by w, the vector across the curve that a
/// surface leaving it follows, and the normal curvature vector across it (the support's normal times its normal
/// curvature in the direction square to the curve in the support's tangent plane, which is that of the tooth when the
/// tooth is square to the curve; null without a support). The curvature does not change with the sense of the tooth.
struct VekCombTooth {
  VekMathPoint point;
  VekMathVector tangent;
  VekMathVector cross;
  VekMathVector curvature = {};
};

/// A comb: a field of vectors across a curve, stored as a spline strip over w in [0, 1] whose first row runs on the
/// curve and whose second runs at the tips of the teeth. Fill and match read it through `Eval`.
class VEK_API VekFrFCombMF {
 public:
  using Field = std::function<VekCombTooth(double w)>;

  /// The strip within `tolerance` of the field, exact at the breaks, which are shares where the curve has a corner.
  static VekFrFCombMF Fit(const Field& field, double tolerance, std::span<const double> breaks = {});

  VekCombTooth Eval(double w) const;
  /// d cross / d w; at a break `from_left` takes the span that ends there.
  VekMathVector EvalCrossDerivative(double w, bool from_left = false) const;
  /// The number of control points along the curve.
  int GetPointCount() const { return spline_.GetPoleCount(); }
  /// Control point `index` of row 1 (on the curve) or row 2 (the tips).
  VekMathPoint GetPoint(int row, int index) const;
  /// Every tooth turned through its point: the tips become 2 P1 - P2.
  void Reflect();
  /// The same teeth, w running the other way.
  void Reverse();
  /// The strip as a NURBS patch, u along the curve and v in [0, 1] across it, of degree `continuity` (1 or 2) in v:
  /// its derivative across at v = 0 is the tooth and, for 2, its second derivative across there is the curvature
  /// vector times the tooth's square length, so that its normal curvature across is the comb's. The second form is
  /// written on the comb's knots, within the comb's own closeness to its field.
  VekNurbsSurfaceData GetMultiForm(int continuity = 1) const;

 private:
  explicit VekFrFCombMF(VekSpline spline) : spline_(std::move(spline)) {}

  VekSpline spline_;  ///< dimension 9: the point, the cross vector, the curvature vector
};

/// The comb of a curve that has no support: the cross vector runs from the start vector to the end vector in
/// proportion to w. The vectors are those of the neighbouring curves at the ends (corner vectors).
VEK_API VekFrFCombMF EstimerCombMF(const VekFrFCompositeCurve& curve, const std::array<VekMathVector, 2>& corners,
                                   double tolerance);

/// The comb of a curve that has neither a support nor corner vectors: unit teeth in the plane of the curve, square to
/// it, on the side given by `sign` (+1: the plane's normal x the tangent, with the normal that sees the curve turn
/// anticlockwise), and no curvature across. The plane is that of a large triangle of the curve's points; a curve that
/// keeps within `resolution` of a line has none and throws "TopOpInCombWithoutDirections".
VEK_API VekFrFCombMF EstimerCombMF(const VekFrFCompositeCurve& curve, int sign, double resolution, double tolerance);

/// The comb of a curve on a support: unit teeth tangent to the support and square to the curve, on the side given by
/// `sign` (+1: the support's normal x the tangent), with the support's normal curvature across. Throws
/// "TopOpIntBadGeometry" where an arc has no support.
VEK_API VekFrFCombMF ExtrapolCombMF(const VekFrFCompositeCurve& curve, int sign, double tolerance);
