#include "unfold/shell_unfold_operator.h"

#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/unfold/shell_unfold_utilities.h>
#include <vek/base/diagnosis.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_operator.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/vertex_domain.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "unfold/recorded_counts.h"
#include "unfold/transfer_frames.h"
#include "unfold/transfer_pieces.h"

namespace korvex::unfold {

namespace {

bool IsJournalItemType(short value) {
  switch (static_cast<VekJournalItemType>(value)) {
    case VekJournalItemType::kCreation:
    case VekJournalItemType::kModification:
    case VekJournalItemType::kSubdivision:
    case VekJournalItemType::kAbsorption:
    case VekJournalItemType::kDeletion:
    case VekJournalItemType::kKeeping:
    case VekJournalItemType::kSharingCopy:
    case VekJournalItemType::kCopy:
      return true;
  }
  return false;
}

}  // namespace

VekTopShellUnfoldTransfer& ShellUnfold::Service() {
  VekBody* flat = PeekResult();
  if (!flat) VekThrow<VekTopOpInError>("TopOpInNull", "wires are transferred after a successful run");
  if (Stretches()) {
    VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                              "wires are not carried over faces stretched by a tool value");
  }
  if (!service_) {
    std::vector<VekFace*> folded;
    folded.reserve(order_.size());
    for (const Reach& reach : order_) folded.push_back(Face(reach.face));
    service_.reset(VekCreateTopShellUnfoldTransfer(&Factory(), &GetTopData(), body_.Get(), flat,
                                                   VekListPtrVekFace(folded),
                                                   VekListPtrVekFace(layout_->GetFlatFaces())));
    service_->SetTransfertTolerance(transfer_tolerance_);
    // The unfold hands its wires over as carried: a wire along the shell's edges stays on the pattern's edges.
    service_->SetClean(0);
    // The frames are the placements that the table's entries would be matched back to, known exactly and for every
    // face; finding the table first would cost a development of every face, where a transfer needs only those it
    // crosses.
    SetTransferFrames(*service_, layout_->GetFrames());
  }
  return *service_;
}

