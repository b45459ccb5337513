/*
 * Creates the sub-sweep for one attempt at a twist fill and gives it its settings. AttemptGuides
 * picks the guides, Create turns the attempt's type into a sweep, segment, loft or blend, and
 * SetUp then applies the spine, the options of that type, tangency and smoothing. Laws and planes
 * made on the way are recorded in the caller's AttemptLaws. In a similar case, SetUp ends by
 * reporting the sub-sweep's spine as made from the master piece.
 */
#include "sweep/twist/fill_setup.h"

#include <korvex/sweep/sweep_adapter.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/base/error.h>
#include <vek/freeform/swept/sweep_settings.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/journal/journal.h>

#include <array>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/inputs/wire_cleaner.h"
#include "sweep/twist/twist_reduction.h"

namespace korvex::sweep::refill {

// The attempt's flags are tried in order and the first that applies wins. The list may come back
// empty, for instance when the attempt uses the master and there is none.
VekListPtrVekGeometry FillSetUp::AttemptGuides(const Attempt& attempt, const Bodies& guides, VekBody* master) {
  VekListPtrVekGeometry chosen;
  if (attempt.uses_guides) {
    for (const VekRef<VekBody>& guide : guides) chosen.Append(guide.Get());
  } else if (attempt.uses_first_guide && !guides.empty()) {
    chosen.Append(guides.front().Get());
  } else if (attempt.uses_master && master) {
    chosen.Append(master);
  }
  return chosen;
}

// Both sweeps along one guide read element 1 of `attempt_guides`, so the list must hold it for
// them. A segment takes no profile, and the plain sweep only the first.
SubSweep FillSetUp::Create(const Attempt& attempt, const VekTopData& top_data,
                           const VekListPtrVekGeometry& attempt_guides, VekBody& first, VekBody& second) {
  const VekListPtrVekGeometry profiles = {&first, &second};
  if (attempt.type == FillType::kSweepUnspec) {
    const VekListPtrVekGeometry first_guide = {attempt_guides[1]};
    const VekListPtrVekGeometry first_profile = {&first};
    return SubSweep(
        VekCreateFrFTopologicalSweep(&run_.factory, &top_data, &first_guide, &first_profile, kVekSweepStandard));
  }
  if (attempt.type == FillType::kSweepSegment) {
    const VekListPtrVekGeometry first_guide = {attempt_guides[1]};
    return SubSweep(VekCreateFrFTopologicalSegmentSweep(&run_.factory, &top_data, &first_guide));
  }
  if (attempt.type == FillType::kLoft) {
    return SubSweep(VekCreateFrFTopologicalSweep(&run_.factory, &top_data, &attempt_guides, &profiles, kVekSweepLoft));
  }
  // A blend along the profiles takes the two profiles as its guides, which is why its tangency is
  // later set as guide continuity.
  return SubSweep(VekCreateFrFTopologicalBlendSweep(
      &run_.factory, &top_data, attempt.type == FillType::kBlendAlongProfiles ? &profiles : &attempt_guides));
}

// Sets the kept surfaces on the two sides of a blend along the profiles. The fill lies ahead of
// one and behind the other, so their angles differ by half a turn: PI before, 0 after.
void FillSetUp::FillTwistBlendProfileTangency(VekFrFTopologicalSweepR12Adapter& adapter, VekBody* before,
                                              VekBody* after, AttemptLaws& laws) const {
  const VekLawUtilities utilities(run_.factory);
  const std::pair<VekBody*, double> sides[] = {{before, VekPI}, {after, 0.0}};
  for (int side = 0; side < 2; ++side) {
    // A missing side is skipped without renumbering: with only `after`, the condition is still set
    // on guide 2.
    if (!sides[side].first) continue;
    VekConstantLaw* angle = run_.factory.CreateConstantLaw(0, 1, sides[side].second);
    laws.Add(angle);
    VekLawUtilities::SetScaleOption(*angle, 0, 0);
    // The condition takes a composite law, so the constant one is converted; both are recorded in
    // `laws`.
    VekCompositeLaw* composite = utilities.ConvertToCompositeLaw(*angle);
    laws.Add(composite);
    VekLawUtilities::SetScaleOption(*composite, 0, 0);
    adapter.SetGeneralizedGuideContinuityCondition(side + 1, sides[side].first, composite,
                                                   kVekSweepCurvatureContinuity);
  }
}

std::array<double, 2> FillSetUp::AreaRange(const CutArea& area) {
  // An area that passes the seam has its start beyond its end. Taking one turn off the start puts
  // it in order: 0.9 to 0.1 becomes -0.1 to 0.1.
  return {area.start > area.end ? area.start - 1 : area.start, area.end};
}

// The reference element is set whatever the frame; the orthogonal frame needs nothing more, and a
// type outside the accepted range throws.
void FillSetUp::SetUpAlongOneGuide(VekFrFTopologicalSweep& sub) const {
  if (run_.inputs.reference_element) sub.SetReferenceElement(run_.inputs.reference_element.Get());
  const FrameOptions& frame = run_.options.frame;
  if (frame.type == kVekSweepFrameOrtho) return;
  if (frame.type < kVekSweepFrameParallelToPlane || frame.type > kVekSweepFramePseudoOrtho) {
    veknoxerror();
    ThrowInternalError(VekText("a fill cannot take a moving frame of type ", static_cast<int>(frame.type)));
  }
  sub.SetMovingFrameParms(frame.type, frame.viewing_direction ? &*frame.viewing_direction : nullptr,
                          frame.direction ? &*frame.direction : nullptr);
}

// Gives the segment the part of the angle law that belongs to the stretch, then planes that limit
// its two sides where a length asks for one.
void FillSetUp::SetUpSegment(VekFrFTopologicalSweep& sub, const AttemptPlace& place, AttemptLaws& laws) const {
  if (run_.options.cone) sub.SetConeOption();
  const std::array<double, 2> area = AreaRange(place.area);
  // A negative start means the area passes the seam: -0.1 gives a wrap of 0.9 to 1. Otherwise the
  // wrap is 1 to 1, which is empty, and FillTwistRestrictLawToArea skips it.
  const std::array<double, 2> wrap = {area[0] < 0 ? area[0] + 1 : 1.0, 1.0};
  if (const LawInput* angle = AngularLaw(run_.inputs)) {
    VekLaw* restricted = FillTwistRestrictLawToArea(run_.factory, wrap, area, *angle->law, laws.Get());
    // The cut keeps the law's values, so its unit has to be passed on with it.
    if (angle->in_degrees) {
      sub.SetAngularLawsInDegree(&restricted, 1);
    } else {
      sub.SetAngularLaw(restricted);
    }
  }
  // The side of the profiles that each length's plane goes through, if any; a constant length of exactly 0 keeps the
  // segment on the guide there.
  std::array<ProfileSide, 2> limits = {ProfileSide::kStart, ProfileSide::kNone};
  // The rank counts length laws only, so an angle law between two lengths does not shift them.
  int rank = 0;
  for (const LawInput& input : run_.inputs.laws) {
    if (input.type != LawType::kLength) continue;
    // A length that varies keeps the default of its rank. Constant lengths 0 and 20 give no plane
    // on the first side and one through the profiles' ends on the second.
    if (input.law && input.law->IsConstant())
      limits[rank] =
          input.law->Eval(0) == 0.0 ? ProfileSide::kNone : (rank == 0 ? ProfileSide::kStart : ProfileSide::kEnd);
    if (++rank == 2) break;
  }
  if (!place.master) return;
  const VekFrFCompositeCurveRef guide = run_.curves.TryCreateCCV(*place.master, {});
  const VekFrFCompositeCurveRef first = run_.curves.TryCreateCCV(place.first, {});
  const VekFrFCompositeCurveRef second = run_.curves.TryCreateCCV(place.second, {});
  // The planes are built from all three curves; if one cannot be made, the segment goes without
  // limits but keeps its angle law.
  if (!guide || !first || !second) return;
  const std::optional<VekMathPlane> reference = AsMathPlane(run_.inputs.reference_element.Get());
  // Each plane limits the side it is made for; a side without one keeps the guide.
  std::array<VekGeometry*, 2> planes = {nullptr, nullptr};
  int made = 0;
  for (int side = 0; side < 2; ++side) {
    if (limits[side] == ProfileSide::kNone) continue;
    const bool at_end = limits[side] == ProfileSide::kEnd;
    const SplineEnds ends =
        guides_.FillTwistComputeSplineEnds(limits[side], place.first, place.second, place.area.start, place.area.end);
    // The tangents are passed on only when the ends are complete; otherwise the plane takes its
    // direction from the reference or the guide.
    const std::array<VekMathVector, 2> tangents = {ends.tangents[0], ends.tangents[1]};
    const std::optional<VekMathPlane> plane = FillTwistComputeLimitPlane(
        at_end, *guide, *first, *second, reference ? &*reference : nullptr, ends.Complete() ? &tangents : nullptr);
    if (!plane) continue;
    VekPlane* surface = run_.factory.CreatePlane(*plane);
    laws.AddSurface(surface);
    planes[side] = surface;
    ++made;
  }
  // Both entries are passed even when one is null, so that a single plane stays on its own side.
  if (made > 0) sub.SetLimitingElements(2, planes.data());
}

// General options and the spine come first, then what the type needs, then tangency and smoothing.
// The spine is read back last, when the sub-sweep has all its settings.
void FillSetUp::SetUp(VekFrFTopologicalSweep& sub, const Attempt& attempt, const AttemptPlace& place, VekBody* before,
                      VekBody* after, VekBody* spine, AttemptLaws& laws) const {
  if (run_.levels.fill_twist_v7 && run_.options.report.forced_level)
    sub.ForceReportLevel(*run_.options.report.forced_level);
  sub.SetWrapDetection(1);
  VekFrFTopologicalSweepR12Adapter& adapter = *GetTopologicalSweepR12Adapter(&sub);
  // The fill is meshed no finer than what it is sewn to.
  if (run_.levels.fill_twist_v6) {
    // A mesh tolerance of 0 or less means there is none to impose, and the sub-sweep keeps its
    // own.
    if (const double mesh = run_.cleaning.ComputeMeshTolerance(); mesh > 0) adapter.SetMinimumMeshTolerance(mesh);
  }
  // The spine made for the fill leads every fill but a sweep along the master piece, which has its own.
  if (spine && attempt.type != FillType::kSweepUnspec) {
    // The spine was made between the two profiles: it needs no relimiting to them.
    if (run_.levels.fill_twist_v7) sub.SetBehaviourMode(kVekSweepAssumeRelimitedSpine);
    sub.SetSpine(spine, 0);
  } else if (attempt.type == FillType::kLoft || attempt.type == FillType::kBlendAlongProfiles) {
    // The spine is computed from the two sections, which may cross each other round the twist.
    sub.SetSpine(nullptr, 1);
    // The flag belongs to the implementation class, so it is set only if the cast succeeds, and
    // only when no spine was made for the fill.
    if (auto* implementation = dynamic_cast<VekFrFTopologicalSweepCx2*>(&sub); implementation && attempt.uses_spine)
      implementation->GetSweep().options.twist.fill_for_implicit_spine = true;
  }
  switch (attempt.type) {
    case FillType::kLoft:
      sub.SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
      break;
    case FillType::kBlendAlongProfiles:
    case FillType::kBlendAlongGuides:
      adapter.SetNoSpineBlend(1);
      // A blend along the guides is developed between them, with no clearance.
      if (attempt.type == FillType::kBlendAlongGuides) adapter.SetBlendDevelopOption(2, 0, 0, nullptr, nullptr);
      break;
    case FillType::kSweepUnspec:
      SetUpAlongOneGuide(sub);
      // Corners of the piece are crossed by the kernel's sweep; the profile is carried from where it lies.
      sub.SetDiscontinuityTreatment(1);
      sub.SetProfilePositionType(VekProfilePosition::kOnStartSection);
      break;
    case FillType::kSweepSegment:
      SetUpAlongOneGuide(sub);
      SetUpSegment(sub, place, laws);
      break;
    case FillType::kNone:
      break;
  }
  if (attempt.tangency) {
    // The support belongs to guide 1, the guide that FindGuideSupport looked at.
    if (plan_.guide_support) sub.SetGuideContinuityCondition(1, plan_.guide_support, 1);
    if (attempt.type == FillType::kBlendAlongProfiles) {
      FillTwistBlendProfileTangency(adapter, before, after, laws);
    } else {
      // Profiles 1 and 2 are in the order in which Create passed them; a side without a kept
      // surface gets no condition.
      if (before) sub.SetProfileContinuityCondition(1, before, 1);
      if (after) sub.SetProfileContinuityCondition(2, after, 1);
    }
    sub.SetProfileAutomaticCouplingMode(3, 0, 0);
    sub.SetLayDownRequest(nullptr);
  }
  const FrameOptions& frame = run_.options.frame;
  if (frame.smooth_option != 0) {
    sub.SetSmoothOption(frame.smooth_option);
    if (frame.smooth_angle) sub.SetSmoothAngleThreshold(*frame.smooth_angle);
  }
  if (place.similar_case) ReportSpineFromMaster(sub, place.master);
}

// Asks the sub-sweep for its spine and reports the spine's edges as made from the master piece, so
// that they can be traced back to the guide.
void FillSetUp::ReportSpineFromMaster(VekFrFTopologicalSweep& sub, const VekBody* master) const {
  VekBody* spine = nullptr;
  const VekRef<VekError> error = VekCatch([&] { spine = sub.GetSpine(); });
  if (error) {
    // At levels that do not tolerate it, the error goes on to the caller; at the others the fill
    // carries on with nothing reported.
    if (!run_.levels.tolerates_spine_error_at_closure) error->Throw();
    return;
  }
  auto* implementation = dynamic_cast<VekFrFTopologicalSweepCx2*>(&sub);
  if (!IsAWire(spine)) return;
  FillTwistSplineReportFromGuide(spine, master, guide_journal_);
  if (implementation) implementation->GetSweep().options.report.uses_spine_for_no_guide = true;
}

}  // namespace korvex::sweep::refill
