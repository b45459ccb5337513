/*
 * Lays a body of points and wires onto a support, giving a new body whose cells are linked to
 * cells of the support. The operator checks its inputs, returns early when the body already lies
 * there, and otherwise feeds the domains to a Layer. Edges are traced into stretches, stretches
 * become pieces, and the vertices at their ends are gathered in a table that is linked only after
 * the last wire. Journalling follows, since it reads the cells found for those vertices. What
 * cannot be laid is left out and turns the diagnostic from complete to partial.
 */
#include <vek/base/ordered_map.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/journal/journal.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"
#include "modeling/laydown/laid_cells.h"

using namespace vek::modeling;

namespace {

// An edge counts as laid when it has exactly one carrier on the support and a p-curve on each
// support face it reports. An edge that reports no such face passes the second test, because
// all_of is true for an empty list.
bool IsAlreadyLaid(const VekBody& body, const VekBody& support) {
  const auto is_laid = [&](const VekEdge* edge) {
    const std::vector<VekCell*> carriers = edge->GetSupports(support);
    return carriers.size() == 1 && std::ranges::all_of(edge->GetSupportFaces(support), [&](const VekFace* face) {
             return edge->GetPCurveOn(*face).has_value();
           });
  };
  return std::ranges::all_of(body.GetEdges(), is_laid) &&
         std::ranges::all_of(body.GetVertices(), [&](const VekVertex* vertex) { return vertex->GetSupport(support); });
}

/// Builds the laid copies of points and wires.
class Layer {
 public:
  Layer(const VekBody& support, double tolerance)
      : factory_(support.GetFactory()), locator_(support, tolerance), result_(*VekBody::Create(factory_)) {}

  VekBody& GetResult() const { return result_; }
  bool IsComplete() const { return is_complete_; }

  void LayPoint(const VekVertex& original) {
    VekVertex& vertex = Copy(original);
    if (LayVertex(vertex, original.GetPosition(), {}, locator_)) {
      images_[&original] = {&vertex};
      result_.AddDomain(*VekVertexDomain::Create(vertex));
    } else {
      is_complete_ = false;
    }
  }

  void LayWire(const VekWire& wire) {
    std::vector<VekOrientedEdge> laid;
    for (const auto [edge, sign] : wire.GetOrientedEdges()) {
      std::vector<VekEdge*> pieces = LayEdge(*edge);
      // LayEdge returns the pieces from the start of the edge to its end, so travel against the
      // edge needs them back to front: A, B, C with sign -1 become C, B, A, each still carrying
      // -1.
      if (sign < 0) std::ranges::reverse(pieces);
      for (VekEdge* piece : pieces) laid.push_back({piece, sign});
    }
    // Stretches off the support leave gaps, so one input wire may become several wires in the
    // result, one for each chain.
    for (const auto& chain : VekChainEdges(laid)) result_.AddDomain(*VekWire::Create(factory_, chain));
  }

  /// Links the vertices of the wires, once all edges that end at each are known.
  void LayJunctions() {
    for (auto& [vertex, junction] : junctions_) {
      junction.cell = LayVertex(*vertex, junction.position, junction.carriers, locator_);
    }
  }

  void Report(VekNoxJournalList& journal, const VekBody& input, VekJournalItemType type) const {
    for (const VekCell* cell : input.GetCells()) {
      if (const auto* images = images_.Find(cell)) {
        journal.Report(type, cell, *images);
      } else if (type != VekJournalItemType::kCreation) {
        // Under kCreation, input cells without an image go unmentioned instead of being reported
        // as deleted.
        journal.ReportDeletion(cell);
      }
    }
    for (const auto& [vertex, junction] : junctions_) {
      if (junction.cut_edge) journal.ReportCreation({junction.cut_edge, junction.cell}, vertex);
    }
  }

 private:
  struct Junction {
    VekMathPoint position;
    std::vector<VekCell*> carriers;
    const VekEdge* cut_edge = nullptr;  ///< Null at a vertex of the input.
    const VekCell* cell = nullptr;
  };

  static VekVertex& Copy(const VekVertex& original) {
    const std::span<const VekRef<VekPoint>> points = original.GetMacroPoint().GetPoints();
    VekVertex& vertex = *VekVertex::Create(*points.front());
    for (VekPoint* point : points.subspan(1)) vertex.AddPoint(*point);
    InheritSupports(vertex, original);
    return vertex;
  }

  /// The pieces that are on the support, from the start of the edge to its end.
  std::vector<VekEdge*> LayEdge(const VekEdge& original) {
    std::vector<Stretch> stretches = TraceEdge(original, locator_);
    if (original.GetSense() < 0) std::ranges::reverse(stretches);

    std::vector<VekEdge*> pieces;
    VekVertex* joint = nullptr;
    for (const Stretch& stretch : stretches) {
      VekEdge* const piece = stretch.cell ? LayStretch(original, stretch, locator_) : nullptr;
      if (!piece) {
        is_complete_ = false;
        // The next piece must not share a vertex across the gap, so it has to ask GetVertex for
        // its start.
        joint = nullptr;
        continue;
      }
      // Two laid stretches in a row share the joint made at the end of the earlier piece. If the
      // middle one of three is off the support, the first and the third piece get separate
      // vertices there.
      Bound(*piece, 1, joint ? *joint : GetVertex(original, piece->GetStartParam()), *stretch.cell);
      joint = &GetVertex(original, piece->GetEndParam());
      Bound(*piece, -1, *joint, *stretch.cell);
      pieces.push_back(piece);
      images_[&original].push_back(piece);
    }
    return pieces;
  }

