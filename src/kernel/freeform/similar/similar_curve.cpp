/*
 * Carries a chain of arcs by a similarity so that its ends fall on given points, and bends it if
 * derivatives asked at the ends are still not met. RunOperator first moves the curves and tests
 * the end conditions; if they hold, the moved arcs are the result. Otherwise Deform refits the
 * arcs as splines over one running length and adds the same polynomial to the whole chain.
 * RunOperator returns 0 with a result and 1 without.
 */
#include <vek/freeform/similar/similar_curve.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/operators/spline_fitting.h>
#include <vek/math/transformation.h>

#include <Eigen/Dense>
#include <algorithm>

namespace {

/// A point, as a vector, and its derivatives up to the third.
using Jet = std::array<VekMathVector, 4>;

/// The derivatives of a curve by its length.
Jet ByLength(const Jet& jet) {
  const double speed = jet[1].Norm();
  // Without speed there is no direction, so just the point is given; RunOperator refuses an asked
  // end whose first derivative is null.
  if (speed == 0) return {jet[0]};
  const VekMathVector tangent = jet[1] / speed;
  const double acceleration = jet[2].Dot(tangent);
  const VekMathVector curvature = jet[2].Rejection(tangent) / (speed * speed);
  // The part across the tangent holds 3 v a times the curvature, which comes only from the change
  // of speed and is taken off. As the tangent keeps unit length, the part along it is minus the
  // squared curvature: a circle of radius 2 has curvature 1/2 and there -1/4.
  const VekMathVector jerk = (jet[3].Rejection(tangent) - 3 * speed * acceleration * curvature) / std::pow(speed, 3);
  return {jet[0], tangent, curvature, jerk - tangent * curvature.SquareNorm()};
}

Jet EvalJet(const VekSpline& spline, double length) {
  const std::vector<double> values = spline.Eval(length, 3, length == spline.GetHigh());
  Jet jet;
  for (int i = 0; i < 4; ++i) jet[i] = {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
  return jet;
}

Jet EvalJet(const VekFrFArc& arc, VekCrvParam param, VekKnotSide side) {
  const VekCrvEvalResult at = arc.curve->Eval(param, 3, side);
  // Running a curve backwards flips the sign of its odd derivatives and leaves the second as it
  // is.
  Jet jet = ByLength({at.point.AsVector(), at.d1 * arc.orientation, at.d2, at.d3 * arc.orientation});
  jet[1] = arc.curve->EvalTangent(param, side) * arc.orientation;
  return jet;
}

/// An arc on the length from the start of its chain, where it starts at `offset`.
VekSpline FitByLength(const VekFrFArc& arc, double offset, double tolerance) {
  const VekArcLength lengths(*arc.curve, arc.limits);
  // A reversed arc counts length from its other end: with length 10 and offset 5, the knot at 3
  // lies at 5 + 7 = 12. The flip is its own inverse, so param_at uses it too.
  const auto mirrored = [&](double length) { return arc.orientation > 0 ? length : lengths.GetLength() - length; };
  std::vector<std::pair<double, VekCrvParam>> knots;
  VekSplineApproximation options{.tolerance = tolerance};
  for (const VekCrvParam knot : arc.curve->GetKnots(arc.limits, 2)) {
    knots.emplace_back(offset + mirrored(lengths.LengthAt(knot)), knot);
    options.breaks.push_back(knots.back().first);
  }
  std::ranges::sort(options.breaks);
  const auto param_at = [&](double length) { return lengths.ParamAt(mirrored(length - offset)); };
  options.derivatives = [&](double length, bool from_left) {
    // Takes the parameter from the nearest stored knot, since inverting the length could land
    // slightly off it and see the wrong side. For a reversed arc, the left in length is the upper
    // side in the parameter.
    const auto knot = std::ranges::min(knots, {}, [&](const auto& entry) { return std::abs(entry.first - length); });
    const Jet jet =
        EvalJet(arc, knot.second, from_left == (arc.orientation > 0) ? VekKnotSide::kBefore : VekKnotSide::kAfter);
    return std::vector{jet[1].x, jet[1].y, jet[1].z, jet[2].x, jet[2].y, jet[2].z};
  };
  const auto point = [&](double length, std::span<double> value) {
    const VekMathPoint position = arc.EvalPoint(param_at(length));
    for (int axis = 0; axis < 3; ++axis) value[axis] = position[axis];
  };
  return VekApproximateSpline(point, 3, offset, offset + lengths.GetLength(), options).spline;
}

// Maps the chain's chord onto the chord between the new ends; neither may be null, which
// RunOperator checks. The factors act from right to left: scale and turn about the old start, then
// shift it to the new one. Chords of 4 and 6 give the scale 1.5.
VekMathTransformation FindSimilarity(const std::vector<VekFrFArc>& arcs, const std::array<VekMathPoint, 2>& ends) {
  const VekMathPoint start = arcs.front().GetStartPoint();
  const VekMathVector from = arcs.back().GetEndPoint() - start, to = ends[1] - ends[0];
  VekMathVector axis = from.Cross(to);
  if (from.IsParallel(to, VekMathLooseEpsilon) && from.Dot(to) < 0) {
    // Any half turn would do; this one keeps a planar chain in its plane.
    axis = from.Cross(arcs.front().EvalPoint(arcs.front().limits.Middle()) - start);
    if (axis.Norm() <= VekMathLooseEpsilon * from.SquareNorm()) axis = from.Orthogonal();
  }
  return VekMathTransformation::Translation(ends[0] - start) *
         VekMathTransformation::Rotation(VekMathLine(start, VekMathDirection(axis)), from.GetAngleTo(to)) *
         VekMathTransformation::Scaling(start, to.Norm() / from.Norm());
}

/// What is asked of one end: the derivatives by length up to `order`.
struct EndCondition {
  Jet jet;
  int order = 0;

  Jet AtSpeed(double speed) const {
    return {jet[0], jet[1] * speed, jet[2] * std::pow(speed, 2), jet[3] * std::pow(speed, 3)};
  }
  bool IsMetBy(const Jet& other, double length, double tolerance) const {
    for (int i = 1; i <= order; ++i) {
      // The power of the length turns each difference into a length that the tolerance can judge:
      // a tangent off by 0.001 over a chord of 100 counts as 0.1.
      if ((jet[i] - other[i]).Norm() * std::pow(length, i) > tolerance) return false;
    }
    return true;
  }
};

EndCondition MakeCondition(const std::array<VekFrFSimilarCurve::Derivative, 3>& given, const VekMathVector& carried,
                           bool sense_is_imposed) {
  EndCondition condition;
  // Stops at the first order not given, so a second derivative without a first is ignored.
  for (; condition.order < 3 && given[condition.order]; ++condition.order) {
    condition.jet[condition.order + 1] = *given[condition.order];
  }
  condition.jet = ByLength(condition.jet);
  // Runs the asked end the other way if it opposes the carried chain: odd derivatives change sign,
  // the curvature stays.
  if (!sense_is_imposed && condition.jet[1].Dot(carried) < -VekMathLooseEpsilon) condition.jet = condition.AtSpeed(-1);
  return condition;
}

/// The polynomial of least degree in length / `total` that vanishes at both ends and makes up what their derivatives
/// lack. At an end without conditions it does not bend, as a beam on a hinge.
Eigen::MatrixX3d FindCorrection(const std::array<EndCondition, 2>& conditions, const std::array<Jet, 2>& ends,
                                double total, double speed) {
  // Each end brings its zero value and at least one more equation, the hinge condition if none was
  // asked. Orders 0 and 2 give 1 + 2 + 2 = 5 coefficients, so degree 4.
  const int count = std::max(conditions[0].order, 1) + std::max(conditions[1].order, 1) + 2;
  Eigen::MatrixXd matrix = Eigen::MatrixXd::Zero(count, count);
  Eigen::MatrixX3d values(count, 3);
  int row = 0;
  const auto require = [&](int end, int order, const VekMathVector& value) {
    for (int power = order; power < count; ++power) {
      // The factor is power! / (power - order)!, for example 6 for the second derivative of the
      // cube at 1. At 0 only the power equal to the order remains, as pow(0, 0) is 1.
      matrix(row, power) = std::tgamma(power + 1) / std::tgamma(power - order + 1) * std::pow(end, power - order);
    }
    // The unknowns belong to length / total, so a derivative by length is multiplied by `total`
    // once per order.
    values.row(row++) = Eigen::RowVector3d(value.x, value.y, value.z) * std::pow(total, order);
  };
  for (const int end : {0, 1}) {
    require(end, 0, {});
    if (conditions[end].order == 0) require(end, 2, {});
    for (int order = 1; order <= conditions[end].order; ++order) {
      require(end, order, conditions[end].AtSpeed(speed)[order] - ends[end][order]);
    }
  }
  return matrix.fullPivLu().solve(values);
}

VekSpline Correct(const VekSpline& spline, const Eigen::MatrixX3d& correction, double total) {
  // The degree must hold both the spline and the polynomial, so that their sum fits on the raised
  // knots.
  const VekSpline raised = spline.WithDegree(std::max(spline.GetDegree(), static_cast<int>(correction.rows()) - 1));
  const auto sum = [&](double length, std::span<double> value) {
    spline.Eval(length, 0, value);
    Eigen::RowVector3d shift = Eigen::RowVector3d::Zero();
    // Horner's scheme, from the highest power down. The argument runs over the whole chain, so the
    // shift is smooth across the joints.
    for (auto power = correction.rows(); power-- > 0;) shift = shift * (length / total) + correction.row(power);
    for (int axis = 0; axis < 3; ++axis) value[axis] += shift[axis];
  };
  return VekSpline::OnKnots(sum, 3, raised.GetDegree(), raised.GetKnots());
}

/// The chain had unit speed, so where it now nearly stops it turns on the spot.
bool HasCusp(const std::vector<VekSpline>& splines) {
  constexpr int kSamples = 200;
  constexpr double kLeastSpeed = 0.05;
  return std::ranges::any_of(splines, [](const VekSpline& spline) {
    for (int i = 0; i <= kSamples; ++i) {
      if (EvalJet(spline, std::lerp(spline.GetLow(), spline.GetHigh(), 1.0 * i / kSamples))[1].Norm() < kLeastSpeed)
        return true;
    }
    return false;
  });
}

/// The corrected chain; nothing when cusps are to be avoided and cannot be.
std::vector<VekSpline> Deform(const std::vector<VekFrFArc>& arcs, const std::array<EndCondition, 2>& conditions,
                              bool controls_cusps, double tolerance) {
  std::vector<VekSpline> fitted;
  for (const VekFrFArc& arc : arcs)
    fitted.push_back(FitByLength(arc, fitted.empty() ? 0 : fitted.back().GetHigh(), tolerance));
  const double total = fitted.back().GetHigh();
  const std::array ends = {EvalJet(fitted.front(), 0), EvalJet(fitted.back(), total)};
  // The speed scales the asked derivatives without changing the tangent direction or the curvature
  // at the ends, so another value may avoid a cusp and still meet the conditions. Without cusp
  // control the first try is returned.
  for (const double speed : {1.0, 0.5, 2.0, 0.25, 4.0}) {
    const Eigen::MatrixX3d correction = FindCorrection(conditions, ends, total, speed);
    std::vector<VekSpline> corrected;
    for (const VekSpline& spline : fitted) corrected.push_back(Correct(spline, correction, total));
    if (!controls_cusps || !HasCusp(corrected)) return corrected;
  }
  return {};
}

}  // namespace

VekFrFSimilarCurve::VekFrFSimilarCurve(VekGeoFactory& factory, VekSoftwareConfiguration* configuration,
                                       std::vector<VekFrFArc> arcs)
    : VekGeoOperator(&factory, configuration), arcs_(std::move(arcs)) {}

int VekFrFSimilarCurve::RunOperator() {
  result_.clear();
  if (arcs_.empty()) return 1;
  const VekTolerance& tolerance = Factory().GetTolerance();
  const std::array old_ends = {arcs_.front().GetStartPoint(), arcs_.back().GetEndPoint()};
  const std::array ends = points_.value_or(old_ends);
  // A chord too short, old or new, leaves no direction or scale for the similarity.
  if (!(std::min(old_ends[0].DistanceTo(old_ends[1]), ends[0].DistanceTo(ends[1])) > tolerance.Resolution())) return 1;

  VekTransfoManager mover(FindSimilarity(arcs_, ends), Factory());
  std::vector<VekFrFArc> carried;
  for (const VekFrFArc& arc : arcs_)
    carried.push_back({mover.ComputeImage(arc.curve.Get()), arc.limits, arc.orientation});

  std::array<EndCondition, 2> conditions;
  bool is_met = true;
  for (const int end : {0, 1}) {
    const VekFrFArc& arc = end == 0 ? carried.front() : carried.back();
    const VekCrvParam param = end == 0 ? arc.GetStart() : arc.GetEnd();
    const Jet jet = EvalJet(arc, param, param == arc.limits.low ? VekKnotSide::kAfter : VekKnotSide::kBefore);
    conditions[end] = MakeCondition(derivatives_[end], jet[1], sense_is_imposed_);
    if (conditions[end].order > 0 && !(conditions[end].jet[1].SquareNorm() > 0)) return 1;
    is_met &= conditions[end].IsMetBy(jet, ends[0].DistanceTo(ends[1]), tolerance.SmallLength());
  }
  // Without asked derivatives both conditions have order 0 and hold, so the moved curves are kept
  // and no spline is fitted.
  if (is_met) {
    result_ = std::move(carried);
    return 0;
  }
  for (const VekSpline& spline : Deform(carried, conditions, controls_cusps_, tolerance.Resolution() / 10)) {
    result_.push_back(VekFrFArc::Of(*VekCreateNurbsCurve(Factory(), spline)));
  }
  return result_.empty() ? 1 : 0;
}

std::unique_ptr<VekFrFSimilarCurve> VekCreateFrFSimilarCurve(VekGeoFactory& factory,
                                                             VekSoftwareConfiguration* configuration,
                                                             std::vector<VekFrFArc> arcs) {
  return std::make_unique<VekFrFSimilarCurve>(factory, configuration, std::move(arcs));
}
