/*
 * Lists the edges of a body with their orientation and the number of the wire they come from.
 * Wires are taken as they are, while a shell contributes the wires of its boundary. The requested
 * range of edges is then applied to each wire separately, and the results are joined in the order
 * of the domains.
 */
#include <korvex/wire/list_of_edges.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/topology/topology.h>

#include "wire/wire_checks.h"

namespace {

/// The boundaries of shells are claimed for the current scope.
std::vector<VekWire*> CollectWires(const VekTopData& top_data, const VekBody& body, bool accept_non_connex) {
  korvex::wire::RequireConnex(body, accept_non_connex);
  std::vector<VekWire*> wires;
  for (VekDomain* domain : body.GetDomains()) {
    if (auto* wire = domain->As<VekWire>()) {
      wires.push_back(wire);
    } else if (domain->As<VekShell>()) {
      const VekBody& boundary =
          VekCreateTopBoundary(body.GetFactory(), top_data.WithoutJournal(), body, domain)->RunForResult();
      // A shell in one piece can have a boundary in several, as when it has a hole, so the
      // boundary goes through the check as well.
      korvex::wire::RequireConnex(boundary, accept_non_connex);
      for (VekWire* border : boundary.GetWires()) wires.push_back(border);
    }
  }
  return wires;
}

void AppendEdges(const VekWire& wire, int part, int start, int end, std::vector<VekListedEdge>& edges) {
  // Positions count from 0 and include both ends, and -1 for both means the whole wire. A single
  // -1 is refused as out of range.
  if (start == -1 && end == -1) {
    start = 0;
    end = wire.GetNbEdges() - 1;
  } else if (start < 0 || end < start || end >= wire.GetNbEdges()) {
    VekThrowInput(VekKorvexInputError::kBadInput,
                  {"CreateKVXListOfEdges", VekText("edges ", start, " to ", end, " of a wire of ", wire.GetNbEdges())});
  }
  for (int position = start; position <= end; ++position) {
    // The wire counts its edges from 1, so positions 1 to 3 give its edges 2, 3 and 4.
    const auto [edge, orientation] = wire.GetOrientedEdge(position + 1);
    edges.push_back({edge, orientation, part});
  }
}

}  // namespace

std::vector<VekListedEdge> CreateKVXListOfEdges(const VekTopData* top_data, const VekBody* wire, bool accept_non_connex,
                                                int start, int end) {
  if (!top_data) VekThrow<VekTopOpInError>("TopOpInNull", "the topological data are null");
  if (!wire) VekThrow<VekTopOpInError>("TopOpInNull", "the wire body is null");
  const VekFactoryScope scope(wire->GetFactory());
  std::vector<VekListedEdge> edges;
  int part = 0;
  for (const VekWire* domain : CollectWires(*top_data, *wire, accept_non_connex)) {
    // Parts are numbered from 1. A range that fits one wire still throws when another wire of the
    // body is too short for it.
    AppendEdges(*domain, ++part, start, end, edges);
  }
  // The caller therefore never receives an empty list.
  if (edges.empty()) VekThrow<VekTopOpInError>("TopOpInSweepInvalidProfile_ERR_7006", "the body holds no wire");
  return edges;
}
