#pragma once

#include <vek/base/list.h>
#include <vek/topology/operator/top_operator.h>

/// Computes a spine wire from profiles (wires, planar single-face shells or planes) and guides: a smooth curve that
/// crosses each profile's plane at a right angle, as the implicit spine of a loft does.
///
/// Profile numbers count from 1. A bad profile number or an imposed point that is no point throws
/// "TopOpIntSweepInternalError_ERR_7500".
class KORVEX_API VekTopSpine : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopSpine, VekTopOperator);

  virtual void SetGuides(const VekListPtrVekGeometry& guides) = 0;
  /// 0 none, 1 at both end profiles, 2 at the first, 3 at the last; any other value is 1.
  virtual void SetRelimitationMode(int mode) = 0;
  /// For a wire profile, a body or face that it lies on; for an end profile, a plane to which the surface is tangent.
  virtual void SetProfileContinuityGeometry(int profile, VekGeometry* geometry) = 0;
  /// A point, or a body of one vertex, that the spine passes through in the plane of that profile.
  virtual void SetImposedPoint(int profile, VekGeometry* point) = 0;
  /// The spine is for an extrapolation: each plane holds it at its own origin.
  virtual void SetImplicitSpineForExtrapol() = 0;
  /// The sign of the start tangent against the first profile's normal; 0 leaves it free.
  virtual void SetFirstNormalOrn(int orientation) = 0;
  /// With `g1_mode`, one arc between each two profiles, with the continuity given at each (for an extrapolation).
  virtual void SetContinuityAtVertex(int g1_mode, const VekRawCollint& continuities) = 0;

  void SetTargetContinuity(int g1_mode, VekRawCollint continuities) { SetContinuityAtVertex(g1_mode, continuities); }

 protected:
  VekTopSpine(VekGeoFactory& factory, const VekTopData& top_data) : VekTopOperator(factory, top_data) {}
};

/// The caller deletes the operator, or hands it to `Remove`. A null factory or top data throws a `VekKorvexInputError`
/// 0x20002.
KORVEX_API VekTopSpine* VekCreateTopSpine(VekGeoFactory* factory, VekTopData* top_data,
                                          const VekListPtrVekGeometry& profiles);
KORVEX_API void Remove(VekTopSpine*& spine);
