#include "modeling/analysis/face_checker.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace vek::modeling {
namespace {

using Kind = VekBodyFaultKind;

// Parameters along a curve that follow its shape, in increasing order.
std::vector<double> SampleParams(const VekCurve& curve, const VekCrvLimits& limits) {
  const std::vector<double> knots = curve.GetKnots(limits);
  const int steps = std::max<int>(2, 24 / (knots.size() - 1));
  std::vector<double> params;
  params.reserve(1 + steps * (knots.size() - 1));
  params.push_back(limits.low);
  for (size_t i = 1; i < knots.size(); ++i) {
    for (int k = 1; k <= steps; ++k) params.push_back(VekCrvLimits{knots[i - 1], knots[i]}.At(1.0 * k / steps));
  }
  return params;
}

// Whether the edge's points and those of its p-curve, at facing parameters, are both affine in the edge curve's
// parameter: a line, and a line in the parameters of a plane, paired by an affine map. The vector between them is then
// affine too, and its length convex: greatest at an end of the edge, so that no sample between strays where neither
// end does.
bool MovesAffinely(const VekEdgeCurve& curve, const VekPCurve& pcurve) {
  return curve.GetLeafCurve().As<VekLine>() && pcurve.As<VekPLine>() && pcurve.GetSurface().As<VekPlane>() &&
         curve.GetAffineMap(pcurve);
}

// The edges passed the structure check, so each has its curve.
bool CheckPCurve(const VekEdge& edge, const VekFace& face, double max_gap, FaultList& faults, EdgeSamples& samples) {
  const VekEdgeCurve& curve = *edge.GetCurve();
  // The p-curve that `VekEdge::GetPCurveOn` would span: only its points are compared, at the edge's parameters.
  const VekPCurve* pcurve = curve.GetPCurve(*face.GetSurface(), edge.GetLimits());
  if (!pcurve) {
    faults.Add(Kind::kPCurve, edge, "has no p-curve on ", NameOf(face));
    return false;
  }
  // The p-curve that gives the edge curve its points and its parameter meets it at every sample.
  if (pcurve == &curve.GetRefCurve() && 0.0 <= max_gap) return true;
  if (MovesAffinely(curve, *pcurve)) {
    const VekCrvLimits limits = edge.GetLimits();
    const auto gap_at = [&](double t) {
      return pcurve->EvalPoint(curve.ToMember(*pcurve, t)).DistanceTo(curve.EvalPoint(t));
    };
    if (gap_at(limits.low) <= max_gap && gap_at(limits.high) <= max_gap) return true;
  }
  const EdgeSamples::Samples& along = samples.Of(edge);
  std::vector<double> facing = along.params;
  curve.ToMember(*pcurve, facing);
  for (size_t i = 0; i < facing.size(); ++i) {
    const double gap = pcurve->EvalPoint(facing[i]).DistanceTo(along.points[i]);
    if (gap <= max_gap) continue;
    faults.Add(Kind::kPCurve, edge, "is ", gap, " or more away from its p-curve on ", NameOf(face));
    return false;
  }
  return true;
}

// Whether the trim runs straight in (u, v) at a constant speed.
bool IsStraight(const VekTrim& trim) { return trim.span.curve->As<VekPLine>() != nullptr; }

// A polyline through a trim: its parameters and their points in (u, v).
struct TracePoints {
  std::vector<double> params;
  std::vector<VekSurParam> points;
};

// Parameters along a trim at which the polyline through its (u, v) strays from it by at most a small share of its
// extent: a face can be much thinner than its loops are long, and a coarser polyline would cross over to the far side.
// Each point is evaluated once and kept with its parameter.
TracePoints TraceParams(const VekTrim& trim) {
  constexpr double kShare = 1e-4;
  constexpr int kMaxDepth = 12;
  const std::vector<double> coarse = SampleParams(*trim.span.curve, trim.span.GetLimits());
  if (IsStraight(trim)) {
    // A straight trim is its own polyline: its samples are placed along it, and nothing between them strays.
    const double low = coarse.front(), span = coarse.back() - low;
    const VekSurParam start = trim.GetUV(low), end = trim.GetUV(coarse.back());
    TracePoints trace{coarse, {}};
    trace.points.reserve(coarse.size());
    for (const double t : coarse) trace.points.push_back(span > 0 ? start + (end - start) * ((t - low) / span) : start);
    return trace;
  }
  std::vector<VekSurParam> coarse_uv;
  coarse_uv.reserve(coarse.size());
  for (const double t : coarse) coarse_uv.push_back(trim.GetUV(t));
  VekSurLimits box = VekSurLimits::Between(coarse_uv[0], coarse_uv[0]);
  for (const VekSurParam& uv : coarse_uv) box = box.Union(uv);
  const double allowed = kShare * std::hypot(box.u.Span(), box.v.Span());
  TracePoints trace;
  trace.params.reserve(coarse.size());
  trace.points.reserve(coarse.size());
  trace.params.push_back(coarse[0]);
  trace.points.push_back(coarse_uv[0]);
  const auto refine = [&](auto& self, double from, const VekSurParam& from_uv, double to, const VekSurParam& to_uv,
                          int depth) -> void {
    const double middle = (from + to) / 2;
    const VekSurParam middle_uv = trim.GetUV(middle);
    if (depth < kMaxDepth && (middle_uv - (from_uv + to_uv) / 2).Norm() > allowed) {
      self(self, from, from_uv, middle, middle_uv, depth + 1);
      self(self, middle, middle_uv, to, to_uv, depth + 1);
    } else {
      trace.params.push_back(to);
      trace.points.push_back(to_uv);
    }
  };
  for (size_t i = 1; i < coarse.size(); ++i)
    refine(refine, coarse[i - 1], coarse_uv[i - 1], coarse[i], coarse_uv[i], 0);
  return trace;
}

// A trim as a polyline in (u, v), in the direction of its loop.
struct Trace {
  explicit Trace(const VekTrim& source) : trim(source) {
    TracePoints trace = TraceParams(trim);
    params = std::move(trace.params);
    points = std::move(trace.points);
    if (trim.span.orientation < 0) {
      std::ranges::reverse(params);
      std::ranges::reverse(points);
    }
    box = VekSurLimits::Between(points[0], points[0]);
    for (const VekSurParam& point : points) box = box.Union(point);
  }

