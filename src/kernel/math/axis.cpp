#include <vek/math/axis.h>

VekMathAxis VekMathAxis::FromThird(const VekMathPoint& origin, const VekMathDirection& third,
                                   const VekMathVector& firstHint) {
  const VekMathVector side = third.Cross(firstHint);
  const bool hintServes = side.SquareNorm() > VekMathSquareEpsilon * firstHint.SquareNorm();
  const VekMathDirection first = hintServes ? VekMathDirection(side.Cross(third)) : third.Orthogonal();
  return {origin, first, VekMathDirection::FromUnit(third.Cross(first)), third};
}
