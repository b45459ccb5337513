#pragma once

#include <vek/base/counted.h>
#include <vek/base/error.h>
#include <vek/base/orientation.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/curves/curve.h>

class VekEdgeCurve;
class VekGeoFactory;
class VekGeometry;

namespace korvex::sweep {

/// A copy of the geometry made in the factory by the kernel's clone manager, or null without a geometry.
VekGeometry* CloneGeometry(VekGeoFactory& factory, const VekGeometry* geometry);

/// Starts a new domain at arc `index` (from 1): every arc from it on moves to the next domain number, when it shares
/// a domain with the arc before. An index outside 2..arcs changes nothing.
void IncreaseDomains(VekFrFCompositeCurve& curve, int index);

/// Two parameters of an edge curve on one of its members, and how the member runs in it.
struct EdgeCurveParams {
  VekCrvParam a = 0;
  VekCrvParam b = 0;
  VekOrientation orientation = kVekUnknownOrientation;
  VekRef<VekError> error;  ///< The kernel's, when the conversion failed; the rest is then unset.
};
EdgeCurveParams ConvertEdgeCurveParams(const VekEdgeCurve& edge_curve, const VekCurve& member, VekCrvParam a,
                                       VekCrvParam b);

}  // namespace korvex::sweep
