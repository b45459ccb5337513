#pragma once

// Where a surface folds over itself within limits: its normal turns over, so that two neighbouring parameters give
// opposite sides.

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>

#include <memory>
#include <vector>

class VEK_API VekTwistAnalysis {
 public:
  /// Looks on a grid of `steps` by `steps` cells, and between neighbours that face opposite ways.
  VekTwistAnalysis(const VekSurface& surface, const VekSurLimits& limits, int steps = 24);

  /// Looks for every twist, not only for the first.
  void SetSearchAllTwist(bool all) { all_ = all; }
  void Run();

  bool IsTwisted() const { return !twists_.empty(); }
  /// Where the normal turns over, the first found first; within a small fraction of a grid cell.
  const std::vector<VekSurParam>& GetTwistUVs() const { return twists_; }

 private:
  const VekSurface& surface_;
  VekSurLimits limits_;
  int steps_;
  bool all_ = false;
  std::vector<VekSurParam> twists_;
};

/// Throws VekInputError for empty or infinite limits.
VEK_API std::unique_ptr<VekTwistAnalysis> VekCreateTwistAnalysis(const VekSurface& surface, const VekSurLimits& limits);
