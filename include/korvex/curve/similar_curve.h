#pragma once

#include <vek/topology/operator/top_operator.h>

/// Builds a wire that has the shape of a piece of a base curve, but starts and ends at other points, where it meets the
/// references that are given. The wire runs as the base does.
///
/// `Run` returns 1 when there is no result: the base is closed, a point is missing, or a point on the base has no
/// reference. It throws "TopOpInSimilarCurve_ERR_7102" when a point has no projection on the base,
/// "TopOpInSimilarCurve_ERR_7103" when the base's normal plane misses a reference, and "TopOpInNotLyingOn" when the
/// start and the end fall together.
class KORVEX_API VekTopSimilarCurve : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopSimilarCurve, VekTopOperator);

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;

  /// `curve` is what the point lies on: the base, the reference of that end, or null for a free point. A point of the
  /// base leads to the reference through the base's normal plane, and any other leads to the base by projection. Throws
  /// "TopOpInNotLyingOn" for a point that is off its curve.
  virtual void SetStartPoint(const VekBody* point, const VekBody* curve) = 0;
  virtual void SetEndPoint(const VekBody* point, const VekBody* curve) = 0;
  /// With trim mode 1 the result goes on along reference 1 or 2; with any other `wire_to_trim`, along both.
  virtual void SetTrimMode(int wire_to_trim, int trim_mode) = 0;
  /// Side 1 is the start and 2 the end. A reference always gives its tangent; continuity 2 adds its curvature and 3 its
  /// torsion.
  virtual void SetContinuity(int side, int continuity) = 0;

 protected:
  VekTopSimilarCurve(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};

using VekTopSimilarCurveProtected = VekTopSimilarCurve;

/// Either reference may be null. Throws for a body that is not of wires.
KORVEX_API VekTopSimilarCurve* VekCreateTopSimilarCurve(VekGeoFactory* factory, const VekTopData* top_data,
                                                        const VekBody* base, const VekBody* first_reference,
                                                        const VekBody* second_reference);
