#pragma once

#include <vek/base/counted.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

#include <functional>
#include <vector>

#include "blend/topological/blend_segments.h"

namespace korvex::blend {

/// What the angle laws need to know of a side.
struct AngleLawSide {
  bool closed = false;      ///< its composite curve is closed
  bool on_support = false;  ///< its composite curve lies on its support
  int continuity = 0;
};

/// The run's own angle law of each side, built from the junction angles of the segments: the turn, added to the
/// caller's angle laws, that makes the sections of two segments meet where they join.
class BlendAngleLaws {
 public:
  /// With two wires whose angles agree within 0.01 at every junction, one spline per side through the angles at the
  /// ends and the corners, with a point at each other junction; otherwise one law per segment from its start angle to
  /// its end angle, linear, or S-type when `segments.s_laws` is set, joined end to end.
  void CreateAngleLaws(VekGeoFactory& factory, const BlendSegments& segments, const std::vector<AngleLawSide>& sides);
  /// Null before `CreateAngleLaws`.
  VekLaw* GetLaw(int side0) const { return side0 < static_cast<int>(laws_.size()) ? laws_[side0].Get() : nullptr; }

  /// The points of a section of the computed blend, at w on one side of a junction.
  using SectionAt = std::function<std::vector<VekMathPoint>(double w, VekKnotSide side)>;

  /// With the laws of two wires as splines, turns into corners the junctions of kind 2 across which the sections of
  /// the blend bend by more than 0.05 degree, one at a time, the worst first, and pins the law there to the junction's
  /// end angle. On two closed wires the junction from the last segment back to the first counts too. `recompute`
  /// computes the blend again with the laws as they are then, before the next pass; `reference` is a length of the
  /// blend. Returns whether a junction changed.
  bool OptimizeLaws(BlendSegments& segments, const std::vector<AngleLawSide>& sides, const SectionAt& section,
                    const std::function<void()>& recompute, double reference);

 private:
  std::vector<VekRef<VekLaw>> laws_;
};

}  // namespace korvex::blend