VekBody& ShellUnfold::TransferByPlaneTransformations(VekBody& wire, VekNoxJournalList* journal, bool reverse) {
  SaveWireToTransfer(wire);
  VekBody* flat = PeekResult();
  if (!flat || !layout_) VekThrow<VekTopOpInError>("TopOpInNull", "wires are transferred after a successful run");
  if (Stretches()) {
    VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                              "wires are not carried over faces stretched by a tool value");
  }
  if (wire.IsPolyhedral()) {
    VekThrow<VekTopOpInError>("TopOpInPolyhedralInputNotAllowed", "a polyhedral body is no wire to transfer");
  }
  // Wires and isolated vertices are carried; a vertex marks a spot, such as a hole's centre.
  if (wire.IsEmpty() || std::ranges::any_of(wire.GetDomains(), [](const VekDomain* domain) {
        return !domain->As<VekWire>() && !domain->As<VekVertexDomain>();
      })) {
    VekThrow<VekTopOpInError>("TopOpInInvalidBodySize", "only wires and vertices are transferred");
  }
  const auto not_on_skin = [](const char* why) { VekThrow<VekTopOpIntError>("TopOpInLayDownNotOnSkin_ERR_6450", why); };
  VekBody& source = reverse ? *flat : *body_;
  VekNoxJournalList laying;
  std::unique_ptr<VekLayDownOperator> lay_down =
      VekCreateTopLayDown(Factory(), GetTopData().WithJournal(&laying), wire, source);
  if (transfer_tolerance_ >= 0) lay_down->SetTolerance(transfer_tolerance_);
  VekBody* laid = nullptr;
  if (VekCatch([&] { laid = &lay_down->RunForResult(); }) || !lay_down->IsCompletelyLaidDown()) {
    not_on_skin("the wire does not lie on the shell it is transferred from");
  }
  const std::vector<VekFace*>& flat_faces = layout_->GetFlatFaces();
  // The position in the assemble order of a face of the source side.
  const auto position_of = [&](const VekFace* face) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < order_.size(); ++i)
      if ((reverse ? flat_faces[i] : Face(order_[i].face)) == face) return i;
    return std::nullopt;
  };
  // Each domain is laid as one, in its order: the carried domains stand in the input's order.
  if (laid->GetNbDomains() != wire.GetNbDomains()) {
    VekThrow<VekTopOpInError>("TopOpInNonConnexResult_ERR_7662", "a domain of the wire fell apart when laid down");
  }
  // The face a laid cell lies on, the face it goes onto and the transformation from one to the other.
  const auto crossing = [&](const VekCell& cell, std::optional<std::size_t> last) {
    std::optional<std::size_t> at;
    std::vector<std::size_t> sides;
    for (const VekFace* candidate : cell.GetSupportFaces(source)) {
      const std::optional<std::size_t> position = position_of(candidate);
      if (position) sides.push_back(*position);
      if (position && (!at || position == last)) at = position;
    }
    if (!at) not_on_skin("a piece of the wire lies on no face that was laid flat");
    // Along an edge between two laid faces, where no piece before holds the wire on one of them: the face in which
    // the edge runs forwards, or, at the levels that choose by the shell, forwards as the first face lies in it.
    const VekCell* support = cell.GetSupport(source);
    const VekEdge* along = support ? support->As<VekEdge>() : nullptr;
    if (along && sides.size() == 2 && at != last) {
      const auto face_at = [&](std::size_t i) -> const VekFace& {
        return reverse ? *flat_faces[i] : *Face(order_[i].face);
      };
      const VekFace& first = face_at(sides[0]);
      if (levels_.picks_torn_side_by_orientation) {
        const VekOrientation turned = first.GetOrientationIn(source);
        if (turned == kVekUnknownOrientation) not_on_skin("a piece of the wire lies on a face outside the shell");
        at = first.GetSideOf(*along) * turned == 1 ? sides[0] : sides[1];
      } else if (first.GetSideOf(*along) == 1) {
        at = sides[0];
      } else if (face_at(sides[1]).GetSideOf(*along) == 1) {
        at = sides[1];
      } else {
        VekThrow<VekTopOpInError>("TopOpInAmbiguousSituation_ERR_7663",
                                  "a piece of the wire lies along an edge that runs backwards in both its faces");
      }
    }
    VekMathTransformation2D transformation;
    GetFaceTransformation2D(static_cast<int>(*at) + 1, transformation);  // throws for a face that has none
    if (reverse) {
      const std::optional<VekMathTransformation2D> inverse = transformation.ComputeInverse();
      if (!inverse) VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139", "a singular transformation");
      transformation = *inverse;
    }
    return std::make_pair(*at, transformation);
  };
  std::vector<TransferredWire> wires;
  // The carried vertices, by the rank of their domain in the wire.
  std::vector<std::pair<int, VekVertexDomain*>> points;
  for (const VekDomain* laid_domain : laid->GetDomains()) {
    if (const auto* alone = laid_domain->As<VekVertexDomain>()) {
      const VekVertex& vertex = *alone->GetVertex();
      const auto [at, transformation] = crossing(vertex, std::nullopt);
      const VekFace& on = reverse ? *flat_faces[at] : *Face(order_[at].face);
      VekFace& onto = reverse ? *Face(order_[at].face) : *flat_faces[at];
      const VekSurLimits box = on.Get2DBoundingBox();
      const VekSurParam from =
          on.GetSurface()->NearestPeriodic(vertex.GetParamOn(on), {box.u.Middle(), box.v.Middle()});
      const VekMathPoint2D to = transformation * VekMathPoint2D(from.u, from.v);
      VekVertex& image = *VekVertex::Create(*Factory().CreatePointOnSurface(*onto.GetSurface(), {to.x, to.y}));
      VekVertexDomain& domain = *VekVertexDomain::Create(image);
      points.emplace_back(laid->GetRank(*laid_domain), &domain);
      if (journal) {
        for (const VekVertex* input : laying.FindFirsts<VekVertex>(vertex)) journal->ReportCreation(input, &image);
      }
      continue;
    }
    const VekWire* domain = laid_domain->As<VekWire>();
    TransferredWire& carried = wires.emplace_back();
    std::vector<TransferredPiece>& pieces = carried.pieces;
    carried.closed = domain->IsClosed();
    if (!carried.closed) {
      // The extremities of an open wire become those of its result, as the journal tells.
      const auto input_of = [&](const VekVertex* laid_vertex) -> VekVertex* {
        const std::vector<VekVertex*> found =
            laid_vertex ? laying.FindFirsts<VekVertex>(*laid_vertex) : std::vector<VekVertex*>{};
        return found.empty() ? nullptr : found.front();
      };
      carried.start = input_of(domain->GetStartVertex());
      carried.end = input_of(domain->GetEndVertex());
    }
    std::optional<std::size_t> last;
    for (const VekOrientedEdge& oriented : domain->GetOrientedEdges()) {
      const VekEdge& edge = *oriented.cell;
      // Along a border both faces carry the piece: the face of the piece before keeps the wire in one run.
      auto [at, transformation] = crossing(edge, last);
      const VekFace& on = reverse ? *flat_faces[at] : *Face(order_[at].face);
      VekFace& onto = reverse ? *Face(order_[at].face) : *flat_faces[at];
      const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(on, oriented.orientation);
      if (!span) not_on_skin("a piece of the wire has no curve on its face");
      VekCrvLimits limits = span->GetLimits();
      // On a closed surface the p-curve may lie whole periods away from the face it was laid on, as along a tear
      // between two faces of one cylinder: it is moved onto the face first.
      const VekSurParam middle = span->curve->EvalUV(limits.Middle());
      const VekSurLimits box = on.Get2DBoundingBox();
      const VekSurParam near = on.GetSurface()->NearestPeriodic(middle, {box.u.Middle(), box.v.Middle()});
      if (near.u != middle.u || near.v != middle.v) {
        transformation = transformation * VekMathTransformation2D::Translation({near.u - middle.u, near.v - middle.v});
      }
      VekListPtrVekPCurve moved;
      const VekListPtrVekPCurve given = {span->curve};
      const VekListPtrVekCrvLimits ranges = {&limits};
      if (VekTopShellUnfoldUtilities::TransferPCurves(GetSoftwareConfiguration(), moved, given, ranges,
                                                      onto.GetSurface(), &transformation, -1.0) != 0) {
        for (VekPCurve* made : moved) Factory().Remove(made);
        VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139", "a piece of the wire could not be moved");
      }
      TransferredPiece piece;
      piece.span = {moved[1], span->start, span->end, span->orientation};
      piece.origins = laying.FindFirsts<VekEdge>(edge);
      piece.length = edge.GetLength();
      pieces.push_back(piece);
      last = at;
    }
  }
  // Consecutive pieces are joined within ten times the resolution, as the cells were merged.
  const double joining =
      std::max(10 * Factory().GetResolution(), VekTopShellUnfoldUtilities::GetMaxAsslyTolerance(&Factory()));
  // The unfold keeps a carried wire as it was laid: it does not clean it, and says so for a wire of one domain.
  if (wire.GetNbDomains() == 1) VekNoxOutput::GetOut() << "Cleaning not done, operator fails\n";
  VekBody* result = nullptr;
  if (!wires.empty()) {
    result = &JoinPieces(Factory(), GetTopData(), wires, joining, false, false, journal);
    if (points.empty() && wires.size() == 1) {
      SaveTransferResults(wire, *result);
      return *result;
    }
    result->Unfreeze();
  } else {
    result = VekBody::Create(Factory());
  }
  // The domains in the input's order: the carried wires, one for each, with the vertices between them.
  std::vector<VekDomain*> ordered = result->GetDomains();
  if (ordered.size() != wires.size()) {
    VekThrow<VekTopOpInError>("TopOpInNonConnexResult_ERR_7662", "a domain of the wire fell apart when carried");
  }
  for (const auto& [rank, domain] : points) ordered.insert(ordered.begin() + (rank - 1), domain);
  for (VekDomain* domain : result->GetDomains()) result->RemoveDomain(*domain);
  for (VekDomain* domain : ordered) result->AddDomain(*domain);
  RegularizeWires(wire, *result, journal);
  result->Complete();
  SaveTransferResults(wire, *result);
  return *result;
}

