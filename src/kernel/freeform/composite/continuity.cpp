/*
 * Grades how well neighbouring arcs meet, from the gap, the tangent angle and the curvature
 * vectors at each junction.
 */
#include <vek/freeform/composite/continuity.h>

#include <algorithm>

VekFrFJunction VekMeasureJunction(const VekFrFArc& before, const VekFrFArc& after,
                                  const VekFrFContinuityThresholds& thresholds) {
  const VekMathVector bend_before = before.EvalCurvature(before.GetEnd());
  const VekMathVector bend_after = after.EvalCurvature(after.GetStart());
  const auto [smaller, larger] = std::minmax({bend_before.Norm(), bend_after.Norm()});
  // The slack grows with the larger bend. With a ratio of 0.9, a small absolute threshold and
  // bends of 1 and 0.95 it is 0.1: parallel bends pass, opposed ones, 1.95 apart, do not.
  const double bend_slack = std::max(thresholds.curvature, (1 - thresholds.curvature_ratio) * larger);

  VekFrFJunction junction;
  junction.gap = before.GetEndPoint().DistanceTo(after.GetStartPoint());
  junction.angle = before.EvalTangent(before.GetEnd()).GetAngleTo(after.EvalTangent(after.GetStart()));
  junction.curvature_ratio = larger > thresholds.curvature ? smaller / larger : 1;
  // The first failed test settles the grade; passing all three leaves the junction's default.
  if (junction.gap > thresholds.distance) {
    junction.continuity = VekFrFContinuity::kApart;
  } else if (junction.angle > thresholds.angle) {
    junction.continuity = VekFrFContinuity::kG0;
  } else if ((bend_after - bend_before).Norm() > bend_slack) {
    junction.continuity = VekFrFContinuity::kG1;
  }
  return junction;
}

std::vector<VekFrFJunction> VekCurveGContinuity(const std::vector<VekFrFArc>& arcs, bool closed,
                                                const VekFrFContinuityThresholds& thresholds) {
  std::vector<VekFrFJunction> junctions;
  // Adding to k avoids subtracting from an unsigned size of 0. Four arcs give three junctions when
  // open, four when closed.
  for (std::size_t k = 0; k + (closed ? 0 : 1) < arcs.size(); ++k) {
    junctions.push_back(VekMeasureJunction(arcs[k], arcs[(k + 1) % arcs.size()], thresholds));
  }
  return junctions;
}
