#pragma once

#include <vek/mesh/polygon_hatch.h>
#include <vek/modeling/hatching/hatch_interfaces.h>

/// Shows a host's pattern, which must outlive the bridge, to the hatching engine.
class KORVEX_API VekHatchPatternBridge2D final : public VekPolyHatchPattern2D {
 public:
  explicit VekHatchPatternBridge2D(VekTarnHatchPattern& pattern) : pattern_(&pattern) {}

  void Begin() override { pattern_->Begin(); }
  unsigned char End() const override { return pattern_->End(); }
  void operator++() override { ++*pattern_; }
  double GetAngle() const override { return pattern_->GetAngle(); }
  void GetOrigin(VekMathPoint2D& origin) const override { pattern_->GetOrigin(origin); }
  void GetOffset(double offset[2]) const override { pattern_->GetOffset(offset); }
  unsigned char GetDashedLinePattern(VekRawColldouble& dashes) const override {
    return pattern_->GetDashedLinePattern(dashes);
  }

 private:
  VekTarnHatchPattern* pattern_;
};

/// An empty pattern, which the caller fills and deletes.
extern "C" KORVEX_API VekTarnGenericHatchPattern* VekCreateGenericHatchPatternBridge();
