// The curve across the middle of the blend's first surface, which stands for a section of the blend where its
// transverse boundaries are points.

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>

#include "blend/topological/topological_blend_cx2.h"

VekRef<VekCurve> VekTopologicalBlendCx2::ComputeMiddleCurve() const {
  if (result_surfaces_.empty()) return nullptr;
  VekSurface& surface = *result_surfaces_.front();
  const VekSurLimits limits = surface.GetLimits();
  const double middle = limits.u.Middle();
  const VekSurParam low{middle, limits.v.low}, high{middle, limits.v.high};
  // Across, from wire 1 at low v to the other side at high v; a line whose ends and middle fall together is a point.
  const double resolution = Factory().GetResolution();
  const VekMathPoint a = surface.EvalPoint(low), b = surface.EvalPoint(high);
  if (a.DistanceTo(b) < resolution && a.DistanceTo(surface.EvalPoint({middle, limits.v.Middle()})) < resolution) {
    return nullptr;
  }
  VekPLine* line = Factory().CreatePLine(surface, low, high);
  VekRef<VekCurve> held = line;
  Factory().Remove(line);
  return held;
}
