/*
 * Recognizes lines, circles, ellipses and planes from sampled points, and rebuilds curves in these
 * forms. A shape is proposed from a few points or a least-squares fit; then the samples must lie
 * on it within the tolerance and, for curves, run along it without turning back. Simpler shapes go
 * first, since a nearly straight curve would also pass for a huge circle. `VekCurveToCanonic`
 * applies the tests in that order and, in mode 1, also gives a p-curve on a plane.
 */
#include <vek/geometry/operators/recognition.h>

#include <vek/base/text.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/circle.h>

#include "geometry/operators/operator_errors.h"
#include "geometry/operators/sampling.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

using namespace vek::geometry;

namespace {

std::vector<VekMathPoint> DensePoints(const VekCurve& curve, const VekCrvLimits& limits) {
  std::vector<VekMathPoint> points;
  // Sampling gives at least one step, so there are 9 points or more; code below that picks points
  // at halves and thirds relies on this.
  for (double t : Subdivided(VekSampleCurve(curve, limits), 8)) points.push_back(curve.EvalPoint(t));
  return points;
}

std::optional<VekMathLine> LineThrough(std::span<const VekMathPoint> points, double tolerance) {
  const VekMathLine line(points.front(), points.back());
  // A closed curve ends here: its first and last points leave no chord to measure along.
  if (line.GetScale() <= tolerance) return std::nullopt;
  double reached = 0;
  for (const VekMathPoint& point : points) {
    const double along = line.GetParam(point) * line.GetScale();
    // Points must not run back by more than the tolerance: with 0.01, going from 5 to 4.98 along
    // the line fails, while 4.995 passes.
    if (line.DistanceTo(point) > tolerance || along < reached - tolerance) return std::nullopt;
    reached = std::max(reached, along);
  }
  return line;
}

template <class Measure>
const VekMathPoint& Farthest(std::span<const VekMathPoint> points, const Measure& measure) {
  return *std::ranges::max_element(points, {}, measure);
}

/// The ellipse x^2/a^2 + y^2/b^2 = 1 of a frame, a >= b: the angle of the point of it nearest (x, y), found from the
/// eccentric angle of the point by Newton steps on the distance.
double NearestEllipseAngle(double a, double b, double x, double y) {
  // The guess is exact on the ellipse: with a = 2 and b = 1, the point of angle pi/4 is (1.414,
  // 0.707), and atan2(1.414, 1.414) is pi/4 again.
  double angle = std::atan2(a * y, b * x);
  for (int step = 0; step < 12; ++step) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = a * c - x, dy = b * s - y;
    // Half the derivative of the square distance, and its derivative.
    const double slope = -dx * a * s + dy * b * c;
    const double curvature = a * a * s * s + b * b * c * c - dx * a * c - dy * b * s;
    // At the centre of a circle all angles are equally near and the curvature is 0; the guess is
    // kept instead of dividing by it.
    if (std::abs(curvature) <= VekMathEpsilon) break;
    const double move = slope / curvature;
    angle -= move;
    if (std::abs(move) <= 1e-14) break;
  }
  return angle;
}

