/*
 * Works out how far guide and profile wires may be deformed, runs the wire cleaner over them, and
 * keeps the resulting bodies index for index beside those from preprocessing. Construction settles
 * the tolerances, so the cleaning passes and the later queries read the shared values. The two
 * passes must run before a body is asked for or tested as cleaned, because that test compares a
 * kept body with the preprocessed one at the same index.
 */
#include "sweep/inputs/cleaning.h"

#include <vek/geometry/laws/composite_law.h>

#include <algorithm>

#include "sweep/core/run_data.h"

namespace korvex::sweep {

Cleaning::Cleaning(RunData& run)
    : run_(run),
      guide_deformation_(run.options.clean_guides.max_deformation.value_or(10 * run.factory.GetResolution())),
      profile_deformation_(run.options.clean_profiles.max_deformation.value_or(10 * run.factory.GetResolution())),
      approximation_tolerance_(run.options.approximation_tolerance) {
  if (run.levels.clean_parameters_v2) ShareCleanTolerances();
  if (run.levels.profile_approximation_tolerance_v2) profile_tolerance_ = run.factory.GetResolution() / 2;
}

// Takes 80 percent of the active deformations as a budget, gives the surface approximation a share
// of it and scales each deformation to what remains. With a resolution of 0.001, both cleans
// active at 0.01 and the factor 5, the budget is 0.016, the share 0.005, and each clean keeps
// 0.011 * 0.01 / 0.016 = 0.006875. An inactive clean counts as 0, and its deformation becomes 0
// unless the budget is within the length epsilon.
void Cleaning::ShareCleanTolerances() {
  const double guides = run_.options.clean_guides.active ? guide_deformation_ : 0;
  const double profiles = run_.options.clean_profiles.active ? profile_deformation_ : 0;
  const double budget = 0.8 * (guides + profiles);
  const double resolution = run_.factory.GetResolution();
  const double epsilon = run_.factory.GetTolerance().LengthEpsilon();
  double share = resolution * (run_.levels.clean_parameters_v4 ? 1000 : 5);
  // A tight budget is halved, so 0.016 gives a share of 0.008 when the factor is 1000. A budget
  // below the resolution is capped by half the resolution instead, which can use it up and leave
  // the cleans 0.
  if (2 * share > budget) share = resolution > budget ? std::min(budget, resolution / 2) : budget / 2;
  if (share > epsilon) approximation_tolerance_ = share;
  // Guards the divisions below: with no clean active the budget is 0, and the deformations stay as
  // they were.
  if (budget <= epsilon) return;
  guide_deformation_ = (budget - share) * guides / budget;
  profile_deformation_ = (budget - share) * profiles / budget;
}

bool Cleaning::GeneralizedCleanGuidesCondition() const {
  return run_.options.clean_guides.active || run_.preprocessing.LaysDownByClean();
}

bool Cleaning::GeneralizedCleanProfilesCondition() const {
  return run_.options.clean_profiles.active || run_.preprocessing.LaysDownByClean();
}

bool Cleaning::CleansAnything() const {
  return GeneralizedCleanGuidesCondition() || GeneralizedCleanProfilesCondition();
}

// The guides of a blend without spine are laid down before, and once more by a pseudo clean, which the profiles of
// such a blend do not get.
bool Cleaning::PseudoCleansGuides() const {
  return run_.options.lay_down.requested && (run_.preprocessing.LaysDownByClean() || run_.options.blend.no_spine);
}

void Cleaning::GuidesClean() {
  Bodies guides = run_.preprocessing.GetGuides();
  const bool pseudo = !run_.options.clean_guides.active;
  // With the clean off, the loop runs only for a pseudo clean, which needs a support to lay the
  // wire on. Bodies that are not wires keep their place, so the indices still match the
  // preprocessed guides.
  for (int i = 0; (!pseudo || PseudoCleansGuides()) && i < std::ssize(guides); ++i) {
    VekBody* support = run_.preprocessing.GetGuideSupportBodyNotWire(i);
    if (!IsAWire(guides[i]) || (pseudo && !support)) continue;
    VekBody& cleaned = CleanWireBody(run_, CleanMode::kGuide, *guides[i], support, pseudo);
    if (&cleaned != guides[i])
      guides[i] = run_.arena.Hold(&cleaned, pseudo ? "LaidByCleanGuide_" : "CleanedGuide_", i + 1);
  }
  guides_ = std::move(guides);
}

void Cleaning::ProfilesClean() {
  Bodies profiles = run_.preprocessing.GetProfiles();
  const bool pseudo = !run_.options.clean_profiles.active;
  for (int i = 0; GeneralizedCleanProfilesCondition() && i < std::ssize(profiles); ++i) {
    VekBody* support = run_.preprocessing.GetProfileSupportBodyNotWire(i);
    if (!IsAWire(profiles[i]) || (pseudo && !support)) continue;
    VekBody& cleaned = CleanWireBody(run_, CleanMode::kProfile, *profiles[i], support, pseudo);
    if (&cleaned != profiles[i])
      profiles[i] = run_.arena.Hold(&cleaned, pseudo ? "LaidByCleanProfile_" : "CleanedProfile_", i + 1);
  }
  // What the clean did not spend is left for the conversion of the profiles.
  if (!pseudo && profiles == run_.preprocessing.GetProfiles())
    profile_tolerance_ = std::max(profile_deformation_, profile_tolerance_.value_or(0));
  // Moved last, since the comparison above still needs the list.
  profiles_ = std::move(profiles);
}

// Compares identity, so a pseudo clean that gave a new body counts too.
bool Cleaning::GuideHasBeenCleaned(int index) const { return guides_[index] != run_.preprocessing.GetGuides()[index]; }

bool Cleaning::ProfileHasBeenCleaned(int index) const {
  return profiles_[index] != run_.preprocessing.GetProfiles()[index];
}

bool Cleaning::LawsFollowGuideEdges() const {
  return std::ranges::any_of(run_.inputs.laws, [&](const LawInput& input) {
    return VekCast<VekCompositeLaw>(input.law.Get()) &&
           (!run_.levels.clean_parameters_v7 || !input.law->GetBreaks(0).empty());
  });
}

DeformationParameters Cleaning::GetDeformationParameters(CleanMode mode) const {
  const Options& options = run_.options;
  const bool for_profile = mode == CleanMode::kProfile;
  const CleanOptions& given = for_profile ? options.clean_profiles : options.clean_guides;
  // The guides of such a blend are homogenized as sections, so coupling by vertices has to keep
  // their cells just as it keeps those of profiles.
  const bool guides_are_sections =
      run_.inputs.type == kVekSweepBlend && options.blend.no_spine && run_.levels.keeps_coupled_blend_vertices;
  const bool vertices_are_coupled =
      options.profile.coupling == kVekSweepCouplingByVertices && (for_profile || guides_are_sections);
  const double resolution = run_.factory.GetResolution();
  return {
      .least_gap = resolution / 10,
      .least_angle = 1.9245e-07,
      .curvature_threshold = given.curvature_threshold.value_or(run_.levels.clean_parameters_v3 ? 0.55 : 0.5),
      .reduces_cells = !vertices_are_coupled && !(mode == CleanMode::kGuide && LawsFollowGuideEdges()),
      .max_deformation = for_profile ? profile_deformation_ : guide_deformation_,
      .small_curves_max_length = given.small_curves_max_length.value_or(100 * resolution),
      .lay_down_tolerance = options.GetLayDownTolerance(run_.factory.GetTolerance()),
  };
}

// With both cleans active at 0.006875 and a resolution of 0.001, the sum is 0.01475 and the result
// 0.0295, unless the option sets a larger minimum. Without an active clean the resolution is not
// doubled.
double Cleaning::ComputeMeshTolerance() const {
  const Options& options = run_.options;
  double tolerance = run_.factory.GetResolution();
  if (options.clean_guides.active) tolerance += guide_deformation_;
  if (options.clean_profiles.active) tolerance += profile_deformation_;
  if (options.clean_guides.active || options.clean_profiles.active) tolerance *= 2;
  return std::max(tolerance, options.minimum_mesh_tolerance);
}

}  // namespace korvex::sweep
