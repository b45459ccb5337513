/*
 * Makes consecutive arcs of a composite curve meet, changing the curve in place. VekAutoIntersect
 * checks the input and visits the junctions in order; MendJunction looks for crossings and, where
 * the arcs fall short, looks again on extrapolated ones. Each junction reads its arcs afresh from
 * the curve, so an arc trimmed at its start is then trimmed further at its end.
 */
#include <korvex/wire/auto_intersect.h>

#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/extrapolation.h>
#include <vek/geometry/operators/intersection.h>

#include <algorithm>

namespace {

using Crossing = VekCurveCurveIntersection::Point;

/// Where two consecutive arcs meet, their far ends aside.
std::vector<Crossing> FindCrossings(const VekFrFArc& before, const VekFrFArc& after, double resolution) {
  std::vector<Crossing> crossings =
      VekCreateIntersection(*before.curve, before.limits, *after.curve, after.limits, resolution).points;
  // In a closed curve of two arcs, both meet at either end. The far meeting belongs to the other
  // junction, and a cut there would leave arcs without length.
  std::erase_if(crossings, [&](const Crossing& crossing) {
    return crossing.point.DistanceTo(before.GetStartPoint()) <= resolution ||
           after.EvalPoint(crossing.second_param).DistanceTo(after.GetEndPoint()) <= resolution;
  });
  return crossings;
}

VekFrFArc Extended(const VekFrFArc& arc, VekFrFArcEnd end, double length) {
  // The end of travel is at the low parameter when the arc runs against its curve, so the side
  // flips with the orientation.
  const VekOrientation side = end == VekFrFArcEnd::kEnd ? arc.orientation : -arc.orientation;
  VekCurve* curve = CreateExtrapolation(arc.curve->GetFactory(), *arc.curve, arc.limits, side, length);
  return {curve, curve->GetLimits(), arc.orientation, arc.normal_sign, arc.domain};
}

/// The arc with one end moved; on the longer curve only if it has to be.
VekFrFArc Limited(const VekFrFArc& arc, const VekFrFArc& longer, VekCrvParam start, VekCrvParam end) {
  // Between puts the two in order, as start is the larger one on a reversed arc. With limits 0 to
  // 10, a cut at 8 stays on the original curve, while a join at 12 needs the longer one.
  const VekCrvLimits limits = VekCrvLimits::Between(start, end);
  VekFrFArc limited = arc.limits.Contains(limits) ? arc : longer;
  limited.limits = limits;
  return limited;
}

/// Arcs that cross are cut at their first crossing. Arcs that fall short are joined where that moves their ends least.
void MendJunction(VekFrFCompositeCurve& curve, int index, int next_index, double length) {
  const double resolution = curve.GetFactory().GetResolution();
  const VekFrFArc before = curve.GetArc(index);
  const VekFrFArc after = curve.GetArc(next_index);
  VekFrFArc long_before = before;
  VekFrFArc long_after = after;

  std::vector<Crossing> crossings = FindCrossings(before, after, resolution);
  // The product orders crossings along the travel. On an arc run from 10 down to 0, crossings at 3
  // and 7 get the keys -3 and -7, so 7 comes first.
  std::ranges::sort(crossings, {}, [&](const Crossing& crossing) { return crossing.first_param * before.orientation; });
  const bool ends_meet = before.GetEndPoint().DistanceTo(after.GetStartPoint()) <= resolution;
  if (crossings.empty() && !ends_meet && length > 0) {
    long_before = Extended(before, VekFrFArcEnd::kEnd, length);
    long_after = Extended(after, VekFrFArcEnd::kStart, length);
    crossings = FindCrossings(long_before, long_after, resolution);
    std::ranges::sort(crossings, {}, [&](const Crossing& crossing) {
      // Compares parameters of the longer curves with ends on the original ones, so the
      // extrapolation has to keep the parametrization.
      return std::abs(crossing.first_param - before.GetEnd()) + std::abs(crossing.second_param - after.GetStart());
    });
  }
  // Ends that already meet are left alone unless the arcs cross earlier; then the loop between is
  // cut off.
  if (crossings.empty() || (ends_meet && crossings[0].point.DistanceTo(before.GetEndPoint()) <= resolution)) return;
  curve.SetArc(index, Limited(before, long_before, before.GetStart(), crossings[0].first_param));
  curve.SetArc(next_index, Limited(after, long_after, crossings[0].second_param, after.GetEnd()));
}

}  // namespace

VekRef<VekError> VekAutoIntersect(VekGeoFactory* factory, const VekTopData* top_data, VekFrFCompositeCurve* curve,
                                  double length) {
  if (!factory || !top_data || !curve) {
    VekNoxnull();
    return nullptr;
  }
  // Tested for all arcs before the first junction is mended, so a refused curve stays unchanged.
  if (!std::ranges::all_of(curve->GetArcs(), [](const VekFrFArc& arc) { return arc.curve->As<VekPCurve>(); })) {
    return VekMakeRef<VekKorvexInputError>(VekKorvexInputError::kWrongTopology,
                                           std::vector<std::string>{"Crv is not a PCurve"});
  }
  const VekFactoryScope scope(*factory);
  const int count = curve->GetNbCurves();
  // Three closed arcs have 3 junctions, the last leading back to arc 0; three open ones have 2. A
  // single closed arc has none, and an empty curve gives -1 and skips the loop.
  const int junctions = curve->IsClosed() && count > 1 ? count : count - 1;
  for (int index = 0; index < junctions; ++index) MendJunction(*curve, index, (index + 1) % count, length);
  return nullptr;
}
