/*
 * Describes a boundary curve by the share w of its length, from 0 to 1, and fits a comb along it:
 * one spline that holds a point, a cross vector and a curvature vector. The length map turns w
 * into an arc and a parameter and scales the curve's derivatives to match. The three functions at
 * the end give the fit its teeth, from corner vectors, from the curve's own plane or from its
 * support, with breaks where arcs meet. The result is read back by w or written as the poles of a
 * strip.
 */
#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/fill/comb.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/operators/spline_fitting.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <cmath>

// Entry i of `cumulated_` is the length before arc i, and the last entry is the total: arcs of
// length 2, 3 and 5 give 0, 2, 5 and 10. The map keeps only a pointer to the curve, which must
// outlive it.
VekFrFLengthMap::VekFrFLengthMap(const VekFrFCompositeCurve& curve) : curve_(&curve) {
  cumulated_.push_back(0.0);
  for (const VekFrFArc& arc : curve.GetArcs()) cumulated_.push_back(cumulated_.back() + arc.GetLength());
  // Shares are divided by the total length, so it must not be zero; the negated test also refuses
  // a NaN.
  if (!(GetLength() > 0)) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "a boundary curve has no length");
}

// Within an arc the parameter runs linearly, so w is a true share of the length at the junctions
// but only approximately between them where the arc's speed varies. With lengths 2, 3 and 5, w =
// 0.35 gives s = 3.5, which is halfway along the parameters of the second arc.
VekFrFCCvParam VekFrFLengthMap::ToPlace(double w) const {
  const double s = std::clamp(w, 0.0, 1.0) * GetLength();
  const int count = curve_->GetNbCurves();
  // A place exactly on a junction stays with the arc that ends there, since the search goes on
  // only while s is greater.
  int index = 0;
  while (index + 1 < count && s > cumulated_[index + 1]) ++index;
  const double span = cumulated_[index + 1] - cumulated_[index];
  const double local = span > 0 ? std::clamp((s - cumulated_[index]) / span, 0.0, 1.0) : 0.0;
  const VekFrFArc& arc = curve_->GetArc(index);
  return {index, arc.GetStart() + local * (arc.GetEnd() - arc.GetStart())};
}

// The inverse of `ToPlace`, but without its clamping: a parameter beyond the arc gives a share
// beyond the arc's own.
double VekFrFLengthMap::ToShare(const VekFrFCCvParam& place) const {
  const VekFrFArc& arc = curve_->GetArc(place.index);
  const double range = arc.GetEnd() - arc.GetStart();
  const double local = range != 0 ? (place.param - arc.GetStart()) / range : 0.0;
  const double span = cumulated_[place.index + 1] - cumulated_[place.index];
  return (cumulated_[place.index] + local * span) / GetLength();
}

VekMathPoint VekFrFLengthMap::EvalPoint(double w) const { return curve_->EvalPoint(ToPlace(w)); }

VekMathVector VekFrFLengthMap::EvalDerivative(double w) const {
  const VekFrFCCvParam place = ToPlace(w);
  const VekFrFArc& arc = curve_->GetArc(place.index);
  const double span = cumulated_[place.index + 1] - cumulated_[place.index];
  // d place / d w: the arc's parameter range over its share of the length; Eval is already in the sense of travel.
  const double rate = span > 0 ? std::abs(arc.GetEnd() - arc.GetStart()) * GetLength() / span : 0.0;
  return rate * curve_->Eval(place, 1).d1;
}

VekMathVector VekFrFLengthMap::EvalSecondDerivative(double w) const {
  const VekFrFCCvParam place = ToPlace(w);
  const VekFrFArc& arc = curve_->GetArc(place.index);
  const double span = cumulated_[place.index + 1] - cumulated_[place.index];
  // The rate is constant over an arc, and the second derivative keeps its sign whichever the sense of travel.
  const double rate = span > 0 ? std::abs(arc.GetEnd() - arc.GetStart()) * GetLength() / span : 0.0;
  return rate * rate * curve_->Eval(place, 2).d2;
}

