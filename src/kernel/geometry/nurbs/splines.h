#pragma once

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/surface.h>

#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>

// What evaluates our NURBS: Open CASCADE's B-splines, through the adaptors that cache the current span.

namespace vek::geometry {

inline std::optional<double> PeriodOf(const VekKnotVector& knots) {
  return knots.periodic ? std::optional(knots.GetLimits().Span()) : std::nullopt;
}

class CurveSpline {
 public:
  /// Invalid data is a kernel error.
  explicit CurveSpline(const VekNurbsCurveData& data);

  const VekKnotVector& GetKnots() const { return knots_; }
  const Handle(Geom_BSplineCurve) & GetHandle() const { return handle_; }

  VekMathPoint EvalPoint(double param) const;
  VekCrvEvalResult Evaluate(double param, int order, bool before) const;

 private:
  VekKnotVector knots_;
  Handle(Geom_BSplineCurve) handle_;
  GeomAdaptor_Curve adaptor_;
};

class SurfaceSpline {
 public:
  /// Invalid data is a kernel error.
  explicit SurfaceSpline(const VekNurbsSurfaceData& data);

  const VekKnotVector& GetKnots(VekSurDirection direction) const {
    return direction == VekSurDirection::kU ? u_knots_ : v_knots_;
  }
  const Handle(Geom_BSplineSurface) & GetHandle() const { return handle_; }

  VekMathPoint EvalPoint(const VekSurParam& param) const;
  VekSurEvalResult Evaluate(const VekSurParam& param, int order, bool u_before, bool v_before) const;

 private:
  VekKnotVector u_knots_;
  VekKnotVector v_knots_;
  Handle(Geom_BSplineSurface) handle_;
  GeomAdaptor_Surface adaptor_;
};

}  // namespace vek::geometry
