/*
 * Finds the direction of sight for both kinds of view, and measures how near an edge comes to a
 * stretch of the line of sight.
 */
#include "silhouette/view.h"

#include <vek/base/scope_exit.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/edge.h>

namespace korvex::silhouette {

VekStatus ViewSetup::GetViewDirectionAt(const VekMathPoint& point, VekMathVector& sight) const {
  switch (mode) {
    case ViewMode::kConical: {
      const VekMathVector ray = point - eye;
      // At the eye the ray has no length and cannot be normalized, so a fixed unit vector takes
      // its place.
      sight = ray.Norm() > 0 ? VekMathVector(VekMathDirection(ray)) : VekMathVector(1, 0, 0);
      return kVekOk;
    }
    case ViewMode::kCylindrical:
      sight = VekMathVector(VekMathDirection(direction));
      return kVekOk;
    case ViewMode::kUnknown:
      break;
  }
  return kVekFail;
}

VekCurveApproach ApproachOfSightLine(VekGeoFactory& factory, const VekEdge& edge, const VekMathPoint& point,
                                     const VekMathVector& sight, double half_length) {
  VekLine* line = factory.CreateLine(point - half_length * sight, point + half_length * sight);
  // The distance is computed before this guard runs, so the line still exists while it is
  // measured.
  const VekScopeExit remove([&] { factory.Remove(line, VekRemoveMode::kAlone); });
  return VekCreateDistanceMin(*edge.GetCurve(), edge.GetLimits(), *line, line->GetLimits());
}

}  // namespace korvex::silhouette
