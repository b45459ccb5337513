/*
 * Turns the cuts asked of a sweep into cut wires, and records what was kept and what was removed.
 * The modes are gathered into one CutDescription of split ratios and removed areas; Apply breaks
 * the whole wires at its boundaries, decides for each step between them whether it goes, and
 * builds the cut wires and the lists of areas from that one answer. CutMasterGuide must come
 * first, since it stores the whole wires from which CutAtTwistedAreas and CreatePieces work.
 */
#include "sweep/twist/guide_cutter.h"

#include <korvex/services/debug_switches.h>
#include <vek/base/ordered_map.h>

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

// Indexed by the value of Mode less one, so the order must follow that enumeration: kNonC2 is 4
// and takes the fourth label.
constexpr const char* kModeLabels[] = {"zones de coupure", "reduction de twist", "pseudo reduction de twist", "non C2",
                                       "simulation de coupure"};

// The spine first, since the ratios are its own.
std::vector<VekBody*> ListWires(const GuideSet& set) {
  VekOrderedSet<VekBody*> wires;
  if (set.spine) wires.Insert(set.spine);
  wires.Insert(set.master);
  for (VekBody* guide : set.guides) {
    if (IsAWire(guide)) wires.Insert(guide);
  }
  return wires.Items();
}

// Runs the change once for each distinct wire, so roles that share a body also share its image.
// The set is taken by value, which leaves whole_ intact for the next cut.
template <class Change>
GuideSet Transform(GuideSet set, Change change) {
  VekOrderedMap<VekBody*, VekBody*> images;
  for (VekBody* wire : ListWires(set)) images[wire] = &change(*wire);
  if (set.spine) set.spine = images[set.spine];
  set.master = images[set.master];
  for (VekRef<VekBody>& guide : set.guides) {
    if (IsAWire(guide)) guide = images[guide.Get()];
  }
  return set;
}

double TotalSpan(const std::vector<VekMathInterval>& intervals) {
  double total = 0;
  for (const VekMathInterval& interval : intervals) total += interval.high - interval.low;
  return total;
}

void Absorb(GuideGap& gap, const GuideGap& next) {
  gap.area.end = next.area.end;
  gap.area.Inherit(next.area);
  gap.precedes_kept_area = next.precedes_kept_area;
  gap.step_count += next.step_count;
}

}  // namespace

void GuideCutter::CutMasterGuide(VekBody& master) {
  const bool has_spine = run_.frames.ComputeMovingFrame() != nullptr;
  cut_ = whole_ = {has_spine ? run_.spine.GetSpine() : nullptr, &master, run_.homogenizing.guides};
  const CutDescription description = Describe(ListModes(/*after_failure=*/false));
  if (description.IsEmpty()) return;
  // A twist that the cut takes away is still one of the sweep's, and one that it leaves is found all the same.
  const TwistOptions& twist = run_.options.twist;
  if (twist.detection || twist.untwist != UntwistState::kOff) run_.twisted_areas.ComputeOnWholeGuide();
  run_.calls.Call("CutMasterGuide", [&] { Apply(description); });
}

// Compares the total length kept before and after. Going from 0.9 of the guide to 0.85 counts as
// progress; a difference of half a tolerance or less does not.
bool GuideCutter::CutAtTwistedAreas() {
  const double kept_before = TotalSpan(kept_areas_);
  const CutDescription description = Describe(ListModes(/*after_failure=*/true));
  run_.calls.Call("CutMasterGuide", [&] { Apply(description); });
  return std::abs(TotalSpan(kept_areas_) - kept_before) > run_.twisted_areas.GetTolerance() / 2;
}

std::vector<GuideCutter::Mode> GuideCutter::ListModes(bool after_failure) const {
  const Options& options = run_.options;
  std::vector<Mode> modes;
  if (options.imposed_cuts_set) modes.push_back(Mode::kNonC2);
  if (!run_.inputs.areas_to_eliminate.empty()) modes.push_back(Mode::kAreasToEliminate);
  if (after_failure || options.twist.reduction)
    modes.push_back(after_failure ? Mode::kPseudoTwistReduction : Mode::kTwistReduction);
  if (options.reduced_domain.IsReduced()) modes.push_back(Mode::kReducedDomain);
  return modes;
}

CutDescription GuideCutter::Describe(const std::vector<Mode>& modes) const {
  CutDescription description;
  for (int number = 0; const Mode mode : modes) {
    run_.calls.TraceAnalysis(
        VekText("Decoupe numero ", ++number, "/", modes.size(), " : ", kModeLabels[static_cast<int>(mode) - 1]));
    AddCut(mode, description);
  }
  return description;
}