void ShellUnfold::RegularizeWires(const VekBody& wire, VekBody& result, VekNoxJournalList* journal) {
  // The vertices that two domains of the input share are one vertex of the result again, where the two carried ends
  // meet. A closed domain has no ends: any of its vertices may be the one its neighbour touches.
  const double tolerance = 100 * Factory().GetResolution();
  const std::vector<VekDomain*> inputs = wire.GetDomains();
  const std::vector<VekDomain*> outputs = result.GetDomains();
  VekTopologicalOperator merger(Factory(), &result, journal);
  RemoveSpentBodies(merger, result);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const VekWire* first = inputs[i]->As<VekWire>();
    if (!first) continue;
    for (std::size_t j = i + 1; j < inputs.size(); ++j) {
      const VekWire* second = inputs[j]->As<VekWire>();
      if (!second || (first->IsClosed() && second->IsClosed())) continue;
      const std::vector<VekVertex*> first_ends = SharedVertexCandidates(*first);
      const std::vector<VekVertex*> second_ends = SharedVertexCandidates(*second);
      for (std::size_t a = 0; a < first_ends.size(); ++a) {
        for (std::size_t b = 0; b < second_ends.size(); ++b) {
          if (first_ends[a] != second_ends[b]) continue;
          // The carried ends of the shared vertex; of a closed domain, every vertex near the other's end.
          auto* t1 = outputs[i]->As<VekWire>();
          auto* t2 = outputs[j]->As<VekWire>();
          if (!t1 || !t2) continue;
          const std::vector<VekVertex*> ends1 = SharedVertexCandidates(*t1);
          const std::vector<VekVertex*> ends2 = SharedVertexCandidates(*t2);
          const std::vector<VekVertex*> near1 =
              first->IsClosed() ? ends1 : std::vector<VekVertex*>{a == 0 ? ends1.front() : ends1.back()};
          const std::vector<VekVertex*> near2 =
              second->IsClosed() ? ends2 : std::vector<VekVertex*>{b == 0 ? ends2.front() : ends2.back()};
          // One merge for each shared vertex: the absorbed vertex is gone after it.
          const auto merge = [&] {
            for (VekVertex* kept : near1) {
              for (VekVertex* absorbed : near2) {
                if (kept != absorbed && kept->GetPosition().DistanceTo(absorbed->GetPosition()) < tolerance) {
                  merger.MergeVertices(*kept, *absorbed);
                  return;
                }
              }
            }
          };
          merge();
        }
      }
    }
  }
}