  /// The integral of (u dv - v du) / 2 along the trim, in the loop's direction.
  double SweptArea() const {
    // Along a straight trim u dv - v du is constant: the integral is that of the chord.
    if (IsStraight(trim)) return points.front().Cross(points.back()) / 2;
    // Gauss-Legendre with three nodes on each piece of the polyline.
    constexpr std::array<std::pair<double, double>, 3> kNodes = {
        {{-0.7745966692414834, 5.0 / 9}, {0.0, 8.0 / 9}, {0.7745966692414834, 5.0 / 9}}};
    double area = 0;
    for (size_t i = 1; i < params.size(); ++i) {
      const double middle = (params[i - 1] + params[i]) / 2, half = (params[i] - params[i - 1]) / 2;
      for (const auto& [x, weight] : kNodes) {
        const VekPCrvEvalResult at = trim.span.curve->EvalUV(middle + x * half, 1);
        const VekSurParam point = at.point + trim.shift;
        area += weight * half * point.Cross(at.d1) / 2;
      }
    }
    return area;
  }

  VekTrim trim;
  std::vector<double> params;
  std::vector<VekSurParam> points;
  VekSurLimits box;
};

using Polygon = std::vector<VekSurParam>;

bool Encloses(const Polygon& polygon, const VekSurParam& point) {
  bool inside = false;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const VekSurParam a = polygon[i] - point, b = polygon[(i + 1) % polygon.size()] - point;
    if ((a.v > 0) != (b.v > 0) && (a.Cross(b) > 0) == (b.v > a.v)) inside = !inside;
  }
  return inside;
}

// Loops may touch, so a few samples on the wrong side prove nothing.
bool EnclosesMostOf(const Polygon& polygon, const Polygon& other) {
  constexpr int kSamples = 7;
  int count = 0;
  for (int i = 0; i < kSamples; ++i) count += Encloses(polygon, other[(2 * i + 1) * other.size() / (2 * kSamples)]);
  return 2 * count > kSamples;
}

bool SegmentsCross(const VekSurParam& a, const VekSurParam& b, const VekSurParam& c, const VekSurParam& d) {
  return ((b - a).Cross(c - a) > 0) != ((b - a).Cross(d - a) > 0) &&
         ((d - c).Cross(a - c) > 0) != ((d - c).Cross(b - c) > 0);
}

