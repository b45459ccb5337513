#include "geometry/nurbs/splines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/occt/from_occt.h"
#include "geometry/occt/guard.h"

namespace vek::geometry {
namespace {

/// Open CASCADE evaluates a knot on the arc after it. A few hundred roundings earlier is on the arc before, with the
/// same derivatives to all but the last digits.
double StepBack(const VekKnotVector& knots, double param) {
  const VekCrvLimits limits = knots.GetLimits();
  if (!knots.periodic && param >= limits.high) return param;
  return param - 4e-14 * std::max({std::abs(param), std::abs(limits.low), std::abs(limits.high)});
}

/// How many points along each direction estimate a length.
int CountLengthSamples(const VekKnotVector& knots) { return std::clamp(4 * knots.GetControlPointCount(), 32, 1024); }

template <class PointAt>
double PolylineLength(const VekKnotVector& knots, const PointAt& point_at) {
  const int count = CountLengthSamples(knots);
  double length = 0;
  VekMathPoint previous = point_at(knots.knots.front());
  for (int i = 1; i <= count; ++i) {
    const VekMathPoint point = point_at(knots.GetLimits().At(static_cast<double>(i) / count));
    length += point.DistanceTo(std::exchange(previous, point));
  }
  return length;
}

double MeanIsoLength(const SurfaceSpline& spline, VekSurDirection running) {
  constexpr int kIsoCount = 5;
  const VekSurDirection constant = VekOtherDirection(running);
  double sum = 0;
  for (int i = 0; i < kIsoCount; ++i) {
    VekSurParam param;
    param[constant] = spline.GetKnots(constant).GetLimits().At((i + 0.5) / kIsoCount);
    sum += PolylineLength(spline.GetKnots(running), [&](double value) {
      param[running] = value;
      return spline.EvalPoint(param);
    });
  }
  return sum / kIsoCount;
}

/// Knots are left alone when the shape is a point, or when rounding would make two of them meet.
VekKnotVector Spanning(const VekKnotVector& knots, double length) {
  const VekKnotVector rescaled = knots.Rescaled({0, length});
  const auto too_close = [](double a, double b) { return b - a <= 1e-15 * b; };
  return length > 1e-9 && std::ranges::adjacent_find(rescaled.knots, too_close) == rescaled.knots.end() ? rescaled
                                                                                                        : knots;
}

}  // namespace

CurveSpline::CurveSpline(const VekNurbsCurveData& data)
    : knots_(data.knots), handle_(ToOcct(data)), adaptor_(handle_) {}

const BSplCLib_Cache* CurveSpline::SpanOf(double param) const {
  // Within the parameters that the numbering below gives the last span, it would find that span again.
  if (last_ && last_->low <= param && param < last_->high && last_->cache->IsCacheValid(param)) return last_->cache;
  const Geom_BSplineCurve& curve = *handle_;
  // The adaptor evaluates the ends by the poles next to them, whose roundings its callers may rely on.
  if (curve.IsPeriodic() || !(curve.FirstParameter() < param && param < curve.LastParameter())) return nullptr;
  const TColStd_Array1OfReal& knots = curve.Knots();
  const int count = knots.Length() - 1;
  const double* begin = &knots.First();
  const int index =
      std::clamp(static_cast<int>(std::upper_bound(begin, begin + knots.Length(), param) - begin) - 1, 0, count - 1);
  spans_.resize(count);
  Handle(BSplCLib_Cache)& span = spans_[index];
  if (span.IsNull()) {
    span = new BSplCLib_Cache(curve.Degree(), false, curve.KnotSequence(), curve.Poles(), curve.Weights());
    span->BuildCache(param, curve.KnotSequence(), curve.Poles(), curve.Weights());
  } else if (!span->IsCacheValid(param)) {
    // A parameter that the numbering places in another span than the polynomials do is still evaluated right.
    span->BuildCache(param, curve.KnotSequence(), curve.Poles(), curve.Weights());
  }
  last_ = LastSpan{knots.Value(knots.Lower() + index), knots.Value(knots.Lower() + index + 1), span.get()};
  return span.get();
}

VekMathPoint CurveSpline::EvalPoint(double param) const {
  gp_Pnt point;
  if (const BSplCLib_Cache* span = SpanOf(param)) {
    span->D0(param, point);
  } else {
    adaptor_.D0(param, point);
  }
  return FromOcct(point);
}

VekCrvEvalResult CurveSpline::Evaluate(double param, int order, bool before) const {
  if (order == 0) return {EvalPoint(param), {}, {}, {}};
  const double at = before ? StepBack(knots_, param) : param;
  gp_Pnt point;
  gp_Vec d1, d2, d3;
  const BSplCLib_Cache* span = order <= 2 ? SpanOf(at) : nullptr;
  if (order == 1) {
    span ? span->D1(at, point, d1) : adaptor_.D1(at, point, d1);
  } else if (order == 2) {
    span ? span->D2(at, point, d1, d2) : adaptor_.D2(at, point, d1, d2);
  } else {
    adaptor_.D3(at, point, d1, d2, d3);
  }
  return {at == param ? FromOcct(point) : EvalPoint(param), FromOcct(d1), FromOcct(d2), FromOcct(d3)};
}

SurfaceSpline::SurfaceSpline(const VekNurbsSurfaceData& data)
    : u_knots_(data.u_knots), v_knots_(data.v_knots), handle_(ToOcct(data)), adaptor_(handle_) {}

int SurfaceSpline::SpanIndex(const TColStd_Array1OfReal& knots, double param, std::optional<double> period) {
  const double first = knots.First();
  if (period && *period > 0) param = first + std::fmod(std::fmod(param - first, *period) + *period, *period);
  const int count = knots.Length() - 1;
  const double* begin = &knots.First();
  const int after = static_cast<int>(std::upper_bound(begin, begin + knots.Length(), param) - begin);
  return std::clamp(after - 1, 0, count - 1);
}

const BSplSLib_Cache& SurfaceSpline::SpanOf(double u, double v) const {
  // Within the parameters that the numbering below gives the last span, it would find that span again.
  if (last_ && last_->u_low <= u && u < last_->u_high && last_->v_low <= v && v < last_->v_high &&
      last_->cache->IsCacheValid(u, v))
    return *last_->cache;
  const Geom_BSplineSurface& surface = *handle_;
  const int iu =
      SpanIndex(surface.UKnots(), u, surface.IsUPeriodic() ? std::optional(surface.UPeriod()) : std::nullopt);
  const int iv =
      SpanIndex(surface.VKnots(), v, surface.IsVPeriodic() ? std::optional(surface.VPeriod()) : std::nullopt);
  const long long key = static_cast<long long>(iu) * surface.NbVKnots() + iv;
  if (spans_.size() >= kCachedSpans && !spans_.contains(key)) spans_.clear();
  Handle(BSplSLib_Cache)& span = spans_[key];
  if (span.IsNull() || !span->IsCacheValid(u, v)) {
    if (span.IsNull()) {
      span = new BSplSLib_Cache(surface.UDegree(), surface.IsUPeriodic(), surface.UKnotSequence(), surface.VDegree(),
                                surface.IsVPeriodic(), surface.VKnotSequence(), surface.Weights());
    }
    // A parameter that the numbering places in another span than the polynomials do is still evaluated right.
    span->BuildCache(u, v, surface.UKnotSequence(), surface.VKnotSequence(), surface.Poles(), surface.Weights());
  }
  // A periodic parameter is numbered after it is brought into the first period, so only the knots tell its span.
  if (surface.IsUPeriodic() || surface.IsVPeriodic()) {
    last_.reset();
  } else {
    // The numbering gives the first span whatever lies before it and the last one whatever lies beyond it, such as
    // the far ends of the surface, where many evaluations ask.
    const auto below = [](int index, double knot) {
      return index == 0 ? -std::numeric_limits<double>::infinity() : knot;
    };
    const auto above = [](int index, int count, double knot) {
      return index == count - 2 ? std::numeric_limits<double>::infinity() : knot;
    };
    last_ = LastSpan{below(iu, surface.UKnot(iu + 1)), above(iu, surface.NbUKnots(), surface.UKnot(iu + 2)),
                     below(iv, surface.VKnot(iv + 1)), above(iv, surface.NbVKnots(), surface.VKnot(iv + 2)), span};
  }
  return *span;
}

VekMathPoint SurfaceSpline::EvalPoint(const VekSurParam& param) const {
  gp_Pnt point;
  SpanOf(param.u, param.v).D0(param.u, param.v, point);
  return FromOcct(point);
}

VekSurEvalResult SurfaceSpline::Evaluate(const VekSurParam& param, int order, bool u_before, bool v_before) const {
  const VekSurParam at{u_before ? StepBack(u_knots_, param.u) : param.u,
                       v_before ? StepBack(v_knots_, param.v) : param.v};
  gp_Pnt point;
  gp_Vec du, dv, duu, duv, dvv, duuu, duuv, duvv, dvvv;
  if (order == 0) {
    SpanOf(at.u, at.v).D0(at.u, at.v, point);
  } else if (order == 1) {
    SpanOf(at.u, at.v).D1(at.u, at.v, point, du, dv);
  } else if (order == 2) {
    SpanOf(at.u, at.v).D2(at.u, at.v, point, du, dv, duu, dvv, duv);
  } else {
    handle_->D3(at.u, at.v, point, du, dv, duu, dvv, duv, duuu, dvvv, duuv, duvv);
  }
  return {at == param ? FromOcct(point) : EvalPoint(param),
          FromOcct(du),
          FromOcct(dv),
          FromOcct(duu),
          FromOcct(duv),
          FromOcct(dvv),
          FromOcct(duuu),
          FromOcct(duuv),
          FromOcct(duvv),
          FromOcct(dvvv)};
}

}  // namespace vek::geometry

using namespace vek::geometry;

VekNurbsCurveData VekWithLengthLikeKnots(VekNurbsCurveData data) {
  const CurveSpline spline(data);
  data.knots = Spanning(data.knots, PolylineLength(data.knots, [&](double param) { return spline.EvalPoint(param); }));
  return data;
}

VekNurbsSurfaceData VekWithLengthLikeKnots(VekNurbsSurfaceData data) {
  const SurfaceSpline spline(data);
  data.u_knots = Spanning(data.u_knots, MeanIsoLength(spline, VekSurDirection::kU));
  data.v_knots = Spanning(data.v_knots, MeanIsoLength(spline, VekSurDirection::kV));
  return data;
}

VekNurbsSurfaceData VekWithoutPeriods(VekNurbsSurfaceData data) {
  if (!data.u_knots.periodic && !data.v_knots.periodic) return data;
  return Guarded("write a periodic B-spline surface on clamped knots", [&] {
    const Handle(Geom_BSplineSurface) surface = ToOcct(data);
    if (surface->IsUPeriodic()) surface->SetUNotPeriodic();
    if (surface->IsVPeriodic()) surface->SetVNotPeriodic();
    return ToData(*surface);
  });
}
