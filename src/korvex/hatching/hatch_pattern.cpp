/*
 * Adapts VekPolyHatchGenericPattern2D to the VekTarnGenericHatchPattern interface by passing every
 * call to the one pattern it holds. The bridge has no state of its own, so iteration and added
 * line families live in that pattern. Each call of the factory function allocates a new bridge and
 * keeps no hold on it.
 */
#include <korvex/hatching/hatch_pattern.h>

namespace {

class VekGenericHatchPatternBridge final : public VekTarnGenericHatchPattern {
 public:
  void Begin() override { pattern_.Begin(); }
  unsigned char End() const override { return pattern_.End(); }
  void operator++() override { ++pattern_; }
  double GetAngle() const override { return pattern_.GetAngle(); }
  void GetOrigin(VekMathPoint2D& origin) const override { pattern_.GetOrigin(origin); }
  void GetOffset(double offset[2]) const override { pattern_.GetOffset(offset); }
  unsigned char GetDashedLinePattern(VekRawColldouble& dashes) const override {
    return pattern_.GetDashedLinePattern(dashes);
  }
  void AddLineFamily(double angle, const VekMathPoint2D& origin, const double offset[2],
                     const VekRawColldouble& dashes) override {
    pattern_.AddLineFamily(angle, origin, offset, dashes);
  }

 private:
  VekPolyHatchGenericPattern2D pattern_;
};

}  // namespace

VekTarnGenericHatchPattern* VekCreateGenericHatchPatternBridge() { return new VekGenericHatchPatternBridge; }
