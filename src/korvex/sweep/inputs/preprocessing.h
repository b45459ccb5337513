#pragma once

#include <vek/base/error.h>

#include "sweep/core/bodies.h"
#include "sweep/core/inputs.h"
#include "sweep/inputs/input_lock.h"

class VekNoxJournalList;
class VekTopExtrudeOperandChecker;

namespace korvex::sweep {

struct RunData;

/// The first stage: verifies the caller's guides and profiles, lays them down, and has them cleaned.
/// Guides and profiles are indexed from 0 here and in the later stages.
class Preprocessing {
 public:
  explicit Preprocessing(RunData& run);

  void InputDataPreprocessing();

  /// The caller's bodies, or what an explicit lay-down made of them.
  const Bodies& GetGuides() const { return guides_; }
  const Bodies& GetProfiles() const { return profiles_; }
  const std::vector<GuideType>& GetGuideTypes() const { return guide_types_; }
  VekGeometry* GetGivenGuide(int index) const { return given_guides_[index].object; }
  /// The first guide that the caller gave as that object.
  std::optional<int> FindGivenGuide(const VekGeometry* object) const;

  /// The reference element, or else the guide's own support.
  VekGeometry* GetGuideSupport(int index) const;
  VekBody* GetGuideSupportBodyNotWire(int index) const;
  VekBody* GetProfileSupportBodyNotWire(int index) const;

  /// Whether the lay-down is left to the clean.
  bool LaysDownByClean() const;
  bool HasNonC2Input() const { return has_non_c2_input_; }
  /// The border of a face profile that stands for it when twists are cut, or null.
  VekBody* GetIntermediateProfile() const { return intermediate_profile_; }

  /// What the run holds of the caller's objects, from the start of the preprocessing until the run's data go.
  InputLock& GetInputLock() { return lock_; }
  const InputLock& GetInputLock() const { return lock_; }

  /// Throws when the wire is not wholly on the support.
  VekBody* LayDownWireBody(VekNoxJournalList* journal, const VekBody& wire, const VekBody& support) const;

 private:
  void InputDataVerification();
  void CheckProfiles(const VekTopExtrudeOperandChecker& checker);
  void CheckGuides(const VekTopExtrudeOperandChecker& checker);
  void CreateIntermediateProfileBody();
  void BodiesLayDown(Bodies& bodies, VekBody* (Preprocessing::*support_of)(int) const, const char* role);
  void InputDataNonC2Analysis();
  bool IsC2(const VekBody* wire, const VekBody* support) const;

  RunData& run_;
  InputLock lock_;
  bool done_ = false;
  bool has_held_error_ = false;
  std::vector<GuideInput> given_guides_;
  std::vector<GuideType> guide_types_;
  Bodies guides_;
  Bodies profiles_;
  VekBody* intermediate_profile_ = nullptr;
  bool has_non_c2_input_;
};

}  // namespace korvex::sweep
