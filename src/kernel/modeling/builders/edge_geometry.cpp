/*
 * Helpers for the curves and supports of edges under construction. They test whether a curve
 * shrinks to a point, wrap an edge curve so that more can be added to it, and give it p-curves,
 * either by projection or by copying one from a surface with the same points.
 */
#include "modeling/builders/edge_geometry.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces.h>

namespace vek::modeling {

bool IsPointLike(const VekCurve& curve, const VekCrvLimits& limits, double tolerance) {
  const VekMathPoint start = curve.EvalPoint(limits.low);
  // The end alone decides for most open curves, but a closed one returns to its start: a circle of
  // radius 1 has distance 0 at 1.0 and 2 at 0.5.
  for (const double fraction : {1.0, 0.5, 0.13, 0.29, 0.41, 0.62, 0.77, 0.91}) {
    if (curve.EvalPoint(limits.At(fraction)).DistanceTo(start) > tolerance) return false;
  }
  return true;
}

VekEdgeCurve& WrapEdgeCurve(VekEdgeCurve& curve) {
  VekGeoFactory& factory = curve.GetFactory();
  const bool is_bare = curve.GetRepresentations().size() == 1 && !curve.GetRefCurve().As<VekEdgeCurve>();
  if (is_bare) return *factory.CreateSimCurve(curve.GetRefCurve());
  return *factory.CreateMergedCurve(curve);
}

double AddProjection(VekEdgeCurve& curve, const VekCrvLimits& limits, VekSurface& surface,
                     const VekSurLimits& surface_limits, const VekSurParam& seed) {
  const VekProjectedCurve image = VekCreateProjection(curve.GetFactory(), curve.GetLeafCurve(), limits, surface,
                                                      {.limits = surface_limits, .seed = seed});
  curve.AddCurve(*image.curve, {}, image.distance);
  return image.distance;
}

double AddProjection(VekEdgeCurve& curve, const VekCrvLimits& limits, VekPlane& plane) {
  return AddProjection(curve, limits, plane, plane.GetMaxLimits(), plane.GetParam(curve.EvalPoint(limits.Middle())));
}

void CopyPCurve(VekEdge& edge, const VekSurface& original, VekSurface& copy) {
  // The edge must already have a p-curve on `original`; the result is dereferenced unchecked.
  const VekPCurveSpan span = *edge.GetPCurveOn(original);
  VekPCurve& pcurve = *span.curve->CopyOnto(copy);
  pcurve.SetLimits(span.GetLimits());
  VekEdgeCurve& curve = *edge.GetCurve();
  // With an affine map the copy keeps the parameters and the gap of its model. Otherwise it is
  // matched by the limits of the edge and its direction alone.
  if (const auto map = curve.GetAffineMap(*span.curve)) {
    curve.AddCurve(pcurve, *map, curve.GetGap());
  } else {
    curve.AddFacingCurve(pcurve, edge.GetLimits(), curve.GetOrientation(*span.curve));
  }
}

void InheritSupports(VekCell& cell, const VekCell& original) {
  // The supports are listed on the cell directly, not left to be reached through `original`.
  for (const VekCell* support : original.GetSupports()) cell.AddSupport(*support);
  cell.AddSupport(original);
}

}  // namespace vek::modeling
