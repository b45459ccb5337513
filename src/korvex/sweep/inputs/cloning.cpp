/*
 * Rebuilds wires from composite curves in which curves used by several arcs have been separated
 * into copies. Profiles pass through as cleaned bodies, and the master profile once more as a
 * homogenized one; the first guide or the spine is handled after the guides are homogenized. The
 * curves made for the master profile and for a supported master guide are kept, and Curves takes
 * them over instead of computing new ones. Whether profiles are cloned is decided once and cached,
 * so each later step follows the same answer.
 */
#include "sweep/inputs/cloning.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/curves.h>

#include <algorithm>

#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

// Compares the length of the joint range with the sum of both. Limits [0, 1] and [1, 3] give 3 / 3
// - 1 = 0 and pass; [0, 1] and [2, 3] give 3 / 2 - 1 = 0.5 and fail. Overlapping ranges give a
// negative value and pass, and the order of the two does not matter.
bool AreContiguous(const VekCrvLimits& a, const VekCrvLimits& b, double epsilon) {
  const double united = std::max(a.high, b.high) - std::min(a.low, b.low);
  return united / (a.Span() + b.Span()) - 1 < epsilon;
}

bool CrossPeriod(const VekFrFArc& before, const VekFrFArc& after, double resolution) {
  const double period = before.curve->GetPeriod().value_or(0);
  const double beyond = after.limits.high - period;
  const double short_of = period - before.limits.low;
  return beyond * short_of < 0 && std::min(std::abs(beyond), std::abs(short_of)) >= resolution;
}

}  // namespace

// Separation decides whether a new body is needed: without copies, a support or force, the given
// wire comes back with its composite curve. Callers therefore compare the body pointer to learn
// whether a clone was made.
Cloning::Clone Cloning::CloneBody(VekBody& wire, const CurveRequest& request, bool forces_new_body) const {
  const Curves& curves = run_.curves;
  const VekFrFCompositeCurveRef original =
      request.support ? curves.CreateCCVOnSupport(wire, request) : curves.CreateCCV(wire, request);
  const VekFrFSeparatedCurves separated = VekSeparateCurves(*original);
  if (separated.created.empty() && !request.support && !forces_new_body) return {&wire, separated.curve, {}};
  // On a support an edge may have become several arcs, so the wire is no pattern for the clone.
  const bool same_count = separated.curve->GetNbCurves() == std::ssize(wire.GetEdges());
  VekBody* clone =
      run_.arena.Hold(curves.ConvertCCVToWire(*separated.curve, same_count && IsAWire(&wire) ? &wire : nullptr));
  run_.reporting.GetReport().ReportCloneBody(&wire, clone);
  return {clone, separated.curve, separated.created};
}

// For a single profile the answer may depend on the cleaned body, so the first call has to come
// after ProfilesClean. Later calls return the cached value even if the bodies have changed since.
bool Cloning::ClonesProfiles() {
  if (!clones_profiles_) {
    const int count = run_.inputs.GetNbProfilesToUse();
    const bool is_loft = run_.inputs.IsALoftCase() && run_.levels.clones_single_loft_profile;
    clones_profiles_ = count >= 2 || (count == 1 && (is_loft || HasMasterProfileToBeCloned()));
  }
  return *clones_profiles_;
}

bool Cloning::HasMasterProfileToBeCloned() const {
  const VekBody& profile = *run_.cleaning.GetProfiles().front();
  if (VekCast<VekBody>(run_.inputs.profiles.front().continuity.support.Get())) return true;
  if (!IsAWire(&profile)) return false;
  const bool spares_closed = run_.levels.spares_closed_profile && !run_.inputs.IsALoftCase();
  const bool closed = IsAClosedWire(&profile);
  if (closed && !spares_closed) return true;
  return SharesCurvesAwkwardly(profile, spares_closed) || (run_.options.twist.fill != 0 && !closed);
}

