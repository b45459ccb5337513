/*
 * Answers questions about the size, gaps and kind of shells, domains and bodies, collects their
 * cells, and makes a few small edits. It keeps no state: each call reads its arguments afresh. The
 * test for infinite extent works on one domain, and the tests on whole bodies build on it.
 */
#include <vek/topology/tools/top_tools.h>

#include <vek/base/ordered_map.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

VekBody* VekTopTools::CreateBodyMonoWireMonoEdge(VekEdge& edge) {
  VekBody* body = VekBody::Create(edge);
  body->Freeze();
  return body;
}

VekTopTools::Gaps VekTopTools::ComputeMaxGapOnBody(const VekShell& shell) {
  // Vertex gaps are measured once here, since edges share vertices. A key not entered here reads
  // as 0.
  std::unordered_map<const VekVertex*, double> at_vertex;
  for (const VekVertex* vertex : shell.GetVertices()) at_vertex[vertex] = vertex->GetGap(shell);
  Gaps gaps;
  for (VekEdge* edge : shell.GetEdges()) {
    // An edge answers for its ends too: with resolution 0.001, an edge gap of 0.0005 and a vertex
    // gap of 0.002 give 0.002, and the edge is listed.
    const double gap = std::max({edge->GetGap(), at_vertex[edge->GetStartVertex()], at_vertex[edge->GetEndVertex()]});
    gaps.max_gap = std::max(gaps.max_gap, gap);
    if (gap > shell.GetFactory().GetResolution()) gaps.edges.push_back(edge);
  }
  return gaps;
}

bool VekTopTools::GetInfinite(const VekDomain& domain) {
  return domain.GetBoundingBox().Diagonal() >= domain.GetFactory().GetTolerance().LargeLength();
}

bool VekTopTools::GetInfinite(const VekBody& body) {
  return std::ranges::any_of(body.GetDomains(), [](const VekDomain* domain) { return GetInfinite(*domain); });
}

bool VekTopTools::IsANoxExactTopology(const VekBody& body) { return !body.IsEmpty() && !body.IsPolyhedral(); }

bool VekTopTools::IsANoxPolyhedralTopology(const VekBody& body) {
  // all_of holds over no domains, so an empty body must be ruled out first.
  return !body.IsEmpty() &&
         std::ranges::all_of(body.GetDomains(), [](VekDomain* domain) { return domain->As<VekPolyDomain>(); });
}

bool VekTopTools::IsSharingTopology(const VekCell& first, const VekCell& second) {
  // The vertex test also catches a first cell larger than the second: a face and one of its edges
  // share that edge's vertices.
  return second.Includes(first) || std::ranges::any_of(first.GetBoundingCells(0),
                                                       [&](const VekCell* vertex) { return second.Includes(*vertex); });
}

std::vector<VekCell*> VekTopBodyTools::GetDomainBoundingCells(const VekBody& body, int dimension) {
  VekOrderedSet<VekCell*> cells;
  for (const VekDomain* domain : body.GetDomains()) cells.InsertAll(domain->GetBorderCells(dimension));
  return cells.Items();
}

VekPlane* VekTopBodyTools::GetInfinitePlanarBodySurface(const VekBody& body) {
  const VekShell* shell = body.GetSingleShell();
  if (!shell || shell->GetNbFaces() != 1 || !VekTopTools::GetInfinite(*shell)) return nullptr;
  return shell->GetFace(1)->GetSurface()->As<VekPlane>();
}

void VekTopCutting::DestroyCutting(VekBody& body, const VekBody& support) {
  for (VekCell* cell : body.GetCells()) cell->UnsetCutting(support);
}
