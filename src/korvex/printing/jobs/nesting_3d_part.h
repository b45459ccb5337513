#pragma once

#include "printing/jobs/nesting_monitor.h"

#include <korvex/nesting/nesting_placement.h>
#include <vek/math/box.h>
#include <vek/math/transformation.h>
#include <vek/mesh/poly_body.h>

#include <functional>
#include <vector>

/// A part of a three-dimensional nesting job, a value: copies share the bodies.
struct VekNesting3DPart {
  /// The part's geometry in its given position; a part made from a box has the box as a mesh.
  std::vector<VekRef<VekPolyBody>> bodies;
  /// The part's own placement, applied before any orientation.
  VekMathTransformation transformation;
  /// Of the part as moved by its transformation.
  VekMathBox box;
  double volume = 0;
  /// Still to place; a job counts it down.
  int count = 0;
  bool free_orientation = false;
  /// The index of the operator's part, -1 for an obstacle.
  int id = -1;

  static VekNesting3DPart FromBox(const VekMathBox& box, int id, int count);
};

using VekNestingPlacements = std::vector<VekNestingPlacement>;
using VekNesting3DSolutionCallback =
    std::function<void(const std::vector<VekNesting3DPart>&, const VekNestingPlacements&)>;

/// What both three-dimensional jobs begin with.
class VekNesting3DJob {
 public:
  /// Null for a run without observer. Not owned: the job's runner holds a share.
  VekNestingMonitor* monitor = nullptr;

  /// Wraps `callback` so that the monitor hears of each solution once it has been stored.
  void SetSolutionCallback(VekNesting3DSolutionCallback callback);

 protected:
  void ReportSolution(const std::vector<VekNesting3DPart>& parts, const VekNestingPlacements& placements) const {
    if (callback_) callback_(parts, placements);
  }
  void ReportProgress(double percent) const {
    if (monitor) monitor->SetProgress(percent);
  }
  bool IsDetached() const { return monitor && monitor->IsDetached(); }

 private:
  VekNesting3DSolutionCallback callback_;
};

/// The box of the vertices of the bodies, each moved by `motion`; empty without any.
VekMathBox ComputePolyBodyBox(const std::vector<VekRef<VekPolyBody>>& bodies, const VekMathTransformation& motion);

/// The filled height of a solution: the box of the placed bodies, top minus bottom; 0 when there is none.
double ComputeFilledHeight(const std::vector<VekNesting3DPart>& parts, const VekNestingPlacements& placements);
/// 1 when `a` places more volume, or as much at a lower height; -1 the other way round; else 0.
int CompareNestingSolutions(const std::vector<VekNesting3DPart>& parts, const VekNestingPlacements& a,
                            const VekNestingPlacements& b);
double ComputeNestingDensity(const VekMathBox& tray, const std::vector<VekNesting3DPart>& parts,
                             const VekNestingPlacements& placements);
double GetPlacedPartsVolume(const std::vector<VekNesting3DPart>& parts, const VekNestingPlacements& placements);
