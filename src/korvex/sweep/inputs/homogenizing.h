#pragma once

#include <vek/geometry/fwd.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "sweep/core/bodies.h"

class VekFrFWireHomogenization;

namespace korvex::sweep {

struct RunData;

/// Gives the guides, and then the profiles, corresponding vertices, and finds which way each of them runs.
class Homogenizing {
 public:
  struct NonCoupledVertex {
    VekRef<VekVertex> vertex;
    std::array<int, 4> numbers;
  };

  explicit Homogenizing(RunData& run) : run_(run) {}

  void GuidesHomogenization();
  void ProfilesHomogenization();

  // Each list has an entry for each body, or is empty when nothing is known.
  const std::vector<int>& GetGuideOrientations() const { return guide_orientations_; }
  const std::vector<int>& GetGuideRanks() const { return guide_ranks_; }
  const std::vector<int>& GetProfileOrientations() const { return profile_orientations_; }
  /// Not 0 for the profiles that the report takes cells from.
  const std::vector<int>& GetProfileUse() const { return profile_use_; }
  /// Where the homogenization found each profile along the spine, in w; nothing where it did not.
  const std::vector<std::optional<double>>& GetProfileWs() const { return profile_ws_; }

  /// Nothing when none of the profiles can stand for the others.
  std::optional<int> GetMasterProfileIndex() const { return master_profile_; }
  /// Whether the first guide, or else the spine, runs from the last profile to the first.
  bool IsMasterGuideReversed() const { return master_guide_reversed_; }
  bool IsSpineReversed() const { return master_guide_reversed_ && guides.empty(); }
  /// For a blend without spine, whether the vertices of the first guide were not the ones that the second followed.
  bool IsBlendLedByOtherGuide() const { return blend_led_by_other_guide_; }
  /// Whether a guide came out in more wires than it had.
  bool HasSplitAGuide() const { return has_split_a_guide_; }
  const std::vector<VekRef<VekLaw>>& GetCouplingLaws() const { return coupling_laws_; }
  const std::vector<NonCoupledVertex>& GetNonCoupledVertices() const { return non_coupled_; }

  // The bodies that are swept. The cloning puts its clones in their places.
  Bodies guides;
  Bodies profiles;

 private:
  class WireSet;
  struct SectionFindings;

  bool IsBlendWithoutSpine() const;
  std::unique_ptr<VekFrFWireHomogenization> CreateOperator(const WireSet& wires, bool as_sections) const;
  void HomogenizeWithSpine();
  bool NeedsGuideHomogenization(const WireSet& wires, int limit_count, bool has_laws) const;
  void WarnOfRelimitedGuides(VekFrFWireHomogenization& homogenization, const WireSet& wires);
  SectionFindings HomogenizeAsSections(Bodies& sections, VekBody* spine, const Bodies& crossing,
                                       const std::vector<int>& given_orientations, bool prepare_only);
  void ConfigureSections(VekFrFWireHomogenization& homogenization, int count) const;
  void RunOperator(VekFrFWireHomogenization& homogenization, WireSet& wires, Bodies& bodies, bool as_sections);

  RunData& run_;
  std::vector<int> guide_orientations_;
  std::vector<int> guide_ranks_;
  std::vector<int> profile_orientations_;
  std::vector<int> profile_use_;
  std::vector<std::optional<double>> profile_ws_;
  std::optional<int> master_profile_;
  bool master_guide_reversed_ = false;
  bool blend_led_by_other_guide_ = false;
  bool has_split_a_guide_ = false;
  std::vector<VekRef<VekLaw>> coupling_laws_;
  std::vector<NonCoupledVertex> non_coupled_;
};

}  // namespace korvex::sweep
