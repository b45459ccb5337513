#pragma once

#include <vek/base/error.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

#include <cmath>

namespace vek::hidden_line {

/// Where the line of sight through `point` meets the plane through `origin` with the unit normal `normal`: along
/// `direction`, or, with an `eye`, on the ray from the eye through the point. Throws
/// "TopOpInSilhouetteOperator_ERR_8304" for a point that is not in front of the eye.
inline VekMathPoint ImageOnPlane(const VekMathPoint& origin, const VekMathVector& normal,
                                 const VekMathVector& direction, const VekMathPoint* eye, const VekMathPoint& point) {
  if (!eye) return point - ((point - origin).Dot(normal) / direction.Dot(normal)) * direction;
  // The image lies on the ray, ahead of the eye as the point does.
  const VekMathVector ray = point - *eye;
  const double t = -(*eye - origin).Dot(normal) / ray.Dot(normal);
  if (!(t > 0) || !std::isfinite(t))
    VekThrow<VekTopOpInError>("TopOpInSilhouetteOperator_ERR_8304", "a point of the scene is not in front of the eye");
  return *eye + t * ray;
}

}  // namespace vek::hidden_line
