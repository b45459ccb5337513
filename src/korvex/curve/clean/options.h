#pragma once

#include <korvex/curve/clean_curve.h>
#include <vek/freeform/improvement/curves_improvement.h>
#include <vek/math/tolerance.h>
#include <vek/topology/topology.h>

#include <vector>

namespace korvex::clean {

using Operator = VekTopCleanCrvOperator;

/// The phases after which a run can be told to stop.
enum class Phase { kNone, kReduction, kLayDown, kPass, kCleanIn3D, kJournal, kHybridResult };

/// The values of `SetForceFillEdgeTreatment` that have a meaning of their own.
enum FillEdgeTreatment : int {
  kFindNeither = -3,
  kFindNoConfusionEdges = -2,
  kFindNoJunctionEdges = -1,
  kStopAfterPhase = 10,  ///< plus a `Phase`
};

/// The cells that a clean must leave where they are.
struct FixedCells {
  std::vector<VekRef<VekVertex>> vertices;
  std::vector<VekRef<VekEdge>> edges;
};

/// What the setters of the operator store. Angles are degrees.
struct Options {
  explicit Options(const VekTolerance& tolerance)
      : min_edge_length(10 * tolerance.Resolution()),
        max_gap(tolerance.CoarseLength()),
        max_deformation(tolerance.Resolution()),
        lay_down_tolerance(tolerance.CoarseLength()) {}

  /// Whether the wire is cleaned twice, on the shell and in space.
  bool HasTwin() const { return hybrid_mode == Operator::kLayDownAndClean || hybrid_mode == Operator::kLayDownOnly; }

  int local_optimization = 0;
  double min_edge_length;
  bool min_edge_length_is_absolute = true;
  double max_gap;
  double max_angle = 0.5;
  double min_curvature_ratio = 0.98;
  double min_gap = 0;
  double min_angle = 0;
  int priority = Operator::kContinuityFirst;
  double max_deformation;
  int continuity = Operator::kTangency;
  bool cell_reduction = false;
  bool c3_mode = false;
  int force_fill_edge_treatment = 0;
  int fix_lines = 0;
  int fix_canonics = 0;
  int start_continuity = Operator::kCurvature;
  int end_continuity = Operator::kCurvature;
  FixedCells fixed;
  int hybrid_mode = Operator::kNoHybrid;
  int lay_down = 0;
  double lay_down_tolerance;
  int global_optimization = 0;
  bool smooth_one_edge = false;
  int map_initial_vertices = 0;
  int c1_to_c2 = 1;
  int smart_closure = 0;
  int force_local_optimization = 0;

  bool recovers_link = false;
  bool finds_junction_edges = true;
  bool finds_confusion_edges = true;
  Phase stop_after = Phase::kNone;
};

struct Context;

/// Gives the options to the improvement. `hole_size` is the widest hole that the removal of fill edges left.
void SetOperatorOptions(const Context& context, double hole_size, VekCurvesImprovement& improvement);

}  // namespace korvex::clean
