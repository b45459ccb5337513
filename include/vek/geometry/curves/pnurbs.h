#pragma once

#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/nurbs_data.h>

#include <memory>

namespace vek::geometry {
class CurveSpline;
}

/// A B-spline curve of a parameter plane, rational or not. Beyond its knots it continues its end arcs.
class VEK_API VekPNurbs : public VekPCurve {
 public:
  VEK_GEOMETRY_CLASS(VekPNurbs, VekPCurve, kPNurbs);

  const VekKnotVector& GetKnotVector() const;
  VekPNurbsData GetData() const;
  /// As VekNurbsCurve::Redefine.
  void Redefine(const VekPNurbsData& data);

  VekPCurve* CopyOnto(VekSurface& surface, const VekSurParamMap& map = {}) const override;
  std::optional<double> GetPeriod() const override;
  std::vector<VekKnot> GetInnerUVKnots(const VekCrvLimits& limits) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 protected:
  VekPNurbs(VekGeoFactory& factory, VekSurface& surface, const VekPNurbsData& data);
  ~VekPNurbs() override;

  VekPCrvEvalResult EvaluateUV(VekCrvParam param, int order, bool before) const override;
  VekCrvLimits GetDomain() const override;
  void Write(VekObjectWriter& writer) const override;

 private:
  std::unique_ptr<vek::geometry::CurveSpline> spline_;  // (u, v) as (x, y)
};
