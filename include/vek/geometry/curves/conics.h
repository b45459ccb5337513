#pragma once

#include <vek/geometry/curves/curve.h>

/// A conic section: origin + first x f(x) + second x g(x), with perpendicular vectors and x = parameter / scale.
class VEK_API VekConic : public VekCurve {
 public:
  VEK_GEOMETRY_CLASS(VekConic, VekCurve, kConic);

  struct Shape {
    VekMathPoint origin;
    VekMathVector first;
    VekMathVector second;
    double scale = 1;
  };

  const Shape& GetShape() const { return shape_; }
  /// The plane of the conic, with its directions along the axes.
  VekMathPlane GetPlane() const { return {shape_.origin, shape_.first, shape_.second}; }
  /// The centre; the vertex of a parabola.
  const VekMathPoint& GetCenter() const { return shape_.origin; }
  double GetScale() const { return shape_.scale; }
  double GetAngle(VekCrvParam param) const { return param / shape_.scale; }
  VekCrvParam GetParamOfAngle(double angle) const { return angle * shape_.scale; }

  VekMathPoint EvalPoint(VekCrvParam param) const override;
  std::optional<double> GetPeriod() const override;
  std::optional<VekEllipseForm> AsEllipse() const override;

 protected:
  enum class Family : char { kElliptic, kHyperbolic, kParabolic };

  VekConic(VekGeoFactory& factory, Family family, const Shape& shape, const VekCrvLimits& limits);

  template <class Conic>
  VekGeometry* CloneAs(VekCloneManager& manager) const;
  template <class Conic>
  static VekGeometry* ReadAs(VekObjectReader& reader);

 private:
  VekCrvEvalResult Evaluate(VekCrvParam param, int order, bool before) const override;
  VekCrvLimits GetDomain() const override;
  void Write(VekObjectWriter& writer) const override;

  Shape shape_;
  Family family_;
};

/// (cos x, sin x) on two equal vectors. The scale is the radius by default, which makes the parameter arc length.
class VEK_API VekCircle : public VekConic {
 public:
  VEK_GEOMETRY_CLASS(VekCircle, VekConic, kCircle);

  double GetRadius() const { return GetShape().first.Norm(); }

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekCircle(VekGeoFactory& factory, const Shape& shape, const VekCrvLimits& limits);
  VekGeometry* Clone(VekCloneManager& manager) const override;
};

/// (cos x, sin x). The scale is the mean of the two radii by default.
class VEK_API VekEllipse : public VekConic {
 public:
  VEK_GEOMETRY_CLASS(VekEllipse, VekConic, kEllipse);

  double GetFirstRadius() const { return GetShape().first.Norm(); }
  double GetSecondRadius() const { return GetShape().second.Norm(); }

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekEllipse(VekGeoFactory& factory, const Shape& shape, const VekCrvLimits& limits);
  VekGeometry* Clone(VekCloneManager& manager) const override;
};

/// (cosh x, sinh x): one branch.
class VEK_API VekHyperbola : public VekConic {
 public:
  VEK_GEOMETRY_CLASS(VekHyperbola, VekConic, kHyperbola);

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekHyperbola(VekGeoFactory& factory, const Shape& shape, const VekCrvLimits& limits);
  VekGeometry* Clone(VekCloneManager& manager) const override;
};

/// (x^2, x).
class VEK_API VekParabola : public VekConic {
 public:
  VEK_GEOMETRY_CLASS(VekParabola, VekConic, kParabola);

  double GetFocalLength() const { return GetShape().second.SquareNorm() / (4 * GetShape().first.Norm()); }

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekParabola(VekGeoFactory& factory, const Shape& shape, const VekCrvLimits& limits);
  VekGeometry* Clone(VekCloneManager& manager) const override;
};
