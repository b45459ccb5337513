#include "sweptvolume/charcurve/region/saddle_runs.h"
#include "sweptvolume/charcurve/region/traced_char_curve.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>

#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/env_face_def.h"
#include "sweptvolume/charcurve/region/region_failure.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

namespace {

/// The velocity field of the motion at one time, as L + W x P about the origin.
struct VelocityField {
  VekMathVector linear;
  VekMathVector angular;

  VelocityField(const VekMathVector& l, const VekMathVector& w) : linear(l), angular(w) {}
  VelocityField(const VekBodyMotionImpl& motion, double t)
      : linear(motion.EvaluateLinearVelocity(t)), angular(motion.EvaluateAngularVelocity(t)) {
    linear = linear - angular.Cross(motion.EvaluatePosition(t) - VekMathPoint());
  }
  VekMathVector At(const VekMathPoint& p) const { return linear + angular.Cross(p - VekMathPoint()); }
  /// The largest speed of a point within `reach` of the origin.
  double Speed(double reach) const { return linear.Norm() + angular.Norm() * reach; }
};

/// The grazing function n . v of a surface at a parameter.
double Grazing(const VekSurface& surface, const VekSurParam& uv, const VelocityField& field) {
  return surface.EvalNormal(uv).Dot(field.At(surface.EvalPoint(uv)));
}

/// The length of the gradient of the grazing function on the surface, per unit of length.
double GrazingSlope(const VekSurface& surface, const VekSurParam& uv, const VelocityField& field,
                    bool at_pole = false) {
  const VekSurEvalResult at = surface.Eval(uv, 1);
  const VekSurNormal normal = surface.EvalNormal(uv, 1);
  const VekMathVector velocity = field.At(at.point);
  // d/du (n . v) = n_u . v + n . (W x S_u), and the same along v.
  const double gu = normal.du.Dot(velocity) + normal.normal.Dot(field.angular.Cross(at.du));
  const double gv = normal.dv.Dot(velocity) + normal.normal.Dot(field.angular.Cross(at.dv));
  const double su = at.du.Norm();
  const double sv = at.dv.Norm();
  const double scale = std::max(su, sv);
  if (!(scale > 0)) return 0;
  if (su > 1e-9 * scale && sv > 1e-9 * scale) return std::hypot(gu / su, gv / sv);
  // A pole of the parameters, such as a sphere's, is a regular point of the surface: the slope there is its limit,
  // taken a little way off the pole along the parameter that still moves the point.
  if (at_pole) return 0;
  const VekSurLimits& limits = surface.GetLimits();
  const bool along_v = !(su > 1e-9 * scale);
  const VekCrvLimits& range = along_v ? limits.v : limits.u;
  const double here = along_v ? uv.v : uv.u;
  const double step = 1e-6 * (range.high - range.low) * (here < (range.low + range.high) / 2 ? 1 : -1);
  const VekSurParam off = along_v ? VekSurParam{uv.u, uv.v + step} : VekSurParam{uv.u + step, uv.v};
  return GrazingSlope(surface, off, field, true);
}

const NoxVswpCharSeg& LastSegment(const NoxVswpCharSegChain& chain) {
  return chain.GetSegment(chain.GetNbSegments() - 1);
}

/// The parameters along a run on one surface: every segment end of the run, the ends of chains on other surfaces
/// projected onto it, each brought within half a period of the one before, so that the box of them follows the run.
std::vector<VekSurParam> RunParameters(const NoxVswpSaddleRun& run, const VekSurface& surface) {
  std::vector<VekSurParam> params;
  const std::optional<double> u_period = surface.GetPeriod(VekSurDirection::kU);
  const std::optional<double> v_period = surface.GetPeriod(VekSurDirection::kV);
  const auto add = [&](VekSurParam uv) {
    if (!params.empty()) {
      const VekSurParam& last = params.back();
      if (u_period) uv.u -= *u_period * std::round((uv.u - last.u) / *u_period);
      if (v_period) uv.v -= *v_period * std::round((uv.v - last.v) / *v_period);
    }
    params.push_back(uv);
  };
  for (const NoxVswpCharSegChain* chain : run.chains) {
    for (int i = 0; i < chain->GetNbSegments(); ++i) {
      const NoxVswpCharSeg& segment = chain->GetSegment(i);
      for (const NoxVswpCharSegPoint* point : {segment.start, segment.end}) {
        if (chain->surface == &surface) {
          add({point->u, point->v});
          continue;
        }
        const std::vector<VekSurfaceFoot> feet = VekCreateProjection(point->position, surface, surface.GetMaxLimits());
        if (feet.empty()) ThrowRegionFailure("a point of a run through saddles has no foot on the run's surface");
        add(feet.front().param);
      }
    }
  }
  return params;
}

/// The parameter near `w` on the neighbour p-curve at which the grazing function of the moved surface vanishes.
double GrazingRootNear(const VekPCurve& curve, double w, const VekCrvLimits& range, const VelocityField& field) {
  const VekSurface& surface = curve.GetSurface();
  const auto g = [&](double at) { return Grazing(surface, curve.EvalUV(at), field); };
  const double span = std::abs(range.high - range.low);
  const double step = 1e-4 * span;
  double a = w;
  double ga = g(a);
  if (ga == 0) return w;
  // Outward from w on both sides until the sign changes, within a tenth of the neighbour's range.
  std::optional<std::pair<double, double>> bracket;
  for (int k = 1; k <= 1000 && !bracket; ++k) {
    for (const double side : {1.0, -1.0}) {
      const double b = w + side * k * step;
      const double previous = w + side * (k - 1) * step;
      const double gb = g(b);
      if ((gb < 0) != (g(previous) < 0) || gb == 0) {
        bracket = std::pair{previous, b};
        break;
      }
    }
  }
  if (!bracket) ThrowRegionFailure("the characteristic curve after a saddle leaves its neighbour p-curve");
  a = bracket->first;
  double b = bracket->second;
  ga = g(a);
  for (int k = 0; k < 100 && std::abs(b - a) > 1e-14 * std::max(1.0, span); ++k) {
    const double m = (a + b) / 2;
    const double gm = g(m);
    if ((gm < 0) == (ga < 0)) {
      a = m;
      ga = gm;
    } else {
      b = m;
    }
  }
  return (a + b) / 2;
}

/// The record of a run's end at the later time: on the neighbour p-curve carried onto the moved surface.
/// `near` is where the run's parameters, brought along it, put that end: the p-curve goes by whole periods with it.
NoxVswpCharSegPoint* EndBeyondSaddles(const NoxVswpCharSegPoint& end, const VekSurParam& near,
                                      const NoxVswpMovedProgenitor& moved, const VelocityField& field,
                                      std::vector<const VekGeometry*>& temporary) {
  if (!end.neighbour) ThrowRegionFailure("a run through saddles ends where no edge of the zone leads on");
  VekSurParamMap map = moved.recentring;
  const VekSurface& original = end.neighbour->GetSurface();
  if (const std::optional<double> period = original.GetPeriod(VekSurDirection::kU)) {
    map.origin.u += *period * std::round((near.u - end.u) / *period);
  }
  if (const std::optional<double> period = original.GetPeriod(VekSurDirection::kV)) {
    map.origin.v += *period * std::round((near.v - end.v) / *period);
  }
  VekPCurve* carried = end.neighbour->CopyOnto(*moved.surface, map);
  if (!carried) ThrowRegionFailure("a bounding curve cannot be carried onto the moved progenitor surface");
  temporary.push_back(carried);
  const double w = GrazingRootNear(*carried, end.w, {end.neighbour_low, end.neighbour_high}, field);
  auto* point = new NoxVswpCharSegPoint();
  const VekSurParam uv = carried->EvalUV(w);
  point->position = moved.surface->EvalPoint(uv);
  point->u = uv.u;
  point->v = uv.v;
  point->w = w;
  point->neighbour = carried;
  point->neighbour_low = end.neighbour_low;
  point->neighbour_high = end.neighbour_high;
  return point;
}

void DeleteSegments(NoxVswpCharSeg* head) {
  for (NoxVswpCharSeg* segment = head; segment;) {
    NoxVswpCharSeg* next = segment->next == head ? nullptr : segment->next;
    delete segment;
    segment = next;
  }
}

/// The largest distance from a saddle, carried along by `relative`, to the seeded curve.
double FarthestSaddle(const NoxVswpSaddleRun& run, const VekMathTransformation& relative, const NoxVswpCharSeg* head,
                      VekGeoFactory& factory) {
  double farthest = 0;
  for (const VekMathPoint& saddle : run.saddles) {
    const VekMathPoint moved = relative * saddle;
    double nearest = -1;
    for (const NoxVswpCharSeg* segment = head; segment; segment = segment->next == head ? nullptr : segment->next) {
      double t = 0;
      const double squared = NoxVswpProjectPointOnCharSeg(*segment->curve, moved, t, factory);
      if (squared >= 0 && (nearest < 0 || squared < nearest)) nearest = squared;
    }
    if (nearest < 0) return VekMathInfinite;
    farthest = std::max(farthest, std::sqrt(nearest));
  }
  return farthest;
}

/// Cuts the seeded chain where the run's inner points, carried along by `relative`, have their feet, so that its
/// envelope's first edges meet the zone's edges one for one.
std::vector<VekMathPoint> RunInnerPoints(const NoxVswpSaddleRun& run, const VekMathTransformation& relative) {
  std::vector<VekMathPoint> inner;
  for (const NoxVswpCharSegChain* chain : run.chains) {
    for (int i = 0; i < chain->GetNbSegments(); ++i) {
      const NoxVswpCharSeg& segment = chain->GetSegment(i);
      if (!(chain == run.chains.front() && i == 0)) inner.push_back(relative * segment.start->position);
    }
  }
  return inner;
}

}  // namespace

