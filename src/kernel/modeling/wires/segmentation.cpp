#include <vek/base/ordered_map.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>
#include <vek/modeling/wires/segmentation.h>
#include <vek/modeling/wires/wire_measures.h>
#include <vek/topology/journal/journal.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"
#include "modeling/laydown/support_locator.h"

using namespace vek::modeling;

namespace {

struct Cut {
  const VekVertex* tool;
  const VekEdge* edge;
  VekCrvParam param;
  VekVertex* vertex = nullptr;  ///< Of the result.
  bool made_vertex = false;
};

/// A vertex's own parameter tells apart the passes of a wire that crosses itself.
std::optional<Cut> LocateCut(const VekVertex& tool, SupportLocator& locator) {
  const VekMathPoint position = tool.GetPosition();
  for (const VekEdge* edge : locator.FindEdgesNear({position, position})) {
    if (edge->Includes(tool)) return Cut{&tool, edge, edge->GetParamAt(tool)};
    const VekPointOnEdgeCurve* const point = tool.GetMacroPoint().GetPointOn(*edge->GetCurve());
    if (point && edge->GetLimits().Contains(point->GetParam())) return Cut{&tool, edge, point->GetParam()};
  }
  const SupportPoint place = locator.Locate(position, 0, -1);
  if (!place.cell) return std::nullopt;
  return Cut{&tool, place.cell->As<VekEdge>(), place.param};
}

std::vector<Cut> LocateCuts(const VekBody& wires, const std::vector<VekRef<const VekBody>>& tools) {
  SupportLocator locator(wires, wires.GetFactory().GetTolerance().CoarseLength());
  std::vector<Cut> cuts;
  for (const VekBody* body : tools) {
    if (!body) continue;
    for (const VekVertex* tool : body->GetVertices()) {
      const std::optional<Cut> cut = LocateCut(*tool, locator);
      if (!cut) VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "a cutting vertex is not on the wire");
      cuts.push_back(*cut);
    }
  }
  return cuts;
}

class WireCutter {
 public:
  WireCutter(VekGeoFactory& factory, std::vector<Cut> cuts) : factory_(factory), cuts_(std::move(cuts)) {
    for (Cut& cut : cuts_) cuts_of_edge_[cut.edge].push_back(&cut);
  }

  const std::vector<Cut>& GetCuts() const { return cuts_; }

  VekWire& CutWire(const VekWire& wire) {
    std::vector<VekOrientedEdge> edges;
    for (const auto [edge, sign] : wire.GetOrientedEdges()) {
      std::vector<VekEdge*> pieces = CutEdge(*edge);
      if (sign < 0) std::ranges::reverse(pieces);
      for (VekEdge* piece : pieces) edges.push_back({piece, sign});
    }
    return *VekWire::Create(factory_, edges);
  }

  /// What lies between the outermost cuts of `original`, of which `wire` is the cut form.
  VekWire& TrimOpen(VekWire& wire, const VekWire& original) const {
    std::vector<int> ranks;
    for (const VekEdge* edge : original.GetEdges()) {
      if (const auto* cuts = cuts_of_edge_.Find(edge)) {
        for (const Cut* cut : *cuts) ranks.push_back(*wire.GetIndexOfVertex(*cut->vertex));
      }
    }
    if (ranks.size() < 2) return wire;
    const auto [first, last] = std::ranges::minmax(ranks);
    if (first == last) {
      VekThrow<VekTopOpInError>("TopOpInHybOpNullWireComputed_ERR_7562", "the wire is trimmed to a point");
    }
    return Extract(wire, first, last - first);
  }

  VekWire& TrimClosed(VekWire& wire, const VekVertex& from, const VekVertex& to) const {
    const auto rank_of = [&](const VekVertex& tool) {
      const auto cut = std::ranges::find(cuts_, &tool, &Cut::tool);
      if (cut == cuts_.end()) ThrowInvalidType("a limit of the closed wire is not one of the cutting vertices");
      return cut->vertex ? wire.GetIndexOfVertex(*cut->vertex) : std::nullopt;
    };
    const std::optional<int> first = rank_of(from);
    const std::optional<int> last = rank_of(to);
    if (!first || !last) return wire;
    return Extract(wire, *first, *last > *first ? *last - *first : *last - *first + wire.GetNbEdges());
  }

