/*
 * Small kernel helpers for the corner code: they copy geometry, split a domain of a composite
 * curve in two, and carry parameters from an edge curve to a member, returning a kernel failure as
 * a value.
 */
#include "sweep/corners/c0_services.h"

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>

#include <vector>

namespace korvex::sweep {

VekGeometry* CloneGeometry(VekGeoFactory& factory, const VekGeometry* geometry) {
  if (!geometry) return nullptr;
  return VekCloneManager(factory).ComputeImage(geometry);
}

void IncreaseDomains(VekFrFCompositeCurve& curve, int index) {
  const int count = curve.GetNbCurves();
  if (index < 2 || index > count) return;
  if (curve.GetArc(index - 2).domain != curve.GetArc(index - 1).domain) return;
  std::vector<int> domains;
  domains.reserve(count);
  // Later domains shift too, so that they stay distinct from the new one: domains 1, 1, 1, 2 with
  // index 3 become 1, 1, 2, 3.
  for (int k = 0; k < count; ++k) domains.push_back(curve.GetArc(k).domain + (k >= index - 1 ? 1 : 0));
  curve.SetDomainNumbers(domains);
}

EdgeCurveParams ConvertEdgeCurveParams(const VekEdgeCurve& edge_curve, const VekCurve& member, VekCrvParam a,
                                       VekCrvParam b) {
  EdgeCurveParams converted;
  // Assigned after the lambda has run, so the null written to the error inside it does not hide a
  // failure.
  converted.error = VekCatch([&] {
    const VekCrvParam on_a = edge_curve.ToMember(member, a);
    const VekCrvParam on_b = edge_curve.ToMember(member, b);
    converted = {on_a, on_b, edge_curve.GetOrientation(member), nullptr};
  });
  return converted;
}

}  // namespace korvex::sweep
