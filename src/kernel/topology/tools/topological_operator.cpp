/*
 * Splits, merges and destroys edges, and merges vertices, directly in the domains and edges that
 * use them. These operations first gather the holders they may edit and throw if one is frozen, so
 * that this refusal comes before the model changes. They then swap the cells, report to the
 * journal when there is one, and remove the old cell from the factory last. When a body is set,
 * holders that belong only to other bodies are left as they are.
 */
#include <vek/topology/tools/topological_operator.h>

#include <vek/base/scope_exit.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include "topology/model/cell_collector.h"
#include "topology/model/checks.h"
#include "topology/tools/face_cuts.h"

using namespace vek::topology;

namespace {

// Declared ahead because the two overloads call each other. The search climbs from a cell to the
// domains that hold it and from a domain to the cells that hold it, until some domain lies in a
// body.
bool IsInSomeBody(const VekDomain& domain);

bool IsInSomeBody(const VekCell& cell) {
  return std::ranges::any_of(cell.GetPlaces(), [](const auto& place) { return IsInSomeBody(*place.holder); });
}

bool IsInSomeBody(const VekDomain& domain) {
  return !domain.GetPlacesInBodies().empty() ||
         std::ranges::any_of(domain.GetPlacesInCells(), [](const auto& place) { return IsInSomeBody(*place.holder); });
}

void InheritLinks(const VekCell& from, VekCell& to) {
  for (const VekCell* support : from.GetSupports()) to.AddSupport(*support);
}

/// The edge's two end parameters and, between them and in its direction, the cuts that leave no tiny piece.
std::vector<VekCrvParam> SelectStops(const VekEdge& edge, std::span<const VekCrvParam> params) {
  const double resolution = edge.GetFactory().GetResolution();
  const auto are_apart = [&](VekCrvParam a, VekCrvParam b) {
    // The length is measured through the middle point because the ends alone can mislead: on a
    // full circle of radius 1 they coincide, yet the way through the middle is 2 + 2 = 4.
    const VekMathPoint middle = edge.GetPoint((a + b) / 2);
    return edge.GetPoint(a).DistanceTo(middle) + middle.DistanceTo(edge.GetPoint(b)) > resolution;
  };
  std::vector<VekCrvParam> inner;
  std::ranges::copy_if(params, std::back_inserter(inner), [&](VekCrvParam t) { return edge.GetLimits().Contains(t); });
  // Multiplying by the sense sorts in the edge's direction: with sense -1 the parameters 2, 5, 3
  // get the keys -2, -5, -3 and come out as 5, 3, 2.
  std::ranges::sort(inner, {}, [&](VekCrvParam param) { return param * edge.GetSense(); });
  std::vector<VekCrvParam> stops = {edge.GetStartParam()};
  for (const VekCrvParam param : inner) {
    // Each cut is compared with the last one accepted and with the end. On a straight edge from 0
    // to 10 with unit speed and resolution 0.001, the cuts 4, 4.0005 and 9.9995 leave the stops 0,
    // 4, 10. A repeated cut drops out the same way.
    if (are_apart(stops.back(), param) && are_apart(param, edge.GetEndParam())) stops.push_back(param);
  }
  stops.push_back(edge.GetEndParam());
  return stops;
}

std::vector<VekEdge*> CreatePieces(const VekEdge& edge, std::span<const VekCrvParam> stops) {
  std::vector<VekEdge*> pieces;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const bool is_last = i + 1 == stops.size();
    // Neighbours share one vertex: a piece starts at the end vertex of the piece before it. For
    // the stops 0, 4, 10 the first piece runs from the edge's start to a new vertex, and the
    // second from there to the edge's own end.
    VekVertex* start = pieces.empty() ? edge.GetStartVertex() : pieces.back()->GetEndVertex();
    VekEdge* piece =
        VekEdge::Create(*edge.GetCurve(), stops[i - 1], stops[i], start, is_last ? edge.GetEndVertex() : nullptr);
    piece->SetJunctionStatus(edge.GetJunctionStatus());
    InheritLinks(edge, *piece);
    // Only the new inner vertices take over the edge's supports; the two outer ones belonged to
    // the edge already and keep their own.
    if (!is_last) InheritLinks(edge, *piece->GetEndVertex());
    pieces.push_back(piece);
  }
  return pieces;
}

