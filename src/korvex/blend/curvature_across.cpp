/*
 * Compares the normal curvatures of a blend and its support at one point of the wire, and words
 * the difference when it exceeds the tolerance.
 */
#include "blend/curvature_across.h"

#include <vek/base/text.h>
#include <vek/freeform/fill/fill_surface.h>
#include <vek/geometry/factory.h>

#include <cmath>

namespace korvex::blend {

std::optional<std::string> FindCurvatureBreak(const VekGeoFactory& factory, const VekSurface& blend,
                                              const VekSurParam& on, const VekSurface& support,
                                              const VekSurParam& on_support, const VekMathVector& tangent) {
  const VekMathVector normal = support.EvalNormal(on_support);
  // Lies in the support's tangent plane, square to the wire; both surfaces are measured along this
  // one vector.
  const VekMathVector across = normal.Cross(tangent);
  const double wanted = VekFillNormalCurvature(support, on_support, across);
  // Signed along the support's normal; the blend's normal points the same way or the other.
  const double sign = blend.EvalNormal(on).Dot(normal) < 0 ? -1.0 : 1.0;
  const double own = sign * VekFillNormalCurvature(blend, on, across);
  // At scale 10 the allowance is a tenth of that at scale 1. A NaN curvature fails the comparison
  // and is reported.
  if (std::abs(own - wanted) <= kFillCurvatureTolerance / factory.GetScale()) return std::nullopt;
  return VekText("the blend's curvature across the wire is ", own, " in place of the support's ", wanted);
}

}  // namespace korvex::blend
