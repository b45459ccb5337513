#pragma once

#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/surface.h>

#include <memory>

namespace vek::geometry {
class SurfaceSpline;
}

/// A tensor-product B-spline surface, rational or not. Beyond its knots it continues its border patches.
class VEK_API VekNurbsSurface : public VekSurface {
 public:
  VEK_GEOMETRY_CLASS(VekNurbsSurface, VekSurface, kNurbsSurface);

  const VekKnotVector& GetKnotVector(VekSurDirection direction) const;
  bool IsRational() const;
  VekNurbsSurfaceData GetData() const;
  /// The curve on which `constant` has `value`, with the parameter of the other direction.
  VekNurbsCurveData GetIsoData(VekSurDirection constant, double value) const;
  /// Gives this very object another shape, and limits that span its knots. What uses the surface follows, so the new
  /// shape should extend the old one.
  void Redefine(const VekNurbsSurfaceData& data);
  const vek::geometry::SurfaceSpline& GetSpline() const { return *spline_; }

  VekMathPoint EvalPoint(const VekSurParam& param) const override;
  std::optional<double> GetPeriod(VekSurDirection direction) const override;
  std::vector<VekKnot> GetInnerKnots(VekSurDirection direction, const VekCrvLimits& limits) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 protected:
  VekNurbsSurface(VekGeoFactory& factory, const VekNurbsSurfaceData& data);
  ~VekNurbsSurface() override;

  VekSurEvalResult Evaluate(const VekSurParam& param, int order, Before before) const override;
  VekSurLimits GetDomain() const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

 private:
  std::unique_ptr<vek::geometry::SurfaceSpline> spline_;
};