/// The ellipse through points of one plane, by a least-squares fit of a conic to their coordinates in it.
std::optional<VekRecognizedEllipse> FitEllipse(std::span<const VekMathPoint> points, const VekMathPlane& plane) {
  std::vector<VekMathPoint2D> local;
  double cx = 0, cy = 0;
  for (const VekMathPoint& point : points) {
    local.push_back(plane.GetCoordinates(point));
    cx += local.back().x, cy += local.back().y;
  }
  cx /= static_cast<double>(local.size()), cy /= static_cast<double>(local.size());
  double spread = 0;
  for (const VekMathPoint2D& p : local) spread = std::max(spread, std::hypot(p.x - cx, p.y - cy));
  if (spread <= VekMathEpsilon) return std::nullopt;
  // A x^2 + B xy + C y^2 + D x + E y + F = 0 in coordinates centred and scaled to about 1.
  Eigen::MatrixXd design(static_cast<Eigen::Index>(local.size()), 6);
  for (size_t i = 0; i < local.size(); ++i) {
    const double x = (local[i].x - cx) / spread, y = (local[i].y - cy) / spread;
    design.row(static_cast<Eigen::Index>(i)) << x * x, x * y, y * y, x, y, 1;
  }
  // The coefficients are known up to a common factor, so the unit vector of least residual is
  // taken. That is the last column of V, because the singular values come in falling order.
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(design, Eigen::ComputeFullV);
  const Eigen::VectorXd conic = svd.matrixV().col(5);
  const double A = conic[0], B = conic[1], C = conic[2], D = conic[3], E = conic[4], F = conic[5];
  // A parabola, a hyperbola or two crossing lines give 0 or more here; x^2 + y^2 - 1 gives -4.
  if (B * B - 4 * A * C >= 0) return std::nullopt;
  Eigen::Matrix2d quadric;
  quadric << A, B / 2, B / 2, C;
  const Eigen::Vector2d centre = quadric.ldlt().solve(Eigen::Vector2d(-D / 2, -E / 2));
  // Moving the origin to the centre removes the linear terms and leaves this constant.
  const double constant = F + (D * centre[0] + E * centre[1]) / 2;
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> axes(quadric);
  const double small = axes.eigenvalues()[0], large = axes.eigenvalues()[1];
  // An eigenvalue with the sign of the constant would need a negative square, so no real ellipse
  // exists. The negated comparisons reject NaN too.
  if (!(-constant / large > 0) || !(-constant / small > 0)) return std::nullopt;
  VekRecognizedEllipse ellipse;
  // Along an axis the conic reads eigenvalue * r^2 + constant = 0, and `spread` undoes the
  // scaling: x^2 + 4 y^2 - 1 has half axes of 1 and 0.5 spreads.
  ellipse.first_radius = spread * std::sqrt(-constant / small);
  ellipse.second_radius = spread * std::sqrt(-constant / large);
  const Eigen::Vector2d major = axes.eigenvectors().col(0);
  const VekMathPoint origin = plane.EvalPoint(cx + spread * centre[0], cy + spread * centre[1]);
  const VekMathVector first = plane.EvalVector({major[0], major[1]});
  ellipse.plane = VekMathPlane(origin, first, plane.GetNormal().Cross(first));
  return ellipse;
}

}  // namespace

std::optional<VekMathLine> VekRecognizeLine(const VekCurve& curve, const VekCrvLimits& limits, double tolerance) {
  return LineThrough(DensePoints(curve, limits), tolerance);
}

std::optional<VekRecognizedArc> VekRecognizeCircle(const VekCurve& curve, const VekCrvLimits& limits,
                                                   double tolerance) {
  const std::vector<VekMathPoint> points = DensePoints(curve, limits);
  if (LineThrough(points, tolerance)) return std::nullopt;
  const VekMathPoint &start = points.front(), &middle = points[points.size() / 2];
  // The ends of a nearly closed arc are too close together to fix a circle well, so points at
  // thirds replace them. At radius 10, an arc of 350 degrees has its ends 1.7 apart, less than 20
  // / 4 = 5, and counts as nearly closed.
  const bool nearly_closed = start.DistanceTo(points.back()) < start.DistanceTo(middle) / 4;
  const std::optional<VekMathCircle> circle =
      nearly_closed ? VekMathCircle::Through(start, points[points.size() / 3], points[2 * points.size() / 3])
                    : VekMathCircle::Through(start, middle, points.back());
  if (!circle) return std::nullopt;

  const double slack = tolerance / circle->GetRadius();
  double angle = 0;
  for (const VekMathPoint& point : points) {
    // The angle is unwrapped next to the last one: after 3.0, a raw -3.1 counts as 3.18. A step
    // back beyond the slack, or more than a full turn, is rejected.
    const double next = VekNearestPeriodic(circle->GetAngle(point), angle, Vek2PI);
    if (circle->DistanceTo(point) > tolerance || next < angle - slack || next > Vek2PI + slack) return std::nullopt;
    angle = next;
  }
  // An angle within the slack of a full turn becomes exactly that, so a closed curve gives a
  // closed circle.
  return VekRecognizedArc{circle->GetPlane(), circle->GetRadius(), angle > Vek2PI - slack ? Vek2PI : angle};
}