void ShellUnfold::OrientAsFolded(const FlatLayout& layout, VekBody& result) const {
  if (!levels_.orients_first_flat_face) return;
  // The first flat face takes the orientation its folded face has in the folded shell, and the rest of the flat
  // shell turns with it.
  const VekOrientation folded = Face(order_.front().face)->GetOrientationIn(*body_);
  const VekFace* first = layout.GetFlatFaces().front();
  if (folded == kVekUnknownOrientation || first->GetOrientationIn(result) == folded) return;
  result.Unfreeze();
  result.GetShells().front()->Reverse();
  result.Complete();
}

void ShellUnfold::OrderAsFolded(const FlatLayout& layout, VekBody& result) const {
  if (!levels_.orders_flat_faces) return;
  // The flat faces in the order of their folded faces in the folded body; any other flat face after them.
  VekShell& shell = *result.GetShells().front();
  const std::vector<VekFace*> before = shell.GetFaces();
  std::vector<VekFace*> after;
  after.reserve(before.size());
  for (const VekFace* folded : body_->GetFaces()) {
    const auto found = layout.GetImages().find(folded);
    if (found == layout.GetImages().end()) continue;
    for (VekCell* image : found->second) {
      auto* face = image->As<VekFace>();
      if (face && std::ranges::find(before, face) != before.end()) AppendUnique(after, face);
    }
  }
  for (VekFace* face : before) AppendUnique(after, face);
  if (after == before) return;
  std::vector<VekOrientedCell> cells;
  cells.reserve(after.size());
  for (VekFace* face : after) cells.push_back({face, face->GetOrientationIn(result)});
  result.Unfreeze();
  shell.SetCells(cells);
  result.Complete();
}

