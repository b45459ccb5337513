#pragma once

#include <vek/mesh/polygon2d.h>

#include <optional>
#include <span>
#include <vector>

enum class VekPolyBooleanCode { kUnion = 3, kIntersection = 4, kDifference = 5, kExclusiveOr = 6 };

/// Regularised Booleans of two regions: contact along a line or at a point leaves nothing. They are computed on a grid
/// of about 2^-48 of the largest coordinate; a vertex of an operand that survives keeps its exact position, also on a
/// straight stretch. The operands must outlive the operator.
class VEK_API VekPolyPolygonBooleanOper2D {
 public:
  VekPolyPolygonBooleanOper2D(const VekPolyPolygon2D& first, const VekPolyPolygon2D& second)
      : first_(first), second_(second) {}

  /// Faces whose outer loop comes first and turns counter-clockwise, followed by its holes. Nothing when a coordinate
  /// is not finite or the computation fails.
  std::optional<VekPolyPolygon2D> Run(VekPolyBooleanCode code) const;

  /// Touching from within counts as inside.
  bool IsFirstInsideSecond() const;
  bool IsSecondInsideFirst() const;

 private:
  const VekPolyPolygon2D& first_;
  const VekPolyPolygon2D& second_;
};

/// The region widened by `distance`, or narrowed by a negative one, as the faces that a Boolean gives. With a `sag` its
/// corners are rounded within that; without, they stay sharp unless they are very pointed. Nothing when a value is not
/// finite.
VEK_API std::optional<VekPolyPolygon2D> VekPolyOffsetPolygon(const VekPolyPolygon2D& polygon, double distance,
                                                             std::optional<double> sag = {});

/// The region covered by any of the closed lines, whichever way each turns, as the faces that a Boolean gives: one
/// union of them all, for instance of the triangles of a mesh seen on a plane. Nothing when a coordinate is not finite
/// or the computation fails. With a `straightness`, the vertices where the boundary runs straight on within it are
/// dropped, as the sides of neighbouring triangles leave them (`VekPolyDropStraightVertices`).
VEK_API std::optional<VekPolyPolygon2D> VekPolyUniteLoops(std::span<const std::vector<VekMathPoint2D>> loops,
                                                          double straightness = 0);

/// The region of closed lines that may cross themselves and each other, by their winding number.
class VEK_API VekPolyPolygonWNBuilder2D {
 public:
  enum class Rule { kNonZero, kPositive };

  /// Faces whose outer loop comes first and turns counter-clockwise, followed by its holes. Nothing when a coordinate
  /// is not finite or the computation fails. A `straightness` drops vertices as in `VekPolyUniteLoops`.
  static std::optional<VekPolyPolygon2D> Run(std::span<const std::vector<VekMathPoint2D>> loops, Rule rule,
                                             double straightness = 0);
};