std::optional<VekMathPlane> VekRecognizePlane(const VekCurve& curve, const VekCrvLimits& limits, double tolerance) {
  return VekRecognizePlane(DensePoints(curve, limits), tolerance);
}

std::optional<VekMathPlane> VekRecognizePlane(std::span<const VekMathPoint> points, double tolerance) {
  if (points.empty()) return std::nullopt;
  // A large triangle of the points tilts least for their noise.
  const VekMathPoint& a = Farthest(points, [&](const VekMathPoint& p) { return p.SquareDistanceTo(points[0]); });
  const VekMathPoint& b = Farthest(points, [&](const VekMathPoint& p) { return p.SquareDistanceTo(a); });
  const VekMathDirection along = b - a;
  const VekMathPoint& c = Farthest(points, [&](const VekMathPoint& p) { return (p - a).Cross(along).SquareNorm(); });
  const VekMathVector across = (c - a).Rejection(along);
  // Points on one line leave the plane free to turn about it, so any normal across the line
  // serves.
  VekMathVector normal =
      across.Norm() > 1e-3 * tolerance ? along.Cross(across).Normalized() : VekMathVector(along.Orthogonal());

  double low = 0, high = 0, area = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double height = (points[i] - points[0]).Dot(normal);
    low = std::min(low, height);
    high = std::max(high, height);
    if (i > 0) area += (points[i - 1] - points[0]).Cross(points[i] - points[0]).Dot(normal);
  }
  // The middle plane of a slab two tolerances thick is within one tolerance of each point: heights
  // from -0.2 to 0.6 put it at 0.2.
  if (high - low > 2 * tolerance) return std::nullopt;
  const VekMathPoint origin = points[0] + normal * ((low + high) / 2);
  // `area` is twice the signed area of the polygon of points, so the normal ends on the side from
  // which they run counterclockwise. It may flip only after `origin` is set, because the heights
  // were measured along the old normal.
  if (area < 0) normal = -normal;
  return VekMathPlane(origin, normal);
}

std::optional<VekRecognizedEllipse> VekRecognizeEllipse(const VekCurve& curve, const VekCrvLimits& limits,
                                                        double tolerance) {
  const std::vector<VekMathPoint> points = DensePoints(curve, limits);
  // Lines and circles give no result here, so a caller that wants them must test for them
  // separately.
  if (points.size() < 6 || LineThrough(points, tolerance) || VekRecognizeCircle(curve, limits, tolerance)) {
    return std::nullopt;
  }
  const std::optional<VekMathPlane> plane = VekRecognizePlane(points, tolerance);
  if (!plane) return std::nullopt;
  std::optional<VekRecognizedEllipse> ellipse = FitEllipse(points, *plane);
  if (!ellipse) return std::nullopt;
  const double a = ellipse->first_radius, b = ellipse->second_radius;
  // The arc runs one way round: turn the second axis so that its angle grows.
  const auto angle_of = [&](const VekMathPoint& point) {
    // The plane is read at each call, so after the flip below the angles follow the new second
    // axis.
    const VekMathPoint2D at = ellipse->plane.GetCoordinates(point);
    return NearestEllipseAngle(a, b, at.x, at.y);
  };
  const double step = VekNearestPeriodic(angle_of(points[1]), angle_of(points[0]), Vek2PI) - angle_of(points[0]);
  if (step < 0) {
    const VekMathPlane& p = ellipse->plane;
    ellipse->plane = VekMathPlane(p.GetOrigin(), p.GetFirstDirection(), -p.GetSecondDirection());
  }
  const double slack = tolerance / b;
  const double start = angle_of(points.front());
  double angle = start;
  for (const VekMathPoint& point : points) {
    const VekMathPoint2D at = ellipse->plane.GetCoordinates(point);
    const double raw = NearestEllipseAngle(a, b, at.x, at.y);
    const double next = VekNearestPeriodic(raw, angle, Vek2PI);
    const double distance = std::hypot(a * std::cos(raw) - at.x, b * std::sin(raw) - at.y);
    if (distance > tolerance || std::abs(ellipse->plane.SignedDistanceTo(point)) > tolerance || next < angle - slack ||
        next > start + Vek2PI + slack)
      return std::nullopt;
    // Keeping the largest angle stops small steps back from adding up, since each is measured from
    // the furthest angle reached.
    angle = std::max(angle, next);
  }
  ellipse->start_angle = start;
  ellipse->angle = angle - start > Vek2PI - slack ? Vek2PI : angle - start;
  return ellipse;
}