void ShellUnfold::WarnOfTwistedRulings() {
  if (GetWarningMode() != VekNoxWarning::kOn) return;
  const double resolution = Factory().GetResolution(VekResolutionKind::kAngle);
  const double length_resolution = Factory().GetResolution();
  for (const Reach& reach : order_) {
    const VekFace& face = *Face(reach.face);
    const VekSurface& surface = *face.GetSurface();
    const VekSurLimits& box = boxes_[reach.face];
    const VekRulingDirection direction = directions_[reach.face];
    // The rulings: the iso-curves of the ruling direction. A skew face that is straight along iso-curves of one or
    // both directions (a sheet twisted a little) is ruled by them: of two such families the one that turns least is
    // taken. A planar face has no turn; a skew face with no straight iso-curves has no rulings to measure.
    std::vector<bool> families;  // true: the rulings of constant u, which run along v
    if (direction == VekRulingDirection::kConstantU || direction == VekRulingDirection::kConstantV) {
      families.push_back(direction == VekRulingDirection::kConstantU);
    } else if (direction == VekRulingDirection::kSkew) {
      for (const bool along_v : {true, false}) {
        const VekCrvLimits across = along_v ? box.u : box.v, along = along_v ? box.v : box.u;
        bool straight = true;
        for (int i = 0; i <= 8 && straight; ++i) {
          const double rho = across.low + i * across.Span() / 8;
          const auto at = [&](double t) {
            return surface.EvalPoint(along_v ? VekSurParam{rho, t} : VekSurParam{t, rho});
          };
          const VekMathPoint a = at(along.low), b = at(along.high);
          const VekMathVector chord = b - a;
          for (int j = 1; j < 8 && straight; ++j) {
            const VekMathVector d = at(along.low + j * along.Span() / 8) - a;
            const double off = chord.Norm() > 0 ? d.Cross(chord).Norm() / chord.Norm() : d.Norm();
            straight = off <= length_resolution;
          }
        }
        if (straight) families.push_back(along_v);
      }
    }
    struct Worst {
      double angle = -1;
      double rho = 0;
      bool along_v = true;
    };
    std::optional<Worst> least;
    for (const bool along_v : families) {
      const VekCrvLimits across = along_v ? box.u : box.v;
      const VekCrvLimits along = along_v ? box.v : box.u;
      const auto at = [&](double rho, double t) { return along_v ? VekSurParam{rho, t} : VekSurParam{t, rho}; };
      // The angle between the tangent planes at the two ends of the ruling at `rho`: a ruled surface's tangent
      // plane turns one way along a ruling, so its ends bound the turn.
      const auto turn = [&](double rho) {
        const VekSurEvalResult a = surface.Eval(at(rho, along.low), 1), b = surface.Eval(at(rho, along.high), 1);
        const VekMathVector na = a.du.Cross(a.dv), nb = b.du.Cross(b.dv);
        return std::atan2(na.Cross(nb).Norm(), na.Dot(nb));
      };
      // The largest turn: sampled, then narrowed by golden sections around the best sample.
      constexpr int kSamples = 64;
      const double step = across.Span() / kSamples;
      int best = 0;
      double best_turn = turn(across.low);
      for (int i = 1; i <= kSamples; ++i) {
        const double sampled = turn(across.low + i * step);
        if (sampled > best_turn) {
          best = i;
          best_turn = sampled;
        }
      }
      double low = across.low + std::max(best - 1, 0) * step;
      double high = across.low + std::min(best + 1, kSamples) * step;
      const double ratio = (std::sqrt(5.0) - 1) / 2;
      for (int k = 0; k < 60 && high - low > 1e-12 * across.Span(); ++k) {
        const double m1 = high - ratio * (high - low), m2 = low + ratio * (high - low);
        if (turn(m1) < turn(m2)) {
          low = m1;
        } else {
          high = m2;
        }
      }
      Worst worst{turn((low + high) / 2), (low + high) / 2, along_v};
      if (best_turn > worst.angle) worst = {best_turn, across.low + best * step, along_v};
      if (!least || worst.angle < least->angle) least = worst;
    }
    if (!least || !(least->angle > resolution)) continue;
    const VekCrvLimits along = least->along_v ? box.v : box.u;
    const auto at = [&](double t) {
      return surface.EvalPoint(least->along_v ? VekSurParam{least->rho, t} : VekSurParam{t, least->rho});
    };
    VekNoxDiagnosis::Bodies location;
    const VekMathPoint a = at(along.low), b = at(along.high);
    if (a.DistanceTo(b) > length_resolution) {
      VekLine& line = *Factory().CreateLine(a, b);
      location.emplace_back(VekCreateWire(Factory(), GetTopData().WithoutJournal(), {VekSpanOf(line)}));
    }
    std::array<char, 32> degrees{};
    std::snprintf(degrees.data(), degrees.size(), "%g", least->angle * 180 / std::acos(-1.0));
    const VekRef<VekNoxDiagnosis> warning =
        VekMakeRef<VekNoxDiagnosis>("TopOpInSurfaceUnfoldRuledNonCstTgtPlaneOnRule_ERR_7669");
    warning->SetNLSParameters({degrees.data()});
    warning->SetLocation(std::move(location));
    AppendWarning(warning.Get());
  }
}