void NoxVswpSplitAtPoints(const std::vector<VekMathPoint>& inner, NoxVswpCharSeg* head, VekGeoFactory& factory) {
  const double eps = 1e-6;
  for (const VekMathPoint& point : inner) {
    NoxVswpCharSeg* best = nullptr;
    double best_squared = -1;
    double best_t = 0;
    // Segments cut before share their curve: the foot counts for the one whose stretch holds it.
    for (NoxVswpCharSeg* segment = head; segment; segment = segment->next) {
      double t = 0;
      const double squared = NoxVswpProjectPointOnCharSeg(*segment->curve, point, t, factory);
      const double from = std::min(segment->start->t, segment->end->t);
      const double to = std::max(segment->start->t, segment->end->t);
      if (squared >= 0 && from + eps < t && t < to - eps && (!best || squared < best_squared)) {
        best = segment;
        best_squared = squared;
        best_t = t;
      }
    }
    if (!best) continue;
    auto* cut_end = new NoxVswpCharSegPoint(*best->curve, best_t);
    auto* cut_start = new NoxVswpCharSegPoint(*best->curve, best_t);
    const bool forward = best->orientation == 1;
    const VekCrvLimits second_range = forward ? VekCrvLimits{best_t, best->high} : VekCrvLimits{best->low, best_t};
    auto* second = new NoxVswpCharSeg(best->curve, second_range, best->orientation, cut_start, best->end);
    second->next = best->next;
    if (forward) {
      best->high = best_t;
    } else {
      best->low = best_t;
    }
    best->end = cut_end;
    best->next = second;
  }
}

