/*
 * Small queries and constructors for bodies, which let the sweep tell wires, points and supports
 * apart and make inverted or single-vertex bodies.
 */
#include "sweep/core/bodies.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/domains.h>

#include <algorithm>

namespace korvex::sweep {

// Emptiness is tested before the first domain is read, since an empty body has none. Later domains
// are not looked at.
bool IsAWire(const VekBody* body) { return body && !body->IsEmpty() && body->GetDomain(1)->GetDimension() == 1; }

bool IsAClosedWire(const VekBody* body) { return IsAWire(body) && body->GetDomain(1)->IsClosed(); }

VekVertex* GetLoneVertex(const VekBody& body) {
  if (body.GetNbDomains() != 1 || body.GetDimension() != 0) return nullptr;
  return body.GetVertices().front();
}

bool HasAShellOrLump(const VekBody& body) {
  return std::ranges::any_of(body.GetDomains(), [](const VekDomain* domain) { return domain->GetDimension() >= 2; });
}

VekBody* AsASupport(VekGeometry* geometry, const LevelFlags& levels) {
  VekBody* body = VekCast<VekBody>(geometry);
  if (!body) return nullptr;
  // The two rules differ for mixed bodies: a wire followed by a shell is accepted when a shell is
  // needed, but refused otherwise because its first domain is a wire. Without the flag, a lone
  // vertex or an empty body passes too.
  return (levels.support_needs_shell ? HasAShellOrLump(*body) : !IsAWire(body)) ? body : nullptr;
}

std::optional<VekMathPlane> AsMathPlane(const VekGeometry* geometry) {
  const VekPlane* plane = VekCast<VekPlane>(geometry);
  return plane ? std::optional(plane->GetMathPlane()) : std::nullopt;
}

bool HasMergedCurves(const VekBody& body) {
  return std::ranges::any_of(body.GetEdges(),
                             [](const VekEdge* edge) { return edge->GetCurve()->As<VekMergedCurve>(); });
}

VekBody* InvertWireBody(const VekBody& body) {
  VekBody* inverted = VekBody::Create(body.GetFactory());
  VekCreateTopToolsDuplicateDomains(body, *inverted, /*invert=*/true);
  inverted->Complete();
  return inverted;
}

VekBody* CreatePointBody(VekGeoFactory& factory, const VekMathPoint& point) {
  return VekBody::Create(*VekVertex::Create(factory, point));
}

VekListPtrVekBody ToList(const Bodies& bodies) { return {bodies.begin(), bodies.end()}; }

}  // namespace korvex::sweep