VekNoxOperator::VekCheckDiagnostic ShellUnfold::CheckOutput(VekNoxOutput& output) {
  // The shell unfold's kind among the operators whose shells the kernel may reorder.
  constexpr int kShellUnfoldKind = 12;
  if (!VekTopOperatorUtilities::Is_VekTopOperator_ReOrderShells_Activated(kShellUnfoldKind) &&
      !HasFacesInFoldedOrder()) {
    output << "<< **** VekTopShellUnfoldImpl::CheckFacesOrder : Failed ****>\n";
    return VekCheckDiagnostic::kFailed;
  }
  output << "<< **** VekTopShellUnfoldImpl::CheckFacesOrder : Succeeded ****>\n";
  return VekTopOperator::CheckOutput(output);
}

bool ShellUnfold::HasFacesInFoldedOrder() const {
  const VekNoxJournalList* journal = GetJournal();
  const VekBody* result = PeekResult();
  if (!journal || !result || !body_) return true;
  // Only the faces that were laid flat have images: a body may hold others, in other shells or left folded.
  std::vector<const VekFace*> folded;
  for (const VekFace* face : body_->GetFaces()) {
    if (std::ranges::any_of(faces_, [&](const VekRef<VekFace>& laid) { return laid.Get() == face; }))
      folded.push_back(face);
  }
  const std::vector<VekFace*> flat = result->GetFaces();
  if (folded.size() != flat.size()) return false;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    if (!folded[i] || !flat[i]) return false;
    const std::vector<VekFace*> images = journal->FindLasts<VekFace>(*folded[i]);
    if (std::ranges::find(images, flat[i]) == images.end()) return false;
  }
  return true;
}

int ShellUnfold::RunOperator() {
  RemoveAllWarning();  // the warnings tell of the last run
  int still = 0;
  {
    VekListPtrVekEdge tearable, rejected;
    const VekListPtrVekEdge proposal(edges_to_tear_);
    if (!SetEdgesToTear(proposal, still, tearable, rejected)) {
      // Where the analysis only counted the tears (older levels), must-tear edges that split the faces are first
      // found here.
      VekNoxOutput::GetOut() << "VekTopShellUnfoldImpl::RunOperator Not possible to have these edges to tear\n";
      VekThrow<VekTopOpInError>("TopOpInImpossibleEdgeToTearSelection_ERR_7661",
                                "the edges to tear split the faces apart");
    }
  }
  if (still > 0) ThrowTearing(VekText(still, " more edge(s) must be torn to open every closed chain of faces"));
  service_.reset();
  table_.reset();

  std::vector<LayoutStep> steps;
  steps.reserve(order_.size());
  for (const Reach& reach : order_) {
    steps.push_back(
        {Face(reach.face), reach.parent >= 0 ? Face(reach.parent) : nullptr, reach.link, StretchOf(reach.face)});
  }
  // The middle of the first face lies at the unfold point, or touches its image without an unfold plane.
  VekFace& first = *steps.front().face;
  const VekSurLimits& box = boxes_[order_.front().face];
  const VekSurParam middle{box.u.Middle(), box.v.Middle()};
  const VekRuledSurfaceDevelopment development(*first.GetSurface(), box, Factory().GetResolution() / 10,
                                               StretchOf(order_.front().face));
  VekMathAxis frame;
  if (plane_) {
    const VekMathPlane plane = plane_->GetMathPlane();
    frame = FlatLayout::FrameIn(development, middle, plane, point_ ? point_->GetMathPoint() : plane.GetOrigin());
  } else {
    frame = FlatLayout::TouchingFrame(first, development, middle);
  }
  if (turned_over_) {
    // Turned over about the first direction: the development's y runs the other way.
    frame = VekMathAxis(frame.GetOrigin(), frame.GetFirstDirection(), -frame.GetSecondDirection(),
                        -frame.GetThirdDirection());
  }
  auto layout = std::make_unique<FlatLayout>(Factory(), *body_);
  VekBody* result = &layout->Build(steps, frame);
  OrientAsFolded(*layout, *result);
  VekMathTransformation applied;
  const bool at_spot = initial_vertex_ && initial_edge_ && initial_face_;
  if (int(at_spot) + int(bool(initial_wire_)) + int(initial_plane_.has_value()) > 1) {
    VekThrow<VekTopOpInError>("TopOpInAmbiguousSituation_ERR_7663", "the initial location is given twice");
  }
  if ((at_spot || initial_wire_ || initial_plane_) && turned_over_) {
    VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                              "a pattern turned over does not touch the folded shell at an initial location");
  }
  if (at_spot || initial_wire_ || initial_plane_) {
    // Laid once where the development puts it, to find where the spot's image is; then laid again, moved onto it.
    VekMathAxis flat, spot;
    if (initial_plane_) {
      flat = PlaneFrame(*layout, steps);
      spot = VekMathAxis(*initial_plane_);
    } else if (at_spot) {
      // Older levels store the location unchecked: one that does not hold cannot place the result.
      if (initial_edge_->GetSideOf(*initial_vertex_) == kVekUnknownOrientation ||
          initial_face_->GetSideOf(*initial_edge_) == kVekUnknownOrientation ||
          std::ranges::none_of(faces_, [&](const VekRef<VekFace>& f) { return f.Get() == initial_face_.Get(); })) {
        VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "the initial vertex, edge and face do not bound each other");
      }
      flat = SpotFrame(*layout, *result);
      spot = SpotFrame(*initial_vertex_, *initial_edge_, *initial_face_, *body_);
    } else {
      if (Stretches()) {
        VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                                  "a wire is not carried over faces stretched by a tool value");
      }
      std::vector<VekFace*> folded;
      folded.reserve(order_.size());
      for (const Reach& reach : order_) folded.push_back(Face(reach.face));
      const VekTopData plain = GetTopData().WithoutJournal();
      const std::unique_ptr<VekTopShellUnfoldTransfer> transfer(
          VekCreateTopShellUnfoldTransfer(&Factory(), &plain, body_.Get(), result, VekListPtrVekFace(folded),
                                          VekListPtrVekFace(layout->GetFlatFaces())));
      transfer->SetClean(0);
      SetTransferFrames(*transfer, layout->GetFrames());
      VekBody* carried = nullptr;
      transfer->RunTransfer(initial_wire_.Get(), carried, nullptr, 0);
      flat = WireFrame(*carried, *result);
      spot = WireFrame(*initial_wire_, *body_);
    }
    if (target_) spot = VekMathAxis(*target_);
    applied = VekMathTransformation::AxisToAxis(flat, spot);
    Factory().Remove(result);
    layout = std::make_unique<FlatLayout>(Factory(), *body_);
    result = &layout->Build(steps, Moved(frame, flat, spot));
    OrientAsFolded(*layout, *result);
  }
  if (VekNoxJournalList* journal = GetJournal()) layout->Report(*journal, *result, journal_options_);
  OrderAsFolded(*layout, *result);
  if (levels_.warns_of_twisted_rulings) WarnOfTwistedRulings();
  layout_ = std::move(layout);
  applied_ = applied;
  SetResult(result);
  return 0;
}

