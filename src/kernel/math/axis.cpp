/*
 * Builds a right-handed frame round a given third direction, turning the first as near to the hint
 * as possible.
 */
#include <vek/math/axis.h>

VekMathAxis VekMathAxis::FromThird(const VekMathPoint& origin, const VekMathDirection& third,
                                   const VekMathVector& first_hint) {
  const VekMathVector side = third.Cross(first_hint);
  // Fails for a zero hint or one parallel to the third direction.
  const bool hint_serves = side.SquareNorm() > VekMathSquareEpsilon * first_hint.SquareNorm();
  const VekMathDirection first = hint_serves ? VekMathDirection(side.Cross(third)) : third.Orthogonal();
  return {origin, first, VekMathDirection::FromUnit(third.Cross(first)), third};
}
