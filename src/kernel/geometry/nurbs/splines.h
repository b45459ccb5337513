#pragma once

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/surface.h>

#include <BSplCLib_Cache.hxx>
#include <BSplSLib_Cache.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <optional>
#include <unordered_map>
#include <vector>

// What evaluates our NURBS: Open CASCADE's B-splines, through the adaptors that cache the current span. A curve or a
// surface keeps the polynomial of every span it has been evaluated on, since a walk over it, such as a grid's rows or
// a search that goes back and forth between places, comes back to the same spans again and again.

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
  /// The polynomial of the span that holds the parameter, made when it is first needed. None at the ends of the curve
  /// and beyond them, and on a periodic curve, which the adaptor evaluates its own way.
  const BSplCLib_Cache* SpanOf(double param) const;

  VekKnotVector knots_;
  Handle(Geom_BSplineCurve) handle_;
  GeomAdaptor_Curve adaptor_;                          // for the third derivatives and what SpanOf leaves to it
  mutable std::vector<Handle(BSplCLib_Cache)> spans_;  // by span of the distinct knots
  /// The span asked for last, with the parameters that the numbering gives it.
  struct LastSpan {
    double low, high;
    const BSplCLib_Cache* cache;
  };
  mutable std::optional<LastSpan> last_;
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
  /// Spans kept at most; past that the kept ones are dropped and made again as they are needed.
  static constexpr std::size_t kCachedSpans = 4096;

  /// The polynomial of the span that holds the parameters, made when it is first needed.
  const BSplSLib_Cache& SpanOf(double u, double v) const;
  /// The number of the span of the distinct knots that holds `param`, the last one beyond the end.
  static int SpanIndex(const TColStd_Array1OfReal& knots, double param, std::optional<double> period);

  VekKnotVector u_knots_;
  VekKnotVector v_knots_;
  Handle(Geom_BSplineSurface) handle_;
  GeomAdaptor_Surface adaptor_;  // for the third derivatives, which the span polynomials do not give
  mutable std::unordered_map<long long, Handle(BSplSLib_Cache)> spans_;  // by u span x v span count + v span
  /// The span asked for last, with the parameters that the numbering gives it, which most evaluations ask for again.
  struct LastSpan {
    double u_low, u_high, v_low, v_high;
    Handle(BSplSLib_Cache) cache;
  };
  mutable std::optional<LastSpan> last_;
};

}  // namespace vek::geometry
