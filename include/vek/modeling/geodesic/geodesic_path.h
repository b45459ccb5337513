#pragma once

#include <vek/base/export.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

#include <vector>

class VekEdge;
class VekFace;

/// A point of a face. On a closed surface the (u, v) are in the period of the face's trim loops.
struct VekShellPoint {
  VekFace* face = nullptr;
  VekSurParam uv;
  VekMathPoint point;
};

/// A point of a path on a face, with its derivatives by the length along the path.
struct VekGeodesicNode {
  double length = 0;  ///< From the start of the path.
  VekSurParam uv;
  VekSurParam d1;
  VekSurParam d2;
  VekMathPoint point;
  VekMathVector tangent;
};

/// The part of a path that is on one face.
struct VEK_API VekGeodesicLeg {
  VekFace* face = nullptr;
  /// At least one, in the order of travel.
  std::vector<VekGeodesicNode> nodes;

  /// Where a shortest path is pressed against an edge: that edge, from one parameter to another. Such a leg has
  /// nodes at its ends only, without `d1` and `d2`, and cannot be evaluated in between.
  VekEdge* border = nullptr;
  double border_start = 0;
  double border_end = 0;

  /// The node at a length along the path, which is brought back to the leg.
  VekGeodesicNode Eval(double length) const;
};

/// A path across the faces of a body. It holds none of them.
struct VEK_API VekGeodesicPath {
  /// At least one. A leg has no length where the path passes a face at a vertex.
  std::vector<VekGeodesicLeg> legs;
  /// The sum of the gaps between the faces where the path crosses them. It is no part of the length.
  double crossed_gaps = 0;
  /// Whether the path ends before the length that was asked for: at a free edge, or where its surface degenerates.
  bool is_cut_short = false;

  const VekGeodesicNode& GetStart() const { return legs.front().nodes.front(); }
  const VekGeodesicNode& GetEnd() const { return legs.back().nodes.back(); }
  VekShellPoint GetEndPlace() const { return {legs.back().face, GetEnd().uv, GetEnd().point}; }
  double GetLength() const { return GetEnd().length; }

  /// Drops what lies beyond a length.
  void Truncate(double length);
  /// Continues the path with one that starts at its end.
  void Append(const VekGeodesicPath& next);
};
