#pragma once

// The check a volumetric sweep makes of its result before it reports success: the boundary of a swept volume never
// lies strictly inside any position of the tool.

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/math/plane.h>
#include <vek/math/point.h>
#include <vek/math/point2d.h>
#include <vek/math/transformation.h>

#include <memory>
#include <vector>

class VekBody;

namespace korvex::sweptvolume {

/// The signed distance, negative inside, from a point of the profile's half-plane, (axial, radial) with radial >= 0,
/// to the region that the half profile and the axis bound: exact for its segments and arcs. The axis is no boundary
/// of the tool, so a point on it inside the profile is as deep as its distance to the nearest side.
double ProfileRegionDistance(const VswpRotSurfDef& profile, const VekMathPoint2D& point);

/// The profile of a tool body, a planar wire of lines and arcs drawn in `reference`, whose first direction is the
/// axis: its edges in the tool's frame, in any order, free-form ones as chords within `tolerance` of them (which is
/// also the distance under which a straight edge lies on the axis). Only what the distance needs is read; the engines
/// check the tool's form themselves.
std::unique_ptr<VswpRotSurfDef> ToolBodyProfile(const VekBody& tool, const VekMathPlane& reference, double tolerance);

/// The deepest a point comes into the tool over the motion, and when.
struct ToolDepth {
  double distance = 0;  ///< the least signed distance to the tool over the time
  double time = 0;
};

/// The tool at time t is `motion` at t applied to the tool in its own frame; `to_profile` maps that frame to the
/// space the profile's axis is given in. The time is sampled on each of `pieces` and the minimum refined.
class SweptToolDistance {
 public:
  SweptToolDistance(const VswpRotSurfDef& profile, const VekMathTransformation& to_profile,
                    const VekBodyMotionImpl& motion, const std::vector<VekMathInterval>& pieces);

  /// The signed distance from `point` to the tool placed at time t.
  double At(const VekMathPoint& point, double t) const;
  ToolDepth Deepest(const VekMathPoint& point) const;

 private:
  struct Position {
    double time;
    VekMathTransformation to_profile;  ///< from space to the profile's space at that time
  };
  VekMathTransformation ToProfileAt(double t) const;

  const VswpRotSurfDef& profile_;
  VekMathTransformation to_profile_;
  const VekBodyMotionImpl& motion_;
  std::vector<VekMathInterval> pieces_;
  std::vector<std::vector<Position>> samples_;  ///< per piece, its sampled times
};

/// Throws "VekKVXVolSwpNoSolid_ERR_2100", naming the place and the time, when a vertex of `result` or a sample point
/// of one of its edges or faces lies deeper than `resolution` inside the tool at some time of the motion.
void CheckSweptVolumeResult(const VekBody& result, const SweptToolDistance& tool, double resolution);

}  // namespace korvex::sweptvolume
