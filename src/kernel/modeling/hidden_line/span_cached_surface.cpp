/*
 * Evaluates points and first derivatives of a face's surface, building the polynomial of a
 * B-spline span once and keeping it. Value and D1 take it from SpanOf, evaluate in the spline's
 * own coordinates, then apply the face's placement. Even const calls change the kept spans, so
 * threads must not share an object unguarded.
 */
#include "modeling/hidden_line/span_cached_surface.h"

#include <GeomAdaptor_Surface.hxx>

namespace vek::hidden_line {

SpanCachedSurface::SpanCachedSurface(const BRepAdaptor_Surface& surface) : surface_(surface) {
  const GeomAdaptor_Surface& geometry = surface.Surface();
  // Leaves spline_ null and both searches empty, so Value and D1 test spline_ before they reach
  // SpanOf.
  if (geometry.GetType() != GeomAbs_BSplineSurface) return;
  spline_ = geometry.BSpline();
  u_first_ = geometry.FirstUParameter();
  u_last_ = geometry.LastUParameter();
  v_first_ = geometry.FirstVParameter();
  v_last_ = geometry.LastVParameter();
  u_search_.emplace(spline_->UDegree(), spline_->IsUPeriodic(), spline_->UKnotSequence());
  v_search_.emplace(spline_->VDegree(), spline_->IsVPeriodic(), spline_->VKnotSequence());
}

const BSplSLib_Cache& SpanCachedSurface::SpanOf(double u, double v) const {
  if (current_ && current_->IsCacheValid(u, v)) return *current_;
  double u_located = u, v_located = v;
  u_search_->LocateParameter(u_located, spline_->UKnotSequence());
  v_search_->LocateParameter(v_located, spline_->VKnotSequence());
  // The v index stays below the length of the v knot sequence, so no two spans share a key: with 8
  // v knots, u span 5 and v span 4 give 5 * 8 + 4 = 44.
  const long long key =
      static_cast<long long>(u_search_->SpanIndex) * spline_->VKnotSequence().Length() + v_search_->SpanIndex;
  Handle(BSplSLib_Cache)& span = spans_[key];
  if (span.IsNull()) {
    span = new BSplSLib_Cache(spline_->UDegree(), spline_->IsUPeriodic(), spline_->UKnotSequence(), spline_->VDegree(),
                              spline_->IsVPeriodic(), spline_->VKnotSequence(), spline_->Weights());
    span->BuildCache(u, v, spline_->UKnotSequence(), spline_->VKnotSequence(), spline_->Poles(), spline_->Weights());
  }
  // The raw pointer stays valid because spans_ keeps a handle to each cache and erases none.
  current_ = span.get();
  return *current_;
}

bool SpanCachedSurface::OnItsSides(double u, double v) const {
  return u == u_first_ || u == u_last_ || v == v_first_ || v == v_last_;
}

gp_Pnt SpanCachedSurface::Value(double u, double v) const {
  if (spline_.IsNull()) return surface_.Value(u, v);
  gp_Pnt point;
  SpanOf(u, v).D0(u, v, point);
  return point.Transformed(surface_.Trsf());
}

void SpanCachedSurface::D1(double u, double v, gp_Pnt& point, gp_Vec& du, gp_Vec& dv) const {
  if (spline_.IsNull() || OnItsSides(u, v)) {
    surface_.D1(u, v, point, du, dv);
    return;
  }
  SpanOf(u, v).D1(u, v, point, du, dv);
  const gp_Trsf& placement = surface_.Trsf();
  point.Transform(placement);
  du.Transform(placement);
  dv.Transform(placement);
}

}  // namespace vek::hidden_line
