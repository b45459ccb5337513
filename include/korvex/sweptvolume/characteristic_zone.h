#pragma once

#include <vek/freeform/motion/body_motion.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

/// The characteristic zone of a smooth tool body under a motion at one time: on side -1 the ingress zone, the faces
/// behind the motion, which bound the swept volume at the start of a piece; on side +1 the egress zone, the faces ahead
/// of it; on side 0 the grazing wire between them. A tool with sharp edges or an open boundary gives no result.
class KORVEX_API VekTopCharacteristicZone final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopCharacteristicZone, VekTopOperator);

  VekTopCharacteristicZone(VekGeoFactory* factory, const VekTopData* top_data, const VekBody& tool,
                           const VekBodyMotion& motion, double time, int side);

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;

 private:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

  VekRef<const VekBody> tool_;
  VekBodyMotion motion_;
  double time_;
  int side_;
};

/// The caller deletes the operator, or hands it to `DeleteVekTopCharacteristicZoneOperator`.
KORVEX_API VekTopCharacteristicZone* VekCreateTopCharacteristicZone(VekGeoFactory* factory, const VekTopData* top_data,
                                                                    const VekBody* tool, const VekBodyMotion& motion,
                                                                    double time, int side);
/// Deletes the operator and clears the pointer.
KORVEX_API void DeleteVekTopCharacteristicZoneOperator(VekTopCharacteristicZone*& op);