// The point, found by Newton's method from (s, t), at which two trims cross at a clear angle.
std::optional<VekMathPoint> FindCrossing(const VekTrim& a, double s, const VekTrim& b, double t) {
  for (int iteration = 0; iteration < 20; ++iteration) {
    const VekPCrvEvalResult on_a = a.span.curve->EvalUV(s, 1), on_b = b.span.curve->EvalUV(t, 1);
    const double cross = on_a.d1.Cross(on_b.d1);
    if (std::abs(cross) <= 1e-2 * on_a.d1.Norm() * on_b.d1.Norm()) break;
    const VekSurParam apart = (on_b.point + b.shift) - (on_a.point + a.shift);
    const double ds = apart.Cross(on_b.d1) / cross, dt = apart.Cross(on_a.d1) / cross;
    if (std::abs(ds) < 1e-9 * a.span.GetLimits().Span() && std::abs(dt) < 1e-9 * b.span.GetLimits().Span()) {
      return a.span.curve->EvalPoint(s);
    }
    s = a.span.GetLimits().Clamp(s + ds);
    t = b.span.GetLimits().Clamp(t + dt);
  }
  return std::nullopt;
}

// Whether u or v strictly rises or strictly falls along the polyline. Then any two of its segments that are not
// neighbours have disjoint ranges in that coordinate, so the polyline cannot cross itself.
bool IsStrictlyMonotone(const std::vector<VekSurParam>& points) {
  const auto strictly = [&](auto coordinate, auto before) {
    for (size_t i = 1; i < points.size(); ++i) {
      if (!before(coordinate(points[i - 1]), coordinate(points[i]))) return false;
    }
    return true;
  };
  const auto u = [](const VekSurParam& p) { return p.u; };
  const auto v = [](const VekSurParam& p) { return p.v; };
  return strictly(u, std::less<>()) || strictly(u, std::greater<>()) || strictly(v, std::less<>()) ||
         strictly(v, std::greater<>());
}

// Whether `point` lies within the vertex's gap and the resolution of it. The gap is never negative, so a point within
// the resolution needs no gap, which takes evaluating every edge end at the vertex.
bool IsWithinGapOf(const VekMathPoint& point, const VekVertex& vertex, const VekBody& body, double resolution) {
  const double distance = point.DistanceTo(vertex.GetPosition());
  return distance <= resolution || distance <= vertex.GetGap(body) + resolution;
}

// Trims may meet only where their edges share a vertex, and there no farther from it than the edges' ends lie apart.
bool TracesCross(const Trace& a, const Trace& b, const VekBody& body, double resolution) {
  const auto is_at_shared_vertex = [&](const VekMathPoint& point) {
    for (const VekVertex* vertex : a.trim.edge->GetVertices()) {
      const std::array<VekVertex*, 2> others = b.trim.edge->GetVertices();
      if (std::ranges::find(others, vertex) == others.end()) continue;
      if (IsWithinGapOf(point, *vertex, body, resolution)) return true;
    }
    return false;
  };
  const VekSurLimits common = a.box.Intersection(b.box);
  if (common.u.Span() < 0 || common.v.Span() < 0) return false;
  if (&a == &b && IsStrictlyMonotone(a.points)) return false;
  // Two segments cross only where their boxes meet.
  const auto apart = [](const VekSurLimits& box, const VekSurParam& p, const VekSurParam& q) {
    return std::max(p.u, q.u) < box.u.low || std::min(p.u, q.u) > box.u.high || std::max(p.v, q.v) < box.v.low ||
           std::min(p.v, q.v) > box.v.high;
  };
  for (size_t i = 1; i < a.points.size(); ++i) {
    if (apart(b.box, a.points[i - 1], a.points[i])) continue;
    const VekSurLimits segment = VekSurLimits::Between(a.points[i - 1], a.points[i]);
    for (size_t j = &a == &b ? i + 2 : 1; j < b.points.size(); ++j) {
      if (apart(segment, b.points[j - 1], b.points[j])) continue;
      if (!SegmentsCross(a.points[i - 1], a.points[i], b.points[j - 1], b.points[j])) continue;
      const auto point =
          FindCrossing(a.trim, (a.params[i - 1] + a.params[i]) / 2, b.trim, (b.params[j - 1] + b.params[j]) / 2);
      if (point && !is_at_shared_vertex(*point)) return true;
    }
  }
  return false;
}

// A loop may jump in (u, v) only along a pole. Any other jump goes round the surface.
bool ClosesOnSurface(const VekFace& face, const VekTrimLoop& loop, double max_gap, FaultList& faults) {
  for (size_t i = 0; i < loop.size(); ++i) {
    const VekSurParam from = loop[i].GetEndUV(), to = loop[(i + 1) % loop.size()].GetStartUV();
    const double gap = face.GetPoint(from).DistanceTo(face.GetPoint(to));
    if (face.GetPoint((from + to) / 2).DistanceTo(face.GetPoint(from)) <= gap + max_gap) continue;
    faults.Add(Kind::kSeam, face, "has a loop that winds round its surface");
    return false;
  }
  return true;
}

