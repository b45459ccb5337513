#pragma once

#include <vek/freeform/composite/composite_curve.h>

#include "sweep/core/bodies.h"

namespace korvex::sweep {

struct RunData;

using CompositeCurves = std::vector<VekFrFCompositeCurveRef>;

/// How the composite curve of a wire is made.
struct CurveRequest {
  const VekBody* support = nullptr;
  bool non_connex = false;
  bool ignores_outside = false;
  bool hybrid = false;
  bool warns = true;
  bool must_be_on_border = false;  // Where a blend meets its support with curvature continuity.
};

/// The composite curves of the prepared guides and profiles.
class Curves {
 public:
  explicit Curves(RunData& run) : run_(run) {}

  VekFrFCompositeCurveRef CreateCCV(const VekBody& wire, const CurveRequest& request = {}) const;
  /// Null instead of an error.
  VekFrFCompositeCurveRef TryCreateCCV(const VekBody& wire, const CurveRequest& request) const;
  /// Throws the located error of a wire that is not on its support.
  VekFrFCompositeCurveRef CreateCCVOnSupport(const VekBody& wire, const CurveRequest& request) const;
  VekBody* ConvertCCVToWire(const VekFrFCompositeCurve& curve, const VekBody* pattern = nullptr) const;
  /// Prints the wire's curve when the switch for that is on.
  void TraceWireBodyAsCCV(const VekBody* wire, const VekBody* support, std::string_view label) const;

  void CreateCCVGuides();
  void CreateCCVProfiles();

  /// Null for a guide that is no wire.
  const CompositeCurves& GetGuides() const { return guides_; }
  const CompositeCurves& GetProfiles() const { return profiles_; }
  /// Whether the reference element has been passed on as the support that the guides' curves carry.
  bool GuidesCarryReference() const { return guides_carry_reference_; }
  /// A plane through the second guide, when that is a point.
  VekPlane* GetAutomaticLimitPlane() const { return automatic_limit_plane_; }
  /// Whether guides may be of several wires.
  bool AcceptsNonConnexGuides() const;
  bool CaseOfNonConnexProfileSupport() const;
  bool MustBeOnBorder(int guide) const;

 private:
  VekFrFCompositeCurveRef CreateGuideCurve(int index);
  VekFrFCompositeCurveRef CreateProfileCurve(int index) const;
  void RequireEqualArcCounts(const CompositeCurves& curves, const Bodies& bodies, const char* key) const;

  RunData& run_;
  CompositeCurves guides_;
  CompositeCurves profiles_;
  bool guides_carry_reference_ = false;
  VekRef<VekPlane> automatic_limit_plane_;
};

}  // namespace korvex::sweep
