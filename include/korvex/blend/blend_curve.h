#pragma once

#include <vek/base/export.h>
#include <vek/topology/operator/top_operator.h>

/// Builds a curve that joins a point on one wire to a point on another, leaving each wire smoothly, and gives it as a
/// wire body. The result body is made at the first successful run; later runs replace its wire in place, and compute
/// again only what a setting changed.
///
/// Sides are 1 and 2; any other throws `VekKorvexInputError` 0x20003 "Side". A side leaves its wire along (its
/// orientation) x (the wire's tangent at the point). `Run` throws "TopOpInPtNotLyingOnWire" for a point off its wire,
/// and returns -999, with no new result, when the curve cannot be made (the two points fall together).
class KORVEX_API VekTopologicalBlendCurve : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopologicalBlendCurve, VekTopOperator);

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }

  /// Replaces the wire of a side.
  virtual void SetWire(int side, VekBody* wire) = 0;
  /// Replaces the point of a side: a body of one vertex.
  virtual void SetPoint(int side, VekBody* point) = 0;
  /// The continuity with the wire: 0 the point, 1 (the default) the tangent, 2 the curvature too. Returns 1.
  virtual int SetSideOption(int side, int continuity) = 0;
  /// +1 leaves the wire along its direction, -1 against it. The default is +1; any other value makes `Run` throw.
  virtual void SetOrientation(int side, int orientation) = 0;
  /// Sets, and gives, the orientation that leaves the wire beyond its longer part: +1 when more of the wire lies
  /// before the point than after it.
  virtual void ComputeOrientation(int side, int* orientation) = 0;
  /// The tension, positive: the speed at which the curve leaves the side, in chords, from continuity 1 on. The default
  /// is 1. Returns 1.
  virtual int SetSideValue1(int side, double tension) = 0;
  /// The curvature tension, at continuity 2: the part, in chords, of the acceleration along the tangent, which changes
  /// the speed and bends nothing. The default is 0. Returns 1.
  virtual int SetSideValue2(int side, double tension) = 0;
  /// Not 0: the result also holds the side's wire, cut at the point, the part that the curve continues.
  virtual void SetParallelExtremity(int side, int option) = 0;

 protected:
  VekTopologicalBlendCurve(VekGeoFactory* factory, const VekTopData* top_data, VekBodyFreezeMode freeze_mode)
      : VekTopOperator(factory, top_data, freeze_mode) {}
};

/// All four bodies and the factory must be given, else `VekKorvexInputError` 0x20002. The caller deletes the operator.
KORVEX_API VekTopologicalBlendCurve* VekCreateTopologicalBlendCurve(VekGeoFactory* factory, VekTopData* top_data,
                                                                    VekBody* first_wire, VekBody* first_point,
                                                                    VekBody* second_wire, VekBody* second_point);
/// The older form, at the newest level, reporting to `journal`. `unused` is not read. With skill 0 it has run.
KORVEX_API VekTopologicalBlendCurve* CreateTopologicalBlendCurve(VekGeoFactory* factory, VekBody* first_wire,
                                                                 VekBody* first_point, VekBody* second_wire,
                                                                 VekBody* second_point, VekBody* unused,
                                                                 VekBodyFreezeMode freeze_mode,
                                                                 VekNoxJournalList* journal, int skill);
/// Deletes the operator and nulls the pointer.
KORVEX_API void Remove(VekTopologicalBlendCurve*& blend);
