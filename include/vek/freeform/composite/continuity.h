#pragma once

#include <vek/freeform/composite/arc.h>
#include <vek/math/tolerance.h>

#include <vector>

/// How smoothly two arcs meet. The enumerators are ordered.
enum class VekFrFContinuity { kApart = -1, kG0 = 0, kG1 = 1, kG2 = 2 };

/// What still counts as continuous.
struct VekFrFContinuityThresholds {
  /// The three resolutions.
  explicit VekFrFContinuityThresholds(const VekTolerance& tolerance)
      : distance(tolerance.Resolution()),
        angle(tolerance.AngularResolution()),
        curvature(tolerance.CurvatureResolution()) {}

  double distance;
  double angle;  ///< in radians
  /// Two curvature vectors agree when they differ by `curvature` at most, or by 1 - `curvature_ratio` of the larger.
  double curvature;
  double curvature_ratio = 1;
};

/// The measure of the place where one arc ends and another starts.
struct VekFrFJunction {
  VekFrFContinuity continuity = VekFrFContinuity::kG2;
  double gap = 0;
  double angle = 0;            ///< between the tangents, in radians
  double curvature_ratio = 1;  ///< the smaller curvature over the larger; 1 when both arcs are flat
};

VEK_API VekFrFJunction VekMeasureJunction(const VekFrFArc& before, const VekFrFArc& after,
                                          const VekFrFContinuityThresholds& thresholds);

/// The junctions of a chain of arcs: entry k ends arc k. There are n - 1, or n when the chain is closed.
VEK_API std::vector<VekFrFJunction> VekCurveGContinuity(const std::vector<VekFrFArc>& arcs, bool closed,
                                                        const VekFrFContinuityThresholds& thresholds);
