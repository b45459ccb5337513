#pragma once

#include <korvex/sweep/sweep_codes.h>
#include <vek/base/counted.h>
#include <vek/base/list.h>
#include <vek/geometry/laws/law.h>
#include <vek/topology/body.h>
#include <vek/topology/vertex.h>

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sweep/core/level_flags.h"

class VekSectionSolverEngine;

namespace korvex::sweep {

enum class GuideType : short { kLimit = 1, kMiddle = 2, kFunctional = 3, kCenter = 4, kFirstSlope = 5, kLastSlope = 6 };
enum class LawType : short { kAngle = 1, kRadius = 2, kLength = 3, kRho = 4, kArea = 5, kScaling = 6 };

struct GuideInput {
  VekRef<VekGeometry> object;
  GuideType type;
};

/// How the surface meets a support along a guide or a profile.
struct Continuity {
  int condition = kVekSweepPointContinuity;
  VekRef<VekGeometry> support;
  VekRef<VekLaw> angle;  // Only on guides.
};

struct ProfileInput {
  VekRef<VekGeometry> object;
  Continuity continuity;
  std::optional<int> orientation = {};
};

struct LawInput {
  VekRef<VekLaw> law;
  LawType type;
  bool in_degrees = false;
};

/// A stretch of the first guide that is not swept.
struct AreaToEliminate {
  VekRef<VekVertex> start;
  VekRef<VekVertex> end;
  std::optional<int> fill_option;
};

/// The objects that the caller gave, each held for as long as it is an input. A run never changes them.
class Inputs {
 public:
  Inputs(VekFrFTopologicalSweepType type, const VekListPtrVekGeometry& guides, const VekListPtrVekGeometry& profiles);
  ~Inputs();

  /// Replaces the guides of one type in place and in order; surplus ones vanish and further ones are appended.
  void GuidesRedefinition(GuideType type, const VekListPtrVekGeometry* guides);
  /// The same for limit and middle guides, the first of which may become the spine.
  void SetSteeringGuides(GuideType type, const VekListPtrVekGeometry* guides, const LevelFlags& levels);
  void LawsRedefinition(LawType type, std::span<VekLaw* const> laws, bool in_degrees = false);
  /// For the setters that take composite laws, which report a law that is none.
  void CompositeLawsRedefinition(LawType type, std::span<VekCompositeLaw* const> laws, bool in_degrees = false);
  void SetGeneralizedGuideContinuityCondition(int guide, VekGeometry* support, VekLaw* angle, int condition);
  void SetLimitGuideSlopeCondition(int limit_guide, VekGeometry* support, VekLaw* angle);
  void SetProfileContinuityCondition(int profile, VekGeometry* support, int condition);
  void SetProfileOrientation(int profile, int orientation);
  void SetSpine(VekBody* spine, bool implicit);
  void SetReferenceElement(VekGeometry* element);
  void SetLimitingElements(int count, VekGeometry** elements);
  void SetCouplingGuides(const VekListPtrVekGeometry* guides);
  void ChooseOriginGuide(VekBody* guide, VekGeometry* element);
  void SetAreasToEliminate(const VekListPtrVekVertex& starts, const VekListPtrVekVertex& ends,
                           std::span<const int> fill_options = {});
  void SetSectionSolverEnginePrivate(VekSectionSolverEngine* engine, bool owned);

  /// The guides as a run numbers them: the functional ones behind all others.
  std::vector<GuideInput> OrderGuidesByType() const;
  /// The condition of the guide that has that number in a run.
  Continuity GetGuideContinuity(int guide) const;
  int GetNbGuidesToUse() const;
  int GetNbProfilesToUse() const { return static_cast<int>(profiles.size()); }
  int CountGuides(GuideType wanted) const;
  /// The laws of one type that are not null.
  std::vector<LawInput> GetLaws(LawType wanted) const;
  /// How many laws that are not null have this type; each is also appended to laws when given.
  int GetNbLaws(int type, VekRawCollPV* found) const;
  /// Every object given; some may be null.
  std::vector<VekGeometry*> ListObjects() const;

  bool IsAnUnspecCase() const { return IsStandardWith(1); }
  bool IsABiRailCase() const { return IsStandardWith(2); }
  bool IsALoftCase() const;
  bool IsAMiddleGuideCircleCase() const;
  bool HasComputedSection() const { return type != kVekSweepStandard && type != kVekSweepLoft; }

  const VekFrFTopologicalSweepType type;
  std::vector<GuideInput> guides;
  std::vector<Continuity> guide_continuities;
  std::vector<ProfileInput> profiles;
  std::vector<LawInput> laws;
  VekRef<VekBody> spine;
  bool spine_is_implicit = false;
  VekRef<VekGeometry> automatic_spine;  // The guide that serves when no spine is given or computed.
  VekRef<VekGeometry> reference_element;
  std::vector<VekRef<VekGeometry>> limiting_elements;
  std::vector<VekRef<VekBody>> coupling_guides;
  VekRef<VekBody> origin_guide;
  VekRef<VekGeometry> origin_guide_reference;
  std::vector<AreaToEliminate> areas_to_eliminate;
  VekSectionSolverEngine* solver = nullptr;

 private:
  bool IsStandardWith(int guide_count) const;
  bool IsAGuide(const VekGeometry* object) const;
  void SettleLoneCircleGuide(GuideType redefined, const VekListPtrVekGeometry* new_guides);
  /// The profile of that number, from 1; any other number is the internal error.
  ProfileInput& RequireProfile(int number);

  // The one guide that a circle sweep was made with counts as its centre, until a later call shows that it is a limit.
  bool circle_guide_is_provisional_ = false;
  std::unique_ptr<VekSectionSolverEngine> owned_solver_;
};

}  // namespace korvex::sweep
