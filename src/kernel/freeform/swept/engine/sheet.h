#pragma once

#include "freeform/swept/engine/sheet_chart.h"
#include "freeform/swept/engine/strip.h"

namespace vek::freeform {

/// The surface of one arc of the profile along a strip, which must outlive it.
class Sheet final : public VekExtrudedSweepSurface {
 public:
  /// Without a chart, the surface is the strip's fit.
  Sheet(const Strip& strip, int profile_arc, std::optional<SheetChart> chart);

  VekSurface& GetExtrudedSurface() const override { return *chart_.surface; }
  Parametrization GetParametrization() const override { return chart_.parametrization; }
  VekSurParam GetEquivalentPoint(VekCrvParam on_profile, VekCrvParam on_guide) const override {
    return chart_.map(on_profile, on_guide);
  }
  VekPCurve* CreateParallelPCurve(VekCrvParam on_profile, const VekCrvLimits& on_guide) const override;
  VekPCurve* CreateMeridianPCurve(const VekCrvLimits& on_profile, VekCrvParam on_guide) const override;

  Twist IsTwisted() const override;
  std::vector<VekSurface*> CreateTwistedPieces() const override;
  bool IsTooSharp() const override;

  /// Whatever the settings.
  std::vector<VekMathInterval> GetTwistedAreas() const;

 private:
  const std::vector<VekCrvLimits>& GetTwists() const;

  const Strip& strip_;
  int profile_arc_;
  SheetChart chart_;
  mutable std::optional<std::vector<VekCrvLimits>> twists_;
  mutable std::optional<bool> is_wrapped_;
};

/// The surfaces of a sweep that has run.
struct SheetGrid {
  SweepContext context;
  const VekFrFCompositeCurve& guide;  ///< The master guide as it is now.
  std::vector<std::unique_ptr<Strip>> strips = {};
  /// By arc of the guide, then of the profile; null where no area is swept.
  std::vector<std::vector<std::unique_ptr<Sheet>>> sheets = {};
};

}  // namespace vek::freeform