  VekVertex& GetVertex(const VekEdge& original, VekCrvParam param) {
    for (const VekOrientation side : {1, -1}) {
      // The match is exact: a piece that ends right at a limit of the original takes the copy of
      // that vertex, and another parameter counts as a cut.
      if (param != original.GetStartParam(side)) continue;
      std::vector<VekCell*>& images = images_[original.GetStartVertex(side)];
      // Edges that meet at an input vertex find the same copy here, which keeps the laid wire
      // connected.
      if (images.empty()) images.push_back(&Copy(*original.GetStartVertex(side)));
      return *images.front()->As<VekVertex>();
    }
    VekVertex& vertex = *VekVertex::Create(factory_, original.GetPoint(param));
    InheritSupports(vertex, original);
    junctions_[&vertex].cut_edge = &original;
    return vertex;
  }

  void Bound(VekEdge& piece, VekOrientation side, VekVertex& vertex, VekCell& carrier) {
    piece.SetVertex(side, vertex);
    Junction& junction = junctions_[&vertex];
    // GetVertex may already have made the entry by setting cut_edge, so an empty carrier list, not
    // a new entry, marks the first piece. The end point of that piece fixes the position.
    if (junction.carriers.empty()) junction.position = piece.GetStartPoint(side);
    junction.carriers.push_back(&carrier);
  }

  // Must stay ahead of result_, because members are initialised in the order of declaration and
  // result_ is created from factory_.
  VekGeoFactory& factory_;
  SupportLocator locator_;
  VekBody& result_;
  bool is_complete_ = true;
  VekOrderedMap<const VekCell*, std::vector<VekCell*>> images_;
  VekOrderedMap<VekVertex*, Junction> junctions_;
};

}  // namespace

VekLayDownOperator::VekLayDownOperator(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                       const VekBody& support)
    : VekTopOperator(factory, top_data), body_(&body), support_(&support) {}

int VekLayDownOperator::RunOperator() {
  diagnostic_ = VekLayDownDiagnostic::kNone;
  if (body_->IsEmpty() || body_->GetDimension() > 1) ThrowInvalidType("only points and wires can be laid down");
  if (support_->GetDimension() < 1 || support_->IsPolyhedral()) {
    ThrowInvalidType("the support of a lay-down must have faces or edges");
  }
  // std::max returns its first argument when that is NaN, so a NaN tolerance would pass the lower
  // bound below and reach the locator.
  if (!std::isfinite(tolerance_)) ThrowBadGeometry("the tolerance of the lay-down is not finite");

  if (IsAlreadyLaid(*body_, *support_)) {
    SetResult(VekBody::Create(Factory(), body_->GetDomains()));
    diagnostic_ = VekLayDownDiagnostic::kAlreadyLaid;
    return 0;
  }

  // A tolerance of zero or less is raised to the resolution of the factory.
  Layer layer(*support_, std::max(tolerance_, Factory().GetResolution()));
  for (const VekDomain* domain : body_->GetDomains()) {
    if (const auto* point = domain->As<VekVertexDomain>()) layer.LayPoint(*point->GetVertex());
    if (const auto* wire = domain->As<VekWire>()) layer.LayWire(*wire);
  }
  layer.LayJunctions();
  if (VekNoxJournalList* journal = GetJournal()) layer.Report(*journal, *body_, journal_type_);
  SetResult(&layer.GetResult());
  // If nothing could be laid, the result is an empty body and the diagnostic stays kNone.
  if (!layer.GetResult().IsEmpty()) {
    diagnostic_ = layer.IsComplete() ? VekLayDownDiagnostic::kComplete : VekLayDownDiagnostic::kPartial;
  }
  return 0;
}

void VekLayDownOperator::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(body_);
  AddInputBody(support_);
}

std::unique_ptr<VekLayDownOperator> VekCreateTopLayDown(VekGeoFactory& factory, const VekTopData& top_data,
                                                        const VekBody& body, const VekBody& support) {
  return std::make_unique<VekLayDownOperator>(factory, top_data, body, support);
}

std::unique_ptr<VekLayDownOperator> VekCreateTopPoseSur(VekGeoFactory& factory, const VekTopData& top_data,
                                                        const VekBody& body, const VekBody& support) {
  auto lay_down = VekCreateTopLayDown(factory, top_data, body, support);
  lay_down->SetTolerance(factory.GetTolerance().CoarseLength());
  return lay_down;
}
