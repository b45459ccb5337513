#include "modeling/analysis/face_checker.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <optional>

namespace vek::modeling {
namespace {

using Kind = VekBodyFaultKind;

// Parameters along a curve that follow its shape, in increasing order.
std::vector<double> SampleParams(const VekCurve& curve, const VekCrvLimits& limits) {
  const std::vector<double> knots = curve.GetKnots(limits);
  const int steps = std::max<int>(2, 24 / (knots.size() - 1));
  std::vector<double> params{limits.low};
  for (size_t i = 1; i < knots.size(); ++i) {
    for (int k = 1; k <= steps; ++k) params.push_back(VekCrvLimits{knots[i - 1], knots[i]}.At(1.0 * k / steps));
  }
  return params;
}

bool CheckPCurve(const VekEdge& edge, const VekFace& face, double max_gap, FaultList& faults) {
  const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(face);
  if (!span) {
    faults.Add(Kind::kPCurve, edge, "has no p-curve on ", NameOf(face));
    return false;
  }
  const VekEdgeCurve& curve = *edge.GetCurve();
  for (const double t : SampleParams(curve, edge.GetLimits())) {
    const double gap = span->curve->EvalPoint(curve.ToMember(*span->curve, t)).DistanceTo(curve.EvalPoint(t));
    if (gap <= max_gap) continue;
    faults.Add(Kind::kPCurve, edge, "is ", gap, " or more away from its p-curve on ", NameOf(face));
    return false;
  }
  return true;
}

// A trim as a polyline in (u, v), in the direction of its loop.
struct Trace {
  explicit Trace(const VekTrim& source) : trim(source), params(SampleParams(*trim.span.curve, trim.span.GetLimits())) {
    if (trim.span.orientation < 0) std::ranges::reverse(params);
    for (const double t : params) points.push_back(trim.GetUV(t));
    box = VekSurLimits::Between(points[0], points[0]);
    for (const VekSurParam& point : points) box = box.Union(point);
  }

  VekTrim trim;
  std::vector<double> params;
  std::vector<VekSurParam> points;
  VekSurLimits box;
};

using Polygon = std::vector<VekSurParam>;

double SignedArea(const Polygon& polygon) {
  double area = 0;
  for (size_t i = 2; i < polygon.size(); ++i) area += (polygon[i - 1] - polygon[0]).Cross(polygon[i] - polygon[0]) / 2;
  return area;
}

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

bool TracesCross(const Trace& a, const Trace& b, double max_gap) {
  const auto is_at_end = [&](const VekMathPoint& point, const VekEdge& edge) {
    return std::min(point.DistanceTo(edge.GetStartPoint()), point.DistanceTo(edge.GetEndPoint())) <= 10 * max_gap;
  };
  const VekSurLimits common = a.box.Intersection(b.box);
  if (common.u.Span() < 0 || common.v.Span() < 0) return false;
  for (size_t i = 1; i < a.points.size(); ++i) {
    for (size_t j = &a == &b ? i + 2 : 1; j < b.points.size(); ++j) {
      if (!SegmentsCross(a.points[i - 1], a.points[i], b.points[j - 1], b.points[j])) continue;
      const auto point =
          FindCrossing(a.trim, (a.params[i - 1] + a.params[i]) / 2, b.trim, (b.params[j - 1] + b.params[j]) / 2);
      if (point && !is_at_end(*point, *a.trim.edge) && !is_at_end(*point, *b.trim.edge)) return true;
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

void CheckNesting(const VekFace& face, const std::vector<Polygon>& loops, FaultList& faults) {
  for (size_t i = 0; i < loops.size(); ++i) {
    const double area = face.GetSense() * SignedArea(loops[i]);
    if (area == 0) {
      faults.Add(Kind::kDegenerate, face, "has a loop without area");
    } else if ((area > 0) != (i == 0)) {
      faults.Add(Kind::kLoop, face, i == 0 ? "has an outer loop" : "has a hole", " that turns the wrong way");
    }
    for (size_t j = 0; i > 0 && j < loops.size(); ++j) {
      if (j != i && EnclosesMostOf(loops[j], loops[i]) != (j == 0)) {
        faults.Add(Kind::kLoop, face, j == 0 ? "has a hole outside its outer loop" : "has a hole within a hole");
      }
    }
  }
}

}  // namespace

void CheckFaceGeometry(const VekFace& face, double max_gap, FaultList& faults) {
  bool is_sound = true;
  VekOrderedSet<const VekEdge*> used;
  for (const auto [edge, side] : face.GetOrientedEdges()) {
    const bool is_first_use = used.Insert(edge);
    if (!is_first_use) faults.Add(Kind::kSeam, face, "meets itself along ", NameOf(*edge));
    is_sound &= is_first_use && CheckPCurve(*edge, face, max_gap, faults);
  }
  if (!is_sound) return;

  std::vector<Trace> traces;
  std::vector<Polygon> polygons;
  for (const VekTrimLoop& loop : face.GetTrimLoops()) {
    if (!ClosesOnSurface(face, loop, max_gap, faults)) return;
    Polygon& polygon = polygons.emplace_back();
    for (const VekTrim& trim : loop) std::ranges::copy(traces.emplace_back(trim).points, std::back_inserter(polygon));
  }
  CheckNesting(face, polygons, faults);
  for (size_t i = 0; i < traces.size(); ++i) {
    for (size_t j = i; j < traces.size(); ++j) {
      if (!TracesCross(traces[i], traces[j], max_gap)) continue;
      faults.Add(Kind::kLoop, face, "is crossed: ", NameOf(*traces[i].trim.edge), " cuts ",
                 NameOf(*traces[j].trim.edge));
    }
  }
}

}  // namespace vek::modeling
