/*
 * Checks spline interpolation, Hermite construction, rewriting and approximation, for curves and
 * then for surfaces. Most tests start from a function or jets with known values and compare
 * evaluated values and derivatives with them; the rewriting test compares a spline with its own
 * rewritten forms. Input that no spline can fit must raise a kernel error.
 */
#include <vek/geometry/operators/spline_fitting.h>

#include "kit/errors.h"

#include <cmath>
#include <numbers>

namespace {

using testing::DoubleNear;
using testing::Pointwise;

// Pointwise also requires equal lengths, so a missing or extra derivative fails too. The tolerance
// is absolute and applies to each number.
auto Near(std::vector<double> expected, double tolerance = 1e-9) { return Pointwise(DoubleNear(tolerance), expected); }

/// Eight whole turns on [0, 1]: every eighth of the interval gives the same x and y.
void Helix(double t, std::span<double> point) {
  // At t = k / 8 the point is (10, 0, 5k), so a fit checked only there would pass for a straight
  // line.
  point[0] = 10 * std::cos(16 * std::numbers::pi * t);
  point[1] = 10 * std::sin(16 * std::numbers::pi * t);
  point[2] = 40 * t;
}

// Expects three components. The 9973 steps are a prime number, so between the ends no sample falls
// on a simple fraction such as 1/2 or 1/8, where a fit may have its knots.
double SampledDeviation(const VekSpline& spline, const VekVectorFunction& function) {
  double worst = 0;
  std::vector<double> exact(3);
  for (int i = 0; i <= 9973; ++i) {
    const double t = std::lerp(spline.GetLow(), spline.GetHigh(), i / 9973.0);
    function(t, exact);
    const std::vector<double> fitted = spline.Eval(t);
    worst = std::max(worst, std::hypot(exact[0] - fitted[0], exact[1] - fitted[1], exact[2] - fitted[2]));
  }
  return worst;
}

TEST(SplineTest, InterpolationReproducesACubicWhateverItsEndConditions) {
  const std::vector<double> sites{0, 0.1, 1, 1.5, 4, 5};
  std::vector<double> values;
  for (double t : sites) values.push_back(t * t * t - 2 * t);
  // The end derivatives are those of t^3 - 2t: -2 at 0, then 3 * 25 - 2 = 73 and 6 * 5 = 30 at 5.
  const VekSplineInterpolation cases[] = {{.parameters = sites},
                                          {.parameters = sites, .start_derivatives = {-2}},
                                          {.parameters = sites, .start_derivatives = {-2}, .end_derivatives = {73, 30}},
                                          {.parameters = sites, .degree = 5}};
  for (const VekSplineInterpolation& options : cases) {
    // At 3 the value is 27 - 6 = 21, and the derivatives are 27 - 2 = 25, 18 and 6.
    EXPECT_THAT(VekInterpolateSpline(values, 1, options).Eval(3, 3), Near({21, 25, 18, 6}));
  }
  // The derivatives above the degree are zero.
  EXPECT_THAT(VekInterpolateSpline(values, 1, cases[0]).Eval(3, 5), Near({21, 25, 18, 6, 0, 0}));
  // Without given parameters the sites follow the distances between points, so two equal
  // neighbours would share one.
  EXPECT_THAT([] { VekInterpolateSpline(std::vector{1.0, 1.0, 2.0}, 1); }, ThrowsKernelError());
}

TEST(SplineTest, PeriodicInterpolationClosesWithTwoDerivatives) {
  const VekSpline loop = VekInterpolateSpline(std::vector<double>{0, 0, 9, 1, 7, 6, 1, 3}, 2, {.periodic = true});
  EXPECT_THAT(loop.Eval(loop.GetHigh(), 2), Near(loop.Eval(0, 2)));
  // The second point lies at the length of the first chord.
  EXPECT_THAT(loop.Eval(std::hypot(9, 1)), Near({9, 1}));
}

TEST(SplineTest, HermiteSplineHasItsJets) {
  // Each parameter takes three numbers in a row: value, first and second derivative. The inner
  // one, 3, is evaluated from both sides, which must agree.
  const VekSpline spline =
      VekHermiteSpline(std::vector<double>{1, 3, 4}, std::vector<double>{5, -1, 2, 0, 3, -4, 1, 1, 7}, 1, 2);
  EXPECT_THAT(spline.Eval(1, 2), Near({5, -1, 2}));
  EXPECT_THAT(spline.Eval(3, 2, true), Near({0, 3, -4}));
  EXPECT_THAT(spline.Eval(3, 2, false), Near({0, 3, -4}));
  EXPECT_THAT(spline.Eval(4, 2), Near({1, 1, 7}));
}

TEST(SplineTest, RewritingKeepsTheFunction) {
  // Degree 3 with 11 knots leaves 11 - 3 - 1 = 7 poles. The double knot at 1 lets the second
  // derivative jump there.
  const VekSpline spline(3, 1, {0, 0, 0, 0, 1, 1, 3, 4, 4, 4, 4}, {2, -1, 5, 0, 3, 8, 1});
  // The segments reach beyond the domain [0, 4], so -0.5 and 4.7 check that the end pieces are
  // continued. The second one is raised to degree 4, so the join has to reconcile two degrees.
  VekSpline joined = spline.Segment(-1, 2);
  joined.Append(spline.Segment(2, 5).WithDegree(4));
  for (double t : {-0.5, 0.3, 1.0, 2.5, 4.7}) {
    EXPECT_THAT(joined.Eval(t, 2), Near(spline.Eval(t, 2)));
    EXPECT_THAT(spline.WithKnots(std::vector<double>{0.5, 1, 1, 1}).Eval(t, 2), Near(spline.Eval(t, 2)));
    // Reversing and stretching [0, 4] to [0, 8] sends t to 8 - 2t: 0 goes to 8 and 4 to 0.
    EXPECT_THAT(spline.Reversed().Reparametrised(0, 8).Eval(8 - 2 * t), Near(spline.Eval(t)));
  }
}

TEST(SplineTest, ApproximationHoldsItsToleranceOnTheSameParameter) {
  // The large x leaves fewer digits for the error, and y has a corner at 0.3. The square root
  // below has an infinite slope at 0.
  const VekVectorFunction kinked = [](double t, std::span<double> p) {
    p[0] = 1e5 + t, p[1] = std::abs(t - 0.3), p[2] = 0;
  };
  const VekVectorFunction steep = [](double t, std::span<double> p) { p[0] = std::sqrt(t), p[1] = p[2] = t; };
  for (const VekVectorFunction& function : {VekVectorFunction(Helix), kinked, steep}) {
    for (double tolerance : {1e-2, 1e-5}) {
      const VekSpline spline = VekApproximateSpline(function, 3, 0, 1, {.tolerance = tolerance}).spline;
      EXPECT_LE(SampledDeviation(spline, function), tolerance);
      EXPECT_LT(spline.GetPoleCount(), 600);
    }
  }
  // Both sides of 0.3 are straight, so naming the corner as a break spares the refinement around
  // it.
  EXPECT_EQ(VekApproximateSpline(kinked, 3, 0, 1, {.breaks = {0.3}}).spline.GetPoleCount(), 11);
}

TEST(SplineTest, ApproximationTakesGivenEndDerivatives) {
  const auto derivatives = [](double t, bool) { return std::vector{std::cos(t), -std::sin(t)}; };
  const VekSpline sine = VekApproximateSpline([](double t, std::span<double> y) { y[0] = std::sin(t); }, 1, 0, 9,
                                              {.tolerance = 1e-2, .derivatives = derivatives})
                             .spline;
  // The match to 1e-9 is far tighter than the fit's 1e-2, so the end takes the given derivatives
  // themselves.
  EXPECT_THAT(sine.Eval(9, 2), Near({std::sin(9), std::cos(9), -std::sin(9)}));
}

TEST(SplineTest, ApproximationRefusesJumpsAndNotANumber) {
  for (double after : {1.0, std::nan("")}) {
    // A continuous spline misses one side of a unit jump by at least half, however fine its knots.
    const auto step = [&](double t, std::span<double> y) { y[0] = t < 0.3 ? 0 : after; };
    EXPECT_THAT([&] { VekApproximateSpline(step, 1, 0, 1); }, ThrowsKernelError());
  }
}

TEST(SplineTest, SurfacesAreInterpolatedAndApproximated) {
  const auto wave = [](double u, double v, std::span<double> z) { z[0] = std::sin(u * v) + std::abs(v - 1); };
  // The crease of |v - 1| is passed as a break along v.
  const VekSplineSurface fit = VekApproximateSplineSurface(wave, 1, {0, 6}, {0, 3, {1}}, 1e-5).spline;
  double exact, fitted;
  for (int i = 0; i < 5000; ++i) {
    const double u = std::fmod(i * 0.7311, 6), v = std::fmod(i * 0.1273, 3);
    wave(u, v, {&exact, 1});
    fit.Eval(u, v, {&fitted, 1});
    ASSERT_NEAR(fitted, exact, 1e-5);
  }
  // The grid runs through v first. Three sites fix a quadratic in u and two a line in v, so (2, 1)
  // gives 4 + 1 = 5.
  const std::vector<double> us{0, 1, 3}, vs{0, 2}, grid{0, 2, 1, 3, 9, 11};  // u * u + v
  VekInterpolateSplineSurface(grid, 1, us, vs).Eval(2, 1, {&fitted, 1});
  EXPECT_NEAR(fitted, 5, 1e-12);
}

}  // namespace
