/*
 * Pins down the arithmetic of piecewise polynomials: how they are built, evaluated, combined and
 * searched for extremes. The expected lists show the storage: ascending breakpoints, and for each
 * piece degree + 1 coefficients, highest power first, in x itself and not relative to the piece's
 * start.
 */
#include <gmock/gmock.h>
#include <korvex/nesting/piecewise_polynomial.h>
#include <vek/base/levels.h>

namespace {

using testing::ElementsAre;

TEST(PiecewisePolynomial, LinesAndTheRightEnd) {
  EXPECT_EQ(MakeLinear(nullptr, 0, 2, 1, 1).GetDegree(), 0);
  // Reversed ends give an empty polynomial, while equal ends keep a single point with the first of
  // the two values.
  EXPECT_TRUE(MakeLinear(nullptr, 2, 0, 1, 1).IsEmpty());
  const VekPiecewisePolynomial point = MakeLinear(nullptr, 1, 1, 5, 7);
  EXPECT_THAT(point.GetBreakpoints(), ElementsAre(1, 1));
  EXPECT_THAT(point.GetCoefficients(), ElementsAre(5));

  const VekPiecewisePolynomial line = MakeLinear(nullptr, 0, 2, 0, 4);
  EXPECT_THAT(line.GetCoefficients(), ElementsAre(2, 0));
  EXPECT_EQ(Evaluate(line, 1), 2);
  EXPECT_EQ(Evaluate(line, 2), 4);
  EXPECT_EQ(Evaluate(line, 2.5), 0);
  // One level before the fix the right end is outside the domain, so 2 evaluates to 0 while 1.5
  // still gives 3.
  const VekRef<VekSoftwareConfiguration> old =
      GetNoxSoftwareConfiguration(VekNoxVersionLevel_Nesting_FixPiecewiseEval - 1);
  EXPECT_EQ(Evaluate(MakeLinear(old.Get(), 0, 2, 0, 4), 2), 0);
  EXPECT_EQ(Evaluate(MakeLinear(old.Get(), 0, 2, 0, 4), 1.5), 3);
}

TEST(PiecewisePolynomial, SumsProductsAndTrimming) {
  // The result lives where both domains overlap, [0, 2] and [1, 3] giving [1, 2], and is x + 1
  // there.
  const VekPiecewisePolynomial sum = MakeLinear(nullptr, 0, 2, 0, 2) + MakeConstant(nullptr, 1, 3, 1);
  EXPECT_THAT(sum.GetBreakpoints(), ElementsAre(1, 2));
  EXPECT_THAT(sum.GetCoefficients(), ElementsAre(1, 1));
  const VekPiecewisePolynomial x = MakeLinear(nullptr, 0, 1, 0, 1);
  const VekPiecewisePolynomial square = x * x;
  EXPECT_EQ(square.GetDegree(), 2);
  EXPECT_THAT(square.GetCoefficients(), ElementsAre(1, 0, 0));
  // The slopes cancel: a constant.
  const VekPiecewisePolynomial flat = x - x;
  EXPECT_EQ(flat.GetDegree(), 0);
  EXPECT_THAT(flat.GetCoefficients(), ElementsAre(0));
  EXPECT_TRUE((x + MakeConstant(nullptr, 2, 3, 1)).IsEmpty());
  EXPECT_TRUE(Negate(square).IsEmpty());
}

TEST(PiecewisePolynomial, MaximaMinimaAndAbsoluteValues) {
  const VekPiecewisePolynomial up = MakeLinear(nullptr, 0, 1, 0, 1), down = MakeLinear(nullptr, 0, 1, 1, 0);
  // The lines x and 1 - x meet at 0.5, which becomes a breakpoint.
  const VekPiecewisePolynomial high = Max(up, down), low = Min(up, down);
  EXPECT_THAT(high.GetBreakpoints(), ElementsAre(0, 0.5, 1));
  EXPECT_THAT(high.GetCoefficients(), ElementsAre(-1, 1, 1, 0));
  EXPECT_THAT(low.GetBreakpoints(), ElementsAre(0, 0.5, 1));
  EXPECT_THAT(low.GetCoefficients(), ElementsAre(1, 0, -1, 1));
  const VekPiecewisePolynomial absolute = Abs(MakeLinear(nullptr, 0, 2, -1, 1));
  EXPECT_THAT(absolute.GetBreakpoints(), ElementsAre(0, 1, 2));
  EXPECT_THAT(absolute.GetCoefficients(), ElementsAre(-1, 1, 1, -1));
}

TEST(PiecewisePolynomial, ArgMaxAndArgMin) {
  // -x^2 + 2x on [0, 3].
  const VekPiecewisePolynomial f(nullptr, 2, {0, 3}, {-1, 2, 0});
  // The peak at x = 1 is inside the piece, so the ends alone, 0 and -3, would not find it.
  EXPECT_EQ(ArgMax(f, 0, 0), std::pair(1.0, 1.0));
  EXPECT_EQ(ArgMin(f, 0, 0), std::pair(3.0, -3.0));
  // Within the tolerance the earlier candidate stays.
  EXPECT_EQ(ArgMax(f, 0, 2), std::pair(0.0, 0.0));
  // An empty polynomial yields zeros, whatever the second argument; a cubic gets the same pair,
  // although x^3 reaches 1 at the right end.
  EXPECT_EQ(ArgMax(VekPiecewisePolynomial(), 5, 0), std::pair(0.0, 0.0));
  EXPECT_EQ(ArgMax(VekPiecewisePolynomial(nullptr, 3, {0, 1}, {1, 0, 0, 0}), 0, 0), std::pair(0.0, 0.0));
}

}  // namespace
