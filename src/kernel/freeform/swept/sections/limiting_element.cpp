/*
 * Answers where a line meets a limiting element and which of its points is nearest, within a
 * section plane or in space. The constructors reduce the element to a nearest-point function, and
 * to a plane where possible. Lines are intersected with a plane directly; for other elements March
 * walks along the line until it is close and FollowHit refines the hit. The remaining queries rely
 * on the nearest-point function alone.
 */
#include "freeform/swept/sections/limiting_element.h"

#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/topology/topology.h>

#include "freeform/swept/sections/section_guide.h"

namespace vek::freeform {
namespace {

constexpr int kMostIterations = 40;

const VekSurface* FindSurface(const VekGeometry& geometry) {
  if (const auto* face = geometry.As<VekFace>()) return face->GetSurface();
  const auto* body = geometry.As<VekBody>();
  if (!body) return geometry.As<VekSurface>();
  const std::vector<VekFace*> faces = body->GetFaces();
  // A body with a single planar face is treated as its unbounded plane. For other bodies the null
  // result leads the constructor to measure the distance to the body itself.
  return faces.size() == 1 ? faces.front()->GetSurface()->As<VekPlane>() : nullptr;
}

}  // namespace

LimitingElement::LimitingElement(const VekGeometry& geometry) : tolerance_(geometry.GetFactory().GetTolerance()) {
  const VekSurface* surface = FindSurface(geometry);
  const auto* body = geometry.As<VekBody>();
  if (const auto* plane = VekCast<VekPlane>(surface)) {
    SetPlane(plane->GetMathPlane());
  } else if (surface) {
    nearest_ = [projector = VekDistanceMinPtSur(*surface)](const VekMathPoint& point) {
      return projector.Nearest(point).point;
    };
  } else if (body && !body->GetFaces().empty()) {
    // Copies of this function share one projector through the pointer.
    nearest_ = [projector = std::make_shared<VekDistanceMinPtBody>(*body)](const VekMathPoint& point) {
      return projector->Nearest(point).point;
    };
  } else {
    ThrowUndefinedSection("a limiting element must be a surface or have faces");
  }
}

LimitingElement::LimitingElement(const VekMathPlane& plane, const VekTolerance& tolerance) : tolerance_(tolerance) {
  SetPlane(plane);
}

void LimitingElement::SetPlane(const VekMathPlane& plane) {
  plane_ = plane;
  nearest_ = [plane](const VekMathPoint& point) { return plane.Project(point); };
}

std::optional<double> LimitingElement::FindFirstHit(const VekMathLine& line) const {
  if (plane_) return FollowHit(line, 0);
  // A hit ahead of the origin wins even over a nearer one behind it, which would have a negative
  // parameter.
  const std::optional<double> ahead = March(line, 1);
  return ahead ? ahead : March(line, -1);
}

// A step as long as the distance to the element cannot pass through it.
std::optional<double> LimitingElement::March(const VekMathLine& line, double sense) const {
  constexpr int kMostSteps = 2000;
  double param = 0;
  for (int step = 0; step < kMostSteps && std::abs(param) < tolerance_.LargeLength(); ++step) {
    const VekMathPoint point = line.EvalPoint(param);
    const double distance = point.DistanceTo(nearest_(point));
    if (distance < tolerance_.CoarseLength()) {
      if (const std::optional<double> hit = FollowHit(line, param)) return hit;
    }
    // The least step carries the march past a spot that is close to the element but gave no hit,
    // where it would otherwise stall.
    param += sense * std::max(distance, tolerance_.CoarseLength());
  }
  return std::nullopt;
}

// Newton's method on the distance to the element, with steps that are halved until they come nearer.
std::optional<double> LimitingElement::FollowHit(const VekMathLine& line, double seed) const {
  if (plane_) {
    const std::optional<double> hit = plane_->Intersect(line);
    return hit && std::abs(*hit) < tolerance_.LargeLength() ? hit : std::nullopt;
  }
  const auto offset_at = [&](double param) { return nearest_(line.EvalPoint(param)) - line.EvalPoint(param); };
  double param = seed;
  VekMathVector offset = offset_at(param);
  double damping = 1;
  for (int i = 0; i < kMostIterations && offset.Norm() > 100 * tolerance_.LengthEpsilon(); ++i) {
    const double approach = offset.Dot(line.GetDirection());
    // A line running across the offset comes no nearer, and the division below would give an
    // enormous step.
    if (std::abs(approach) < tolerance_.SmallAngle() * offset.Norm()) break;
    // An offset of length 5 straight along a unit direction gives a step of 25 / 5 = 5; if only
    // 2.5 of it lies along the line, the step is 10. A step that comes no nearer is retried at a
    // quarter of its length.
    const double next = param + damping * offset.SquareNorm() / approach;
    const VekMathVector next_offset = offset_at(next);
    if (next_offset.Norm() < offset.Norm()) {
      param = next;
      offset = next_offset;
      damping = 1;
    } else {
      damping /= 4;
    }
  }
  // The loop may stop early or run out of iterations, so the hit is judged by the distance it
  // reached.
  return offset.Norm() <= tolerance_.Resolution() ? std::optional(param) : std::nullopt;
}

// The point is moved along the plane's normal until its foot in space lies in the plane.
std::optional<VekMathPoint> LimitingElement::FindNearestInPlane(const VekMathPoint& point,
                                                                const VekMathVector& plane_normal) const {
  double shift = 0;
  double rate = 1;
  VekMathPoint foot = nearest_(point);
  double height = (foot - point).Dot(plane_normal);
  for (int i = 0; i < kMostIterations && std::abs(height) > 10 * tolerance_.LengthEpsilon(); ++i) {
    // This is a secant search, and the first rate of 1 is exact where the foot moves along with
    // the point. From a height of 2 the first step is -2; if 0.5 is left, the rate becomes 0.75
    // and the next step -0.67.
    const double step = -height / rate;
    shift += step;
    foot = nearest_(point + shift * plane_normal);
    const double last_height = std::exchange(height, (foot - point).Dot(plane_normal));
    rate = (height - last_height) / step;
    // When the foot hardly follows the point, or moves the other way, a further step would be huge
    // or misdirected.
    if (rate < tolerance_.SmallAngle()) break;
  }
  return std::abs(height) <= tolerance_.Resolution() ? std::optional(foot) : std::nullopt;
}

bool LimitingElement::IsTangent(const VekMathLine& line) const {
  const double step = 5 * tolerance_.Resolution();
  // Only points one step away are measured, so the origin is taken to lie on the element. One side
  // is enough, which lets a line count as tangent where it leaves over an edge.
  const auto stays_on = [&](double sense) {
    const VekMathPoint point = line.GetOrigin() + sense * step * line.GetDirection();
    return point.DistanceTo(nearest_(point)) <= step * tolerance_.AngularResolution();
  };
  return stays_on(1) || stays_on(-1);
}

}  // namespace vek::freeform