  void Report(VekNoxJournalList& journal, const VekBody& input, const VekBody& result) const {
    for (const VekCell* cell : input.GetCells()) {
      if (result.Contains(*cell)) continue;
      std::vector<VekEdge*> pieces;
      if (const auto* all = pieces_.Find(cell)) pieces = *all;
      std::erase_if(pieces, [&](const VekEdge* piece) { return !result.Contains(*piece); });
      pieces.empty() ? journal.ReportDeletion(cell) : journal.ReportSubdivision(cell, pieces);
    }
    for (const Cut& cut : cuts_) {
      if (cut.made_vertex && result.Contains(*cut.vertex)) journal.ReportCreation(cut.tool, cut.vertex);
    }
  }

 private:
  /// The pieces from the start of the edge to its end; the edge itself when no cut falls inside it.
  std::vector<VekEdge*> CutEdge(VekEdge& edge) {
    std::vector<Cut*>* const cuts = cuts_of_edge_.Find(&edge);
    if (!cuts) return {&edge};
    std::ranges::stable_sort(*cuts, {}, [&](const Cut* cut) { return cut->param * edge.GetSense(); });
    const auto coincide = [&](VekCrvParam a, VekCrvParam b) {
      return IsPointLike(*edge.GetCurve(), VekCrvLimits::Between(a, b), factory_.GetResolution());
    };

    std::vector<VekEdge*> pieces;
    VekCrvParam start = edge.GetStartParam();
    VekVertex* start_vertex = edge.GetStartVertex();
    for (Cut* cut : *cuts) {
      if (coincide(start, cut->param)) {
        cut->vertex = start_vertex;
      } else if (coincide(cut->param, edge.GetEndParam())) {
        cut->vertex = edge.GetEndVertex();
      } else {
        cut->vertex = VekVertex::Create(factory_, edge.GetPoint(cut->param));
        cut->made_vertex = true;
        InheritSupports(*cut->vertex, edge);
        pieces.push_back(&MakePiece(edge, start, cut->param, *start_vertex, *cut->vertex));
        start = cut->param;
        start_vertex = cut->vertex;
      }
    }
    if (pieces.empty()) return {&edge};
    pieces.push_back(&MakePiece(edge, start, edge.GetEndParam(), *start_vertex, *edge.GetEndVertex()));
    return pieces_[&edge] = pieces;
  }

  static VekEdge& MakePiece(const VekEdge& edge, VekCrvParam start, VekCrvParam end, VekVertex& from, VekVertex& to) {
    VekEdge& piece = *VekEdge::Create(*edge.GetCurve(), start, end, &from, &to);
    piece.SetJunctionStatus(edge.GetJunctionStatus());
    InheritSupports(piece, edge);
    return piece;
  }

  /// The `count` edges that follow the vertex of rank `first`, round the closure if need be.
  VekWire& Extract(const VekWire& wire, int first, int count) const {
    std::vector<VekOrientedEdge> edges;
    for (int i = 0; i < count; ++i) edges.push_back(wire.GetOrientedEdge((first + i) % wire.GetNbEdges() + 1));
    const auto is_null = [&](const VekOrientedEdge& edge) {
      return IsEdgeDegenerate(*edge.cell, factory_.GetResolution());
    };
    if (std::ranges::all_of(edges, is_null)) {
      VekThrow<VekTopOpInError>("TopOpInHybOpNullEdgeInComputedWire_ERR_7563", "the trimmed wire has no length");
    }
    return *VekWire::Create(factory_, edges);
  }

  VekGeoFactory& factory_;
  std::vector<Cut> cuts_;
  VekOrderedMap<const VekEdge*, std::vector<Cut*>> cuts_of_edge_;
  VekOrderedMap<const VekCell*, std::vector<VekEdge*>> pieces_;
};