VekCurve* VekCreateCurveToCanonic(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits,
                                  double tolerance) {
  if (VekRecognizeLine(curve, limits, tolerance)) {
    return factory.CreateLine(curve.EvalPoint(limits.low), curve.EvalPoint(limits.high));
  }
  // Ellipses are not tried here and give null like other curves; `VekCurveToCanonic` does handle
  // them.
  const std::optional<VekRecognizedArc> arc = VekRecognizeCircle(curve, limits, tolerance);
  return arc ? factory.CreateCircle(arc->plane, arc->radius, 0, arc->angle) : nullptr;
}

namespace {

/// A conic arc as a plane's p-conic, from angle 0: `center` + `first` cos + `second` sin, in 3-D.
VekPCurve* PConicOnPlane(VekPlane& plane, const VekMathPoint& center, const VekMathVector& first,
                         const VekMathVector& second, double angle, VekCrvLimits& limits) {
  const VekMathPlane frame = plane.GetMathPlane();
  const auto param_of = [&](const VekMathPoint2D& natural) { return plane.FromNatural({natural.x, natural.y}); };
  const VekMathVector2D f = frame.GetComponents(first), s = frame.GetComponents(second);
  VekPConic::Shape shape{param_of(frame.GetCoordinates(center)), param_of({f.x, f.y}), param_of({s.x, s.y})};
  // The parameter is the angle times the mean length of the half diameters: a quarter circle of
  // length 5 in the plane's parameters runs from 0 to 7.85.
  shape.scale = (shape.first.Norm() + shape.second.Norm()) / 2;
  limits = {0, angle * shape.scale};
  return VekPConic::Create(plane, shape, limits);
}

}  // namespace

// In mode 1 `surface` must not be null, as `Run` calls it directly; `VekCreateCurveToCanonic`
// checks this. `configuration` is ignored.
VekCurveToCanonic::VekCurveToCanonic(VekGeoFactory& factory, VekSoftwareConfiguration* /*configuration*/,
                                     const VekCurve& curve, const VekCrvLimits& limits, VekSurface* surface, int mode)
    : factory_(factory), curve_(curve), limits_(limits), surface_(surface), mode_(mode) {}