void ShellUnfold::SetToolData(const VekListPtrVekFace* faces, const double* data) {
  // A value that is no number has no stretch to give: bad data, like a missing one.
  if (!faces || !data || std::floor(data[0]) != 1 || !std::isfinite(data[1]) || order_.empty()) {
    VekNoxnull();
    return;
  }
  if (tool_values_.size() != faces_.size()) tool_values_.assign(faces_.size(), 1.0);
  for (const VekFace* face : *faces) {
    bool found = false;
    for (const Reach& reach : order_) {
      if (Face(reach.face) != face) continue;
      tool_values_[static_cast<std::size_t>(reach.face)] = data[1];
      found = true;
    }
    if (!found) VekNoxnull();
  }
}

void ShellUnfold::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(body_.Get());
  for (const VekRef<VekFace>& face : faces_) AddInputObject(face.Get());
  declared_tears_ = edges_to_tear_;
  for (const VekEdge* edge : declared_tears_) AddInputObject(edge);
  AddInputObject(plane_.Get());
  AddInputObject(point_.Get());
  AddInputObject(initial_vertex_.Get());
  AddInputObject(initial_edge_.Get());
  AddInputObject(initial_face_.Get());
  AddInputBody(initial_wire_.Get());
  AddInputObject(initial_plane_face_.Get());
}

namespace {

VekTopShellUnfold* Create(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body, VekShell* shell,
                          VekListPtrVekFace* faces, VekListPtrVekEdge* edges_to_tear, VekShellUnfoldMethod method) {
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "VekGeoFactory"});
  auto unfold = std::make_unique<ShellUnfold>(factory, top_data, body);
  unfold->Prepare(shell, faces, edges_to_tear, method);
  return unfold.release();
}

}  // namespace
}  // namespace korvex::unfold

const VekString* VekTopShellUnfold::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekTopShellUnfold);
}

