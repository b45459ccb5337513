/*
 * Builds the parallels of a body of wires on a support, as a topological operator. After the
 * inputs are checked, a wire is simplified, laid on the support, offset into pieces and trimmed to
 * chains, and a chain becomes one new wire. The new wires are gathered in one body, which is laid
 * on the support in turn to give the result. The wires share one `Ground`, and the journal is told
 * which edge or vertex the new cells come from.
 */
#include <vek/modeling/parallel/parallel.h>

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/journal/journal.h>

#include <algorithm>
#include <cmath>

#include "modeling/builders/input_errors.h"
#include "modeling/parallel/pieces.h"

using namespace vek::modeling;

namespace {

[[noreturn]] void ThrowNoSolution(const char* reason) {
  VekThrow<VekTopOpInError>("TopOpInParallelNoSolution", reason);
}

/// One piece for two: the parts of a curve that was cut to no purpose, or a line and its extension.
std::optional<Piece> Merge(VekGeoFactory& factory, const Piece& before, const Piece& after) {
  // The copy is taken from the piece that is not an extension, so that the merged one keeps its
  // source and counts as a real parallel.
  Piece merged = before.is_extension ? after : before;
  merged.start = before.start;
  merged.end = after.end;
  // The limits must be equal to the last bit, as they are after a cut: [0, 2] and [2, 5] of one
  // curve become [0, 5].
  if (before.curve == after.curve && before.limits.high == after.limits.low) {
    merged.limits = before.limits.Union(after.limits);
    return merged;
  }
  const std::optional<VekLineForm> first = before.curve->AsLine();
  const std::optional<VekLineForm> second = after.curve->AsLine();
  // Two lines are merged if just one of them is an extension and they run the same way. Two real
  // parallels stay apart, even when they are in line, because they have different histories.
  if (before.is_extension == after.is_extension || !first || !second ||
      first->velocity.GetAngleTo(second->velocity) > factory.GetTolerance().SmallAngle()) {
    return std::nullopt;
  }
  // The new line has parameters of its own, so the limits are taken from it and not from the old
  // pieces.
  merged.curve = factory.CreateLine(before.GetStart(), after.GetEnd());
  merged.limits = merged.curve->GetLimits();
  return merged;
}

Pieces MergePieces(VekGeoFactory& factory, const Pieces& chain, bool is_closed) {
  Pieces pieces;
  for (const Piece& piece : chain) {
    // Comparing with the last result, not with the last input, lets a long run of parts collapse
    // into one piece.
    if (const auto merged = pieces.empty() ? std::nullopt : Merge(factory, pieces.back(), piece)) {
      pieces.back() = *merged;
    } else {
      pieces.push_back(piece);
    }
  }
  // The chain of a closed wire may begin in the middle of a line, so its last piece is tried as
  // the one before the first. A single piece is not merged with itself.
  if (const auto merged =
          is_closed && pieces.size() > 1 ? Merge(factory, pieces.back(), pieces.front()) : std::nullopt) {
    pieces.front() = *merged;
    pieces.pop_back();
  }
  return pieces;
}

void ReportWire(VekNoxJournalList& journal, const VekWire& wire, const Pieces& pieces) {
  // A closed wire of one piece has two edges.
  const auto source_of = [&](int rank) { return pieces[std::min<std::size_t>(rank, pieces.size()) - 1].source; };
  const int count = wire.GetNbEdges();
  for (int rank = 1; rank <= count; ++rank) {
    journal.ReportCreation(source_of(rank), wire.GetEdge(rank));
    if (rank == count && !wire.IsClosed()) break;
    // A vertex lies between the edge of its rank and the next, and comes from both. With three
    // edges, vertex 3 lies between edges 3 and 1.
    journal.ReportCreation({source_of(rank), source_of(rank % count + 1)}, wire.GetVertex(rank));
  }
  if (wire.IsClosed()) return;
  // The numbers 1 and 2 tell the two ends apart, which have the same source when the wire has one
  // edge.
  journal.ReportCreation(source_of(1), wire.GetStartVertex(), VekNoxJournalInfo(1));
  journal.ReportCreation(source_of(count), wire.GetEndVertex(), VekNoxJournalInfo(2));
}

VekWire& MakeWire(const BaseWire& base, const VekTopData& top_data, const Pieces& chain) {
  VekGeoFactory& factory = base.GetFactory();
  // The chain itself shows whether it is closed, since the parallel of a closed wire may be cut
  // open by the border of the support.
  const bool is_closed = chain.back().GetEnd().DistanceTo(chain.front().GetStart()) <= 2 * factory.GetResolution();
  // An open chain from a closed wire is accepted if both its ends are sound; otherwise part of the
  // loop is lacking.
  if (base.IsClosed() && !is_closed && !(chain.front().StartsSoundly() && chain.back().EndsSoundly())) {
    ThrowNoSolution("the parallel of a closed wire does not close");
  }
  if (chain.front().start == PieceEnd::kTorn || chain.back().end == PieceEnd::kTorn) {
    ThrowNoSolution("the parallel tears at a sharp edge or vertex of the support");
  }
  const Pieces pieces = MergePieces(factory, chain, is_closed);
  std::vector<VekCurveSpan> spans;
  for (const Piece& piece : pieces) spans.push_back(VekSpanOf(*piece.curve, piece.limits));
  // The builder works without the journal, because `ReportWire` reports the edges by the sources
  // of the pieces. For that, the spans must stay in the order of the pieces.
  const auto builder = VekCreateTopWire(factory, top_data.WithoutJournal(), std::move(spans));
  if (is_closed) builder->CloseWire();
  VekWire& wire = *builder->RunForResult().GetSingleWire();
  if (VekNoxJournalList* journal = top_data.GetJournal()) ReportWire(*journal, wire, pieces);
  return wire;
}

const VekWire& LayOn(const VekBody& support, const VekTopData& top_data, const VekBody& wire) {
  const auto lay_down = VekCreateTopPoseSur(wire.GetFactory(), top_data, wire, support);
  const VekWire* laid = lay_down->RunForResult().GetSingleWire();
  // A wire that lies on the support in part is refused as well, as its parallel would rest on a
  // different wire.
  if (!laid || !lay_down->IsCompletelyLaidDown()) {
    VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "the wire does not lie on the support");
  }
  return *laid;
}

}  // namespace

