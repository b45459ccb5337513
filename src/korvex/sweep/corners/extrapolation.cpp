/*
 * Works out how far each side of a corner has to be carried on for one point of the section, and
 * supplies the section curves on which points can be evaluated. For one point, a straight path is
 * chosen per side and the nearest points of the two paths are solved for. The resulting lengths
 * are raised to the arcs of the circles of curvature, then corrected for lean and for chord. The
 * order matters, because each correction works on the length left by the one before. A separate
 * step turns a length into a parameter shift on a curve. The numeric functions keep no state
 * between calls, while a section holds curves that it removes from the factory when it is
 * destroyed.
 */
#include "sweep/corners/extrapolation.h"

#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/curves/line.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/math/line.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <tuple>

namespace korvex::sweep {
namespace {

// Only an exact zero norm takes the fallback; a tiny vector is still divided by its norm and keeps
// its direction.
VekMathVector UnitOr(const VekMathVector& vector, const VekMathVector& fallback) {
  const double norm = vector.Norm();
  return norm == 0 ? fallback : vector / norm;
}

VekMathVector Unit(const VekMathVector& vector) { return vector.Normalized(); }

/// The angle from `from` to `to` on a circle, in (-pi, pi].
double AngleBetween(double from, double to) {
  // std::remainder gives a value in [-pi, pi], so -pi is folded onto pi to keep a half turn
  // unambiguous. From 3 to -3 the difference -6 becomes about 0.283, the short way across the
  // seam.
  double turn = std::remainder(to - from, 2 * std::numbers::pi);
  if (turn <= -std::numbers::pi) turn += 2 * std::numbers::pi;
  return turn;
}

/// Whether an angle of the circle lies between those of two of its points, the short way round.
bool IsBetween(const VekMathCircle& circle, double angle, const VekMathPoint& a, const VekMathPoint& b,
               double tolerance) {
  // Everything is measured from `a`, so the seam of the circle does not matter. With `a` at 3 and
  // `b` at -3 the span is about 0.283, and an angle of 3.1 lies 0.1 along it, hence inside. A
  // negative span mirrors the test.
  const double from = circle.GetAngle(a);
  const double span = AngleBetween(from, circle.GetAngle(b));
  const double at = AngleBetween(from, angle);
  return span >= 0 ? at >= -tolerance && at <= span + tolerance : at <= tolerance && at >= span - tolerance;
}

/// The point one radius ahead of the sample along the side's path: side 1 goes on past the vertex, side 2 back.
VekMathPoint AheadOnPath(const ExtrapolationSide& side, int which, double radius) {
  const double towards = which == 1 ? side.sign : -side.sign;
  return side.sample + towards * radius * side.unit;
}

/// The bounds that the circles of curvature put on the two lengths: the arcs, from the sample points, to where the
/// curved paths meet. Zero where there is none.
struct ArcBounds {
  double side1 = 0;
  double side2 = 0;
};

// Returned zeros mean "no bound", and the caller skips them. That is the result with the mode off,
// with two uncurved sides, with a circle that cannot be built, or with no intersection inside the
// allowed arcs.
ArcBounds CurvatureBounds(const VekExtruderBySweepComputeExtrapolationTuning& tuning, const VekTolerance& tolerance,
                          const ExtrapolationSide& side1, const ExtrapolationSide& side2) {
  ArcBounds bounds;
  if (!tuning.curvatureMode || (side1.curvature == 0 && side2.curvature == 0)) return bounds;
  const double hit_tolerance = tolerance.Resolution();
  const VekMathVector across = Unit(side2.sample - side1.sample);
  if (side1.curvature == 0 || side2.curvature == 0) {
    const bool first_curves = side1.curvature != 0;
    const ExtrapolationSide& curved = first_curves ? side1 : side2;
    const ExtrapolationSide& other = first_curves ? side2 : side1;
    // The part of the second derivative square to the tangent points towards the centre of
    // curvature, which is the direction the circle's constructor expects.
    const VekMathVector normal = Unit(curved.d2.Rejection(curved.unit));
    const VekMathVector middle = Unit(normal + Unit(other.d1));
    // `square` is normal to the plane through `middle` and the line joining the samples. Taking
    // its component out of the normal lays the normal into that plane.
    const VekMathVector square = Unit(middle.Cross(across));
    const VekMathVector in_plane = Unit(normal - normal.Dot(square) * square);
    const ExtrapolationCircle circle(tuning.curvatureModeV2, curved.vertex, curved.sample, curved.unit, in_plane,
                                     curved.curvature);
    if (circle.failed || circle.radius == 0) return bounds;
    // Where the tangent is square to the radius, a point one radius along it is seen from the
    // centre at 45 degrees. The accepted arc is then an eighth of a turn from the sample.
    const VekMathPoint ahead = AheadOnPath(curved, first_curves ? 1 : 2, circle.radius);
    const VekMathPoint other_ahead = AheadOnPath(other, first_curves ? 2 : 1, circle.radius);
    const VekMathLine line(other.sample, other.unit.Normalized(), 1.0);
    const double line_end = line.GetParam(other_ahead);
    for (const double angle : circle.circle.Intersect(line, hit_tolerance)) {
      const VekMathPoint hit = circle.circle.EvalPoint(angle);
      const double along = line.GetParam(hit);
      if (!IsBetween(circle.circle, angle, curved.sample, ahead, 1e-9)) continue;
      if (along < -hit_tolerance || along > std::max(0.0, line_end) + hit_tolerance) continue;
      // Angle times radius gives the arc length: 0.5 radians on a radius of 10 is 5. The straight
      // side gets the plain distance from its sample to the hit instead.
      const double arc = std::abs(AngleBetween(circle.circle.GetAngle(curved.sample), angle)) * circle.radius;
      (first_curves ? bounds.side1 : bounds.side2) = arc;
      (first_curves ? bounds.side2 : bounds.side1) = hit.DistanceTo(other.sample);
      // The first intersection that passes the tests decides; later ones are not compared with it.
      break;
    }
    return bounds;
  }
  const VekMathVector normal1 = Unit(side1.d2.Rejection(side1.unit));
  const VekMathVector normal2 = Unit(side2.d2.Rejection(side2.unit));
  // Both normals are laid into one plane that also holds the line between the samples, so the two
  // circles are built from matching directions.
  const VekMathVector middle = Unit(normal1 + normal2);
  const VekMathVector square = Unit(middle.Cross(across));
  const ExtrapolationCircle circle1(tuning.curvatureModeV2, side1.vertex, side1.sample, side1.unit,
                                    Unit(normal1 - normal1.Dot(square) * square), side1.curvature);
  const ExtrapolationCircle circle2(tuning.curvatureModeV2, side2.vertex, side2.sample, side2.unit,
                                    Unit(normal2 - normal2.Dot(square) * square), side2.curvature);
  if (circle1.failed || circle2.failed || circle1.radius == 0 || circle2.radius == 0) return bounds;
  const VekMathPoint ahead1 = AheadOnPath(side1, 1, circle1.radius);
  const VekMathPoint ahead2 = AheadOnPath(side2, 2, circle2.radius);
  for (const double angle : circle1.circle.Intersect(circle2.circle, hit_tolerance)) {
    const VekMathPoint hit = circle1.circle.EvalPoint(angle);
    // The intersection angle belongs to the first circle, so the hit has to be measured again on
    // the second before its own arc can be tested.
    const double angle2 = circle2.circle.GetAngle(hit);
    if (!IsBetween(circle1.circle, angle, side1.sample, ahead1, 1e-9)) continue;
    if (!IsBetween(circle2.circle, angle2, side2.sample, ahead2, 1e-9)) continue;
    bounds.side1 = std::abs(AngleBetween(circle1.circle.GetAngle(side1.sample), angle)) * circle1.radius;
    bounds.side2 = std::abs(AngleBetween(circle2.circle.GetAngle(side2.sample), angle2)) * circle2.radius;
    break;
  }
  return bounds;
}

/// The direction in which the point travels on a side, turned along the curve's parameter; `follows_path` ends when
/// it has to fall back on the guide's tangent.
VekMathVector PathDirection(const VekExtruderBySweepComputeExtrapolationTuning& tuning, const VekMathVector& motion,
                            const VekMathVector& unit, double small_length, double resolution, bool& follows_path) {
  // A motion shorter than `small_length` gives no dependable direction, so the curve's tangent
  // stands in for it.
  VekMathVector path = motion.Norm() >= small_length ? Unit(motion) : unit;
  // A path square to the tangent has no usable sense along the guide. `follows_path` is shared by
  // the calls for both sides and is only ever cleared here, so one fallback turns off the lean
  // correction for both.
  if (std::abs(path.Dot(unit)) < resolution) {
    veknoxerror();
    if (tuning.perpendicularFallback) {
      follows_path = false;
      return unit;
    }
  }
  // The path is turned to run with the curve's parameter, so that the caller can apply the side's
  // `sign` to distances along it. With tangent (1, 0, 0), a motion of (-3, 0, 0) gives the path
  // (1, 0, 0).
  return path.Dot(unit) < 0 ? -path : path;
}

}  // namespace

ExtrapolationCircle::ExtrapolationCircle(bool orthogonalise, const VekMathPoint& vertex, const VekMathPoint& sample,
                                         const VekMathVector& tangent, const VekMathVector& normal, double curvature) {
  // Returning here also avoids the division by zero below.
  if (curvature == 0) return;
  // From the centre towards the sample point.
  VekMathVector outwards = UnitOr(-normal, {1, 0, 0});
  radius = 1 / curvature;
  const VekMathVector along = UnitOr(tangent, {});
  // Without this, a normal that leans along the tangent would put the centre off the line square
  // to the path.
  if (orthogonalise) outwards = UnitOr(outwards - outwards.Dot(along) * along, {1, 0, 0});
  VekMathPoint centre = sample - radius * outwards;
  const double from_vertex = vertex.DistanceTo(centre);
  if (from_vertex != 0) {
    // The distance from sample to centre is still the first radius here. With curvature 0.1 and
    // the vertex 8 from the centre, 10 becomes 10 * 10 / 8 = 12.5. The centre then has to be moved
    // as well, or the sample would no longer lie on the circle.
    radius *= sample.DistanceTo(centre) / from_vertex;
    centre = sample - radius * outwards;
  }
  // The second axis is the tangent's part square to `outwards`. With `outwards` as the first axis,
  // the sample sits at angle 0 and angles grow along the tangent.
  const VekMathVector second = along.Rejection(outwards);
  // A negative curvature fails through its negative radius, and a tangent that is zero or parallel
  // to the normal fails because it spans no plane. `circle` then keeps its default value, so
  // callers must test `failed` first.
  if (!std::isfinite(radius) || radius <= 0 || second.Norm() < 1e-12) {
    failed = true;
    return;
  }
  circle = VekMathCircle(VekMathPlane(centre, outwards, second.Normalized()), radius);
}

ExtrapolationStep ComputeExtrapolationStep(const VekCrvLimits& curve_limits, double threshold, double factor,
                                           double weight, double length, double speed, int sign, double parameter) {
  // A zero or negative length comes back as given, without the factor and without moving the
  // parameter.
  ExtrapolationStep step{length, 0, parameter, 0};
  if (length <= 0) return step;
  step.length = factor * length;
  // Below the threshold the scaled length is kept but the parameter stays put, since dividing by a
  // very small speed would throw it far off.
  if (threshold > speed) return step;
  // With length 3, factor 2, speed 4 and sign -1, the length becomes 6 and the shift -1.5, so
  // parameter 10 moves to 8.5.
  step.shift = sign * step.length / speed;
  step.parameter = parameter + step.shift;
  if (!curve_limits.Contains(step.parameter)) {
    // Outside the limits only one of the two differences is positive, and the maximum picks it. If
    // the lower limit is 9, parameter 8.5 is 0.5 beyond; at speed 4 and weight 1 that is a length
    // of 2.
    const double beyond = std::max(curve_limits.low - step.parameter, step.parameter - curve_limits.high);
    step.overshoot = beyond * speed * weight;
  }
  return step;
}

OnePointExtrapolation ComputeExtrapolationForOnePoint(const VekExtruderBySweepComputeExtrapolationTuning& tuning,
                                                      const VekTolerance& tolerance, double resolution,
                                                      const ExtrapolationSide& side1, const ExtrapolationSide& side2) {
  const double res = tolerance.LengthEpsilon();
  const double small_length = tolerance.SmallLength();
  const double scale = tolerance.Scale();
  OnePointExtrapolation result;

  // The paths of the point: how it moved from the section a little inside each curve to the vertex's.
  bool follows_path = true;
  const VekMathVector motion1 = side1.sample - side1.sample_before;
  const VekMathVector motion2 = side2.sample - side2.sample_before;
  VekMathVector path1 = PathDirection(tuning, motion1, side1.unit, small_length, res, follows_path);
  VekMathVector path2 = PathDirection(tuning, motion2, side2.unit, small_length, res, follows_path);
  // Rounding can push the product of two unit vectors just past 1, hence the clamp.
  const double cosine1 = std::clamp(path1.Dot(side1.unit), -1.0, 1.0);
  const double cosine2 = std::clamp(path2.Dot(side2.unit), -1.0, 1.0);
  // For small angles 1 - cos(x) is about x * x / 2, so this is the value for 5 degrees, roughly
  // 0.0038. Both sides must be that close before the guide's tangents replace the paths; one
  // leaning side keeps both as they are.
  const double near = std::pow(5.0 / 180 * std::numbers::pi, 2) / 2;
  if (follows_path && std::abs(1 - cosine1) < near && std::abs(1 - cosine2) < near) {
    follows_path = false;
    path1 = side1.unit;
    path2 = side2.unit;
  }
  const ArcBounds arcs = CurvatureBounds(tuning, tolerance, side1, side2);

  // The nearest points of the two paths.
  const VekMathVector delta = side1.sample - side2.sample;
  // The segment between the nearest points is square to both paths, which gives the two equations
  // solved below. With samples (0, 0) and (3, 4) and paths (1, 0) and (0, 1), c is 0, a is -3 and
  // b is -4. So lambda1 is 3, lambda2 is -4, and both paths reach (3, 0).
  const double c = path1.Dot(path2), a = delta.Dot(path1), b = delta.Dot(path2);
  // This is the squared sine of the angle between the paths, which is why the limit it is tested
  // against is a squared resolution too.
  const double den = 1 - c * c;
  double eps = resolution * resolution / 2;
  if (tuning.scaleParallelTest) eps /= scale * scale;
  double lambda1 = 0, lambda2 = 0;
  if (std::abs(den) >= eps) {
    lambda1 = (b * c - a) / den;
    lambda2 = (b - a * c) / den;
  } else {
    veknoxerror();
    if (tuning.parallelFallback && side1.sign * a / 2 >= 0 && side2.sign * b / 2 >= 0) {
      lambda1 = a / 2;
      lambda2 = -b / 2;
    } else {
      // Side 1 alone covers the distance along its path. If that would take it backwards, side 2
      // tries instead, and if that goes backwards too, both stay at their samples.
      lambda1 = -a;
      lambda2 = 0;
      if (side1.sign * lambda1 < 0) {
        lambda1 = 0;
        lambda2 = b;
        if (side2.sign * b > 0) lambda2 = 0;
      }
    }
  }
  const auto place = [&](double l1, double l2) {
    return std::pair{side1.sample + l1 * path1, side2.sample + l2 * path2};
  };
  auto [x1, x2] = place(lambda1, lambda2);
  // The lambdas run with each curve's parameter, while the lengths count as positive when a side
  // is extended. Side 2 is extended against the guide, so its sign is reversed: lambda2 of -4 with
  // sign 1 is a length of 4.
  double length1 = side1.sign * lambda1, length2 = -side2.sign * lambda2;
  double gap = x1.DistanceTo(x2);

  // Where one side would go back, the other alone may close the gap.
  if (length1 < 0 || length2 < 0) {
    const double first_lambda1 = lambda1, first_lambda2 = lambda2;
    const double first_length1 = length1, first_length2 = length2;
    // With one side held at its sample, the other goes to the foot of the perpendicular from it.
    // If both lengths are negative, the second line overrides the first and only side 1 moves.
    if (length1 < 0) lambda1 = 0, lambda2 = b;
    if (length2 < 0) lambda2 = 0, lambda1 = -a;
    auto [y1, y2] = place(lambda1, lambda2);
    const double one_sided1 = side1.sign * lambda1, one_sided2 = -side2.sign * lambda2;
    const double one_sided_gap = y1.DistanceTo(y2);
    // The one-sided solution counts only if it really closes the gap. Otherwise the first solution
    // stands, negative length included.
    if (one_sided_gap <= resolution) {
      x1 = y1, x2 = y2, length1 = one_sided1, length2 = one_sided2, gap = one_sided_gap;
      if (tuning.mixedNegative) {
        // First lengths of 3 and -1 may turn into -0.5 and 0 when side 1 moves alone; the 3 is
        // then put back while side 2 stays at 0. The points and the gap are taken again
        // afterwards, so the gap may now exceed the resolution.
        if (length1 < 0 && first_length1 > 0) lambda1 = first_lambda1, length1 = first_length1;
        if (length2 < 0 && first_length2 > 0) lambda2 = first_lambda2, length2 = first_length2;
        std::tie(x1, x2) = place(lambda1, lambda2);
        gap = x1.DistanceTo(x2);
      }
    } else {
      lambda1 = first_lambda1, lambda2 = first_lambda2;
    }
  }
  result.gap = gap;
  // The midpoint belongs to the straight paths. The length corrections that follow do not move it.
  result.meet = x1 + (x2 - x1) / 2;

  // A curved side reaches the other no sooner than along its circle.
  if (arcs.side1 != 0 && arcs.side1 * length1 > 0 && std::abs(length1) < std::abs(arcs.side1))
    length1 = std::copysign(arcs.side1, length1);
  // The bounds are never negative, so the product lets only positive lengths through. With an arc
  // of 5, a length of 4 is raised to 5 and one of 6 is kept.
  if (arcs.side2 != 0 && arcs.side2 * length2 > 0 && std::abs(length2) < std::abs(arcs.side2))
    length2 = std::copysign(arcs.side2, length2);
  // A path that leans on the guide is longer than the guide's way.
  if (follows_path) {
    // A length of 3 on a path with cosine 0.6 becomes 5. The test keeps a path nearly square to
    // the guide from blowing the length up.
    if (cosine1 > res) length1 /= cosine1;
    if (cosine2 > res) length2 /= cosine2;
  }
  // The total is taken before the chord correction, so it can be larger than the sum of the two
  // lengths returned.
  result.total = std::abs(length1) + std::abs(length2);
  if (tuning.chordRatio) {
    const double moved1 = motion1.Norm(), moved2 = motion2.Norm();
    // The ratio can only shorten: if the guide moved 2 while the point moved 4, the length is
    // halved. A point that did not move is left out, as it would divide by zero.
    if (moved1 != 0 && side1.chord / moved1 < 1) length1 *= side1.chord / moved1;
    if (moved2 != 0 && side2.chord / moved2 < 1) length2 *= side2.chord / moved2;
  }
  result.length1 = length1;
  result.length2 = length2;
  return result;
}

// The tolerance matters only for curves that are not lines by type, which have to be recognised as
// one over their whole limits.
bool IsStraightSectionCurve(const VekCurve& curve, double tolerance) {
  return curve.As<VekLine>() != nullptr || VekRecognizeLine(curve, curve.GetLimits(), tolerance).has_value();
}

SweepSection::SweepSection(VekGeoFactory& factory, VekGeneralizedSweepSurface& sweep, double w, int arc, bool computed)
    : factory_(&factory), profile_(&sweep.GetMasterProfile()), motion_(sweep.GetTransformation(w, arc)) {
  // An empty `curves_` is what marks a section that moves the master profile; the accessors below
  // choose their source by it.
  if (!computed) return;
  for (VekCurve* curve : sweep.CreateProfileCurves(w)) curves_.emplace_back(curve);
  // Pieces are indexed alike in the profile and in `curves_`, so a differing count would pair
  // curves with the wrong arcs.
  if (std::ssize(curves_) != profile_->GetNbCurves()) {
    VekThrow<VekTopOpIntError>("TopOpIntSweepInternalError_ERR_7500", "a section has not one curve per profile arc");
  }
  // The sweep gives the section at a corner on the side of the arc after it.
  const std::optional<VekMathTransformation> back = sweep.GetTransformation(w, -1).ComputeInverse();
  if (!back) VekThrow<VekTopOpIntError>("TopOpIntSweepInternalError_ERR_7500", "a frame of the sweep is degenerate");
  // The inverse is applied first: it takes the curves out of the frame they were created in, then
  // the frame of `arc` places them. If both frames are the same, the motion is the identity.
  motion_ = motion_ * *back;
}

// Moving a section empties the source's vector, so each curve is removed once, by the section that
// holds it last.
SweepSection::~SweepSection() {
  for (const VekRef<VekCurve>& curve : curves_) factory_->Remove(curve.Get());
}

const VekCurve& SweepSection::GetCurve(int piece) const {
  return curves_.empty() ? *profile_->GetArc(piece).curve : *curves_[piece];
}

VekCrvLimits SweepSection::GetLimits(int piece) const {
  return curves_.empty() ? profile_->GetArc(piece).limits : curves_[piece]->GetLimits();
}

VekMathPoint SweepSection::Eval(int piece, double ratio) const {
  // The ratio is resolved on the unmoved curve's own limits, and the motion is applied to the
  // resulting point. Points taken straight from GetCurve are therefore not yet in place.
  return motion_ * GetCurve(piece).EvalPoint(GetLimits(piece).At(ratio));
}

}  // namespace korvex::sweep
