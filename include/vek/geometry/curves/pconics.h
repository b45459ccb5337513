#pragma once

#include <vek/geometry/curves/pcurve.h>

/// The closed curve center + first x cos(t / scale) + second x sin(t / scale) of a parameter plane.
class VEK_API VekPConic : public VekPCurve {
 public:
  VEK_GEOMETRY_CLASS(VekPConic, VekPCurve, kPConic);

  /// `first` and `second` are conjugate half diameters: they need not be perpendicular, and may turn either way.
  struct Shape {
    VekSurParam center;
    VekSurParam first;
    VekSurParam second;
    double scale = 1;
  };

  /// A new, claimed p-circle if the shape is circular, else a p-ellipse.
  static VekPConic* Create(VekSurface& surface, const Shape& shape, const VekCrvLimits& limits);

  const Shape& GetShape() const { return shape_; }
  const VekSurParam& GetCenter() const { return shape_.center; }
  double GetScale() const { return shape_.scale; }
  /// The angle from `first`.
  double GetAngle(VekCrvParam param) const { return param / shape_.scale; }
  VekCrvParam GetParamOfAngle(double angle) const { return angle * shape_.scale; }

  VekPCurve* CopyOnto(VekSurface& surface, const VekSurParamMap& map = {}) const override;
  std::optional<double> GetPeriod() const override { return Vek2PI * shape_.scale; }
  std::optional<VekEllipseForm> AsEllipse() const override;

 protected:
  VekPConic(VekGeoFactory& factory, VekSurface& surface, const Shape& shape, const VekCrvLimits& limits);

  template <class Conic>
  static VekGeometry* ReadAs(VekObjectReader& reader);

 private:
  VekPCrvEvalResult EvaluateUV(VekCrvParam param, int order, bool before) const override;
  VekCrvLimits GetDomain() const override { return {0, Vek2PI * shape_.scale}; }
  void Write(VekObjectWriter& writer) const override;

  Shape shape_;
};

/// A circle of a parameter plane. The scale is the radius by default.
class VEK_API VekPCircle : public VekPConic {
 public:
  VEK_GEOMETRY_CLASS(VekPCircle, VekPConic, kPCircle);

  double GetRadius() const { return GetShape().first.Norm(); }

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekPCircle(VekGeoFactory& factory, VekSurface& surface, const Shape& shape, const VekCrvLimits& limits);
};

/// An ellipse of a parameter plane. The scale is the mean of the two radii by default.
class VEK_API VekPEllipse : public VekPConic {
 public:
  VEK_GEOMETRY_CLASS(VekPEllipse, VekPConic, kPEllipse);

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekPEllipse(VekGeoFactory& factory, VekSurface& surface, const Shape& shape, const VekCrvLimits& limits)
      : VekPConic(factory, surface, shape, limits) {}
};
