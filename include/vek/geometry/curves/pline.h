#pragma once

#include <vek/geometry/curves/pcurve.h>

/// The straight line origin + t x velocity of a parameter plane.
class VEK_API VekPLine : public VekPCurve {
 public:
  VEK_GEOMETRY_CLASS(VekPLine, VekPCurve, kPLine);

  const VekSurParam& GetOrigin() const { return origin_; }
  const VekSurParam& GetVelocity() const { return velocity_; }
  /// The parameter of the surface that is constant along the line, if one is.
  std::optional<VekSurDirection> GetConstantDirection() const;

  VekPCurve* CopyOnto(VekSurface& surface, const VekSurParamMap& map = {}) const override;
  std::optional<VekLineForm> AsLine() const override;
  std::optional<VekEllipseForm> AsEllipse() const override;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekPLine(VekGeoFactory& factory, VekSurface& surface, const VekSurParam& origin, const VekSurParam& velocity,
           const VekCrvLimits& limits);

  VekPCrvEvalResult EvaluateUV(VekCrvParam param, int order, bool before) const override;
  VekCrvLimits GetDomain() const override;
  void Write(VekObjectWriter& writer) const override;

  VekSurParam origin_;
  VekSurParam velocity_;
};