/// An edge curve that has the parameter of `kept` and all the curves of both edges.
VekEdgeCurve& CreateMergedCurve(const VekEdge& kept, const VekEdge& absorbed, bool opposite) {
  VekEdgeCurve& other = *absorbed.GetCurve();
  const VekCrvLimits own_limits = other.GetLimits();
  // The absorbed curve is narrowed to its edge's range only while the merged curve is built; its
  // own limits come back when the function is left.
  const VekScopeExit restore([&] { other.SetLimits(own_limits); });
  other.SetLimits(other.GetPeriod() ? absorbed.GetLimits() : absorbed.GetLimits().Intersection(other.GetMaxLimits()));
  VekMergedCurve& merged = *kept.GetFactory().CreateMergedCurve(*kept.GetCurve());
  // The last argument tells whether the two curves run the same way. Senses 1 and -1 with opposite
  // edges give 1 * -1 * -1 = 1, so the curves agree although the edges do not.
  merged.AddFacingCurve(other, kept.GetLimits(), kept.GetSense() * absorbed.GetSense() * (opposite ? -1 : 1));
  return merged;
}

/// Takes the edge of a rank out of a wire. What follows it goes to a new wire in the same bodies, unless the wire was
/// closed or is still being built.
void OpenWireAt(VekWire& wire, int rank) {
  // Ranks count from 1. For the edges a, b, c, d and rank 2, before becomes {a} and after {c, d};
  // after must be copied out before the resize cuts the list.
  std::vector<VekOrientedCell> before = wire.GetOrientedCells().ToVector();
  std::vector<VekOrientedCell> after(before.begin() + rank, before.end());
  before.resize(rank - 1);
  std::vector<VekBody*> bodies;
  // The holders are copied first, because adding and removing domains below changes the places
  // being read.
  for (const VekPlace<VekBody>& place : wire.GetPlacesInBodies()) bodies.push_back(place.holder);

  if (wire.IsClosed()) {
    // A closed wire stays in one piece and now starts behind the gap: a, b, c, d without b becomes
    // c, d, a.
    before.insert(before.begin(), after.begin(), after.end());
  } else if (bodies.empty() || before.empty() || after.empty()) {
    before.insert(before.end(), after.begin(), after.end());
  } else {
    VekWire& rest = *VekWire::Create(wire.GetFactory());
    rest.SetCells(after);
    for (VekBody* body : bodies) body->AddDomain(rest);
  }
  wire.SetCells(before);
  // A wire whose only edge was taken out is empty and leaves its bodies.
  if (!before.empty()) return;
  for (VekBody* body : bodies) body->RemoveDomain(wire);
}

}  // namespace

VekTopologicalOperator::VekTopologicalOperator(VekGeoFactory& factory, VekBody* body, VekNoxJournalList* journal)
    : factory_(factory), body_(body), journal_(journal) {}

void VekTopologicalOperator::SetBody(VekBody* body) { body_ = body; }

void VekTopologicalOperator::RemoveBody(VekBody* body) {
  factory_.Remove(body);
  // Once the reference is reset, Reaches accepts every domain and edge, so later edits are no
  // longer confined to one body.
  if (body == body_.Get()) body_.Reset();
}

bool VekTopologicalOperator::Reaches(const VekDomain& domain) const {
  // A domain that is in no body yet, such as a wire under construction, counts as within reach
  // too.
  return !body_ || VekTopContext(*body_).Contains(domain) || !IsInSomeBody(domain);
}

bool VekTopologicalOperator::Reaches(const VekEdge& edge) const {
  return !body_ || body_->Contains(edge) || !IsInSomeBody(edge);
}

std::vector<VekDomain*> VekTopologicalOperator::FindEditableDomains(const VekCell& cell) const {
  std::vector<VekDomain*> domains;
  for (const VekPlace<VekDomain>& place : cell.GetPlaces()) {
    // Reach is tested before frozenness, so a frozen domain of another body does not block the
    // edit.
    if (!Reaches(*place.holder)) continue;
    if (place.holder->IsFrozen()) ThrowFrozen(*place.holder);
    AppendOnce(domains, place.holder);
  }
  return domains;
}