void GuideCutter::AddCut(Mode mode, CutDescription& description) const {
  const Options& options = run_.options;
  switch (mode) {
    case Mode::kAreasToEliminate:
      return Remove(LocateAreasToEliminate(), description);
    case Mode::kTwistReduction:
    case Mode::kPseudoTwistReduction:
      return Remove(run_.twisted_areas.ComputeCut(), description);
    case Mode::kNonC2:
      // Assigns the splits rather than adding to them, which loses nothing because no other mode
      // fills them.
      description.splits = run_.geometry.Get().GetNonC2Parameters();
      std::ranges::copy(options.imposed_cuts, std::back_inserter(description.splits));
      return;
    case Mode::kReducedDomain:
      // Written as a negation so that an empty, a reversed and a NaN domain all throw.
      if (!(options.reduced_domain.start < options.reduced_domain.end))
        ThrowInternalError("the reduced domain of the guide is empty");
      const CutAreas outside =
          Complement({{options.reduced_domain.start, options.reduced_domain.end}}, CutReason::kOutsideDomain);
      description.removed.insert(description.removed.begin(), outside.begin(), outside.end());
  }
}

bool GuideCutter::KeepsOnlyTwist() const { return run_.options.twist.keep_only_twist && run_.options.twist.fill == 0; }

// Normally the areas themselves go, and one that crosses the closure, such as 0.9 to 0.1, is first
// split there. When only the twist is kept, everything else goes instead, marked kOutsideDomain so
// that ListAreas makes no gap of it. Without areas that would be the whole guide, hence the test
// for an empty list.
void GuideCutter::Remove(const CutAreas& areas, CutDescription& description) const {
  const bool keeps_areas = KeepsOnlyTwist() && !areas.empty();
  std::ranges::copy(keeps_areas ? Complement(Merge(areas, 0), CutReason::kOutsideDomain) : SplitAtClosure(areas),
                    std::back_inserter(description.removed));
}

double GuideCutter::Locate(const VekVertex* vertex) const {
  if (!vertex) ThrowInternalError("an area to eliminate lacks a vertex");
  const std::optional<double> ratio = run_.twisted_areas.GetFrame().Project(vertex->GetPosition());
  if (!ratio) ThrowInternalError("a vertex of an area to eliminate is beyond the ends of the guide");
  return *ratio;
}

// On a closed guide the order of the two vertices tells which way round the area goes, along the caller's guide.
CutAreas GuideCutter::LocateAreasToEliminate() const {
  const bool is_closed = run_.twisted_areas.GetFrame().GetCompositeCurve().IsClosed();
  CutAreas areas;
  for (const AreaToEliminate& given : run_.inputs.areas_to_eliminate) {
    CutArea& area =
        areas.emplace_back(Locate(given.start), Locate(given.end), CutReason::kEliminated, given.fill_option);
    // On an open guide the smaller ratio goes first. On a closed one a start above its end has a
    // meaning: 0.8 to 0.2 runs through the closure, and it becomes 0.2 to 0.8 only when the first
    // wire was reversed.
    if (is_closed ? IsFirstWireReversed() : area.start > area.end) std::swap(area.start, area.end);
  }
  return areas;
}

bool GuideCutter::IsFirstWireReversed() const {
  return whole_.spine ? run_.homogenizing.IsSpineReversed() : run_.homogenizing.IsMasterGuideReversed();
}

void GuideCutter::Apply(const CutDescription& description) {
  const CallFrame::AnalysisBlock block(run_.calls, KeepsOnlyTwist() ? "CutMasterGuide AntiMatiere" : "CutMasterGuide");
  // Vertices that are just a resolution apart would leave an edge that nothing can be swept along.
  const double least_step = 2 * run_.twisted_areas.GetTolerance();
  broken_.emplace(run_, ListWires(whole_), IsFirstWireReversed(), description.ListBoundaries(least_step));

  std::vector<std::optional<CutArea>> removal;
  std::vector<bool> kept;
  for (const VekMathInterval& step : broken_->GetSteps()) {
    removal.push_back(description.GetRemoval(step));
    kept.push_back(!removal.back());
  }
  if (std::ranges::count(kept, true) == 0) {
    run_.diagnostics
        .LocatedError("TopOpInSweepNoKeptArea_ERR_7032", "the cuts leave nothing of the guide", whole_.master)
        ->Throw();
  }
  const std::vector<VekVertex*> cutters = ListCutters();
  cut_ = Transform(whole_, [&](const VekBody& wire) -> VekBody& {
    const std::string_view role = &wire == whole_.spine ? "_Spine" : &wire == whole_.master ? "_Master" : "";
    return broken_->CreateCutBody(wire, kept, cutters, role);
  });
  ListAreas(removal);
}

