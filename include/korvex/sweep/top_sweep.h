#pragma once

#include <vek/freeform/extrusion/top_extrude.h>
#include <vek/geometry/fwd.h>
#include <vek/math/fwd.h>

/// A feature's solid sweep: the area that a profile bounds on its support, swept along a guide, and combined with a
/// trim body. It runs a sweep of profile and guide as a part-design sweep, with the pulling direction as the viewing
/// direction of its moving frame.
///
/// A face profile is swept as it is. A wire profile whose wires are closed is filled on the support first; an open one
/// needs `SetProfileClosure`, and is then closed by the trim body. The solid options of VekTopExtrude apply.
class KORVEX_API VekTopSweep : public VekTopExtrude {
 public:
  VEK_META_CLASS(VekTopSweep, VekTopExtrude);

  /// An open profile runs on to the trim body, whose section closes it; closed wires are filled.
  virtual void SetProfileClosure() = 0;
  virtual void SetOperation(VekTopBooleanType operation) = 0;
  virtual void SetTrim(VekBody* trim) = 0;
  /// 0, the default: the result is the Boolean with the trim body. 1: the result is the swept solid, and the Boolean
  /// is kept beside it (GetBooleanResult).
  virtual void SetResultMode(unsigned char mode) = 0;
  bool GetAxisWasAutoInverted() override = 0;
  /// Whether profile, support, guide and trim body can make a solid sweep with the options set: `count` errors, in an
  /// array that stays the operator's until the next check. Nothing is thrown.
  virtual void HasConsistentOperandes(int& count, VekError**& errors) = 0;
  /// The same for the profile and the guide alone: the profile's wires must not cross, and the guide must be one wire.
  virtual void CheckOperands(int& count, VekError**& errors) = 0;
  VekBody* GetExtrapolatedLimitBody(int end) override = 0;
  /// A limit of the solid; see VekSweepLimit. `id` is a VekSweepLimitId.
  virtual void SetExtrudeLimit(VekSweepLimitId id, VekSweepLimitType type, unsigned char axis_reverted, double offset,
                               VekGeometry* limit = nullptr, VekBody* propagation_body = nullptr,
                               VekSweepPropagation propagation = VekSweepPropagation::kNone) = 0;
  /// The same for an end (0 start, 1 end): `type` 0 at an offset, 1 on `limit`, 2 at the next meeting with the trim
  /// body, 3 through it, 4 at the last.
  virtual void SetLimit(int end, int type, unsigned char axis_reverted, double offset,
                        VekGeometry* limit = nullptr) = 0;
  /// The viewing direction of the moving frame; null restores a frame that turns as little as it can.
  virtual void SetPullingDirection(VekMathVector* direction) = 0;
  /// How corners and cusps of the guide are crossed; see VekFrFTopologicalSweep.
  virtual void SetDiscontinuityTreatment(int mode) = 0;
  virtual void SetCuspTreatment(int mode) = 0;
  /// A surface on which a point of the section moves backwards is an error.
  virtual void SetTwistDetection(unsigned char on) = 0;
  /// Where the solid runs through itself it is the union of its parts. With `recoil` above 0 the twisted stretches
  /// are cut out, widened by that length at both ends, and the stretches left are closed and united.
  virtual void SetTwistReduction(unsigned char on, double recoil) = 0;
  /// The moving frame keeps the viewing direction on every stretch of the guide.
  virtual void ForceMultipleViewingDirMode() = 0;

 protected:
  using VekTopExtrude::VekTopExtrude;
};

/// `geometry` is the profile's support, a surface or a face; `guide` a wire; `trim` may be null. The caller deletes the
/// operator. A null support is a VekKorvexInputError 0x20001 naming "Profile support"; a null profile, "Profile"; a
/// null guide, "Guide Body"; a null factory, "Container".
KORVEX_API VekTopSweep* VekCreateTopSweep(VekGeoFactory* factory, const VekTopData* top_data, VekBody* profile,
                                          VekGeometry* geometry, VekBody* guide, VekBody* trim);
/// The same with the newest level and a journal, which may be null.
KORVEX_API VekTopSweep* VekTopCreateSweep(VekGeoFactory* factory, VekBody* profile, VekGeometry* geometry,
                                          VekBody* guide, VekBody* trim, VekNoxJournalList* journal);

/// Both do nothing for null. The fill-twist mode cuts twisted stretches out and fills them again.
KORVEX_API void ForceMultipleViewingDirMode(VekTopSweep* sweep);
KORVEX_API void ForceFillTwistMode(VekTopSweep* sweep);