std::vector<double> VekFrFLengthMap::GetJunctions() const {
  std::vector<double> shares;
  for (std::size_t i = 1; i + 1 < cumulated_.size(); ++i) shares.push_back(cumulated_[i] / GetLength());
  return shares;
}

std::optional<VekMathVector> VekFrFLengthMap::EvalSupportNormal(double w) const {
  return curve_->EvalSupportNormal(ToPlace(w));
}

namespace {

constexpr int kDimension = 9;

// The tooth's derivative along the curve is not written, so it is not fitted: `Eval` takes it from
// the spline. The order of the nine numbers is shared with `Eval`, `EvalCrossDerivative`,
// `GetPoint`, `Reflect` and `GetMultiForm`.
void Write(const VekCombTooth& tooth, std::span<double> value) {
  const VekMathPoint& p = tooth.point;
  const VekMathVector &x = tooth.cross, &k = tooth.curvature;
  value[0] = p.x, value[1] = p.y, value[2] = p.z, value[3] = x.x, value[4] = x.y, value[5] = x.z;
  value[6] = k.x, value[7] = k.y, value[8] = k.z;
}

/// The normal curvature vector of the support across an arc at a parameter, in the direction `across` (a unit
/// vector tangent to the support).
VekMathVector CurvatureAcross(const VekFrFArc& arc, VekCrvParam param, const VekMathVector& across) {
  const VekPCurve* trace = arc.GetSupportCurve();
  if (!trace) return {};
  const VekSurEvalResult jet = trace->GetSurface().Eval(trace->EvalUV(arc.ToSupportCurve(param)), 2);
  const VekMathVector normal = jet.du.Cross(jet.dv).Normalized();
  // across = a Su + b Sv, by the normal equations of the first fundamental form.
  const double e = jet.du.Dot(jet.du), f = jet.du.Dot(jet.dv), g = jet.dv.Dot(jet.dv);
  const double p = across.Dot(jet.du), q = across.Dot(jet.dv), det = e * g - f * f;
  // The determinant vanishes where the support's two derivatives are parallel or zero; `across`
  // then has no parameters, and the curvature counts as zero.
  if (!(std::abs(det) > 0)) return {};
  // With Su = (2, 0, 0), Sv = (0, 1, 0) and across = (1, 0, 0), e = 4, g = 1, p = 2 and the rest
  // are zero, so a = 0.5 and b = 0.
  const double a = (p * g - q * f) / det, b = (q * e - p * f) / det;
  const double second = (a * a * jet.duu + 2 * a * b * jet.duv + b * b * jet.dvv).Dot(normal);
  // The normal enters twice, so the vector is the same whichever way the support's normal points.
  return second * normal;
}

}  // namespace

VekFrFCombMF VekFrFCombMF::Fit(const Field& field, double tolerance, std::span<const double> breaks) {
  VekSplineApproximation options;
  options.tolerance = tolerance;
  options.degree = 5;
  options.point_dimension = 3;  // the point and the tip are measured one by one
  // The derivative by w may jump where arcs meet, so the spline gets its breaks there.
  options.breaks.assign(breaks.begin(), breaks.end());
  const VekFittedSpline fitted = VekApproximateSpline(
      [&](double w, std::span<double> value) { Write(field(w), value); }, kDimension, 0.0, 1.0, options);
  return VekFrFCombMF(fitted.spline);
}

