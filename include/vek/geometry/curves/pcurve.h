#pragma once

#include <vek/geometry/curves/curve.h>

/// A point of a p-curve in the parameter plane, with its derivatives up to the order that was asked for.
struct VekPCrvEvalResult {
  VekSurParam point;
  VekSurParam d1;
  VekSurParam d2;
  VekSurParam d3;
};

/// A curve in the parameter plane of a surface, and through it a curve in space, on one parameter.
class VEK_API VekPCurve : public VekCurve {
 public:
  VEK_GEOMETRY_CLASS(VekPCurve, VekCurve, kPCurve);

  VekSurface& GetSurface() const { return *surface_; }

  VekSurParam EvalUV(VekCrvParam param) const { return EvaluateUV(param, 0, false).point; }
  VekPCrvEvalResult EvalUV(VekCrvParam param, int order, VekKnotSide side = VekKnotSide::kInside) const {
    return EvaluateUV(param, order, IsBefore(param, side));
  }
  /// The smallest rectangle of the parameter plane round the curve.
  VekSurLimits GetUVBox(const VekCrvLimits& limits) const;
  VekSurLimits GetUVBox() const { return GetUVBox(GetLimits()); }
  /// The knots of the curve in the parameter plane, strictly inside `limits`.
  virtual std::vector<VekKnot> GetInnerUVKnots(const VekCrvLimits& limits) const;

  /// A new, claimed p-curve on `surface`: the image of this one under `map`, with the same parameter and limits.
  /// A line stays a line, and a circle stays a circle where the map allows.
  virtual VekPCurve* CopyOnto(VekSurface& surface, const VekSurParamMap& map = {}) const = 0;

  VekMathPoint EvalPoint(VekCrvParam param) const override;
  /// Its own knots, and the places where it crosses those of the surface.
  std::vector<VekKnot> GetInnerKnots(const VekCrvLimits& limits) const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

 protected:
  VekPCurve(VekGeoFactory& factory, VekSurface& surface);

  virtual VekPCrvEvalResult EvaluateUV(VekCrvParam param, int order, bool before) const = 0;
  VekCrvEvalResult Evaluate(VekCrvParam param, int order, bool before) const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;

 private:
  VekRef<VekSurface> surface_;
};