// Arcs that follow each other on one circle or ellipse can share it, and so can all the arcs of a closed profile.
bool Cloning::SharesCurvesAwkwardly(const VekBody& profile, bool spares_closed) const {
  const VekFrFCompositeCurveRef curve =
      run_.curves.CreateCCV(profile, {.non_connex = run_.curves.CaseOfNonConnexProfileSupport()});
  const std::vector<VekFrFArc>& arcs = curve->GetArcs();
  const std::vector<VekEdge*> edges = profile.GetEdges();
  // Edges are looked up by arc index, which is meaningful only while there are as many edges as
  // arcs.
  const bool knows_edges = run_.levels.compares_profile_edge_curves && edges.size() == arcs.size();
  const VekTolerance& tolerance = run_.factory.GetTolerance();
  const bool is_thin = run_.sweep.GetSolidOptions().thin_solid && run_.levels.clones_thin_circle;
  bool awkward = false;
  VekOrderedMap<const VekCurve*, std::size_t> last_use;
  for (std::size_t j = 0; j < arcs.size(); ++j) {
    const VekCurve& shared = *arcs[j].curve;
    const std::size_t* earlier = last_use.Find(&shared);
    // Unless closed profiles are spared, only neighbouring arcs are compared. For curves A, B, A
    // the third arc is then ignored, while sparing closed profiles compares it with the first.
    if (earlier && (spares_closed || *earlier + 1 == j)) {
      const std::size_t i = *earlier;
      const bool is_conic = shared.As<VekPCircle>() || shared.As<VekPEllipse>();
      const bool continues =
          spares_closed && i + 1 == j && AreContiguous(arcs[i].limits, arcs[j].limits, tolerance.RelativeEpsilon());
      if (continues && shared.As<VekPCircle>() && run_.levels.clones_profile_across_period &&
          (CrossPeriod(arcs[i], arcs[j], tolerance.Resolution()) || is_thin)) {
        // Returns directly, because the exemption in the last line could otherwise cancel this
        // result for a closed profile on a single circle.
        return true;
      }
      awkward |= (is_conic && !continues) || (knows_edges && edges[i]->GetCurve() != edges[j]->GetCurve());
    }
    // Recorded after the lookup, so an arc is not matched with itself and the next one finds its
    // nearest predecessor.
    last_use[&shared] = j;
  }
  return awkward && !(spares_closed && curve->IsClosed() && last_use.size() == 1);
}

// The index serves both the support list of preprocessing and the cleaned state, so the profiles
// must keep their input order through all steps. Hybrid mode is limited to profiles that the clean
// really replaced.
CurveRequest Cloning::ProfileRequest(int index, bool hybrid) const {
  return {.support = run_.preprocessing.GetProfileSupportBodyNotWire(index),
          .non_connex = run_.curves.CaseOfNonConnexProfileSupport(),
          .ignores_outside = run_.cleaning.GeneralizedCleanProfilesCondition(),
          .hybrid = hybrid && run_.cleaning.ProfileHasBeenCleaned(index)};
}

Bodies Cloning::CloneProfiles() {
  Bodies profiles = run_.cleaning.GetProfiles();
  const bool cleans = run_.cleaning.GeneralizedCleanProfilesCondition();
  if (!ClonesProfiles() || (cleans && !run_.levels.clones_cleaned_profiles)) return profiles;
  for (int i = 0; i < std::ssize(profiles); ++i) {
    // A point has no curves to separate. Any other body that is not a wire is forced into a new
    // one below, even if no curve is shared.
    if (GetLoneVertex(*profiles[i])) continue;
    VekBody* clone =
        CloneBody(*profiles[i], ProfileRequest(i, run_.levels.hybrid_clean), /*forces_new_body=*/!IsAWire(profiles[i]))
            .body;
    if (clone != profiles[i]) PutObjectName(profiles[i] = clone, "ClonedProfile_", i + 1);
  }
  return profiles;
}

