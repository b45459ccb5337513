/*
 * Puts a face on a substitute surface by giving its edges p-curves there and then exchanging the
 * surface. Edges are moved to curves owned by the replacer before anything is added to them.
 */
#include <vek/topology/tools/surface_replacer.h>

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/face.h>

namespace {

/// From the parameter of the edge to that of its p-curve.
VekParamMap MapToPCurve(const VekTrim& trim) {
  const VekEdgeCurve& curve = *trim.edge->GetCurve();
  if (const std::optional<VekParamMap> affine = curve.GetAffineMap(*trim.span.curve)) return *affine;
  constexpr int kSteps = 32;
  std::vector<VekParamMap::Pair> pairs;
  for (int step = 0; step <= kSteps; ++step) {
    // The steps include both ends, giving 33 pairs. The cast is needed, since integer division
    // would yield 0 for all but the last.
    const VekCrvParam param = trim.edge->GetLimits().At(double(step) / kSteps);
    pairs.push_back({param, curve.ToMember(*trim.span.curve, param)});
  }
  return VekParamMap::Table(std::move(pairs));
}

/// The substitute may cover no more than the face, so the p-curve is taken in the face's own period.
VekPCurve& CopyPCurve(const VekTrim& trim, const VekSurfaceSubstitute& substitute) {
  VekSurParamMap map = substitute.map;
  map.origin = substitute.map.Map(trim.shift);
  VekPCurve& copy = *trim.span.curve->CopyOnto(*substitute.surface, map);
  const VekCrvLimits limits = trim.span.GetLimits();
  // Without a period, the copied curve cannot be extended past its maximum, so the limits are cut
  // back to it.
  copy.SetLimits(copy.GetPeriod() ? limits : limits.Intersection(copy.GetMaxLimits()));
  return copy;
}

}  // namespace

void VekSurfaceReplacer::Replace(VekFace& face, const VekSurfaceSubstitute& substitute) {
  const VekFactoryScope scope(face.GetFactory());
  for (const VekTrimLoop& loop : face.GetTrimLoops()) {
    for (const VekTrim& trim : loop) {
      VekEdge& edge = *trim.edge;
      if (edge.GetPCurveOn(*substitute.surface)) continue;
      // Taken while the edge still has its old curve, before SetCurve exchanges it.
      const VekParamMap map = MapToPCurve(trim);
      VekEdgeCurve& curve = GetOwnCurve(*edge.GetCurve());
      edge.SetCurve(curve, edge.GetStartParam(), edge.GetEndParam());
      curve.AddCurve(CopyPCurve(trim, substitute), map, curve.GetGap() + substitute.deviation);
    }
  }
  // A map with a negative determinant, such as one swapping u and v, mirrors the parameters and
  // reverses the surface normal. Flipping the sense keeps the face's own normal.
  face.SetSurface(*substitute.surface, substitute.map.Determinant() > 0 ? face.GetSense() : -face.GetSense());
}

VekEdgeCurve& VekSurfaceReplacer::GetOwnCurve(VekEdgeCurve& curve) {
  VekRef<VekEdgeCurve>& own = own_curves_[curve.GetPersistentTag()];
  if (!own) {
    own = curve.GetFactory().CreateMergedCurve(curve);
    // Also filed under its own tag, so an edge already moved to this curve gets it back instead of
    // another copy. `own` is used after this insertion, so the container must keep references
    // valid.
    own_curves_[own->GetPersistentTag()] = own;
  }
  return *own;
}
