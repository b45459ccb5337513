/*
 * Cuts a motion interval at the motion's break parameters into pieces, and places a copy of a body
 * where the motion has it at one parameter.
 */
#include <korvex/sweptvolume/motion_pieces.h>
#include <vek/base/error.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_data.h>
#include <vek/topology/topology.h>

void VolumetricSweepSplitMotion(const VekBodyMotionImpl& motion, const VekMathInterval& interval, int order,
                                VekVswpIntervalList& list, double tolerance) {
  const std::vector<double> breaks = motion.GetBreakParameters(order);
  if (breaks.empty()) {
    list.push_back(interval);
    return;
  }
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    // The negated test also catches equal breaks and NaN; such a pair adds no piece.
    if (!(breaks[k] < breaks[k + 1])) {
      VekNoxnull();
      continue;
    }
    // A piece that overlaps the interval by less than the tolerance is dropped. With tolerance
    // 0.01, interval 0.395 to 1 and breaks 0, 0.4 and 1, the first pair fails as 0.405 > 0.4, and
    // just 0.4 to 1 is listed.
    if (interval.low + tolerance > breaks[k + 1] || breaks[k] > interval.high - tolerance) continue;
    list.push_back({std::max(breaks[k], interval.low), std::min(breaks[k + 1], interval.high)});
  }
}

VekBody* VolumetricSweepCreateMotionSnapshot(VekGeoFactory& factory, const VekTopData& top_data,
                                             const VekBodyMotionImpl& motion, double t, const VekBody& body,
                                             VekMotionSide side) {
  const double tolerance = factory.GetTolerance().RelativeEpsilon();
  const VekCrvLimits limits = motion.GetParameterLimits();
  // A parameter outside the limits by no more than the tolerance is accepted and clamped below;
  // NaN is refused.
  if (!(t >= limits.low - tolerance && t <= limits.high + tolerance)) {
    VekNoxnull();
    return nullptr;
  }
  const VekMathTransformation placement = motion.EvaluateTransformationFromOIJK(limits.Clamp(t), side);
  VekTransfoManager manager(placement, factory);
  manager.Add(body);
  manager.Run();
  VekBody* image = manager.ReadImage(&body);
  if (VekNoxJournalList* journal = top_data.GetJournal()) {
    for (const auto& [original, copy] : manager.GetImages()) {
      // Images of objects other than cells are left out of the journal.
      if (original->As<VekCell>()) journal->Report(VekJournalItemType::kModification, original, copy);
    }
  }
  return image;
}
