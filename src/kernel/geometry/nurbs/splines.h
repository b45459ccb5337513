#pragma once

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/surface.h>

#include <BSplSLib_Cache.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <array>

// What evaluates our NURBS: Open CASCADE's B-splines, through the adaptors that cache the current span. A surface
// keeps the polynomials of the spans it was last evaluated on, since a walk over a surface, such as a grid's rows or
// a search that goes back and forth between two places, comes back to a few spans again and again.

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
  static constexpr int kCachedSpans = 32;

  /// The polynomial of the span that holds the parameters, made when it is not among the last few used.
  const BSplSLib_Cache& SpanOf(double u, double v) const;

  VekKnotVector u_knots_;
  VekKnotVector v_knots_;
  Handle(Geom_BSplineSurface) handle_;
  GeomAdaptor_Surface adaptor_;  // for the third derivatives, which the span polynomials do not give
  mutable std::array<Handle(BSplSLib_Cache), kCachedSpans> spans_;
  mutable int next_span_ = 0;  // the slot that the next new span takes, round robin
};

}  // namespace vek::geometry
