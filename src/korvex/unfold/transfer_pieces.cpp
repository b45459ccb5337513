#include "unfold/transfer_pieces.h"

#include <korvex/curve/clean_curve.h>
#include <korvex/unfold/shell_unfold_utilities.h>
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/length.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>
#include <vek/topology/vertex_domain.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace korvex::unfold {

void SaveWireToTransfer(const VekBody& wire) {
  if (const auto debug = VekCX_NNox::GetDebug("Unfold_WireToTransfer")) debug->Save({&wire});
}

void SaveTransferResults(const VekBody& wire, const VekBody& result) {
  if (const auto debug = VekCX_NNox::GetDebug("Unfold_TransferResults")) debug->Save({&wire, &result});
}

VekCurveSpan AlongImage(VekCurve& image, const VekPCurveSpan& span) {
  const bool forward = span.end > span.start;
  if (image.As<VekLine>()) {
    const double length = image.GetLimits().high;
    return forward ? VekCurveSpan{&image, 0, length, 1} : VekCurveSpan{&image, length, 0, -1};
  }
  return VekCurveSpan{&image, span.start, span.end, static_cast<VekOrientation>(forward ? 1 : -1)};
}

namespace {

VekMathPoint StartOf(const VekCurveSpan& span) { return span.curve->EvalPoint(span.start); }
VekMathPoint EndOf(const VekCurveSpan& span) { return span.curve->EvalPoint(span.end); }

double LengthOf(const VekCurveSpan& span) { return VekCrvLength(*span.curve, span.GetLimits()); }

/// Pieces of one input wire that join into one wire of the result, and where that wire went among the result's domains.
struct Chain {
  std::vector<const TransferredPiece*> pieces;
  const TransferredWire* wire = nullptr;
  std::size_t first_domain = 0, last_domain = 0;
};

/// What the journal leads to one cell of the result from.
struct Lead {
  std::vector<VekCell*> cells;  ///< the input cells: edges, or the vertex an isolated vertex comes from
  std::vector<VekFace*> faces;
  bool replaces = false;

