/*
 * Cuts a set of wires at shared ratios so that they match edge for edge, then builds from chosen
 * steps either what a cut leaves of a wire or one continuous piece of it. The constructor breaks
 * the wires, checks that their edge counts agree and only then derives the steps, because both
 * builders use a step as an index into a wire's edges. Edges stay in each wire's own order while
 * steps follow the sweep, so a reversed wire is read at count - 1 - step.
 */
#include "sweep/twist/broken_wires.h"

#include <korvex/services/debug_switches.h>
#include <korvex/wire/wire_homogenization.h>
#include <vek/base/output.h>
#include <vek/geometry/laws/law_utilities.h>

#include <algorithm>
#include <numeric>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

using Operator = VekFrFWireHomogenization;

// Gives each interval between two ratios its own value: 0, 0.3, 1 yields the values 1 and 2, so
// the law jumps at 0.3. The homogenization is set to cut at laws only, so these jumps are what
// asks for the cuts. There must be at least one ratio, since the size less one would wrap round.
VekLaw* CreateStaircase(VekGeoFactory& factory, const std::vector<double>& ratios) {
  std::vector<double> values(ratios.size() - 1);
  std::iota(values.begin(), values.end(), 1);
  VekLaw* law = VekLawUtilities(factory).CreatePiecewiseConstantLaw(ratios, values);
  VekLawUtilities::SetScaleOption(*law, 0);
  return law;
}

// The wires must face each other as they do in the surface: in the section planes, or without a spine vertex by vertex.
void SetCoupling(const RunData& run, Operator& homogenization) {
  if (run.inputs.type == kVekSweepBlend && run.options.blend.no_spine) {
    homogenization.SetAutomaticCouplingMode(VekFrFWireHomogenization_AutomaticCouplingType::kVertices, false, true);
    homogenization.SetListOfIntersectWires(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    return;
  }
  const FrameOptions& frame = run.options.frame;
  homogenization.SetMovingFrameType(static_cast<VekMovingFrameType>(frame.type),
                                    frame.direction ? &*frame.direction : nullptr,
                                    frame.viewing_direction ? &*frame.viewing_direction : nullptr);
}

// Each run of kept edges is a part of its own, and no two arcs share a curve.
VekFrFCompositeCurveRef CutMasterGuideCreateCCV(const std::vector<VekOrientedEdge>& edges, const VekRawCollint& kept,
                                                bool closed) {
  std::vector<VekFrFArc> arcs;
  int part = 0;
  for (int rank = 1; rank <= kept.Size(); ++rank) {
    if (kept[rank] == 0) continue;
    // Flags count from 1 and edges from 0. Flags 1, 1, 0, 1 put the first two arcs in part 1 and
    // the last in part 2.
    if (rank == 1 || kept[rank - 1] == 0) ++part;
    arcs.push_back(VekFrFArc::Of(*edges[rank - 1].cell, edges[rank - 1].orientation));
    arcs.back().domain = part;
  }
  // Dropping even one edge opens the curve, so it stays closed only when every edge has become an
  // arc.
  const bool stays_closed = closed && arcs.size() == edges.size();
  const VekFrFCompositeCurveRef cut = VekSeparateCurves(*CreateCompositeCurve(std::move(arcs), stays_closed)).curve;
  if (IsKorvexSwitchOn(VekKorvexSwitch::kTraceSweepWires)) {
    cut->SetName("cut ccv");
    cut->Dump(VekNoxOutput::GetOut(), "retour fonction");
  }
  return cut;
}

}  // namespace

