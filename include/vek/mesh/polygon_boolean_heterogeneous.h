#pragma once

#include <vek/mesh/polygon_boolean.h>

/// Booleans of regions that also hold bars and vertices in no face, which come back as such. Faces are combined as by
/// `VekPolyPolygonBooleanOper2D`; of every bar, cut where it meets the other operand, and of every lone vertex, what
/// lies in the closed result and on no result face is kept: the difference is the closed first operand less the inside
/// of the second, the intersection that of the closed operands. So two regions that touch leave their common edge or
/// corner, which is where a part fits exactly. The operands must outlive the operator.
class VEK_API VekPolyBooleanHeterogeneousOper2D {
 public:
  VekPolyBooleanHeterogeneousOper2D(const VekPolyPolygon2D& first, const VekPolyPolygon2D& second)
      : first_(first), second_(second) {}

  /// The faces first, then the remaining bars, then the lone vertices. Nothing when a coordinate is not finite or the
  /// computation fails.
  std::optional<VekPolyPolygon2D> Run(VekPolyBooleanCode code) const;

 private:
  const VekPolyPolygon2D& first_;
  const VekPolyPolygon2D& second_;
};