std::vector<VekEdge*> VekTopologicalOperator::FindEditableEdges(const VekVertex& vertex) const {
  std::vector<VekEdge*> edges;
  for (VekEdge* edge : vertex.GetIncidentEdges()) {
    if (!Reaches(*edge)) continue;
    if (edge->IsFrozen()) ThrowFrozen(*edge);
    AppendOnce(edges, edge);
  }
  return edges;
}

VekVertex& VekTopologicalOperator::CreateBorder(VekEdge& edge, VekOrientation side, VekCrvParam param) {
  RequireSign(side);
  const VekEdgeSpan<VekEdgeCurve> span = edge.GetSpan();
  // The side picks the end that moves. On a span from 0 to 10, param 3 leaves 3 to 10 for side 1
  // and 0 to 3 for side -1.
  edge.SetCurve(*span.curve, side > 0 ? param : span.start, side > 0 ? span.end : param);
  VekVertex& vertex = edge.CreateBorder(side);
  if (journal_) journal_->ReportCreation(edge, vertex);
  return vertex;
}

std::vector<VekEdge*> VekTopologicalOperator::SplitEdge(VekEdge& edge, std::span<const VekCrvParam> params) {
  if (!edge.IsComplete()) ThrowIncomplete(edge, "cannot be split without its curve and vertices");
  const std::vector<VekCrvParam> stops = SelectStops(edge, params);
  // Two stops mean that no cut survived: the edge itself is returned unchanged, and its domains
  // are not checked for being frozen.
  if (stops.size() == 2) return {&edge};
  const std::vector<VekDomain*> domains = FindEditableDomains(edge);
  // Keeps the edge alive once the domains let go of it, since the journal and the removal still
  // need it.
  const VekRef<VekEdge> hold = &edge;

  const std::vector<VekEdge*> pieces = CreatePieces(edge, stops);
  std::vector<VekOrientedCell> replacements;
  for (VekEdge* piece : pieces) replacements.push_back({piece});
  for (VekDomain* domain : domains) domain->ReplaceCell(edge, replacements);
  if (journal_) {
    // The start vertices from the second piece on are exactly the new ones; the first piece starts
    // at the old vertex.
    for (std::size_t i = 1; i < pieces.size(); ++i) journal_->ReportCreation(edge, pieces[i]->GetStartVertex());
    journal_->ReportSubdivision(edge, pieces);
  }
  factory_.Remove(&edge);
  return pieces;
}

std::vector<VekEdgePiece> VekTopologicalOperator::SplitEdge(VekEdge& edge, const VekFace& face) {
  const VekFaceClassifier classifier(face);
  const auto link = [&](VekCell& cell, const VekEdge& piece, VekCrvParam param) {
    const VekFaceLocation location = classifier.Locate(face.GetParamOn(piece, param));
    if (location.cell) cell.AddSupport(*location.cell);
  };
  std::vector<VekEdgePiece> pieces;
  // If a cut was made, the original edge is gone after this call, and only the returned pieces may
  // be used. Without a cut, the single piece is the edge itself.
  for (VekEdge* piece : SplitEdge(edge, FindFaceCuts(edge, face, classifier))) {
    const VekFaceLocation location = LocateStretch(*piece, piece->GetLimits(), face, classifier);
    pieces.push_back({piece, location.position});
    // A piece that lies on no cell of the face gets no support, and its vertices are not looked up
    // for it either.
    if (!location.cell) continue;
    piece->AddSupport(*location.cell);
    link(*piece->GetStartVertex(), *piece, piece->GetStartParam());
    link(*piece->GetEndVertex(), *piece, piece->GetEndParam());
  }
  return pieces;
}