VekTopParallel::VekTopParallel(const VekExtrapolParallelTool& tool, VekBody& wires)
    : VekTopOperator(tool.factory, &tool.top_data),
      wires_(&wires),
      support_(tool.support),
      distance_(tool.distance),
      corner_(tool.corner) {}

VekTopParallel::~VekTopParallel() = default;

void VekTopParallel::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(wires_);
  AddInputBody(support_);
}

void VekTopParallel::CheckInputs() const {
  // This test comes first because the ones below dereference the support and the law.
  if (!support_ || !distance_.law) ThrowNull("a parallel needs a support and a law");
  if (wires_->IsEmpty() || std::ssize(wires_->GetWires()) != wires_->GetNbDomains()) {
    ThrowInvalidType("a parallel is made of a body of wires");
  }
  if (support_->GetFaces().empty()) ThrowInvalidType("the support of a parallel has no face");
  if (std::abs(distance_.side) != 1) ThrowBadGeometry("the side of a parallel cannot be ", distance_.side);
  const VekLaw& law = *distance_.law;
  const bool has_closed_wire = std::ranges::any_of(wires_->GetWires(), &VekWire::IsClosed);
  // A closed wire ends where it starts, so its law must do the same: one that goes from 5 to 8 has
  // a jump of 3 there. On an open wire such a law is fine.
  const double closure_jump = has_closed_wire ? law.Eval(law.GetLimits().high) - law.Eval(law.GetLimits().low) : 0;
  if (!law.GetBreaks(-1).empty() || std::abs(closure_jump) > Factory().GetResolution()) {
    ThrowBadGeometry("the distance of a parallel jumps");
  }
}

const VekBody& VekTopParallel::Simplify(VekWire& wire) {
  VekBody& body = *VekBody::Create(wire);
  // Without a tool, or when the tool gives no body, the wire is used as it came.
  if (!simplify_tool_) return body;
  simplify_tool_->SetOutputJournal(GetJournal());
  const VekBody* simplified = simplify_tool_->CleanWire(&body, {.deviation = Factory().GetResolution()}).body;
  return simplified ? *simplified : body;
}

VekBody& VekTopParallel::Build() {
  VekFactoryScope scope(Factory());
  const std::unique_ptr<Ground> ground = Ground::Of(*support_);
  VekBody& parallels = *VekBody::Create(Factory());
  for (VekWire* wire : wires_->GetWires()) {
    const BaseWire base(LayOn(*support_, GetTopData(), Simplify(*wire)), *support_, distance_, *ground);
    for (const Pieces& chain : TrimToChains(base, OffsetWire(base, corner_, allows_twists_))) {
      parallels.AddDomain(MakeWire(base, GetTopData(), chain));
    }
  }
  // This is tested after all wires, so a wire without a parallel is no error as long as another
  // one has some.
  if (parallels.IsEmpty()) ThrowNoSolution("nothing on the support is at that distance from the wire");

  const auto lay_down = VekCreateTopLayDown(Factory(), GetTopData(), parallels, *support_);
  // The new cells have already been reported as creations by `ReportWire`, so laying them down is
  // reported as a modification.
  lay_down->SetJournalType(VekJournalItemType::kModification);
  lay_down->SetFreezeMode(VekBodyFreezeMode::kOff);
  VekBody& laid = lay_down->RunForResult();
  if (laid.IsEmpty()) ThrowNoSolution("the parallel is off the support");
  return *scope.Keep(&laid);
}

int VekTopParallel::RunOperator() {
  // `Build` dereferences the support and the law without looking, so the checks must have passed
  // before.
  CheckInputs();
  SetResult(&Build());
  if (VekNoxJournalList* journal = GetJournal()) journal->Tass();
  return 0;
}

std::unique_ptr<VekTopParallel> VekCreateTopParallel(const VekExtrapolParallelTool& tool, VekBody& wires) {
  return std::make_unique<VekTopParallel>(tool, wires);
}