std::vector<NoxVswpSaddleRun> NoxVswpFindSaddleRuns(const NoxVswpCharSegChain& first, const VekBodyMotionImpl& motion,
                                                    const VekMathInterval& interval, double resolution) {
  std::vector<const NoxVswpCharSegChain*> ring;
  for (const NoxVswpCharSegChain* chain = &first; chain; chain = chain->next == &first ? nullptr : chain->next) {
    ring.push_back(chain);
  }
  const size_t n = ring.size();
  if (n < 2) return {};
  const VelocityField field(motion, interval.low);
  double reach = 0;
  for (const NoxVswpCharSegChain* chain : ring) {
    for (int i = 0; i < chain->GetNbSegments(); ++i) {
      reach = std::max(reach, chain->GetSegment(i).start->position.DistanceTo(VekMathPoint()));
    }
  }
  // At a crossing of two branches the gradient vanishes; elsewhere on a characteristic curve it is of the order of
  // the speed over the surface's curvature radius, many orders above this.
  const double flat = 1e-8 * field.Speed(reach) / resolution;
  // A saddle that the motion does not open at once stays a crossing just after t0 too: its chains are left apart.
  const double h = 1e-4 * interval.Length();
  const VekMathTransformation at_start = motion.EvaluateTransformationFromOIJK(interval.low);
  const std::optional<VekMathTransformation> inverse = at_start.ComputeInverse();
  if (!inverse) ThrowRegionFailure("the motion's placement cannot be inverted");
  const VekMathTransformation relative = motion.EvaluateTransformationFromOIJK(interval.low + h) * *inverse;
  const VelocityField later(motion, interval.low + h);
  const auto opens = [&](const NoxVswpCharSegChain& chain, const NoxVswpCharSegPoint& point) {
    const VekMathVector normal = chain.surface->EvalNormal({point.u, point.v});
    return std::abs((relative * normal).Dot(later.At(relative * point.position))) > 1e-6 * field.Speed(reach);
  };
  const auto is_saddle = [&](const NoxVswpCharSegChain& from, const NoxVswpCharSegChain& to) {
    const NoxVswpCharSegPoint& a = *LastSegment(from).end;
    const NoxVswpCharSegPoint& b = *to.GetSegment(0).start;
    return GrazingSlope(*from.surface, {a.u, a.v}, field) <= flat &&
           GrazingSlope(*to.surface, {b.u, b.v}, field) <= flat && opens(from, a);
  };
  std::vector<bool> saddle(n);  // at the junction of chain i and chain i + 1
  for (size_t i = 0; i < n; ++i) saddle[i] = is_saddle(*ring[i], *ring[(i + 1) % n]);
  if (std::none_of(saddle.begin(), saddle.end(), [](bool s) { return s; })) return {};
  if (std::all_of(saddle.begin(), saddle.end(), [](bool s) { return s; })) {
    ThrowRegionFailure("every chain of a characteristic loop meets the next at a saddle of the grazing function");
  }
  std::vector<NoxVswpSaddleRun> runs;
  for (size_t k = 0; k < n; ++k) {
    // A run starts after a junction that is no saddle.
    if (saddle[(k + n - 1) % n] || !saddle[k]) continue;
    NoxVswpSaddleRun run;
    size_t i = k;
    run.chains.push_back(ring[i]);
    while (saddle[i]) {
      run.saddles.push_back(LastSegment(*ring[i]).end->position);
      i = (i + 1) % n;
      run.chains.push_back(ring[i]);
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

NoxVswpSeededRun NoxVswpSeedBeyondSaddles(const NoxVswpSaddleRun& run, const VekBodyMotionImpl& motion,
                                          const VekMathInterval& interval, VekGeoFactory& factory, double reach,
                                          std::vector<const VekGeometry*>& temporary) {
  const NoxVswpCharSegChain& first = *run.chains.front();
  const NoxVswpCharSegChain& last = *run.chains.back();
  if (first.surface != last.surface) ThrowRegionFailure("a run through saddles ends on two different surfaces");
  const VekSurface& surface = *first.surface;
  const NoxVswpCharSegPoint& from = *first.GetSegment(0).start;
  const NoxVswpCharSegPoint& to = *LastSegment(last).end;

  const std::vector<VekSurParam> params = RunParameters(run, surface);
  VekSurLimits used = VekSurLimits::Between(params.front(), params.front());
  for (const VekSurParam& uv : params) used = used.Union(uv);

  const double t0 = interval.low;
  const double resolution = factory.GetResolution();
  const VekMathTransformation at_start = motion.EvaluateTransformationFromOIJK(t0);
  const std::optional<VekMathTransformation> inverse = at_start.ComputeInverse();
  if (!inverse) ThrowRegionFailure("the motion's placement cannot be inverted");
  double size = 0;
  for (const NoxVswpCharSegChain* chain : run.chains) {
    for (int i = 0; i < chain->GetNbSegments(); ++i) {
      size = std::max(size, chain->GetSegment(i).start->position.DistanceTo(VekMathPoint()));
    }
  }
  // Every point of the tool moves less than a tenth of the resolution over [t0, t0 + delta]; the rounding of each
  // corner shrinks as the square root of delta.
  double delta = 0.1 * resolution / std::max(VelocityField(motion, t0).Speed(size), resolution);
  constexpr int kTries = 6;
  for (int attempt = 0; attempt < kTries; ++attempt, delta /= 4) {
    const double t = t0 + delta;
    if (!(t < interval.high)) break;
    const VekMathTransformation relative = motion.EvaluateTransformationFromOIJK(t) * *inverse;
    const VelocityField field(motion, t);
    const NoxVswpMovedProgenitor moved = NoxVswpMoveProgenitorSurface(surface, used, used, relative, factory, true);
    temporary.push_back(moved.surface);
    NoxVswpCharSegPoint* p1 = EndBeyondSaddles(from, params.front(), moved, field, temporary);
    NoxVswpCharSegPoint* p2 = nullptr;
    try {
      p2 = EndBeyondSaddles(to, params.back(), moved, field, temporary);
    } catch (...) {
      delete p1;
      throw;
    }
    NoxVswpCharSeg* segments =
        NoxVswpTraceSeededCharCurve(*moved.surface, first.orientation, field.linear, field.angular, p1, p2, factory,
                                    size, VekMathInfinite, temporary);
    const double farthest = FarthestSaddle(run, relative, segments, factory);
    char text[160];
    std::snprintf(text, sizeof text, "\t\tSeeded beyond saddles at time %.3e after the start: %.6f from a saddle.\n",
                  delta, farthest);
    VswpTrace(2, text);
    if (farthest <= reach) {
      const std::vector<VekMathPoint> inner = RunInnerPoints(run, relative);
      NoxVswpSplitAtPoints(inner, segments, factory);
      auto* chain = new NoxVswpCharSegChain(moved.surface, first.orientation, moved.surface->GetLimits(),
                                            moved.recentring, segments, first.smooth_loop);
      chain->saddle_age = delta;
      chain->cut_points = inner;
      return {chain, t};
    }
    DeleteSegments(segments);
  }
  ThrowRegionFailure("no characteristic curve just after the start passes near the saddles of its run");
}

}  // namespace korvex::sweptvolume
