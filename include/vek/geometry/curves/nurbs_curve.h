#pragma once

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/nurbs_data.h>

#include <memory>

namespace vek::geometry {
class CurveSpline;
}

/// A B-spline curve, rational or not. Beyond its knots it continues its end arcs.
class VEK_API VekNurbsCurve : public VekCurve {
 public:
  VEK_GEOMETRY_CLASS(VekNurbsCurve, VekCurve, kNurbsCurve);

  const VekKnotVector& GetKnotVector() const;
  bool IsRational() const;
  VekNurbsCurveData GetData() const;
  /// Gives this very object another shape, and limits that span its knots. What uses the curve follows, so the new
  /// shape should extend the old one.
  void Redefine(const VekNurbsCurveData& data);
  const vek::geometry::CurveSpline& GetSpline() const { return *spline_; }

  VekMathPoint EvalPoint(VekCrvParam param) const override;
  std::optional<double> GetPeriod() const override;
  std::vector<VekKnot> GetInnerKnots(const VekCrvLimits& limits) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 protected:
  VekNurbsCurve(VekGeoFactory& factory, const VekNurbsCurveData& data);
  ~VekNurbsCurve() override;

  VekCrvEvalResult Evaluate(VekCrvParam param, int order, bool before) const override;
  VekCrvLimits GetDomain() const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

 private:
  std::unique_ptr<vek::geometry::CurveSpline> spline_;
};
