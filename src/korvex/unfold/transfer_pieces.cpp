#include "unfold/transfer_pieces.h"

#include <korvex/curve/clean_curve.h>
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/length.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <map>
#include <memory>

namespace korvex::unfold {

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

VekBody& CleanChain(VekGeoFactory& factory, const VekTopData& top_data, VekBody& chain,
                    std::map<const VekEdge*, std::vector<VekEdge*>>& origins) {
  std::unique_ptr<VekTopCleanCrvOperator> cleaner(VekCreateTopCleanCrvOperator(&factory, &top_data, &chain));
  VekBody& cleaned = cleaner->RunForResult();
  std::map<const VekEdge*, std::vector<VekEdge*>> followed;
  for (const auto& [edge, from] : origins) {
    int kind = 0;
    VekEdge* result = nullptr;
    if (cleaner->GetEdgeDescendance(edge, kind, result) != 0 || !result) continue;
    std::vector<VekEdge*>& into = followed[result];
    into.insert(into.end(), from.begin(), from.end());
  }
  origins = std::move(followed);
  return cleaned;
}

}  // namespace

VekBody& JoinPieces(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<TransferredWire>& wires,
                    double tolerance, bool clean, bool allow_gaps, VekNoxJournalList* journal) {
  const double resolution = factory.GetResolution();
  std::vector<std::vector<const TransferredPiece*>> chains;
  for (const TransferredWire& wire : wires) {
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
    chains.insert(chains.end(), own.begin(), own.end());
  }
  if (chains.empty()) VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", "nothing of the wire was transferred");

  std::vector<VekDomain*> domains;
  std::map<const VekEdge*, std::vector<VekEdge*>> origins;
  for (const std::vector<const TransferredPiece*>& chain : chains) {
    std::vector<VekCurveSpan> spans;
    spans.reserve(chain.size());
    for (const TransferredPiece* piece : chain) spans.push_back(piece->span);
    VekBody* wire = VekCreateWire(factory, top_data.WithoutJournal(), spans);
    std::map<const VekEdge*, std::vector<VekEdge*>> chain_origins;
    const std::vector<VekEdge*> edges = wire->GetEdges();
    for (std::size_t i = 0; i < edges.size() && i < chain.size(); ++i) chain_origins[edges[i]] = chain[i]->origins;
    if (clean) wire = &CleanChain(factory, top_data.WithoutJournal(), *wire, chain_origins);
    for (VekDomain* domain : wire->GetDomains()) domains.push_back(domain);
    origins.merge(chain_origins);
  }
  VekBody& result = *VekBody::Create(factory, domains);
  result.Complete();
  if (journal) {
    // In the order of the carried wire, not of where its edges lie in memory.
    for (const VekEdge* edge : result.GetEdges()) {
      const auto found = origins.find(edge);
      if (found == origins.end()) continue;
      for (const VekEdge* input : found->second) journal->ReportCreation(input, edge);
    }
  }
  return result;
}

}  // namespace korvex::unfold
