#pragma once

#include <BRepAdaptor_Surface.hxx>
#include <BSplCLib_CacheParams.hxx>
#include <BSplSLib_Cache.hxx>
#include <Geom_BSplineSurface.hxx>
#include <optional>
#include <unordered_map>

namespace vek::hidden_line {

/// A face's surface evaluated as its adaptor evaluates it, to the last bit, but keeping the polynomial of every span
/// of a B-spline that it has been evaluated on. The adaptor keeps one span only and builds it again at every jump
/// between spans, which a search that goes back and forth across a knot, as a tracer's gradients do, makes at nearly
/// every evaluation. Other surfaces go to the adaptor.
class SpanCachedSurface {
 public:
  /// The adaptor must outlive this object.
  explicit SpanCachedSurface(const BRepAdaptor_Surface& surface);
  SpanCachedSurface(const SpanCachedSurface&) = delete;
  SpanCachedSurface& operator=(const SpanCachedSurface&) = delete;

  const BRepAdaptor_Surface& Adaptor() const { return surface_; }

  gp_Pnt Value(double u, double v) const;
  void D1(double u, double v, gp_Pnt& point, gp_Vec& du, gp_Vec& dv) const;

 private:
  /// The polynomial that the adaptor would evaluate at the parameters: the one used last while it holds them, as the
  /// adaptor keeps it, else the one of the span that Open CASCADE's search finds for them.
  const BSplSLib_Cache& SpanOf(double u, double v) const;
  /// Whether the adaptor takes its own way at the point: on a side of its parameter box, where it evaluates the
  /// derivatives from one side of a knot.
  bool OnItsSides(double u, double v) const;

  const BRepAdaptor_Surface& surface_;
  Handle(Geom_BSplineSurface) spline_;  // null for other surfaces
  double u_first_ = 0, u_last_ = 0, v_first_ = 0, v_last_ = 0;
  mutable std::optional<BSplCLib_CacheParams> u_search_, v_search_;
  mutable std::unordered_map<long long, Handle(BSplSLib_Cache)> spans_;  // by flat u span x v span count + v span
  mutable const BSplSLib_Cache* current_ = nullptr;
};

}  // namespace vek::hidden_line