std::vector<VekVertex*> GuideCutter::ListCutters() const {
  std::vector<double> borders = {0};
  for (const VekMathInterval& step : broken_->GetSteps()) borders.push_back(step.high);
  const double reach = 4 * run_.twisted_areas.GetTolerance();
  std::vector<VekVertex*> cutters(borders.size());
  for (const AreaToEliminate& area : run_.inputs.areas_to_eliminate) {
    for (VekVertex* vertex : {area.start.Get(), area.end.Get()}) {
      const double ratio = Locate(vertex);
      const auto border = std::ranges::lower_bound(borders, ratio - reach);
      if (border != borders.end() && *border <= ratio + reach) cutters[border - borders.begin()] = vertex;
    }
  }
  // Both ends of a closed guide are one point and get the same vertex, the front one if both were
  // found.
  if (broken_->IsClosed()) cutters.front() = cutters.back() = cutters.front() ? cutters.front() : cutters.back();
  return cutters;
}

// Merges neighbouring steps of the same sort into kept areas and gaps. Steps outside the domain
// enter neither list, and so keep the gaps on their two sides apart.
void GuideCutter::ListAreas(const std::vector<std::optional<CutArea>>& removal) {
  const std::vector<VekMathInterval>& steps = broken_->GetSteps();
  const int count = static_cast<int>(steps.size());
  // On a closed guide step -1 is the last one and step `count` the first; on an open one both
  // count as not kept, and removal is never read out of range.
  const auto is_kept = [&](int step) {
    return (broken_->IsClosed() || (step >= 0 && step < count)) && !removal[(step + count) % count];
  };
  const auto ends_at = [&](const GuideGap& gap, int step) { return gap.first_step + gap.step_count == step; };
  kept_areas_.clear();
  gaps_.clear();
  for (int step = 0; step < count; ++step) {
    if (!removal[step]) {
      if (step == 0 || removal[step - 1]) kept_areas_.push_back(steps[step]);
      kept_areas_.back().high = steps[step].high;
    } else if (removal[step]->reason != CutReason::kOutsideDomain) {
      const GuideGap gap = {*removal[step], is_kept(step - 1), is_kept(step + 1), step, 1};
      if (!gaps_.empty() && ends_at(gaps_.back(), step)) {
        Absorb(gaps_.back(), gap);
      } else {
        gaps_.push_back(gap);
      }
    }
  }
  // On a closed guide the last gap may run on into the first. If steps 0 and 3 of four are
  // removed, the last gap absorbs the first, giving first_step 3 and step_count 2, a range that
  // passes the last step and goes on from step 0.
  if (broken_->IsClosed() && gaps_.size() > 1 && gaps_.front().first_step == 0 && ends_at(gaps_.back(), count)) {
    Absorb(gaps_.back(), gaps_.front());
    gaps_.front() = gaps_.back();
    gaps_.pop_back();
  }
}

GuideSet GuideCutter::CreatePieces(const GuideGap& gap) const {
  return Transform(whole_, [&](const VekBody& wire) -> VekBody& {
    return broken_->CreatePiece(wire, gap.first_step, gap.step_count);
  });
}

// Copies the whole frame, then moves the copy onto the curve of the cut spine, or of the cut
// master guide when there is no spine. That curve may be in several pieces, hence non_connex.
VekFrFMovingFrameRef GuideCutter::CreateFrameOnCutSpine() const {
  const TwistOptions& twist = run_.options.twist;
  const VekFrFMovingFrame* whole = run_.geometry.Get().GetMovingFrame();
  if (!whole || !HasCut() || !twist.reduction || twist.keeps_frame_on_cut) return nullptr;
  // The cut spine's curve is made of curves of its own, apart from those of the whole spine.
  const VekFrFCompositeCurveRef spine =
      run_.curves.CreateCCV(cut_.spine ? *cut_.spine : *cut_.master, {.non_connex = true, .warns = false});
  if (IsKorvexSwitchOn(VekKorvexSwitch::kTraceSweepWires)) spine->SetName("ccv cloned");
  run_.calls.TraceAnalysis("Creation moving frame par copie");
  const VekFrFMovingFrameRef frame = CreateMovingFrame(*whole);
  run_.calls.TraceAnalysis("SetCcvMasterGuide(CutClonedCcv) sur moving frame");
  frame->SetCcvMasterGuide(IsFirstWireReversed() ? *CreateCompositeCurve_InvertCcv(*spine) : *spine);
  return frame;
}

}  // namespace korvex::sweep