// Works on the homogenized profile in place. The curve is kept even when the body did not change,
// and CreateProfileCurve returns it for this index.
void Cloning::CloneMasterProfile(int index) {
  VekRef<VekBody>& profile = run_.homogenizing.profiles[index];
  CurveRequest request = ProfileRequest(index, run_.levels.hybrid_clean && run_.levels.clean_parameters_v5);
  request.ignores_outside = true;  // The first clone, on the same support, may stand a little off its faces.
  const Clone clone = CloneBody(*profile, request);
  if (clone.body != profile) PutObjectName(profile = clone.body, "ClonedProfile_", index + 1);
  master_profile_ = index;
  master_profile_curve_ = clone.curve;
}

bool Cloning::HasMasterGuide() const {
  const std::vector<GuideType>& types = run_.preprocessing.GetGuideTypes();
  return !types.empty() && !(run_.inputs.IsALoftCase() && types.front() == GuideType::kFunctional);
}

// The first candidate found wins: the reference element, then the support in the first guide's
// continuity, then the origin guide's reference if that guide is the first one given. Continuities
// count from 1 here and given guides from 0.
VekBody* Cloning::FindMasterGuideSupport() const {
  const Inputs& inputs = run_.inputs;
  VekGeometry* support = VekCast<VekBody>(inputs.reference_element.Get());
  if (!support && run_.levels.clones_master_on_guide_support)
    support = VekCast<VekBody>(inputs.GetGuideContinuity(1).support.Get());
  if (!support && run_.preprocessing.GetGivenGuide(0) == inputs.origin_guide.Get())
    support = inputs.origin_guide_reference;
  return AsASupport(support, run_.levels);
}

// A copy spans its arc alone, so that nothing beyond the stretch of the master guide that it stands for is evaluated.
void Cloning::LimitCopiesToTheirArcs(const Clone& clone) const {
  for (const VekFrFArc& arc : clone.curve->GetArcs()) {
    // Only copies are shortened, since a curve missing from the created list is an original that
    // the input may still use.
    if (std::ranges::count(clone.created, arc.curve.Get()) == 0 || arc.curve->GetLimits() == arc.limits) continue;
    const VekCrvLimits reach = arc.curve->GetMaxLimits();
    // Without a period the limits cannot go past the curve's largest range, so such a copy keeps
    // its own.
    if (!arc.curve->GetPeriod() && !reach.Contains(arc.limits)) continue;
    run_.preprocessing.GetInputLock().RequireUnlocked(*arc.curve);
    arc.curve->SetLimits(arc.limits);
  }
}

// Belongs between the homogenization of the guides, whose first result it replaces, and
// CreateCCVGuides, which picks up the curve stored here.
void Cloning::CloneMaster() {
  if (!HasMasterGuide()) {
    VekBody* spine = run_.spine.GetSpine();
    if (!spine) return;
    const Clone clone = CloneBody(*spine, {.non_connex = run_.curves.AcceptsNonConnexGuides()});
    if (clone.body != spine) PutObjectName(clone.body, "ClonedSpine");
    run_.spine.Replace(*clone.body, clone.curve);
    return;
  }
  VekRef<VekBody>& guide = run_.homogenizing.guides.front();
  if (!IsAWire(guide)) return;
  const VekBody* support = FindMasterGuideSupport();
  const bool cleaned = run_.cleaning.GuideHasBeenCleaned(0);
  // Forces a new body for a lone guide with merged curves, which CloneBody would hand back
  // unchanged if no curve had to be copied.
  const bool merged =
      run_.levels.clones_merged_curves && run_.homogenizing.guides.size() == 1 && !support && HasMergedCurves(*guide);
  const CurveRequest request = {support,
                                run_.curves.AcceptsNonConnexGuides(),
                                cleaned || run_.homogenizing.IsBlendLedByOtherGuide(),
                                cleaned && run_.levels.hybrid_clean,
                                true,
                                run_.curves.MustBeOnBorder(0)};
  const Clone clone = CloneBody(*guide, request, merged);
  if (run_.levels.limits_cloned_curves) LimitCopiesToTheirArcs(clone);
  if (clone.body != guide) PutObjectName(guide = clone.body, "ClonedMasterGuide");
  // Stored only with a support, because CreateGuideCurve asks for it only after finding that the
  // guide has one.
  if (support) master_guide_curve_ = clone.curve;
}

}  // namespace korvex::sweep
