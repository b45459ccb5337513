#pragma once

#include <vek/geometry/surfaces/surface.h>

// Surfaces traced by a profile curve, whose parameter is their u. Given an edge curve, they keep its leaf curve, so
// that the edge curve can hold p-curves on them.

/// profile(u) + v x velocity.
class VEK_API VekTabulatedCylinder : public VekSurface {
 public:
  VEK_GEOMETRY_CLASS(VekTabulatedCylinder, VekSurface, kTabulatedCylinder);

  VekCurve& GetProfile() const { return *profile_; }
  VekMathDirection GetDirection() const { return velocity_; }
  /// A unit vector, unless the surface is a scaled copy.
  const VekMathVector& GetVelocity() const { return velocity_; }

  VekMathPoint EvalPoint(const VekSurParam& param) const override;
  std::optional<double> GetPeriod(VekSurDirection direction) const override;
  std::vector<VekKnot> GetInnerKnots(VekSurDirection direction, const VekCrvLimits& limits) const override;
  VekIsoShape GetIsoShape(VekSurDirection running) const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekTabulatedCylinder(VekGeoFactory& factory, VekCurve& profile, const VekMathVector& velocity,
                       const VekSurLimits& limits);

  VekSurEvalResult Evaluate(const VekSurParam& param, int order, Before before) const override;
  VekSurLimits GetDomain() const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  VekRef<VekCurve> profile_;
  VekMathVector velocity_;
};

/// profile(u), turned right-handedly about an axis by the angle v / scale. The scale is by default the largest distance
/// of the profile from the axis.
class VEK_API VekRevolutionSurface : public VekSurface {
 public:
  VEK_GEOMETRY_CLASS(VekRevolutionSurface, VekSurface, kRevolutionSurface);

  VekCurve& GetProfile() const { return *profile_; }
  const VekMathPoint& GetAxisOrigin() const { return origin_; }
  const VekMathDirection& GetAxisDirection() const { return axis_; }
  double GetScale() const { return scale_; }
  double GetAngle(double v) const { return v / scale_; }
  double GetParamOfAngle(double angle) const { return angle * scale_; }

  std::optional<double> GetPeriod(VekSurDirection direction) const override;
  std::vector<VekKnot> GetInnerKnots(VekSurDirection direction, const VekCrvLimits& limits) const override;
  VekIsoShape GetIsoShape(VekSurDirection running) const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekRevolutionSurface(VekGeoFactory& factory, VekCurve& profile, const VekMathPoint& origin,
                       const VekMathDirection& axis, double scale, const VekSurLimits& limits);

  VekSurEvalResult Evaluate(const VekSurParam& param, int order, Before before) const override;
  VekSurLimits GetDomain() const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  VekRef<VekCurve> profile_;
  VekMathPoint origin_;
  VekMathDirection axis_;
  double scale_;
};
