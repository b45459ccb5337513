/*
 * Decides which kinds of fill are tried on a stretch and in what order. The constructor settles
 * once, from the run's levels and inputs, whether either sweep along the master piece is
 * permitted. List then looks at one stretch, picks at most one such sweep and puts it ahead of the
 * lofts and blends. Each entry is a plain record of flags, which DropGuides changes in place
 * between retries.
 */
#include "sweep/twist/fill_attempts.h"

#include <korvex/services/debug_switches.h>
#include <korvex/sweep/sweep_adapter.h>
#include <vek/geometry/laws/law.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/modeling/laydown/lay_down.h>

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/inputs/wire_cleaner.h"
#include "sweep/twist/twist_reduction.h"

namespace korvex::sweep::refill {

bool RunsAlongOneGuide(FillType type) { return type == FillType::kSweepUnspec || type == FillType::kSweepSegment; }

const char* NameOf(FillType type) {
  switch (type) {
    case FillType::kLoft:
      return "Loft";
    case FillType::kBlendAlongProfiles:
      return "BlendG2AlongProfiles";
    case FillType::kBlendAlongGuides:
      return "BlendG2AlongGuides";
    case FillType::kSweepUnspec:
      return "SweepUnspec";
    case FillType::kSweepSegment:
      return "SweepSegment";
    default:
      return "None";
  }
}

// Entries without a law object are passed over, so a non-null result can be evaluated directly. It
// points into inputs.laws and is valid while that list stays unchanged.
const LawInput* AngularLaw(const Inputs& inputs) {
  const auto found =
      std::ranges::find_if(inputs.laws, [](const LawInput& law) { return law.type == LawType::kAngle && law.law; });
  return found == inputs.laws.end() ? nullptr : &*found;
}

// With three guides and both flags set, a first call clears uses_guides, a second clears
// uses_first_guide, and a third returns false, which ends the retries.
bool Attempt::DropGuides(std::size_t guide_count) {
  if (uses_guides && guide_count >= 2) {
    uses_guides = false;
    return true;
  }
  if (uses_first_guide && !uses_guides) {
    uses_first_guide = false;
    return true;
  }
  return false;
}

// Members are initialised in the order they are declared, so run_ must stay declared before the
// two flags, whose initialisers read it. Both run and plan are kept by reference and must outlive
// this object.
FillAttempts::FillAttempts(RunData& run, const FillPlan& plan)
    : run_(run), plan_(plan), unspec_allowed_(AllowsUnspecFill()), segment_allowed_(AllowsSegmentFill()) {}

std::vector<Attempt> FillAttempts::List(const GuideGap& gap, const VekBody* master, bool has_guides) const {
  return ListAttempts(has_guides, ChooseSweepAlongMaster(gap, master));
}

bool FillAttempts::AllowsUnspecFill() const {
  if (!run_.levels.fill_twist_v9) return false;
  const Inputs& inputs = run_.inputs;
  // An empty list of laws passes, as does an entry without a law object. One varying law refuses
  // the fill, and the circle case below is then not consulted.
  if (inputs.IsAnUnspecCase())
    return std::ranges::all_of(inputs.laws, [](const LawInput& law) { return !law.law || law.law->IsConstant(); });
  return inputs.IsAMiddleGuideCircleCase();
}

bool FillAttempts::AllowsSegmentFill() const {
  if (!run_.levels.fill_twist_v9 && !IsKorvexSwitchOn(VekKorvexSwitch::kFillBySegmentSweep)) return false;
  const Inputs& inputs = run_.inputs;
  return inputs.type == kVekSweepSegment && inputs.guides.size() == 1 && inputs.reference_element;
}

FillType FillAttempts::ChooseSweepAlongMaster(const GuideGap& gap, const VekBody* master) const {
  if (!unspec_allowed_ && !segment_allowed_) return FillType::kNone;
  // The curve may be null. A corner still counts as a break then, but the standard sweep is ruled
  // out because it needs the curve's shape.
  const VekFrFCompositeCurveRef curve = master ? run_.curves.TryCreateCCV(*master, {}) : nullptr;
  const bool breaks = gap.area.reason == CutReason::kCorner ||
                      (curve && FillTwistFindGuideBreak(*curve, run_.factory.GetTolerance()) > 0);
  if (!breaks) return FillType::kNone;
  if (unspec_allowed_ && curve && (curve->IsStraight() || curve->FindPlane())) return FillType::kSweepUnspec;
  const LawInput* angle = AngularLaw(run_.inputs);
  // One evaluation is enough because it is made for a constant law. A constant zero does not turn;
  // a constant 0.2 does, and so does a varying law that starts at zero.
  const bool turns = angle && !(angle->law->IsConstant() && angle->law->Eval(0) == 0.0);
  if (segment_allowed_ && turns) return FillType::kSweepSegment;
  return FillType::kNone;
}

std::vector<Attempt> FillAttempts::ListAttempts(bool has_guides, FillType along_master) const {
  // The braces below follow the field order of Attempt: tangency, type, uses_guides,
  // uses_first_guide, uses_master, uses_spine. Reordering the struct would silently change every
  // attempt.
  std::vector<Attempt> attempts;
  // Where the master piece breaks its tangency, or runs round a corner that could not be crossed, a sweep along it
  // comes first: the kept surfaces on both sides are swept the same way.
  if (along_master == FillType::kSweepUnspec) attempts.push_back({false, along_master, false, false, true, true});
  if (along_master == FillType::kSweepSegment) attempts.push_back({false, along_master, false, false, true, false});
  const bool tangent = run_.options.twist.fill == 1;
  // The tangent loft precedes its counterpart without tangency, which serves as the fallback.
  if (tangent) attempts.push_back({true, FillType::kLoft, true, true, false, true});
  attempts.push_back(
      {false, plan_.blends_along_guides ? FillType::kBlendAlongGuides : FillType::kLoft, true, true, false, true});
  if (has_guides) attempts.push_back({false, FillType::kLoft, false, false, false, true});
  // Last, a blend between the two profiles alone, tangent to what was kept when a tangent fill is asked: round a
  // bend tighter than the profile no loft passes, and the blend is what closes the tube.
  attempts.push_back({tangent, FillType::kBlendAlongProfiles, false, false, false, false});
  return attempts;
}

}  // namespace korvex::sweep::refill
