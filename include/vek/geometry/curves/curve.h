#pragma once

#include <vek/geometry/geometry.h>
#include <vek/geometry/parameters.h>
#include <vek/math/box.h>
#include <vek/math/plane.h>

#include <optional>
#include <vector>

/// A point of a curve with its derivatives. Those above the order that was asked for have no meaning.
struct VekCrvEvalResult {
  VekMathPoint point;
  VekMathVector d1;
  VekMathVector d2;
  VekMathVector d3;
};

/// The straight curve origin + t x velocity.
struct VekLineForm {
  VekMathPoint origin;
  VekMathVector velocity;
};

/// The closed curve center + first x cos(t / scale) + second x sin(t / scale). `first` and `second` are conjugate half
/// diameters: they need not be perpendicular.
struct VEK_API VekEllipseForm {
  VekMathPoint center;
  VekMathVector first;
  VekMathVector second;
  double scale = 1;

  bool IsCircular() const;
  /// The radius of a circle.
  double GetRadius() const { return first.Norm(); }
  /// The plane about whose normal the curve turns counter-clockwise, with its origin at the centre.
  VekMathPlane GetPlane() const { return {center, first, second}; }
  /// The value of t / scale at an end of the major axis; 0 for a circle.
  double GetMajorAxisAngle() const;
  /// The same curve with `first` at t / scale = `angle`, from where its parameter starts anew.
  VekEllipseForm StartedAt(double angle) const;
};

/// A curve in space. Its current limits, which callers may change, lie within its maximal limits; evaluation works
/// beyond both.
class VEK_API VekCurve : public VekGeometry {
 public:
  VEK_GEOMETRY_CLASS(VekCurve, VekGeometry, kCurve);

  virtual VekMathPoint EvalPoint(VekCrvParam param) const;
  /// The point and the derivatives up to `order`, which is at most 3.
  VekCrvEvalResult Eval(VekCrvParam param, int order = 1, VekKnotSide side = VekKnotSide::kInside) const {
    return Evaluate(param, order, IsBefore(param, side));
  }
  VekMathVector EvalFirstDeriv(VekCrvParam param) const { return Eval(param).d1; }
  /// The unit tangent, also where the first derivative vanishes. It is null on a curve that is a single point.
  VekMathVector EvalTangent(VekCrvParam param, VekKnotSide side = VekKnotSide::kInside) const;
  VekMathPoint GetStartPoint() const { return EvalPoint(limits_.low); }
  VekMathPoint GetEndPoint() const { return EvalPoint(limits_.high); }

  const VekCrvLimits& GetLimits() const { return limits_; }
  /// Limits beyond the maximal ones are an error. On a periodic curve they may lie anywhere and span up to a period.
  void SetLimits(const VekCrvLimits& limits);
  /// On a periodic curve, one period that holds the current limits.
  VekCrvLimits GetMaxLimits() const;
  virtual std::optional<double> GetPeriod() const { return std::nullopt; }
  /// Whether the ends at the current limits meet, within `tolerance`.
  bool IsClosed(double tolerance) const { return GetStartPoint().DistanceTo(GetEndPoint()) <= tolerance; }

  /// The knots strictly inside `limits`, in increasing order.
  virtual std::vector<VekKnot> GetInnerKnots(const VekCrvLimits& limits) const;
  /// The ends of `limits` and, between them, the knots at which the derivative of `order` may jump: by default the
  /// bounds of all arcs.
  std::vector<double> GetKnots(const VekCrvLimits& limits, int order = kVekAllKnots) const;
  std::vector<double> GetKnots() const { return GetKnots(limits_); }

  /// The smallest box round the curve.
  VekMathBox GetBox(const VekCrvLimits& limits) const;
  VekMathBox GetBox() const { return GetBox(limits_); }

  /// The curve as a line, where its kind makes it one: a line, a p-line along a ruling, an edge curve on these.
  virtual std::optional<VekLineForm> AsLine() const { return std::nullopt; }
  /// The curve as an ellipse or a circle, where its kind makes it one: also a p-conic on a plane, or a parallel.
  virtual std::optional<VekEllipseForm> AsEllipse() const { return std::nullopt; }
  std::optional<VekEllipseForm> AsCircle() const;

 protected:
  /// The constructor of a concrete class ends with SetLimits.
  explicit VekCurve(VekGeoFactory& factory) : VekGeometry(factory) {}

  /// At a knot, `before` chooses the arc that ends there.
  virtual VekCrvEvalResult Evaluate(VekCrvParam param, int order, bool before) const = 0;
  /// The range on which the curve is defined; its first period if it is periodic.
  virtual VekCrvLimits GetDomain() const = 0;

  bool IsBefore(VekCrvParam param, VekKnotSide side) const {
    return side == VekKnotSide::kBefore || (side == VekKnotSide::kInside && param == limits_.high);
  }

 private:
  VekCrvLimits limits_;
};
