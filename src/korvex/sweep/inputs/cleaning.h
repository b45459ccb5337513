#pragma once

#include <optional>

#include "sweep/core/bodies.h"
#include "sweep/inputs/wire_cleaner.h"

namespace korvex::sweep {

struct RunData;

/// Decides which guides and profiles are cleaned, and shares the allowed deformation between them and the surface.
/// A pseudo clean only lays a wire down on its support.
class Cleaning {
 public:
  explicit Cleaning(RunData& run);

  bool GeneralizedCleanGuidesCondition() const;
  bool GeneralizedCleanProfilesCondition() const;
  bool CleansAnything() const;
  /// Whether the guides are laid down by a clean of their own: also those of a blend without spine.
  bool PseudoCleansGuides() const;

  void GuidesClean();
  void ProfilesClean();

  /// Each body after the clean; the body itself where the clean did not apply or changed nothing.
  const Bodies& GetGuides() const { return guides_; }
  const Bodies& GetProfiles() const { return profiles_; }
  bool GuideHasBeenCleaned(int index) const;
  bool ProfileHasBeenCleaned(int index) const;

  /// Whether a law is given piece by piece, with corners that must stay at vertices of the guides.
  bool LawsFollowGuideEdges() const;
  DeformationParameters GetDeformationParameters(CleanMode mode) const;
  double GetGuideDeformation() const { return guide_deformation_; }
  double GetProfileDeformation() const { return profile_deformation_; }
  std::optional<double> GetApproximationTolerance() const { return approximation_tolerance_; }
  std::optional<double> GetProfileTolerance() const { return profile_tolerance_; }
  /// The largest gap that a loft accepts between its curves.
  double ComputeMeshTolerance() const;

 private:
  void ShareCleanTolerances();

  RunData& run_;
  Bodies guides_;
  Bodies profiles_;
  double guide_deformation_;
  double profile_deformation_;
  std::optional<double> approximation_tolerance_;
  std::optional<double> profile_tolerance_;
};

}  // namespace korvex::sweep
