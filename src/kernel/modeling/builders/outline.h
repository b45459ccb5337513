#pragma once

#include <vek/base/orientation.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/topology/edge.h>

#include <vector>

namespace vek::modeling {

/// A polygon that follows a loop of p-curves in the parameter plane of their surface.
class Outline {
 public:
  /// Follows one more p-curve, moved by whole periods if that joins it to the one before.
  void Append(const VekPCurveSpan& span);

  /// Positive for a counter-clockwise loop.
  double GetSignedArea() const;
  const VekSurLimits& GetBox() const { return box_; }

  /// Whether the other loop, which must not cross this one, is inside it.
  bool Encloses(const Outline& other) const;

  /// Whether loops cross each other or themselves, other than within `slack` of the joint of two p-curves.
  static bool AnyCross(const std::vector<Outline>& outlines, double slack);

 private:
  bool Encloses(const VekSurParam& point) const;

  std::vector<VekSurParam> points_;
  std::vector<VekSurParam> joints_;
  VekSurLimits box_;
};

/// +1 for a loop that turns counter-clockwise in the parameter plane of `surface`, -1 for clockwise. Throws
/// "TopOpInInvalidGeometry" for a loop that goes all the way round a closed surface or encloses no area.
VekOrientation GetLoopTurn(const VekSurface& surface, const Outline& outline);

}  // namespace vek::modeling