struct LoopOutline {
  Polygon polygon;
  double area = 0;  ///< signed, by the loop's own curves
};

void CheckNesting(const VekFace& face, const std::vector<LoopOutline>& loops, FaultList& faults) {
  for (size_t i = 0; i < loops.size(); ++i) {
    const double area = face.GetSense() * loops[i].area;
    if (area == 0) {
      faults.Add(Kind::kDegenerate, face, "has a loop without area");
    } else if ((area > 0) != (i == 0)) {
      faults.Add(Kind::kLoop, face, i == 0 ? "has an outer loop" : "has a hole", " that turns the wrong way");
    }
    for (size_t j = 0; i > 0 && j < loops.size(); ++j) {
      if (j != i && EnclosesMostOf(loops[j].polygon, loops[i].polygon) != (j == 0)) {
        faults.Add(Kind::kLoop, face, j == 0 ? "has a hole outside its outer loop" : "has a hole within a hole");
      }
    }
  }
}

}  // namespace

const EdgeSamples::Samples& EdgeSamples::Of(const VekEdge& edge) {
  const auto [place, is_new] = samples_.try_emplace(&edge);
  Samples& samples = place->second;
  if (is_new) {
    const VekEdgeCurve& curve = *edge.GetCurve();
    samples.params = SampleParams(curve, edge.GetLimits());
    samples.points.reserve(samples.params.size());
    for (const double t : samples.params) samples.points.push_back(curve.EvalPoint(t));
  }
  return samples;
}

void CheckFaceGeometry(const VekFace& face, const VekBody& body, double max_gap, FaultList& faults,
                       EdgeSamples& samples) {
  bool is_sound = true;
  const auto edges = face.GetOrientedEdges();
  // Each use of an edge after its first, found by sorting the uses by edge and then by rank.
  std::vector<std::pair<const VekEdge*, size_t>> uses;
  uses.reserve(edges.size());
  for (const auto [edge, side] : edges) uses.emplace_back(edge, uses.size());
  std::ranges::sort(uses);
  std::vector<bool> is_repeat(uses.size());
  for (size_t i = 1; i < uses.size(); ++i) is_repeat[uses[i].second] = uses[i].first == uses[i - 1].first;
  size_t rank = 0;
  for (const auto [edge, side] : edges) {
    const bool is_first_use = !is_repeat[rank++];
    if (!is_first_use) faults.Add(Kind::kSeam, face, "meets itself along ", NameOf(*edge));
    is_sound &= is_first_use && CheckPCurve(*edge, face, max_gap, faults, samples);
  }
  if (!is_sound) return;

  const double resolution = body.GetFactory().GetResolution();
  const std::vector<VekTrimLoop> loops = face.GetTrimLoops();
  std::vector<Trace> traces;
  traces.reserve(edges.size());
  std::vector<LoopOutline> outlines;
  outlines.reserve(loops.size());
  for (const VekTrimLoop& loop : loops) {
    if (!ClosesOnSurface(face, loop, max_gap, faults)) return;
    LoopOutline& outline = outlines.emplace_back();
    const size_t first = traces.size();
    for (size_t i = 0; i < loop.size(); ++i) traces.emplace_back(loop[i]);
    size_t points = 0;
    for (size_t i = first; i < traces.size(); ++i) points += traces[i].points.size();
    outline.polygon.reserve(points);
    for (size_t i = 0; i < loop.size(); ++i) {
      const Trace& trace = traces[first + i];
      std::ranges::copy(trace.points, std::back_inserter(outline.polygon));
      // Along a pole the loop jumps straight to the next trim.
      outline.area += trace.SweptArea() + loop[i].GetEndUV().Cross(loop[(i + 1) % loop.size()].GetStartUV()) / 2;
    }
  }
  CheckNesting(face, outlines, faults);
  for (size_t i = 0; i < traces.size(); ++i) {
    for (size_t j = i; j < traces.size(); ++j) {
      if (!TracesCross(traces[i], traces[j], body, resolution)) continue;
      faults.Add(Kind::kLoop, face, "is crossed: ", NameOf(*traces[i].trim.edge), " cuts ",
                 NameOf(*traces[j].trim.edge));
    }
  }
}

}  // namespace vek::modeling