VekCombTooth VekFrFCombMF::Eval(double w) const {
  // The values are v[0] to v[8]; the point's derivative by w follows in v[9] to v[11].
  const std::vector<double> v = spline_.Eval(std::clamp(w, 0.0, 1.0), 1);
  const int d = kDimension;  // the derivatives follow the values
  return {{v[0], v[1], v[2]}, {v[d], v[d + 1], v[d + 2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}};
}

// At a break the derivative may differ on the two sides, and `from_left` chooses the side that
// ends there.
VekMathVector VekFrFCombMF::EvalCrossDerivative(double w, bool from_left) const {
  const std::vector<double> v = spline_.Eval(std::clamp(w, 0.0, 1.0), 1, from_left);
  const int d = kDimension;
  return {v[d + 3], v[d + 4], v[d + 5]};
}

// Row 1 holds the points and any other row the tips. Adding pole to pole gives the tip's exact
// spline, because both parts share one set of knots.
VekMathPoint VekFrFCombMF::GetPoint(int row, int index) const {
  const std::span<const double> pole = spline_.GetPole(index);
  const VekMathPoint point(pole[0], pole[1], pole[2]);
  return row == 1 ? point : point + VekMathVector(pole[3], pole[4], pole[5]);
}

// Negating the poles turns the cross vector round everywhere. The curvature stays, since normal
// curvature is the same in a direction and its opposite.
void VekFrFCombMF::Reflect() {
  for (int i = 0; i < spline_.GetPoleCount(); ++i) {
    const std::span<double> pole = spline_.GetPole(i);
    for (int k = 3; k < 6; ++k) pole[k] = -pole[k];
  }
}

// Only the parameter turns round: the cross vectors keep their direction, while the derivative
// that `Eval` gives changes sign.
void VekFrFCombMF::Reverse() { spline_ = spline_.Reversed(); }

// Writes a strip with u along the comb and v across it. Each index along u adds its two or three
// poles across before the next index starts, an order that both branches keep.
VekNurbsSurfaceData VekFrFCombMF::GetMultiForm(int continuity) const {
  if (continuity < 1 || continuity > 2) {
    VekThrow<VekTopOpInError>("TopOpInInvalidValue",
                              VekText("a comb is written as a strip of continuity 1 or 2, not ", continuity));
  }
  VekNurbsSurfaceData data;
  data.u_knots = VekKnotVector::FromSequence(spline_.GetDegree(), spline_.GetKnots());
  data.v_knots = VekKnotVector::Bezier(continuity);
  if (continuity == 1) {
    for (int i = 0; i < spline_.GetPoleCount(); ++i) {
      data.points.push_back(GetPoint(1, i));
      data.points.push_back(GetPoint(2, i));
    }
    return data;
  }
  // The rows of the quadratic across: P, P + X / 2 and P + X + |X|^2 K / 2, with X the tooth and K the curvature
  // vector. The first two are linear in the comb; the last is written on its knots.
  const VekSpline last = VekSpline::OnKnots(
      [&](double w, std::span<double> value) {
        const VekCombTooth tooth = Eval(w);
        const VekMathPoint p = tooth.point + tooth.cross + 0.5 * tooth.cross.SquareNorm() * tooth.curvature;
        value[0] = p.x, value[1] = p.y, value[2] = p.z;
      },
      3, spline_.GetDegree(), spline_.GetKnots());
  for (int i = 0; i < spline_.GetPoleCount(); ++i) {
    const std::span<const double> pole = spline_.GetPole(i);
    const VekMathPoint p(pole[0], pole[1], pole[2]);
    const std::span<const double> tip = last.GetPole(i);
    data.points.push_back(p);
    // Half the tooth, because a quadratic leaves its first pole at twice the step to the second:
    // the derivative across is then X, and the second derivative works out as |X|^2 K.
    data.points.push_back(p + 0.5 * VekMathVector(pole[3], pole[4], pole[5]));
    data.points.emplace_back(tip[0], tip[1], tip[2]);
  }
  return data;
}

// The tooth runs linearly between the corner vectors, taken at their given lengths and whatever
// the curve does between: at w = 0.25 it is three quarters of the first and a quarter of the
// second. The curvature is left at zero.
VekFrFCombMF EstimerCombMF(const VekFrFCompositeCurve& curve, const std::array<VekMathVector, 2>& corners,
                           double tolerance) {
  const VekFrFLengthMap map(curve);
  const std::vector<double> breaks = map.GetJunctions();
  return VekFrFCombMF::Fit(
      [&](double w) {
        return VekCombTooth{map.EvalPoint(w), map.EvalDerivative(w), (1 - w) * corners[0] + w * corners[1], {}};
      },
      tolerance, breaks);
}

VekFrFCombMF EstimerCombMF(const VekFrFCompositeCurve& curve, int sign, double resolution, double tolerance) {
  const VekFrFLengthMap map(curve);
  const std::vector<double> breaks = map.GetJunctions();
  constexpr int kSamples = 256;
  std::vector<VekMathPoint> points;
  points.reserve(kSamples + 1);
  for (int i = 0; i <= kSamples; ++i) points.push_back(map.EvalPoint(static_cast<double>(i) / kSamples));
  const auto farthest = [&](auto&& measure) {
    return *std::max_element(points.begin(), points.end(),
                             [&](const VekMathPoint& p, const VekMathPoint& q) { return measure(p) < measure(q); });
  };
  // A large triangle of the curve's points gives its plane, or the plane that it keeps nearest to when it twists.
  const VekMathPoint a = farthest([&](const VekMathPoint& p) { return p.SquareDistanceTo(points.front()); });
  const VekMathPoint b = farthest([&](const VekMathPoint& p) { return p.SquareDistanceTo(a); });
  const VekMathVector along = (b - a).Normalized();
  const VekMathPoint c = farthest([&](const VekMathPoint& p) { return (p - a).Rejection(along).SquareNorm(); });
  const VekMathVector across = (c - a).Rejection(along);
  // c is the sample farthest from the line through a and b, so if even its distance is within the
  // resolution, all the samples keep to that line and no plane can be told.
  if (!(across.Norm() > resolution)) {
    VekThrow<VekTopOpInError>(
        "TopOpInCombWithoutDirections",
        "a wire without a support or corner vectors that keeps to a line has no direction across");
  }
  VekMathVector normal = along.Cross(across).Normalized();
  // The side of `normal` so far depends on which samples made the triangle. The signed area,
  // fanned out from the first sample, settles it: (0, 0), (1, 0), (0, 1) give +1 about +z and -1
  // about -z, and a negative sum flips the normal, so that the curve runs counter-clockwise about
  // it.
  double area = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    area += (points[i - 1] - points.front()).Cross(points[i] - points.front()).Dot(normal);
  }
  if (area < 0) normal = -1.0 * normal;
  return VekFrFCombMF::Fit(
      [&](double w) {
        const VekMathVector tangent = map.EvalDerivative(w);
        // With the curve counter-clockwise about the normal, this points to its left, the inner
        // side of a simple loop; a negative `sign` takes the other side.
        const VekMathVector tooth = normal.Cross(tangent);
        // Fails where the tangent runs along the normal or vanishes. The limit is relative to the
        // tangent, so the curve's size does not matter.
        if (!(tooth.Norm() > 1e-9 * tangent.Norm())) {
          VekThrow<VekTopOpIntError>("TopOpIntBadGeometry",
                                     VekText("the curve leaves its plane square at ", w, " of its length"));
        }
        const VekMathVector unit = tooth.Normalized();
        return VekCombTooth{map.EvalPoint(w), tangent, sign < 0 ? -1.0 * unit : unit, {}};
      },
      tolerance, breaks);
}

// The teeth are unit vectors in the support's tangent plane, square to the curve, and carry the
// support's curvature in that direction. A place without a support normal refuses the whole comb.
VekFrFCombMF ExtrapolCombMF(const VekFrFCompositeCurve& curve, int sign, double tolerance) {
  const VekFrFLengthMap map(curve);
  const std::vector<double> breaks = map.GetJunctions();
  return VekFrFCombMF::Fit(
      [&](double w) {
        const std::optional<VekMathVector> normal = map.EvalSupportNormal(w);
        if (!normal) {
          VekThrow<VekTopOpIntError>("TopOpIntBadGeometry",
                                     VekText("the curve has no support at ", w, " of its length, so it has no comb"));
        }
        const VekMathVector tangent = map.EvalDerivative(w);
        const VekMathVector across = normal->Cross(tangent.Normalized()).Normalized();
        const VekFrFCCvParam place = map.ToPlace(w);
        const VekMathVector curvature = CurvatureAcross(curve.GetArc(place.index), place.param, across);
        // `sign` turns only the tooth; the curvature vector holds for both directions across.
        return VekCombTooth{map.EvalPoint(w), tangent, sign < 0 ? -1.0 * across : across, curvature};
      },
      tolerance, breaks);
}