VEK_LOADER(VekTopShellUnfold) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    const short version = stream.ReadShort("iVersion");
    if (version < 6 || version > korvex::unfold::ShellUnfold::kStreamVersion) stream.Reject("unknown version");
    const int face_count = korvex::unfold::ReadInputCount(stream, input, "NbFaces");
    const int edge_count = korvex::unfold::ReadInputCount(stream, input, "NbEdgesToTear");
    const bool clusters = stream.ReadBoolean("TreatEdgesToTearAsCluster");
    bool differentiates = false;
    VekJournalItemType item_type = VekJournalItemType::kCreation;
    if (version >= 7) {
      differentiates = stream.ReadBoolean("DifferentiateTearedEdges");
      const short type = stream.ReadShort("ItemType");
      if (!korvex::unfold::IsJournalItemType(type)) stream.Reject("an unknown journal item type");
      item_type = static_cast<VekJournalItemType>(type);
    }
    const auto read_plane = [&]() -> std::optional<VekMathPlane> {
      if (!stream.ReadBoolean("PlaneGiven")) return std::nullopt;
      std::array<VekMathVector, 3> frame;
      for (VekMathVector& value : frame) {
        const std::vector<double> xyz = stream.ReadDoubles(3, "PlaneFrame");
        value = {xyz[0], xyz[1], xyz[2]};
      }
      if (frame[1].Cross(frame[2]).Norm() == 0) stream.Reject("a plane has no normal");
      return VekMathPlane(VekMathPoint() + frame[0], frame[1], frame[2]);
    };
    const std::optional<VekMathPlane> target = read_plane();
    const std::optional<VekMathPlane> initial_plane = read_plane();
    std::vector<double> tool_values;
    short method = 0;
    if (version >= 8) {
      method = stream.ReadShort("Method");
      if (method != 0 && method != 1) stream.Reject("an unknown develop method");
      const int count = stream.ReadCount("NbToolValues");
      if (count != 0 && count != face_count) stream.Reject("the tool values do not match the faces");
      if (count > 0) tool_values = stream.ReadDoubles(count, "ToolValues");
    }
    if (input.inputs.Size() != 8 + face_count + edge_count) stream.Reject("the inputs do not match their counts");
    VekListPtrVekFace faces;
    VekListPtrVekEdge edges;
    for (int i = 0; i < face_count; ++i) faces.Append(&input.Input<VekFace>(2 + i));
    for (int i = 0; i < edge_count; ++i) edges.Append(&input.Input<VekEdge>(2 + face_count + i));
    std::unique_ptr<VekTopShellUnfold> unfold(VekCreateTopShellUnfold(input.factory, &input.top_data,
                                                                      &input.Input<VekBody>(1), &faces, &edges,
                                                                      static_cast<VekShellUnfoldMethod>(method)));
    unfold->TreatEdgesToTearAsCluster(clusters);
    unfold->SetJournalOptions(differentiates, item_type);
    const int rest = 2 + face_count + edge_count;
    unfold->SetUnfoldLocation(input.OptionalInput<VekPlane>(rest), input.OptionalInput<VekPoint>(rest + 1));
    if (VekVertex* vertex = input.OptionalInput<VekVertex>(rest + 2)) {
      if (unfold->SetInitialLocation(vertex, input.OptionalInput<VekEdge>(rest + 3),
                                     input.OptionalInput<VekFace>(rest + 4)) != 0) {
        stream.Reject("the initial location does not hold");
      }
    }
    unfold->SetInitialLocation(input.OptionalInput<VekBody>(rest + 5));
    if (initial_plane) unfold->SetInitialLocation(*initial_plane, input.OptionalInput<VekFace>(rest + 6));
    unfold->SetTargetLocation(target ? &*target : nullptr);
    for (int i = 0; i < static_cast<int>(tool_values.size()); ++i) {
      if (tool_values[i] == 1) continue;
      const VekListPtrVekFace face = {faces[i + 1]};
      const double data[2] = {1, tool_values[i]};
      unfold->SetToolData(&face, data);
    }
    return unfold;
  });
}

VekTopShellUnfold* VekCreateTopShellUnfold(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body,
                                           VekListPtrVekFace* faces, VekListPtrVekEdge* edges_to_tear,
                                           VekShellUnfoldMethod method) {
  return korvex::unfold::Create(factory, top_data, body, nullptr, faces, edges_to_tear, method);
}

VekTopShellUnfold* VekCreateTopShellUnfold(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body,
                                           VekShell* shell, VekListPtrVekEdge* edges_to_tear,
                                           VekShellUnfoldMethod method) {
  return korvex::unfold::Create(factory, top_data, body, shell, nullptr, edges_to_tear, method);
}
