#include "blend/topological/blend_angle_laws.h"

#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/math/constants.h>

#include <algorithm>
#include <cmath>

namespace korvex::blend {

namespace {

/// The largest difference of the angles of two segments at their junction that still counts as continuous.
constexpr double kContinuousAngles = 0.01;

/// Sections that bend across a junction by more than this make it a corner.
constexpr double kLargestBend = 0.05 * VekPI / 180;

VekRef<VekLaw> Held(VekGeoFactory& factory, VekLaw* law) {
  VekLawUtilities::SetScaleOption(*law, 0, 0);
  VekRef<VekLaw> held = law;
  factory.Remove(law);
  return held;
}

bool AnglesAreContinuous(const BlendSegments& segments) {
  if (segments.start_angles.size() != 2) return false;
  for (std::size_t s = 0; s < segments.start_angles.size(); ++s) {
    for (int k = 0; k + 1 < segments.GetCount(); ++k) {
      if (std::abs(segments.end_angles[s][k] - segments.start_angles[s][k + 1]) > kContinuousAngles) return false;
    }
  }
  return true;
}

/// The point of a spline law at `param`, if any.
std::optional<int> PointAt(const VekSplineLaw& law, double param) {
  const std::vector<VekLawPoint>& points = law.GetPoints();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (std::abs(points[i].param - param) <= VekMathEpsilon) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace

void BlendAngleLaws::CreateAngleLaws(VekGeoFactory& factory, const BlendSegments& segments,
                                     const std::vector<AngleLawSide>& sides) {
  laws_.clear();
  const int n = segments.GetCount();
  const std::vector<VekMathInterval>& at = segments.intervals;
  if (AnglesAreContinuous(segments)) {
    for (std::size_t s = 0; s < sides.size(); ++s) {
      std::vector<double> params = {at.front().low}, values = {segments.start_angles[s].front()};
      for (int k = 0; k + 1 < n; ++k) {
        if (segments.kinds[s][k] != JunctionKind::kCorner) continue;
        params.push_back(at[k].high);
        values.push_back((segments.end_angles[s][k] + segments.start_angles[s][k + 1]) / 2);
      }
      params.push_back(at.back().high);
      values.push_back(segments.end_angles[s].back());
      VekSplineLaw* law = factory.CreateSplineLaw(params, values);
      if (sides[s].closed) law->SetClosed(true);
      laws_.push_back(Held(factory, law));
    }
    // A point at every junction, with the value the law has there, so that each can be pinned later.
    for (std::size_t s = 0; s < sides.size(); ++s) {
      auto& law = static_cast<VekSplineLaw&>(*laws_[s]);
      for (int k = 0; k + 1 < n; ++k) {
        if (segments.kinds[s][k] != JunctionKind::kCorner) law.InsertPoint({at[k].high, law.Eval(at[k].high)});
      }
    }
    return;
  }
  for (std::size_t s = 0; s < sides.size(); ++s) {
    std::vector<double> bounds;
    std::vector<VekLaw*> pieces;
    for (int k = 0; k < n; ++k) {
      bounds.push_back(at[k].low);
      const double start = segments.start_angles[s][k], end = segments.end_angles[s][k];
      if (segments.s_laws) {
        // Level where it meets another segment, free at the open ends of the wire.
        const bool start_flat = sides[s].closed || k > 0;
        const bool end_flat = sides[s].closed || k + 1 < n;
        pieces.push_back(factory.CreateSTypeLaw(at[k].low, start, start_flat, at[k].high, end, end_flat));
      } else {
        pieces.push_back(factory.CreateLinearLaw(at[k].low, start, at[k].high, end));
      }
    }
    bounds.push_back(at.back().high);
    VekLaw* joined = pieces.size() == 1 ? pieces.front() : factory.CreateCompositeLaw(bounds, pieces);
    laws_.push_back(Held(factory, joined));
    if (pieces.size() > 1) {
      for (VekLaw* piece : pieces) factory.Remove(piece);
    }
  }
}

bool BlendAngleLaws::OptimizeLaws(BlendSegments& segments, const std::vector<AngleLawSide>& sides,
                                  const SectionAt& section, const std::function<void()>& recompute, double reference) {
  const int n = segments.GetCount();
  if (sides.size() != 2 || n < 2 || laws_.size() != 2 || !laws_[0]->As<VekSplineLaw>()) return false;
  VekNoxOutput::GetOut() << "VekTopologicalBlendCx2__OptimizeLaws__VekSplineLawDetected "
                         << "\n";
  const auto considered = [&](std::size_t s) { return sides[s].on_support && sides[s].continuity >= 1; };
  // The junctions between segments: on closed wires also the one that closes them, from the last to the first.
  const bool closed = sides[0].closed && sides[1].closed;
  const int junctions = closed ? n : n - 1;
  const auto count_edges = [&] {
    int count = 0;
    for (std::size_t s = 0; s < sides.size(); ++s) {
      if (!considered(s)) continue;
      count += static_cast<int>(std::ranges::count(segments.kinds[s].begin(), segments.kinds[s].begin() + junctions,
                                                   JunctionKind::kSupportEdge));
    }
    return count;
  };
  const int passes = count_edges();
  bool changed_any = false;
  const std::vector<VekMathInterval>& at = segments.intervals;
  for (int pass = 0; pass < passes && count_edges() > 0; ++pass) {
    // The junction of kind 2 across which the sections bend most.
    double worst = 0;
    std::optional<std::pair<std::size_t, int>> found;
    for (std::size_t s = 0; s < sides.size(); ++s) {
      if (!considered(s)) continue;
      for (int j = 0; j < junctions; ++j) {
        if (segments.kinds[s][j] != JunctionKind::kSupportEdge) continue;
        // The closing junction leads back to the first segment, whose sections are looked at a little further on.
        const bool closing = j + 1 == n;
        const double p = at[j].high, q = at[closing ? 0 : j + 1].low;
        const std::vector<VekMathPoint> sa = section(p - 0.001, VekKnotSide::kBefore);
        const std::vector<VekMathPoint> sb = section(p, VekKnotSide::kBefore);
        const std::vector<VekMathPoint> sc = section(q, VekKnotSide::kAfter);
        const std::vector<VekMathPoint> sd = section(q + (closing ? 0.01 : 0.001), VekKnotSide::kAfter);
        const std::size_t last = sc.size() - 1;
        const std::size_t i = s == 0 ? 1 : last - 1;
        const VekMathVector e1 = sb[i] - sa[i], e2 = sd[i] - sc[i];
        const VekMathVector d = s == 0 ? sc[1] - sc[0] : sc[last] - sc[last - 1];
        double bend = d.Cross(e1).AngleTo(d.Cross(e2)) * VekPI / 180;
        // A bend that the law would have to miss by much to mend is none.
        const double error = std::abs(segments.end_angles[s][j] - laws_[s]->Eval(p)) * d.Norm();
        if (bend < 0.01 && error > 0.1 * reference) bend = 0;
        if (!found || bend > worst) {
          worst = bend;
          found = {s, j};
        }
      }
    }
    if (!found || worst <= kLargestBend) break;
    const auto [s, j] = *found;
    segments.kinds[s][j] = JunctionKind::kCorner;
    static_cast<VekSplineLaw&>(*laws_[s]).InsertPoint({at[j].high, segments.end_angles[s][j]});
    // The points of the smooth junctions follow the laws' new shape.
    for (std::size_t side = 0; side < laws_.size(); ++side) {
      auto& law = static_cast<VekSplineLaw&>(*laws_[side]);
      for (int k = n - 2; k >= 0; --k) {
        if (segments.kinds[side][k] >= JunctionKind::kSupportEdge) continue;
        if (const std::optional<int> point = PointAt(law, at[k].high)) law.RemovePoint(*point);
      }
      for (int k = 0; k + 1 < n; ++k) {
        if (segments.kinds[side][k] < JunctionKind::kSupportEdge) law.InsertPoint({at[k].high, law.Eval(at[k].high)});
      }
    }
    changed_any = true;
    recompute();
  }
  return changed_any;
}

}  // namespace korvex::blend
