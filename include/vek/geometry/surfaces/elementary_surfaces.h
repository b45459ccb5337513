#pragma once

#include <vek/geometry/surfaces/surface.h>
#include <vek/math/axis.h>

/// A plane, cylinder, cone, sphere or torus. Each parameter is a scale times a natural coordinate, an angle in radians
/// or a length; the default scales make the parameters close to arc length. Those that turn round an axis have u round
/// the frame's third direction, and a normal that points outwards unless the frame is left-handed.
class VEK_API VekElementarySurface : public VekSurface {
 public:
  VEK_GEOMETRY_CLASS(VekElementarySurface, VekSurface, kElementarySurface);

  /// An orthonormal frame, and the scales.
  struct Placement {
    VekMathAxis frame;
    VekSurParam scales = {1, 1};
  };

  const VekMathAxis& GetAxis() const { return placement_.frame; }
  const Placement& GetPlacement() const { return placement_; }
  double GetScale(VekSurDirection direction) const { return placement_.scales[direction]; }
  VekSurParam ToNatural(const VekSurParam& param) const {
    return {param.u / placement_.scales.u, param.v / placement_.scales.v};
  }
  VekSurParam FromNatural(const VekSurParam& natural) const {
    return {natural.u * placement_.scales.u, natural.v * placement_.scales.v};
  }
  /// The parameters of the nearest point of the unbounded surface, in the periods nearest to the current limits.
  VekSurParam GetParam(const VekMathPoint& point) const;

 protected:
  /// A meridian (distance from the axis, height) and its three derivatives by the natural v.
  struct Meridian {
    double radius[4] = {};
    double height[4] = {};
  };

  VekElementarySurface(VekGeoFactory& factory, const Placement& placement);

  /// The natural coordinates of the foot of a point given in the frame.
  virtual VekSurParam Invert(const VekMathPoint& local) const = 0;
  VekSurEvalResult Revolve(const Meridian& meridian, double u, int order) const;
  Placement MapPlacement(const VekCloneManager& manager, bool u_is_length, bool v_is_length) const;
  void WritePlacement(VekObjectWriter& writer) const;
  static Placement ReadPlacement(VekObjectReader& reader);

 private:
  Placement placement_;
};

/// Natural coordinates: the lengths along the first two directions. Its frame is always right-handed.
class VEK_API VekPlane : public VekElementarySurface {
 public:
  VEK_GEOMETRY_CLASS(VekPlane, VekElementarySurface, kPlane);

  VekMathPlane GetMathPlane() const;

  VekMathPoint EvalPoint(const VekSurParam& param) const override;
  VekIsoShape GetIsoShape(VekSurDirection) const override { return VekIsoShape::kLine; }

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekPlane(VekGeoFactory& factory, const Placement& placement, const VekSurLimits& limits);

  VekSurParam Invert(const VekMathPoint& local) const override { return {local.x, local.y}; }
  VekSurEvalResult Evaluate(const VekSurParam& param, int order, Before before) const override;
  VekSurLimits GetDomain() const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;
};

/// Natural coordinates: the angle and the height. The scale of u is the radius by default.
class VEK_API VekCylinder : public VekElementarySurface {
 public:
  VEK_GEOMETRY_CLASS(VekCylinder, VekElementarySurface, kCylinder);

  double GetRadius() const { return radius_; }

  std::optional<double> GetPeriod(VekSurDirection direction) const override;
  VekIsoShape GetIsoShape(VekSurDirection running) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekCylinder(VekGeoFactory& factory, const Placement& placement, double radius, const VekSurLimits& limits);

  VekSurParam Invert(const VekMathPoint& local) const override;
  VekSurEvalResult Evaluate(const VekSurParam& param, int order, Before before) const override;
  VekSurLimits GetDomain() const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  double radius_;
};

/// One nappe of a cone. Natural coordinates: the angle, and the length along a ruling from the plane of the frame. The
/// scale of u is by default the largest radius within the limits it was made with.
class VEK_API VekCone : public VekElementarySurface {
 public:
  VEK_GEOMETRY_CLASS(VekCone, VekElementarySurface, kCone);

  /// The radius in the plane of the frame.
  double GetRadius() const { return radius_; }
  /// The angle between the axis and a ruling; negative when the cone narrows along the axis.
  double GetHalfAngle() const { return half_angle_; }
  VekMathPoint GetApex() const { return EvalPoint({0, GetApexParam()}); }
  /// The v of the apex, at which the maximal limits end.
  double GetApexParam() const;

  std::optional<double> GetPeriod(VekSurDirection direction) const override;
  VekIsoShape GetIsoShape(VekSurDirection running) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekCone(VekGeoFactory& factory, const Placement& placement, double radius, double half_angle,
          const VekSurLimits& limits);

  VekSurParam Invert(const VekMathPoint& local) const override;
  VekSurEvalResult Evaluate(const VekSurParam& param, int order, Before before) const override;
  VekSurLimits GetDomain() const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  double radius_;
  double half_angle_;
};

/// Natural coordinates: the longitude and the latitude. Both scales are the radius by default.
class VEK_API VekSphere : public VekElementarySurface {
 public:
  VEK_GEOMETRY_CLASS(VekSphere, VekElementarySurface, kSphere);

  const VekMathPoint& GetCenter() const { return GetAxis().GetOrigin(); }
  double GetRadius() const { return radius_; }

  std::optional<double> GetPeriod(VekSurDirection direction) const override;
  VekIsoShape GetIsoShape(VekSurDirection) const override { return VekIsoShape::kCircle; }

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekSphere(VekGeoFactory& factory, const Placement& placement, double radius, const VekSurLimits& limits);

  VekSurParam Invert(const VekMathPoint& local) const override;
  VekSurEvalResult Evaluate(const VekSurParam& param, int order, Before before) const override;
  VekSurLimits GetDomain() const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  double radius_;
};

/// Natural coordinates: the angle round the axis, and the angle round the tube from its outer equator. The scales are
/// by default the larger radius and the minor one. The minor radius may exceed the major one.
class VEK_API VekTorus : public VekElementarySurface {
 public:
  VEK_GEOMETRY_CLASS(VekTorus, VekElementarySurface, kTorus);

  double GetMajorRadius() const { return major_radius_; }
  double GetMinorRadius() const { return minor_radius_; }

  std::optional<double> GetPeriod(VekSurDirection direction) const override { return Vek2PI * GetScale(direction); }
  VekIsoShape GetIsoShape(VekSurDirection) const override { return VekIsoShape::kCircle; }

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekTorus(VekGeoFactory& factory, const Placement& placement, double major_radius, double minor_radius,
           const VekSurLimits& limits);

  VekSurParam Invert(const VekMathPoint& local) const override;
  VekSurEvalResult Evaluate(const VekSurParam& param, int order, Before before) const override;
  VekSurLimits GetDomain() const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  double major_radius_;
  double minor_radius_;
};