BrokenWires::BrokenWires(RunData& run, const std::vector<VekBody*>& wires, bool reversed, std::vector<double> ratios)
    : run_(run) {
  const auto mirror = [](double ratio) { return 1 - ratio; };
  if (reversed) {
    // Reversing and mirroring together keep the ratios increasing: 0, 0.3, 1 becomes 0, 0.7, 1
    // along the first wire.
    std::ranges::reverse(ratios);
    std::ranges::transform(ratios, ratios.begin(), mirror);
  }
  Break(wires, reversed, ratios);
  RequireEqualEdgeCounts();
  const VekFrFCompositeCurveMapping mapping(*CreateCompositeCurve(wires_.front().edges));
  for (int arc = 0; arc < std::ssize(wires_.front().edges); ++arc) {
    const VekMathInterval step = mapping.GetArcInterval(arc);
    // Mirroring swaps the bounds, so the high one comes first. In the example above, 0 to 0.7 and
    // 0.7 to 1 turn into 0.3 to 1 and 0 to 0.3, which the reversal below puts in increasing order.
    steps_.push_back(reversed ? VekMathInterval{mirror(step.high), mirror(step.low)} : step);
  }
  if (reversed) std::ranges::reverse(steps_);
}

void BrokenWires::Break(const std::vector<VekBody*>& wires, bool reversed, const std::vector<double>& ratios) {
  const VekTopData top_data = run_.top_data.WithJournal(run_.reporting.GetReport().GetPreproReport());
  Operator homogenization(&run_.factory, &top_data, wires.data(), static_cast<int>(wires.size()));
  homogenization.SetHomogenizationType(Operator::kCutAtLawsOnly, 0);
  SetCoupling(run_, homogenization);
  VekLaw* law = CreateStaircase(run_.factory, ratios);
  homogenization.SetListOfLaws(1, &law, 0, 1);
  if (homogenization.Run() != 0) ThrowInternalError("the guides cannot be cut");

  // Frees the array, but not the bodies that it points to.
  const std::unique_ptr<VekBody*[]> results(homogenization.GetResult());
  VekRawCollint orientations;
  homogenization.ComputeWiresOrientations(orientations);
  for (int i = 0; i < std::ssize(wires); ++i) {
    VekBody* broken = results[i];
    if (!broken || !broken->GetSingleWire()) ThrowInternalError("a guide falls apart where it is cut");
    // A wire can come back as the very body that was given; only a new body goes to the arena.
    if (broken != wires[i]) run_.arena.Hold(broken, "BrokenBody_", i + 1);
    run_.curves.TraceWireBodyAsCCV(wires[i], nullptr, " body to cut");
    run_.curves.TraceWireBodyAsCCV(broken, nullptr, " broken body (by WireHomogenization)");
    // The orientations count from 1, and a wire without an entry counts as running with the first.
    // When the sweep is reversed, the first wire is itself marked reversed, and one that opposes
    // it is not.
    const bool opposes_first = i < orientations.Size() && orientations[i + 1] < 0;
    const auto edges = broken->GetSingleWire()->GetOrientedEdges();
    wires_.push_back({wires[i], broken, opposes_first != reversed, {edges.begin(), edges.end()}});
  }
}

// A count that differs from the first wire's is an error, because a step would then pick edges
// that do not face each other, or that do not exist.
void BrokenWires::RequireEqualEdgeCounts() const {
  const Wire& first = wires_.front();
  for (const Wire& wire : wires_) {
    if (wire.edges.size() == first.edges.size()) continue;
    const std::string message =
        VekText("once cut, a guide has ", wire.edges.size(), " edges where the first has ", first.edges.size());
    run_.diagnostics.LocatedError(kGuidesHomogenizationKey, message, wire.broken, {first.broken})->Throw();
  }
}

// Compares addresses, so the body must be one of those handed to the constructor and not a copy of
// it.
const BrokenWires::Wire& BrokenWires::Find(const VekBody& given) const {
  return *std::ranges::find(wires_, &given, &Wire::given);
}

// The step at which closed wires are opened, so that what is kept around their closure is one wire.
int BrokenWires::FindOpening(const std::vector<bool>& kept) const {
  if (!IsClosed() || !kept.front() || !kept.back()) return 0;
  const auto first_removed = std::ranges::find(kept, false);
  // With flags 1, 1, 0, 0, 1 the first removed step is 2 and the next kept one is 4, so the wire
  // opens there and steps 4, 0, 1 stay together. When nothing is removed, both searches stop at
  // the end, and the modulo turns 5 into 0.
  return static_cast<int>((std::find(first_removed, kept.end(), true) - kept.begin()) % std::ssize(kept));
}