void RequireWires(const VekBody& body) {
  if (!body.IsHomogeneous() || body.GetDimension() != 1) ThrowInvalidType("only wires can be cut at vertices");
}

}  // namespace

VekHybSegmentation::VekHybSegmentation(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& wires,
                                       const std::vector<const VekBody*>& cuts, VekHybSegmentationMode mode)
    : VekTopOperator(factory, top_data), wires_(&wires), cuts_(cuts.begin(), cuts.end()), mode_(mode) {}

VekVertex* VekHybSegmentation::GetCorrespondingCell(const VekVertex& cut) const {
  const auto found = corresponding_.find(&cut);
  return found == corresponding_.end() ? nullptr : found->second.Get();
}

int VekHybSegmentation::RunOperator() {
  corresponding_.clear();
  RequireWires(*wires_);
  WireCutter cutter(Factory(), LocateCuts(*wires_, cuts_));
  VekBody& result = *VekBody::Create(Factory());
  for (const VekWire* original : wires_->GetWires()) {
    VekWire* wire = &cutter.CutWire(*original);
    if (wire->IsClosed()) {
      if (closed_limits_[0]) wire = &cutter.TrimClosed(*wire, *closed_limits_[0], *closed_limits_[1]);
    } else if (mode_ == VekHybSegmentationMode::kCutAndTrim) {
      wire = &cutter.TrimOpen(*wire, *original);
    }
    result.AddDomain(*wire);
  }
  for (const Cut& cut : cutter.GetCuts()) {
    if (result.Contains(*cut.vertex)) corresponding_.emplace(cut.tool, cut.vertex);
  }
  if (VekNoxJournalList* journal = GetJournal()) cutter.Report(*journal, *wires_, result);
  SetResult(&result);
  return 0;
}

void VekHybSegmentation::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(wires_);
  for (const VekBody* body : cuts_) AddInputBody(body);
}

std::unique_ptr<VekHybSegmentation> CreateHybSegmentation(VekGeoFactory& factory, const VekTopData& top_data,
                                                          const VekBody& wires, const std::vector<const VekBody*>& cuts,
                                                          VekHybSegmentationMode mode) {
  return std::make_unique<VekHybSegmentation>(factory, top_data, wires, cuts, mode);
}

std::unique_ptr<VekHybSegmentation> VekCreateTopDisconnectWire(VekGeoFactory& factory, const VekTopData& top_data,
                                                               const VekBody& wires, const VekBody& points) {
  return CreateHybSegmentation(factory, top_data, wires, {&points});
}

VekBody* VekTopInsertClosureVertex(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& wires,
                                   const VekBody& points) {
  RequireWires(wires);
  VekFactoryScope scope(factory);
  SupportLocator locator(wires, factory.GetTolerance().CoarseLength());
  VekOrderedMap<int, VekVertex*> closure_of_rank;
  VekBody& chosen = *VekBody::Create(factory);
  for (VekVertex* tool : points.GetVertices()) {
    const std::optional<Cut> cut = LocateCut(*tool, locator);
    for (const VekWire* wire : cut ? wires.GetWires() : std::vector<VekWire*>()) {
      if (wire->IsClosed() && wire->Contains(*cut->edge) && closure_of_rank.Insert(wires.GetRank(*wire), tool)) {
        chosen.AddDomain(*VekVertexDomain::Create(*tool));
      }
    }
  }
  if (chosen.IsEmpty()) return nullptr;

  VekHybSegmentation segmentation(factory, top_data, wires, {&chosen}, VekHybSegmentationMode::kCut);
  segmentation.SetFreezeMode(VekBodyFreezeMode::kOff);
  VekBody& result = segmentation.RunForResult();
  for (const auto& [rank, tool] : closure_of_rank) {
    result.GetDomain(rank)->As<VekWire>()->SetStartVertex(*segmentation.GetCorrespondingCell(*tool));
  }
  return scope.Keep(&result);
}
