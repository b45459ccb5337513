#pragma once

#include <optional>

#include "sweep/inputs/curves.h"

namespace korvex::sweep {

/// Gives the wires whose curves the extruder tells apart by identity curves of their own.
class Cloning {
 public:
  struct Clone {
    VekBody* body;  // The original, when nothing had to be copied.
    VekFrFCompositeCurveRef curve;
    std::vector<VekCurve*> created;  // The copies of curves that several arcs shared.
  };

  explicit Cloning(RunData& run) : run_(run) {}

  /// A wire on a support always gives a new body, on its traces there.
  Clone CloneBody(VekBody& wire, const CurveRequest& request, bool forces_new_body = false) const;
  void LimitCopiesToTheirArcs(const Clone& clone) const;

  /// Whether the profiles are cloned before they are homogenized, and the master profile again afterwards.
  bool ClonesProfiles();
  /// The cleaned profiles, ready to be homogenized.
  Bodies CloneProfiles();
  void CloneMasterProfile(int index);
  /// Clones the first guide, or the spine when no guide leads the sweep.
  void CloneMaster();
  bool HasMasterGuide() const;

  /// The curves that came with the clones; null where there is none.
  const VekFrFCompositeCurveRef& GetMasterGuideCurve() const { return master_guide_curve_; }
  VekFrFCompositeCurveRef GetMasterProfileCurve(int index) const {
    return index == master_profile_ ? master_profile_curve_ : nullptr;
  }

 private:
  bool HasMasterProfileToBeCloned() const;
  bool SharesCurvesAwkwardly(const VekBody& profile, bool spares_closed) const;
  CurveRequest ProfileRequest(int index, bool hybrid) const;
  VekBody* FindMasterGuideSupport() const;

  RunData& run_;
  std::optional<bool> clones_profiles_;
  VekFrFCompositeCurveRef master_guide_curve_;
  int master_profile_ = -1;
  VekFrFCompositeCurveRef master_profile_curve_;
};

}  // namespace korvex::sweep
