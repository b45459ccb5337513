#pragma once

#include <vek/geometry/fwd.h>
#include <vek/math/interval.h>
#include <vek/math/vector.h>

#include <optional>
#include <vector>

namespace korvex::blend {

/// How the sections of two segments meet at the junction that ends the first, on one side.
enum class JunctionKind {
  kNotComputed = 0,
  kSmooth = 1,
  kSupportEdge = 2,  ///< they leave along a support edge that leaves the wire there
  kCorner = 3,
};

/// The stretches of the blend over which one surface each is made. Parameters are w in [0, 1] along wire 1 as the
/// blend runs, the parameter of the blend's laws. Angles are turns about the wire's tangent, in radians, positive from
/// the support towards its normal, as the angle laws count them.
struct BlendSegments {
  std::vector<VekMathInterval> intervals;  ///< consecutive ones share a bound
  /// The index of the first curve of wire 1, as the blend runs, under each segment.
  std::vector<int> first_curves;
  /// By side, then by segment.
  std::vector<std::vector<double>> start_angles, end_angles;
  /// By side, then by segment: the junction at the end of the segment.
  std::vector<std::vector<JunctionKind>> kinds;
  /// 1 when the angle laws of the segments are S-type laws.
  bool s_laws = false;

  int GetCount() const { return static_cast<int>(intervals.size()); }
  /// The segments over `stretches`, which start at the curves `first` of wire 1, with no angles, for `sides` sides.
  void Reset(int sides, std::vector<VekMathInterval> stretches, std::vector<int> first);
};

/// What a section says of one side of the blend: the direction in which it leaves the wire, the wire's tangent in the
/// sense of the blend, and the support's normal there.
struct SectionEnd {
  VekMathVector leaving;
  VekMathVector axis;
  VekMathVector normal;
};

/// The turns that make the sections of two segments meet at their junction, and its kind.
struct JunctionAngles {
  double end = 0;    ///< of the segment before
  double start = 0;  ///< of the segment after
  JunctionKind kind = JunctionKind::kSmooth;
  VekMathVector mean;  ///< the mean of the two axes
};

/// The junction between `before` (the end of a segment) and `after` (the start of the next), from the tangency status
/// of the wire's vertex there (0 corner, 1 tangent, 2 better, none inside a curve). `along_edge`, when given, is the
/// support edge that leaves the vertex at a tangent vertex: the sections are then measured against it (kind 2).
/// Sections that already leave along one line need no turn.
JunctionAngles MeasureJunctionAngles(const SectionEnd& before, const SectionEnd& after,
                                     std::optional<int> tangency_status, const std::optional<VekMathVector>& along_edge,
                                     double angular_resolution);

/// The turn about `axis` that takes `from` to `to`, both seen in the plane square to `axis`, in (-pi, pi].
double AngleAround(const VekMathVector& from, const VekMathVector& to, const VekMathVector& axis);

/// The turn, as the angle laws count it, that takes the section of `end` towards `to`.
double TurnTowards(const SectionEnd& end, const VekMathVector& to);

}  // namespace korvex::blend
