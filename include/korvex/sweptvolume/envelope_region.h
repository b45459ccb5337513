#pragma once

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/math/interval.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

/// The envelope region that a tool sweeps over a time interval, between its ingress zone at the start and its egress
/// zone at the end: the envelope faces that the characteristic curves of the ingress zone's free boundary sweep,
/// stitched into one body. Without an ingress zone the run answers 1 and gives no body.
class KORVEX_API VekTopEnvelopeRegion final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopEnvelopeRegion, VekTopOperator);

  VekTopEnvelopeRegion(VekGeoFactory* factory, const VekTopData* top_data, const VekBodyMotion& motion,
                       const VekMathInterval& interval, const VekBody* ingress, const VekBody* egress,
                       const VekBody* tool, const VswpAxisymBodyDef* definition, double tolerance);

  /// Whether the last run's envelope region is complete.
  bool IsEnvelopeComplete() const { return complete_; }

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }
  /// Recorded with the common part only: a region is not rebuilt from a replay.
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;

 private:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

  VekBodyMotion motion_;
  VekMathInterval interval_;
  VekRef<const VekBody> ingress_;
  VekRef<const VekBody> egress_;
  VekRef<const VekBody> tool_;
  const VswpAxisymBodyDef* definition_;
  double tolerance_;
  bool complete_ = false;
};

/// Over the motion's parameter limits. The caller deletes the operator.
KORVEX_API VekTopEnvelopeRegion* VekCreateTopEnvelopeRegion(VekGeoFactory* factory, const VekTopData* top_data,
                                                            const VekBodyMotion& motion, const VekBody* ingress,
                                                            const VekBody* egress, const VekBody* tool,
                                                            const VswpAxisymBodyDef* definition, double tolerance);
/// Over the given interval.
KORVEX_API VekTopEnvelopeRegion* CreateEnvelopeRegionOperator(VekGeoFactory* factory, const VekTopData* top_data,
                                                              const VekBodyMotion& motion,
                                                              const VekMathInterval& interval, const VekBody* ingress,
                                                              const VekBody* egress, const VekBody* tool,
                                                              const VswpAxisymBodyDef* definition, double tolerance);
/// Deletes the operator and clears the pointer.
KORVEX_API void DeleteVekTopEnvelopeRegionOperator(VekTopEnvelopeRegion*& op);