  void Add(const Lead& other) {
    for (VekCell* cell : other.cells)
      if (std::ranges::find(cells, cell) == cells.end()) cells.push_back(cell);
    for (VekFace* face : other.faces)
      if (std::ranges::find(faces, face) == faces.end()) faces.push_back(face);
    replaces = replaces || other.replaces;
  }
};

/// The cleaned chain, or the chain itself when the clean-curve operator left it as it was.
VekBody& CleanChain(VekGeoFactory& factory, const VekTopData& top_data, VekBody& chain,
                    std::map<const VekEdge*, Lead>& leads, JoinDetails* details) {
  // The cleaner's own journal follows the edges where their descendance cannot: through a lay-down of its own.
  VekNoxJournalList cleaning;
  const VekTopData journalled = top_data.WithJournal(&cleaning);
  std::unique_ptr<VekTopCleanCrvOperator> cleaner(VekCreateTopCleanCrvOperator(&factory, &journalled, &chain));
  if (details && details->clean_support) {
    // Only gaps are closed: the carried wire keeps its corners, and moves no more than its own gaps ask.
    double gap = 0;
    if (VekTopShellUnfoldUtilities::GetWireData(top_data.GetSoftwareConfiguration(), &chain, &gap) == 0) gap = 0;
    cleaner->SetContinuityLevel(VekTopCleanCrvOperator::kPoint);
    cleaner->SetPriorityMode(VekTopCleanCrvOperator::kDeformationFirst);
    cleaner->SetLocalOptimization(1);
    cleaner->SetShell(details->clean_support, details->recovers_link);
    cleaner->SetConnexityGap(gap);
    cleaner->SetMaxDeformation(std::max(gap, factory.GetResolution()));
  }
  // A cleaning that gives no result leaves the wire as it was carried, which is a transfer all the same.
  VekBody* result = nullptr;
  const VekRef<VekError> failure = VekCatch([&] {
    cleaner->Run();
    result = cleaner->GetResult();
  });
  if (failure && result && result != &chain) failure->Throw();
  if (!result || result == &chain) return chain;
  VekBody& cleaned = *result;
  if (details && cleaner->GetMaxReachedDeformation() > VekTopShellUnfoldUtilities::GetMaxDeviation(&chain)) {
    details->deviates = true;
  }
  std::map<const VekEdge*, Lead> followed;
  // In the order of the chain, so that merged edges list their origins in the wire's order.
  for (const VekEdge* edge : chain.GetEdges()) {
    const auto found = leads.find(edge);
    if (found == leads.end()) continue;
    int kind = 0;
    VekEdge* descendant = nullptr;
    if (cleaner->GetEdgeDescendance(edge, kind, descendant) == 0 && descendant) {
      followed[descendant].Add(found->second);
      continue;
    }
    for (const VekEdge* last : cleaning.FindLasts<VekEdge>(*edge))
      if (cleaned.Contains(*last)) followed[last].Add(found->second);
  }
  leads = std::move(followed);
  return cleaned;
}

/// Gives a carried edge its p-curve on a face, when its own curve is not that p-curve, and declares it lying there.
void LayOnFace(VekEdge& edge, const VekFace& face, VekPCurve* pcurve, bool declared) {
  if (pcurve) {
    const VekCrvLimits limits = pcurve->GetLimits();
    const VekMathPoint start = edge.GetStartPoint();
    const bool forward =
        pcurve->EvalPoint(limits.low).DistanceTo(start) <= pcurve->EvalPoint(limits.high).DistanceTo(start);
    edge.AddPCurve(*pcurve, forward ? kVekPositive : kVekNegative);
  } else if (!edge.GetPCurveOn(face)) {
    VekThrow<VekTopOpIntError>("TopOpIntInvalidResult", "a carried edge has no curve on the face it lies on");
  }
  if (declared) edge.AddSupport(face);
}

/// The journal of the two extremities of the result of one input wire.
void ReportExtremities(VekNoxJournalList& journal, const TransferredWire& wire, const VekWire& first,
                       const VekWire& last, const std::map<const VekEdge*, Lead>& leads) {
  VekVertex* start = first.GetStartVertex();
  VekVertex* end = last.GetEndVertex();
  if (!wire.closed) {
    if (wire.start && start) journal.ReportModification(wire.start, start);
    if (wire.end && end) journal.ReportModification(wire.end, end);
    return;
  }
  if (&first == &last && first.IsClosed()) return;  // still closed: it gained no extremity
  const auto from = [&](const VekEdge* edge) -> const VekGeometry* {
    if (!edge) return nullptr;
    if (wire.opened == OpenedExtremities::kFromResultEdge) return edge;
    const auto found = leads.find(edge);
    return found == leads.end() || found->second.cells.empty() ? nullptr : found->second.cells.front();
  };
  if (wire.opened == OpenedExtremities::kNone) return;
  const std::vector<VekEdge*> head = first.GetEdges(), tail = last.GetEdges();
  if (const VekGeometry* origin = head.empty() ? nullptr : from(head.front())) journal.ReportCreation(origin, start);
  if (const VekGeometry* origin = tail.empty() ? nullptr : from(tail.back())) journal.ReportCreation(origin, end);
}

}  // namespace

