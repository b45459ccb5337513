#include "blend/topological/blend_segments.h"

#include <vek/math/constants.h>

#include <cmath>

namespace korvex::blend {

void BlendSegments::Reset(int sides, std::vector<VekMathInterval> stretches, std::vector<int> first) {
  intervals = std::move(stretches);
  first_curves = std::move(first);
  const std::size_t count = intervals.size();
  start_angles.assign(sides, std::vector<double>(count, 0.0));
  end_angles.assign(sides, std::vector<double>(count, 0.0));
  kinds.assign(sides, std::vector<JunctionKind>(count, JunctionKind::kNotComputed));
  s_laws = false;
}

double AngleAround(const VekMathVector& from, const VekMathVector& to, const VekMathVector& axis) {
  const VekMathVector a = axis.Normalized();
  const VekMathVector f = from - from.Dot(a) * a;
  const VekMathVector t = to - to.Dot(a) * a;
  const double angle = std::atan2(f.Cross(t).Dot(a), f.Dot(t));
  return angle >= VekPI ? angle - 2 * VekPI : angle;
}

namespace {

/// The axis about which the angle laws turn a section: a positive turn lifts it from the support towards its normal.
VekMathVector TurnAxis(const SectionEnd& end) {
  const VekMathVector axis = end.leaving.Cross(end.normal);
  return axis.Norm() > 0 ? axis.Normalized() : end.axis.Normalized();
}

}  // namespace

double TurnTowards(const SectionEnd& end, const VekMathVector& to) {
  return AngleAround(end.leaving, to, TurnAxis(end));
}

JunctionAngles MeasureJunctionAngles(const SectionEnd& before, const SectionEnd& after,
                                     std::optional<int> tangency_status, const std::optional<VekMathVector>& along_edge,
                                     double angular_resolution) {
  const VekMathVector n1 = TurnAxis(before), n2 = TurnAxis(after);
  const VekMathVector& t1 = before.leaving;
  const VekMathVector& t2 = after.leaving;
  JunctionAngles found;
  const VekMathVector sum = n1 + n2;
  found.mean = sum.Norm() > 0 ? sum.Normalized() : VekMathVector(1, 0, 0);
  // Sections that the blend surface already makes leave along one line, by its own turn in the support's plane at a
  // corner, need no further turn.
  const bool joined = t1.AngleTo(t2) * VekPI / 180 <= angular_resolution;
  if (tangency_status && *tangency_status == 0) {
    found.kind = JunctionKind::kCorner;
    if (joined) return found;
    // The one line that both can reach by turning about their own wire's tangent is square to both tangents.
    VekMathVector common = before.axis.Cross(after.axis);
    common = common.Norm() > 0 ? common.Normalized() : VekMathVector(1, 0, 0);
    if (common.Dot(t1) < 0) common = -1.0 * common;
    found.end = AngleAround(t1, common, n1);
    found.start = AngleAround(t2, common, n2);
    return found;
  }
  if (tangency_status && *tangency_status == 1 && along_edge) {
    found.kind = JunctionKind::kSupportEdge;
    found.end = AngleAround(t1, *along_edge, n1);
    found.start = AngleAround(t2, *along_edge, n2);
    return found;
  }
  // Smooth: both turn half way towards each other.
  const double turn = AngleAround(t1, t2, found.mean);
  found.end = turn / 2;
  found.start = -turn / 2;
  return found;
}

}  // namespace korvex::blend
