#pragma once

#include <vek/geometry/geometry.h>
#include <vek/geometry/parameters.h>
#include <vek/math/box.h>
#include <vek/math/point.h>

#include <optional>
#include <vector>

/// A point of a surface with its partial derivatives. Those above the order that was asked for have no meaning.
struct VekSurEvalResult {
  VekMathPoint point;
  VekMathVector du, dv;
  VekMathVector duu, duv, dvv;
  VekMathVector duuu, duuv, duvv, dvvv;
};

/// The unit normal of a surface, along Su x Sv, with its partial derivatives up to the order that was asked for.
struct VekSurNormal {
  VekMathVector normal;
  VekMathVector du, dv;
  VekMathVector duu, duv, dvv;
};

/// An iso-curve that is a single point.
struct VekSurPole {
  VekSurDirection constant = VekSurDirection::kV;
  double value = 0;
  VekMathPoint point;
};

/// What the iso-curves of one direction are, by the kind of the surface.
enum class VekIsoShape {
  kGeneral,
  kLine,    ///< straight, at constant speed
  kCircle,  ///< circular, at constant speed
};

/// A parametric surface. Its current limits, which callers may change, lie within its maximal limits; evaluation works
/// beyond both.
class VEK_API VekSurface : public VekGeometry {
 public:
  VEK_GEOMETRY_CLASS(VekSurface, VekGeometry, kSurface);

  virtual VekMathPoint EvalPoint(const VekSurParam& param) const;
  /// The point and the derivatives up to `order`, which is at most 3.
  VekSurEvalResult Eval(const VekSurParam& param, int order = 1, VekKnotSide u_side = VekKnotSide::kInside,
                        VekKnotSide v_side = VekKnotSide::kInside) const {
    return Evaluate(param, order, {IsBefore(param.u, limits_.u, u_side), IsBefore(param.v, limits_.v, v_side)});
  }
  /// The unit normal. At a pole it is the limit from inside; where there is none it is null.
  VekMathVector EvalNormal(const VekSurParam& param) const { return EvalNormal(param, 0).normal; }
  /// The unit normal with its derivatives up to `order`, which is at most 2.
  VekSurNormal EvalNormal(const VekSurParam& param, int order, VekKnotSide u_side = VekKnotSide::kInside,
                          VekKnotSide v_side = VekKnotSide::kInside) const;

  const VekSurLimits& GetLimits() const { return limits_; }
  /// Limits beyond the maximal ones are an error. In a periodic direction they may lie anywhere and span up to a
  /// period.
  void SetLimits(const VekSurLimits& limits);
  /// In a periodic direction, one period that holds the current limits.
  VekSurLimits GetMaxLimits() const;
  virtual std::optional<double> GetPeriod(VekSurDirection direction) const;
  /// Whether the borders at the two current limits of `direction` coincide within `tolerance`, periodic or not.
  bool IsClosed(VekSurDirection direction, double tolerance) const;
  /// `param`, moved by whole periods as near to `target` as it can be.
  VekSurParam NearestPeriodic(const VekSurParam& param, const VekSurParam& target) const;
  /// The borders of the current and of the maximal limits that are points, within `tolerance`.
  std::vector<VekSurPole> GetPoles(double tolerance) const;

  /// The knots of one direction strictly inside `limits`, in increasing order.
  virtual std::vector<VekKnot> GetInnerKnots(VekSurDirection direction, const VekCrvLimits& limits) const;
  /// The ends of `limits` and, between them, the knots across which the derivative of `order` may jump: by default the
  /// bounds of all patches.
  std::vector<double> GetKnots(VekSurDirection direction, const VekCrvLimits& limits, int order = kVekAllKnots) const;
  std::vector<double> GetKnots(VekSurDirection direction) const { return GetKnots(direction, limits_[direction]); }

  /// The shape of the curves along which the parameter `running` varies; see VekGeoFactory::CreateIsoCurve.
  virtual VekIsoShape GetIsoShape(VekSurDirection running) const;

  /// A box round the surface: exact for a plane, otherwise up to about a hundredth too large.
  VekMathBox GetBox(const VekSurLimits& limits) const;
  VekMathBox GetBox() const { return GetBox(limits_); }

 protected:
  /// At a knot, whether the patch that ends there is meant.
  struct Before {
    bool u = false;
    bool v = false;
  };

  /// The constructor of a concrete class ends with SetLimits.
  explicit VekSurface(VekGeoFactory& factory) : VekGeometry(factory) {}

  virtual VekSurEvalResult Evaluate(const VekSurParam& param, int order, Before before) const = 0;
  /// The rectangle on which the surface is defined; in a periodic direction, its first period.
  virtual VekSurLimits GetDomain() const = 0;

 private:
  static bool IsBefore(double param, const VekCrvLimits& limits, VekKnotSide side) {
    return side == VekKnotSide::kBefore || (side == VekKnotSide::kInside && param == limits.high);
  }

  VekSurLimits limits_;
};