VekBody& BrokenWires::CreateCutBody(const VekBody& given, const std::vector<bool>& kept,
                                    const std::vector<VekVertex*>& cutters, std::string_view role) const {
  const Wire& wire = Find(given);
  const int count = static_cast<int>(steps_.size());
  const int opening = FindOpening(kept);
  // A cut that removes nothing and opens nothing leaves the broken wire as it is; the first one is copied so that the
  // sweep sees it as a wire of its own.
  if (opening == 0 && std::ranges::all_of(kept, std::identity())) {
    // The copy is made only when cutting gave the first wire a new body; otherwise the given body
    // itself is returned.
    if (&wire != &wires_.front() || wire.broken == wire.given) return *wire.broken;
    VekBody* clone = run_.cloning.CloneBody(*wire.broken, {.warns = false}, /*forces_new_body=*/true).body;
    clone->SetName(VekText(run_.sweep.debug_name_prefix, "ClonedBrokenGuide_tag=", clone->GetPersistentTag()));
    return *clone;
  }
  std::vector<VekOrientedEdge> edges;
  VekRawCollint flags;
  VekListPtrVekVertex causes;
  for (int rank = 0; rank < count; ++rank) {
    // Ranks follow the wire's own direction. With five steps and an opening at 4, a forward wire
    // takes steps 4, 0, 1, 2, 3, and a reversed one takes 3, 2, 1, 0, 4, which are its edges 1, 2,
    // 3, 4, 0.
    const int step = (opening + (wire.reversed ? count - 1 - rank : rank)) % count;
    edges.push_back(wire.edges[wire.reversed ? count - 1 - step : step]);
    flags.Append(kept[step]);
    // One cause stands before the first edge and one after each edge, so there is one more than
    // there are flags. A reversed wire enters a step at its end, hence the swapped indices.
    if (rank == 0) causes.Append(cutters[wire.reversed ? step + 1 : step]);
    causes.Append(cutters[wire.reversed ? step : step + 1]);
  }
  // Once the wire is turned, the report needs a source whose edges come in the same order as the
  // flags and causes.
  const VekBody* source = opening == 0 ? wire.broken : VekBody::Create(*VekWire::Create(run_.factory, edges));
  VekBody* cut = run_.curves.ConvertCCVToWire(*CutMasterGuideCreateCCV(edges, flags, IsAClosedWire(wire.broken)));
  run_.arena.Hold(cut);
  cut->SetName(VekText(run_.sweep.debug_name_prefix, "CutBody_", &wire - wires_.data() + 1, role,
                       "_tag=", cut->GetPersistentTag()));
  run_.curves.TraceWireBodyAsCCV(cut, nullptr, "cut body after elimination");
  run_.reporting.GetReport().ReportCutBody(source, cut, &flags, &causes);
  return *cut;
}

VekBody& BrokenWires::CreatePiece(const VekBody& given, int first_step, int step_count) const {
  const Wire& wire = Find(given);
  const int count = static_cast<int>(steps_.size());
  std::vector<VekOrientedEdge> edges;
  for (int i = 0; i < step_count; ++i) {
    const int step = (first_step + i) % count;
    // Unlike a cut body, a piece runs with the sweep, so the edges of a reversed wire are flipped
    // one by one. Of five steps, two from step 4 are steps 4 and 0, which are edges 0 and 4 of a
    // reversed wire.
    edges.push_back(wire.reversed ? wire.edges[count - 1 - step].Reversed() : wire.edges[step]);
  }
  return *run_.arena.Hold(VekBody::Create(*VekWire::Create(run_.factory, edges)));
}

}  // namespace korvex::sweep
