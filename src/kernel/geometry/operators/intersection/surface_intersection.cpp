/*
 * Intersects two bounded surfaces with Open CASCADE and returns each branch as a space curve with
 * a trace on both surfaces. The branches are converted into the factory's own curves, those too
 * short to matter are skipped, and the rest are projected onto each surface. New objects are kept
 * only after all branches have succeeded.
 */
#include <vek/geometry/operators/intersection.h>

#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/operators/projection.h>

#include "geometry/occt/from_occt.h"
#include "geometry/occt/guard.h"
#include "geometry/occt/to_occt.h"
#include "geometry/operators/operator_errors.h"

#include <GeomAPI_IntSS.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>

using namespace vek::geometry;

namespace {

Handle(Geom_Surface) Trimmed(const VekSurface& surface, const VekSurLimits& limits) {
  const OcctSurface theirs = ToOcct(surface);
  // Open CASCADE may parametrize the same surface differently, so the limits go through the map
  // before they trim it.
  const VekSurLimits range = theirs.map.ToOcct(limits);
  return new Geom_RectangularTrimmedSurface(theirs.handle, range.u.low, range.u.high, range.v.low, range.v.high);
}

std::vector<Handle(Geom_Curve)> Branches(const VekSurface& first, const VekSurLimits& first_limits,
                                         const VekSurface& second, const VekSurLimits& second_limits, double accuracy) {
  return Guarded("intersect two surfaces", [&] {
    const GeomAPI_IntSS solver(Trimmed(first, first_limits), Trimmed(second, second_limits), accuracy);
    if (!solver.IsDone()) ThrowNotComputed("The intersection of two surfaces did not converge.");
    std::vector<Handle(Geom_Curve)> branches;
    // The solver numbers its lines from 1. The handles share ownership, so the curves outlive the
    // solver.
    for (int i = 1; i <= solver.NbLines(); ++i) branches.push_back(solver.Line(i));
    return branches;
  });
}

VekPCurve* TraceOn(VekGeoFactory& factory, const VekCurve& curve, VekSurface& surface, const VekSurLimits& limits,
                   double tolerance) {
  const VekProjectedCurve trace =
      VekCreateProjection(factory, curve, curve.GetLimits(), surface, {.tolerance = tolerance / 10, .limits = limits});
  if (trace.distance > tolerance) ThrowNotComputed("The intersection of two surfaces does not reach the tolerance.");
  return trace.curve;
}

}  // namespace

std::vector<VekSurfaceCrossing> VekCreateIntersection(VekGeoFactory& factory, VekSurface& first,
                                                      const VekSurLimits& first_limits, VekSurface& second,
                                                      const VekSurLimits& second_limits, double tolerance) {
  RequirePositive(tolerance, "The tolerance of an intersection");
  if (!first_limits.IsValid() || !second_limits.IsValid()) ThrowInvalidInput("The limits of a surface are empty.");
  VekFactoryScope scope(factory);
  std::vector<VekSurfaceCrossing> crossings;
  for (const Handle(Geom_Curve) & branch : Branches(first, first_limits, second, second_limits, tolerance * 1e-3)) {
    VekCurve* curve = FromOcct(factory, branch, {branch->FirstParameter(), branch->LastParameter()}).curve;
    // A branch no longer than the tolerance cannot be told from a point. It is skipped before any
    // trace is made and is never kept.
    if (VekCrvLength(*curve) <= tolerance) continue;
    crossings.push_back({curve, TraceOn(factory, *curve, first, first_limits, tolerance),
                         TraceOn(factory, *curve, second, second_limits, tolerance)});
  }
  // Kept in a loop of its own, so that a throw while tracing a later branch leaves nothing kept
  // from the earlier ones.
  for (const VekSurfaceCrossing& crossing : crossings) {
    scope.Keep(crossing.curve);
    scope.Keep(crossing.on_first);
    scope.Keep(crossing.on_second);
  }
  return crossings;
}