VekBody& JoinPieces(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<TransferredWire>& wires,
                    double tolerance, bool clean, bool allow_gaps, VekNoxJournalList* journal, JoinDetails* details) {
  const double resolution = factory.GetResolution();
  if (details) {
    details->domains.assign(wires.size(), {});
    details->cleaned.assign(wires.size(), false);
  }
  std::vector<Chain> chains;
  for (const TransferredWire& wire : wires) {
    if (wire.point) {
      chains.push_back({{}, &wire});
      continue;
    }
    if (wire.pieces.empty()) continue;
    for (const TransferredPiece& piece : wire.pieces) {
      if (std::abs(LengthOf(piece.span) - piece.length) > resolution) {
        VekThrow<VekTopOpIntError>("TopOpIntInvalidResult", "a piece of the wire changed its length when carried over");
      }
    }
    std::vector<std::vector<const TransferredPiece*>> own(1);
    for (const TransferredPiece& piece : wire.pieces) {
      if (!own.back().empty() && EndOf(own.back().back()->span).DistanceTo(StartOf(piece.span)) > tolerance) {
        own.emplace_back();
      }
      own.back().push_back(&piece);
    }
    // A closed wire opened in one place starts there; an open wire keeps its order whatever happens, and so does a
    // wire whose gaps are allowed: the flattener bridges them in the wire's order, the closing one last.
    if (wire.closed && !allow_gaps && own.size() > 1 &&
        EndOf(own.back().back()->span).DistanceTo(StartOf(own.front().front()->span)) <= tolerance) {
      own.back().insert(own.back().end(), own.front().begin(), own.front().end());
      own.erase(own.begin());
    }
    if (own.size() > 1 && !allow_gaps) {
      VekThrow<VekTopOpIntError>("TopOpIntInvalidInput",
                                 "the carried wire falls apart: it crosses a border whose two sides are laid apart");
    }
    for (std::vector<const TransferredPiece*>& pieces : own) chains.push_back({std::move(pieces), &wire});
  }
  if (chains.empty()) VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", "nothing of the wire was transferred");

  std::vector<VekDomain*> domains;
  std::map<const VekEdge*, Lead> leads;
  std::map<const VekVertex*, Lead> point_leads;
  for (Chain& chain : chains) {
    if (const std::optional<TransferredPoint>& point = chain.wire->point) {
      chain.first_domain = chain.last_domain = domains.size();
      if (details) details->domains[static_cast<std::size_t>(chain.wire - wires.data())].push_back(domains.size());
      domains.push_back(VekVertexDomain::Create(*point->image));
      point_leads[point->image] = {
          {point->origins.begin(), point->origins.end()}, point->faces, point->replaces_origins};
      continue;
    }
    std::vector<VekCurveSpan> spans;
    spans.reserve(chain.pieces.size());
    for (const TransferredPiece* piece : chain.pieces) spans.push_back(piece->span);
    VekBody* wire = VekCreateWire(factory, top_data.WithoutJournal(), spans);
    std::map<const VekEdge*, Lead> chain_leads;
    const std::vector<VekEdge*> edges = wire->GetEdges();
    for (std::size_t i = 0; i < edges.size() && i < chain.pieces.size(); ++i) {
      const TransferredPiece& piece = *chain.pieces[i];
      chain_leads[edges[i]] = {{piece.origins.begin(), piece.origins.end()}, piece.faces, piece.replaces_origins};
      if (piece.target) LayOnFace(*edges[i], *piece.target, piece.on_face, piece.lies_on_target);
    }
    const std::size_t rank = static_cast<std::size_t>(chain.wire - wires.data());
    if (clean) {
      VekBody* const carried = wire;
      wire = &CleanChain(factory, top_data.WithoutJournal(), *wire, chain_leads, details);
      if (details && wire != carried) details->cleaned[rank] = true;
    }
    chain.first_domain = domains.size();
    for (VekDomain* domain : wire->GetDomains()) domains.push_back(domain);
    if (domains.size() == chain.first_domain) VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", "a piece vanished");
    chain.last_domain = domains.size() - 1;
    if (details) {
      for (std::size_t at = chain.first_domain; at <= chain.last_domain; ++at) details->domains[rank].push_back(at);
    }
    leads.merge(chain_leads);
  }
  VekBody& result = *VekBody::Create(factory, domains);
  result.Complete();
  if (journal) {
    const auto report = [&](const Lead& lead, const VekCell& cell) {
      if (lead.replaces) {
        journal->ReportModification(lead.cells, cell);
        if (!lead.faces.empty()) journal->ReportCreation(lead.faces, cell);
      } else {
        std::vector<const VekGeometry*> from(lead.cells.begin(), lead.cells.end());
        from.insert(from.end(), lead.faces.begin(), lead.faces.end());
        journal->ReportCreation(from, cell);
      }
    };
    // In the order of the carried wire, not of where its cells lie in memory.
    for (const VekDomain* domain : domains) {
      if (const auto* alone = domain->As<VekVertexDomain>()) {
        report(point_leads.at(alone->GetVertex()), *alone->GetVertex());
        continue;
      }
      for (const VekEdge* edge : domain->As<VekWire>()->GetEdges()) {
        const auto found = leads.find(edge);
        if (found != leads.end()) report(found->second, *edge);
      }
    }
    // Each input wire's result runs over the domains its chains became, in order.
    std::size_t next = 0;
    for (const TransferredWire& wire : wires) {
      const std::size_t first = next;
      while (next < chains.size() && chains[next].wire == &wire) ++next;
      if (first == next || wire.point) continue;
      const VekWire* head = domains[chains[first].first_domain]->As<VekWire>();
      const VekWire* tail = domains[chains[next - 1].last_domain]->As<VekWire>();
      if (head && tail) ReportExtremities(*journal, wire, *head, *tail, leads);
    }
  }
  return result;
}

std::vector<VekVertex*> SharedVertexCandidates(const VekWire& wire) {
  if (wire.IsClosed()) return wire.GetVertices();
  return {wire.GetStartVertex(), wire.GetEndVertex()};
}

void RemoveSpentBodies(VekTopologicalOperator& merger, const VekBody& result) {
  std::vector<VekBody*> spent;
  for (const VekDomain* domain : result.GetDomains()) {
    for (const VekPlace<VekBody>& place : domain->GetPlacesInBodies()) {
      if (place.holder != &result && std::ranges::find(spent, place.holder) == spent.end())
        spent.push_back(place.holder);
    }
  }
  for (VekBody* body : spent) merger.RemoveBody(body);
}

}  // namespace korvex::unfold
