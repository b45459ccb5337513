#include <vek/geometry/operators/recognition.h>

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/math/circle.h>

#include "geometry/operators/sampling.h"

#include <algorithm>

using namespace vek::geometry;

namespace {

std::vector<VekMathPoint> DensePoints(const VekCurve& curve, const VekCrvLimits& limits) {
  std::vector<VekMathPoint> points;
  for (double t : Subdivided(VekSampleCurve(curve, limits), 8)) points.push_back(curve.EvalPoint(t));
  return points;
}

std::optional<VekMathLine> LineThrough(std::span<const VekMathPoint> points, double tolerance) {
  const VekMathLine line(points.front(), points.back());
  if (line.GetScale() <= tolerance) return std::nullopt;
  double reached = 0;
  for (const VekMathPoint& point : points) {
    const double along = line.GetParam(point) * line.GetScale();
    if (line.DistanceTo(point) > tolerance || along < reached - tolerance) return std::nullopt;
    reached = std::max(reached, along);
  }
  return line;
}

template <class Measure>
const VekMathPoint& Farthest(std::span<const VekMathPoint> points, const Measure& measure) {
  return *std::ranges::max_element(points, {}, measure);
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
  const bool nearly_closed = start.DistanceTo(points.back()) < start.DistanceTo(middle) / 4;
  const std::optional<VekMathCircle> circle =
      nearly_closed ? VekMathCircle::Through(start, points[points.size() / 3], points[2 * points.size() / 3])
                    : VekMathCircle::Through(start, middle, points.back());
  if (!circle) return std::nullopt;

  const double slack = tolerance / circle->GetRadius();
  double angle = 0;
  for (const VekMathPoint& point : points) {
    const double next = VekNearestPeriodic(circle->GetAngle(point), angle, Vek2PI);
    if (circle->DistanceTo(point) > tolerance || next < angle - slack || next > Vek2PI + slack) return std::nullopt;
    angle = next;
  }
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
  VekMathVector normal =
      across.Norm() > 1e-3 * tolerance ? along.Cross(across).Normalized() : VekMathVector(along.Orthogonal());

  double low = 0, high = 0, area = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double height = (points[i] - points[0]).Dot(normal);
    low = std::min(low, height);
    high = std::max(high, height);
    if (i > 0) area += (points[i - 1] - points[0]).Cross(points[i] - points[0]).Dot(normal);
  }
  if (high - low > 2 * tolerance) return std::nullopt;
  const VekMathPoint origin = points[0] + normal * ((low + high) / 2);
  if (area < 0) normal = -normal;
  return VekMathPlane(origin, normal);
}

VekCurve* VekCreateCurveToCanonic(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits,
                                  double tolerance) {
  if (VekRecognizeLine(curve, limits, tolerance)) {
    return factory.CreateLine(curve.EvalPoint(limits.low), curve.EvalPoint(limits.high));
  }
  const std::optional<VekRecognizedArc> arc = VekRecognizeCircle(curve, limits, tolerance);
  return arc ? factory.CreateCircle(arc->plane, arc->radius, 0, arc->angle) : nullptr;
}

VekMathVector CurveCurvature(const VekCurve& curve, VekCrvParam param, VekKnotSide side) {
  const VekCrvEvalResult jet = curve.Eval(param, 2, side);
  const double square_speed = jet.d1.SquareNorm();
  if (square_speed <= VekMathSquareEpsilon) return {};
  return jet.d2.Rejection(jet.d1.Normalized()) / square_speed;
}