void VekTopologicalOperator::MergeVertices(VekVertex& kept, VekVertex& absorbed) {
  // MergeEdges relies on this early return when the two edges already share an end.
  if (&kept == &absorbed) return;
  RequireSameFactory(kept, absorbed);
  const std::vector<VekEdge*> edges = FindEditableEdges(absorbed);
  const std::vector<VekDomain*> domains = FindEditableDomains(absorbed);
  const VekRef<VekVertex> hold = &absorbed;

  // A frozen kept vertex does not stop the merge; it just does not take the absorbed point.
  if (!kept.IsFrozen()) kept.AddPoint(const_cast<VekMacroPoint&>(absorbed.GetMacroPoint()));
  InheritLinks(absorbed, kept);
  for (VekEdge* edge : edges) {
    // Both sides are tested because a closed edge can have the absorbed vertex at its start and
    // its end.
    for (const VekOrientation side : {kVekPositive, kVekNegative}) {
      if (edge->GetStartVertex(side) == &absorbed) edge->SetVertex(side, kept);
    }
  }
  for (VekDomain* domain : domains) domain->ReplaceCell(absorbed, std::array{VekOrientedCell{&kept}});
  if (journal_) journal_->ReportAbsorption(absorbed, kept);
  factory_.Remove(&absorbed);
}

void VekTopologicalOperator::MergeEdges(VekEdge& kept, VekEdge& absorbed, bool opposite) {
  if (&kept == &absorbed) return;
  for (const VekEdge* edge : {&kept, &absorbed}) {
    if (!edge->IsComplete()) ThrowIncomplete(*edge, "cannot be merged without its curve and vertices");
  }
  const VekOrientation sign = opposite ? kVekNegative : kVekPositive;
  const std::vector<VekDomain*> domains = FindEditableDomains(absorbed);
  for (const VekOrientation side : {kVekPositive, kVekNegative}) {
    // Pairs the ends that will meet: with opposite set, the start of the kept edge goes with the
    // end of the absorbed one.
    const VekVertex& end = *absorbed.GetStartVertex(side * sign);
    if (&end == kept.GetStartVertex(side)) continue;
    // The results are dropped on purpose. These calls are made for their throw, so that a frozen
    // holder is met here and not in MergeVertices below, when the edges are already changed.
    FindEditableEdges(end);
    FindEditableDomains(end);
  }
  const VekRef<VekEdge> hold = &absorbed;

  if (!kept.GetCurve()->Contains(*absorbed.GetCurve())) {
    const VekFactoryScope scope(factory_);
    kept.SetCurve(CreateMergedCurve(kept, absorbed, opposite), kept.GetStartParam(), kept.GetEndParam());
  }
  InheritLinks(absorbed, kept);
  // The sign makes up for opposite edges, so each domain still runs the same way round.
  for (VekDomain* domain : domains) domain->ReplaceCell(absorbed, std::array{VekOrientedCell{&kept, sign}});
  for (const VekOrientation side : {kVekPositive, kVekNegative}) {
    MergeVertices(*kept.GetStartVertex(side), *absorbed.GetStartVertex(side * sign));
  }
  if (journal_) journal_->ReportAbsorption(absorbed, kept);
  factory_.Remove(&absorbed);
}

void VekTopologicalOperator::DestroyEdge(VekEdge& edge) {
  const std::vector<VekDomain*> domains = FindEditableDomains(edge);
  // The cast to VekWire in the loop below relies on this check.
  if (!std::ranges::all_of(domains, [](VekDomain* domain) { return domain->As<VekWire>(); })) {
    ThrowInvalid("an edge that bounds a face cannot be destroyed");
  }
  const VekRef<VekEdge> hold = &edge;
  const VekFactoryScope scope(factory_);
  // The rank is asked for again after each removal, because the positions shift; rank 0 ends the
  // loop.
  for (VekDomain* wire : domains) {
    while (const int rank = wire->GetRank(edge)) OpenWireAt(static_cast<VekWire&>(*wire), rank);
  }
  // Must come before the removal, as the report still reads the edge's vertices and their other
  // edges.
  if (journal_) ReportDestruction(edge);
  factory_.Remove(&edge);
}

void VekTopologicalOperator::ReportDestruction(const VekEdge& edge) const {
  // The journal is used without a test, so the caller must have checked that there is one.
  journal_->ReportDeletion(edge);
  for (VekCell* cell : edge.GetBoundingCells(0)) {
    // The edge still counts among its vertices' edges here and has to be left out. A vertex is
    // reported as deleted only if no other edge within reach uses it.
    const auto is_kept = [&](const VekEdge* other) { return other != &edge && Reaches(*other); };
    if (std::ranges::none_of(cell->As<VekVertex>()->GetIncidentEdges(), is_kept)) journal_->ReportDeletion(cell);
  }
}
