/*
 * Translates the stored options, the kernel level and the widest hole into settings of one
 * improvement object. Several settings are written more than once, and the last call wins: general
 * settings come first, then thresholds, then data reduction with its C3 overrides, and finally the
 * optimizations, which apply in deformation-first mode alone.
 */
#include "curve/clean/options.h"

#include <vek/base/levels.h>

#include <algorithm>

#include "curve/clean/context.h"

namespace korvex::clean {
namespace {

using Improvement = VekCurvesImprovement;

constexpr int kReductionDegree = 11;
constexpr int kCappedReductionDegree = 5;
// Divided by the factory's scale at the levels that ask for it: a scale of 1000 makes it 1e-7.
constexpr double kC3Threshold = 1e-4;

void SetThresholds(const Context& context, double hole_size, Improvement& improvement) {
  const Options& options = context.options;
  // A hole left by removed fill edges must still count as a gap within the threshold: a limit of
  // 0.1 with a hole of 0.25 gives 0.25.
  const double widest_gap = std::max(options.max_gap, hole_size);
  context.trace.Line("SetOperatorOptions\n", DescribeJunctionMode(options), "\ngap G0 courant : ", options.max_gap,
                     "  gap G0 junctions : ", hole_size, " -> SetG0Threshold(", widest_gap, ")");
  improvement.SetG0Threshold(widest_gap);
  improvement.SetG1Threshold(options.max_angle);
  improvement.SetG2Threshold(options.min_curvature_ratio);
  improvement.SetLowerG1Threshold(options.min_angle);
  improvement.SetLowerG0Threshold(options.min_gap);
  improvement.SetLengthThreshold(options.min_edge_length, options.min_edge_length_is_absolute);
  improvement.SetSmallCurvesManagement(Improvement::SmallCurves::kConcatenated);
}

void SetReduction(const Context& context, Improvement& improvement) {
  const Options& options = context.options;
  improvement.SetDataReduction(options.cell_reduction || options.c3_mode);
  if (options.cell_reduction) {
    improvement.SetDataReductionLevel(context.levels.caps_reduction_degree ? kCappedReductionDegree : kReductionDegree);
  }
  improvement.SetC3Cutting(options.c3_mode);
  if (!options.c3_mode) return;
  const double threshold = kC3Threshold / (context.levels.scales_c3_threshold ? context.factory.GetScale() : 1);
  // From here C3 mode overrides what was set before: the continuity asked for, the threshold
  // widened by the hole, which returns to `max_gap`, and a capped degree of 5, which becomes 11.
  improvement.SetLevelContinuityToImprove(Improvement::Continuity::kCurvature);
  improvement.SetG0Threshold(options.max_gap);
  improvement.SetDataReductionLevel(kReductionDegree);
  improvement.SetC3Threshold(threshold);
  context.trace.Line("SetC3Cutting(TRUE)\nSetC3Threshold(", threshold, ")");
}

void SetOptimizations(const Context& context, Improvement& improvement) {
  const Options& options = context.options;
  if (options.local_optimization == 1) {
    improvement.SetLocalOptimization(true);
    context.trace.Line("SetLocalOptimization : ON ");
  }
  if (options.global_optimization == 1) {
    improvement.SetGlobalOptimization(true);
    improvement.SetLocalOptimization(true);
    // Replaces any degree that SetReduction chose, even the 11 of C3 mode.
    improvement.SetDataReductionLevel(kCappedReductionDegree);
    context.trace.Line("SetGlobalOptimization : ON ");
  }
  if (context.shell && options.hybrid_mode != Operator::kNoHybrid) {
    improvement.SetHybridMode2D3D(options.HasTwin() ? Improvement::HybridMode::k3D : Improvement::HybridMode::k2D);
    // A hybrid run without a twin gets local optimization even if its own option is off.
    if (!options.HasTwin()) improvement.SetLocalOptimization(true);
    context.trace.Line("SetHybridMode2D3D : ", options.hybrid_mode);
  }
}

}  // namespace

void SetOperatorOptions(const Context& context, double hole_size, Improvement& improvement) {
  const Options& options = context.options;
  const bool is_deformation_first = options.priority == Operator::kDeformationFirst;
  improvement.SetFixLevelLines(static_cast<Improvement::FixLevel>(options.fix_lines));
  improvement.SetFixLevelCanonics(static_cast<Improvement::FixLevel>(options.fix_canonics));
  improvement.SetPriorityMode(is_deformation_first ? Improvement::Priority::kDeformation
                                                   : Improvement::Priority::kContinuity);
  improvement.SetMaxDeformationThreshold(options.max_deformation);
  improvement.SetLevelContinuityToImprove(static_cast<Improvement::Continuity>(options.continuity));
  // A value outside 0 to 2 is not cast, so the improvement keeps the setting it had.
  if (options.c1_to_c2 >= 0 && options.c1_to_c2 <= 2) {
    improvement.SetC1ToC2Management(static_cast<Improvement::C1ToC2>(options.c1_to_c2));
  }
  improvement.SetForceSmoothOneEdge(options.smooth_one_edge);
  improvement.SetMapInitialVertices(options.map_initial_vertices != 0);
  SetThresholds(context, hole_size, improvement);
  SetReduction(context, improvement);
  improvement.SetStartExtremityContinuityLevel(static_cast<Improvement::Continuity>(options.start_continuity));
  improvement.SetEndExtremityContinuityLevel(static_cast<Improvement::Continuity>(options.end_continuity));
  // This can also write false, so it has to stay before SetOptimizations, which only ever turns
  // the local optimization on.
  improvement.SetLocalOptimization(options.force_local_optimization != 0);
  // With continuity first, the options for local, global and hybrid optimization have no effect
  // here.
  if (is_deformation_first) SetOptimizations(context, improvement);
}

}  // namespace korvex::clean
