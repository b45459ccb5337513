/*
 * Declares a curve adaptor that gives Open CASCADE the points and derivatives of one of our curves
 * within given limits, without converting the curve first.
 */
#pragma once

#include <vek/geometry/curves/curve.h>

#include <Adaptor3d_Curve.hxx>

namespace vek::geometry {

/// Lets Open CASCADE evaluate any of our curves, at our parameters.
class OwnCurveAdaptor : public Adaptor3d_Curve {
 public:
  OwnCurveAdaptor(const VekCurve& curve, const VekCrvLimits& limits);

  Handle(Adaptor3d_Curve) ShallowCopy() const override { return new OwnCurveAdaptor(*curve_, limits_); }
  // The new range replaces the old one and is not cut back to it. The tolerance is ignored.
  Handle(Adaptor3d_Curve) Trim(double first, double last, double) const override {
    return new OwnCurveAdaptor(*curve_, {first, last});
  }

  // Claims no analytic kind, so that Open CASCADE evaluates the curve instead of asking for its
  // line, circle or B-spline.
  GeomAbs_CurveType GetType() const override { return GeomAbs_OtherCurve; }
  double FirstParameter() const override { return limits_.low; }
  double LastParameter() const override { return limits_.high; }
  bool IsClosed() const override;
  bool IsPeriodic() const override { return curve_->GetPeriod().has_value(); }
  double Period() const override { return curve_->GetPeriod().value_or(0); }
  double Resolution(double length) const override;

  GeomAbs_Shape Continuity() const override;
  int NbIntervals(GeomAbs_Shape continuity) const override;
  void Intervals(TColStd_Array1OfReal& bounds, GeomAbs_Shape continuity) const override;

  gp_Pnt Value(double param) const override;
  void D0(double param, gp_Pnt& point) const override { point = Value(param); }
  void D1(double param, gp_Pnt& point, gp_Vec& d1) const override;
  void D2(double param, gp_Pnt& point, gp_Vec& d1, gp_Vec& d2) const override;
  void D3(double param, gp_Pnt& point, gp_Vec& d1, gp_Vec& d2, gp_Vec& d3) const override;
  gp_Vec DN(double param, int order) const override;

 private:
  VekCrvEvalResult Eval(double param, int order) const;
  std::vector<double> GetBounds(GeomAbs_Shape continuity) const;

  VekRef<const VekCurve> curve_;
  VekCrvLimits limits_;
  // The inner knots within `limits_`, read once at construction. `Trim` builds a new adaptor,
  // which reads them afresh for its range.
  std::vector<VekKnot> knots_;
};

}  // namespace vek::geometry
