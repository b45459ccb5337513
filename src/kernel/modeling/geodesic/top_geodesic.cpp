/*
 * Turns the shortest path between two points on a shell into a wire laid on that shell.
 * RunOperator gets the path, MakeEdges makes edges of the legs long enough to keep and joins
 * neighbours by shared vertices, and the wire becomes the result. A leg along a border reuses the
 * border's curve, while one across a face gets a p-curve of its own.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/modeling/geodesic/shortest_path.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"
#include "modeling/laydown/laid_cells.h"

using namespace vek::modeling;

namespace {

const VekVertex& GetFirstVertex(const VekBody& body) {
  if (body.GetDimension() != 0) ThrowInvalidType("the ends of a geodesic must be points");
  // Further vertices of the body are ignored.
  return *body.GetVertices().front();
}

/// The p-curve of a leg, whose parameter is the length along the path.
VekPCurve& MakePCurve(const VekGeodesicLeg& leg) {
  VekGeoFactory& factory = leg.face->GetFactory();
  const double small = factory.GetTolerance().SmallLength();
  const VekGeodesicNode &first = leg.nodes.front(), &last = leg.nodes.back();
  const VekSurParam velocity = (last.uv - first.uv) / (last.length - first.length);
  const auto is_on_line = [&](const VekGeodesicNode& node) {
    // The drift that this derivative would build up over the whole leg, compared in length: with
    // small = 0.001 and a leg 100 long, it may differ from the mean velocity by one part in
    // 100000.
    return node.d1.DistanceTo(velocity) * (last.length - first.length) <= small * velocity.Norm();
  };
  if (std::ranges::all_of(leg.nodes, is_on_line)) {
    // The origin is moved back so that the parameter equals the path length: with first.length =
    // 5, u = 2 and a velocity of 0.1, it lies at 1.5 and the line reaches 2 at 5.
    return *factory.CreatePLine(*leg.face->GetSurface(), first.uv - velocity * first.length, velocity,
                                {first.length, last.length});
  }
  std::vector<VekPHermiteNode> nodes;
  for (const VekGeodesicNode& node : leg.nodes) {
    const bool is_inner = &node != &first && &node != &last;
    // Drops inner nodes that crowd the last one kept or the leg's end. The first node is never
    // inner, so nodes.back() has something to read.
    if (is_inner && std::min(node.length - nodes.back().param, last.length - node.length) < 10 * small) continue;
    nodes.push_back({node.length, node.uv, node.d1, node.d2});
  }
  return *VekCreateHermitePCurve(factory, *leg.face->GetSurface(), nodes);
}

/// An edge without vertices.
VekEdge& MakeEdge(const VekGeodesicLeg& leg) {
  VekEdge& edge = *VekEdge::Create(leg.face->GetFactory());
  if (leg.border) {
    // These limits are parameters of the border's curve, not lengths along the path.
    edge.SetCurve(WrapEdgeCurve(*leg.border->GetCurve()), leg.border_start, leg.border_end);
    edge.AddSupport(*leg.border);
  } else {
    edge.SetCurve(MakePCurve(leg), leg.nodes.front().length, leg.nodes.back().length);
    edge.AddSupport(*leg.face);
  }
  return edge;
}

/// The edges of a path, joined and laid on the shell. What is left of a face that it passes at a corner gets none.
std::vector<VekOrientedEdge> MakeEdges(const VekGeodesicPath& path, const VekBody& shell) {
  VekGeoFactory& factory = shell.GetFactory();
  const auto span = [](const VekGeodesicLeg& leg) { return leg.nodes.back().length - leg.nodes.front().length; };
  // Capped by the longest span so that at least one edge remains: at a resolution of 0.001, legs
  // of 2, 0.0003 and 3 give two edges, but a lone leg of 0.0003 is kept.
  const double least = std::min(factory.GetResolution() / 2, span(*std::ranges::max_element(path.legs, {}, span)));
  std::vector<VekOrientedEdge> edges;
  for (const VekGeodesicLeg& leg : path.legs) {
    if (span(leg) >= least) edges.push_back({&MakeEdge(leg), 1});
  }
  SupportLocator locator(shell, factory.GetResolution());
  for (std::size_t i = 0; i <= edges.size(); ++i) {
    // An inner vertex sits where the next edge starts; the edge before ends on it too, even if a
    // dropped leg lay between.
    const VekMathPoint position = i == 0              ? path.GetStart().point
                                  : i == edges.size() ? path.GetEnd().point
                                                      : edges[i]->GetStartPoint();
    VekVertex& vertex = *VekVertex::Create(factory, position);
    std::vector<VekCell*> carriers;
    for (const auto& [index, side] : {std::pair{i - 1, -1}, std::pair{i, 1}}) {
      // At i = 0 the unsigned i - 1 wraps to a huge index, so this skips the absent edge at either
      // end of the path.
      if (index >= edges.size()) continue;
      edges[index]->SetVertex(side, vertex);
      carriers.push_back(edges[index]->GetSupport(shell));
    }
    LayVertex(vertex, position, carriers, locator);
  }
  return edges;
}

}  // namespace

VekTopGeodesicPtPt::VekTopGeodesicPtPt(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& start,
                                       const VekBody& end, const VekBody& shell)
    : VekTopOperator(factory, top_data), start_(&start), end_(&end), shell_(&shell) {}

int VekTopGeodesicPtPt::RunOperator() {
  length_ = crossed_gaps_ = 0;
  const VekVertex& start = GetFirstVertex(*start_);
  const VekVertex& end = GetFirstVertex(*end_);
  const VekGeodesicPath path = paths_ ? paths_->Find(start.GetPosition(), end.GetPosition())
                                      : VekShortestPaths(*shell_).Find(start.GetPosition(), end.GetPosition());
  // A path of zero length succeeds without setting a result.
  if (path.GetLength() == 0) return 0;

  VekWire& wire = *VekWire::Create(Factory(), MakeEdges(path, *shell_));
  if (VekNoxJournalList* journal = GetJournal()) {
    for (const VekEdge* edge : wire.GetEdges()) journal->ReportCreation(edge->GetSupport(*shell_), edge);
    // Inner vertices only, ranks 1 and 2 for three edges; the ends are reported against the input
    // points.
    for (int rank = 1; rank < wire.GetNbEdges(); ++rank) {
      journal->ReportCreation(wire.GetVertex(rank)->GetSupport(*shell_), wire.GetVertex(rank));
    }
    journal->ReportCreation(&start, wire.GetStartVertex(), VekNoxJournalInfo(1));
    journal->ReportCreation(&end, wire.GetEndVertex(), VekNoxJournalInfo(2));
  }
  SetResult(VekBody::Create(wire));
  length_ = path.GetLength();
  crossed_gaps_ = path.crossed_gaps;
  return 0;
}

void VekTopGeodesicPtPt::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekBody* body : {start_.Get(), end_.Get(), shell_.Get()}) AddInputBody(body);
}

std::unique_ptr<VekTopGeodesicPtPt> VekCreateTopGeodesicPtPt(VekGeoFactory& factory, const VekTopData& top_data,
                                                             const VekBody& start, const VekBody& end,
                                                             const VekBody& shell) {
  return std::make_unique<VekTopGeodesicPtPt>(factory, top_data, start, end, shell);
}