int VekCurveToCanonic::Run() {
  // Results of an earlier run are cleared, so a run that ends early leaves none behind.
  result_ = nullptr;
  presult_ = nullptr;
  porientation_ = 1;
  plimits_ = {};
  const double tolerance = factory_.GetResolution();
  VekPlane* plane = mode_ == 1 ? surface_->As<VekPlane>() : nullptr;
  if (plane) {
    const VekMathPlane frame = plane->GetMathPlane();
    // This comes before the 3-D forms are tried, so a curve off the plane gets no 3-D result
    // either.
    for (const VekMathPoint& point : DensePoints(curve_, limits_)) {
      if (frame.DistanceTo(point) > tolerance) return 0;  // no p-result on a plane that does not hold the curve
    }
  }
  const VekMathPoint start = curve_.EvalPoint(limits_.low), end = curve_.EvalPoint(limits_.high);
  if (VekRecognizeLine(curve_, limits_, tolerance)) {
    result_ = factory_.CreateLine(start, end);
    if (plane) {
      const VekMathPlane frame = plane->GetMathPlane();
      const auto param_of = [&](const VekMathPoint& point) {
        const VekMathPoint2D natural = frame.GetCoordinates(point);
        return plane->FromNatural({natural.x, natural.y});
      };
      presult_ = factory_.CreatePLine(*plane, param_of(start), param_of(end));
      plimits_ = presult_->GetLimits();
    }
  } else if (const std::optional<VekRecognizedArc> arc = VekRecognizeCircle(curve_, limits_, tolerance)) {
    result_ = factory_.CreateCircle(arc->plane, arc->radius, 0, arc->angle);
    if (plane) {
      presult_ = PConicOnPlane(*plane, arc->plane.GetOrigin(), arc->radius * arc->plane.GetFirstDirection(),
                               arc->radius * arc->plane.GetSecondDirection(), arc->angle, plimits_);
    }
  } else if (const std::optional<VekRecognizedEllipse> ellipse = VekRecognizeEllipse(curve_, limits_, tolerance)) {
    // The same ellipse with its first conjugate half diameter at the start of the arc.
    const VekMathPlane& p = ellipse->plane;
    // The p-conic starts at angle 0, so its half diameters are turned: for a start angle of pi/2
    // they are `minor` and `-major`. The 3-D ellipse keeps its axes and has limits that begin at
    // `start_angle` instead.
    const double c = std::cos(ellipse->start_angle), s = std::sin(ellipse->start_angle);
    const VekMathVector major = ellipse->first_radius * p.GetFirstDirection();
    const VekMathVector minor = ellipse->second_radius * p.GetSecondDirection();
    VekEllipse* form = factory_.CreateEllipse(p, ellipse->first_radius, ellipse->second_radius);
    form->SetLimits(
        {form->GetParamOfAngle(ellipse->start_angle), form->GetParamOfAngle(ellipse->start_angle + ellipse->angle)});
    result_ = form;
    if (plane) {
      presult_ =
          PConicOnPlane(*plane, p.GetOrigin(), c * major + s * minor, c * minor - s * major, ellipse->angle, plimits_);
    }
  }
  return result_ ? 1 : 0;
}

VekPCurve* VekCurveToCanonic::GetPResult(int& orientation, VekCrvLimits& limits) const {
  // Without a p-result both arguments stay as they were, so test the returned pointer before
  // reading them.
  if (presult_) {
    orientation = porientation_;
    limits = plimits_;
  }
  return presult_;
}

std::unique_ptr<VekCurveToCanonic> VekCreateCurveToCanonic(VekGeoFactory& factory,
                                                           VekSoftwareConfiguration* configuration,
                                                           const VekCurve& curve, const VekCrvLimits& limits,
                                                           VekSurface* surface, int mode) {
  if (mode != 0 && mode != 1) ThrowInvalidInput(VekText("Curve to canonic: mode ", mode, " is neither 0 nor 1."));
  if (mode == 1 && (!surface || !surface->As<VekPlane>())) {
    ThrowInvalidInput("Curve to canonic: mode 1 gives p-curves on a plane, and the surface is not one.");
  }
  vek::geometry::RequireInterval(limits.low, limits.high);
  return std::make_unique<VekCurveToCanonic>(factory, configuration, curve, limits, surface, mode);
}

VekMathVector CurveCurvature(const VekCurve& curve, VekCrvParam param, VekKnotSide side) {
  const VekCrvEvalResult jet = curve.Eval(param, 2, side);
  const double square_speed = jet.d1.SquareNorm();
  // Curvature is the part of d2 across the tangent, divided by the square speed: a circle of
  // radius 2, run by angle, has d1 and d2 of length 2 and gives 2 / 4 = 0.5. At almost no speed
  // there is no tangent to use.
  if (square_speed <= VekMathSquareEpsilon) return {};
  return jet.d2.Rejection(jet.d1.Normalized()) / square_speed;
}
