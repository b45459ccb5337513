/*
 * Checks curves and surfaces by comparing what they compute in two independent ways: derivatives
 * against central differences, boxes against dense samples, knots against sampled or bisected
 * crossings, copies against transformed points. The three fixture names are aliases of one
 * Specimens type, so each test gets a fresh factory with the same sample geometry and may change
 * it freely. Expected results are worked out from plain point evaluation wherever possible, so a
 * failure points at the richer call. The copy tests also count objects in the factories, to show
 * that nothing is duplicated or left behind.
 */
#include <vek/geometry/clone_manager.h>
#include <vek/math/transformation.h>

#include "kit/errors.h"
#include "specimens.h"

namespace {

using CurveTest = Specimens;
using SurfaceTest = Specimens;
using CopyTest = Specimens;

// Half the width of the central differences. Their truncation error goes with the square of the
// step, about 1e-10 times a higher derivative, while rounding adds roughly 1e-16 / 2e-5; the
// tolerances of 1e-7 and 1e-6 leave room for both. A much smaller step would let the rounding
// dominate.
constexpr double kStep = 1e-5;

// Divides by two steps, so the arguments must be values taken exactly kStep before and kStep after
// the parameter under test.
template <class Value>
VekMathVector Slope(const Value& before, const Value& after) {
  return (after - before) / (2 * kStep);
}

// Each derivative is compared with the difference of the one an order below, so the whole chain
// rests on the points alone. That is why the neighbours need order 2 only, while the middle is
// evaluated to order 3.
TEST_F(CurveTest, DerivativesMatchDifferences) {
  for (const VekCurve* curve : curves) {
    SCOPED_TRACE(curve->GetPersistentTag());
    for (const double fraction : kFractions) {
      const double t = curve->GetLimits().At(fraction);
      const VekCrvEvalResult at = curve->Eval(t, 3), a = curve->Eval(t - kStep, 2), b = curve->Eval(t + kStep, 2);
      EXPECT_TRUE(AreNear(at.point, curve->EvalPoint(t)));
      EXPECT_TRUE(AreNear(at.d1, Slope(a.point, b.point), 1e-7));
      EXPECT_TRUE(AreNear(at.d2, Slope(a.d1, b.d1), 1e-7));
      EXPECT_TRUE(AreNear(at.d3, Slope(a.d2, b.d2), 1e-6));
    }
  }
}

// Containment is checked both ways: the box must hold the samples almost exactly, and may exceed
// them only by 1e-4. The first check alone would pass for a box that is far too large.
TEST_F(CurveTest, BoxIsThatOfDenseSamples) {
  // Adds a helix that winds round the cylinder many times while v rises by just 1, so its box has
  // many interior extremes to account for.
  curves.push_back(factory.CreatePLine(*cylinder, {0, 0}, {16 * Vek2PI * 3, 1}));
  for (const VekCurve* curve : curves) {
    VekMathBox sampled;
    // Counting up to and including 20000 puts samples on both limits, where a box often has its
    // extremes.
    for (int i = 0; i <= 20000; ++i) sampled.AddInside(curve->EvalPoint(curve->GetLimits().At(i / 20000.0)));
    EXPECT_TRUE(curve->GetBox().IsContaining(sampled, 1e-10)) << curve->GetPersistentTag();
    EXPECT_TRUE(sampled.IsContaining(curve->GetBox(), 1e-4)) << curve->GetPersistentTag();
  }
}

TEST_F(CurveTest, ACornerHasTwoSides) {
  // A polyline along x from 0 to 1, then along y, so the tangent jumps at parameter 1. Without a
  // side named, the evaluation there takes the later leg.
  VekCurve& corner =
      *factory.CreateNurbsCurve({VekKnotVector::Clamped(1, {0, 1, 2}), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
  EXPECT_TRUE(AreNear(corner.Eval(1, 1, VekKnotSide::kBefore).d1, VekMathI));
  EXPECT_TRUE(AreNear(corner.EvalFirstDeriv(1), VekMathJ));
  EXPECT_EQ(corner.GetKnots(corner.GetLimits(), 1), (std::vector<double>{0, 1, 2}));
  // With 1 now the upper limit, there is no later leg within the limits, and the same call must
  // give the direction of the first leg, x instead of y.
  corner.SetLimits({0, 1});
  EXPECT_TRUE(AreNear(corner.EvalFirstDeriv(1), VekMathI));

  // Coming back along the sheet's u, the p-line meets the fold from the second half.
  VekSurface& folded =
      *factory.CreateNurbsSurface({corner.As<VekNurbsCurve>()->GetKnotVector(),
                                   VekKnotVector::Bezier(1),
                                   {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}}});
  // The parameter is the distance run, so u = 2 - t. Just before t = 1 the line is at u > 1, on
  // the half that follows y, and just after it is on the half that follows x; both tangents are
  // negated because u falls.
  const VekCurve& back = *factory.CreatePLine(folded, {2, 0.5}, {0, 0.5});
  EXPECT_THAT(back.GetKnots(), testing::Pointwise(testing::DoubleNear(1e-12), {0.0, 1.0, 2.0}));
  // The side from which d1 is taken must not depend on how many derivatives are asked for.
  for (const int order : {1, 2, 3}) {
    EXPECT_TRUE(AreNear(back.Eval(1, order, VekKnotSide::kBefore).d1, -VekMathJ));
    EXPECT_TRUE(AreNear(back.Eval(1, order, VekKnotSide::kAfter).d1, -VekMathI));
  }
}

// A p-curve is smooth between the crossings of its surface's knot lines. Each crossing found is the first parameter, to
// the last bit, at which the coordinate is no longer below the knot, and none is missed or found twice.
TEST_F(CurveTest, APCurveBreaksWhereItCrossesItsSurfacesKnotLines) {
  const std::array<std::pair<VekSurDirection, double>, 2> knot_lines = {
      {{VekSurDirection::kU, 5}, {VekSurDirection::kV, 4}}};
  // The third shape runs close to u = 5 all the way: at parameter 0.5 its u is 4.99875. The last
  // has a control point at u = 4.6, but its lowest u is 0.25 * 6 + 0.5 * 4.6 + 0.25 * 6 = 5.3, so
  // a search that trusted the control polygon would report crossings that do not exist.
  const std::vector<VekPNurbsData> shapes = {
      {VekKnotVector::Bezier(3), {{0.5, 0.5}, {12, 9}, {-3, -2}, {9.5, 7.5}}},
      {VekKnotVector::Bezier(3, {0, 7}), {{0.5, 0.5}, {9, 1}, {1, 3}, {9.5, 7.5}}, {1, 8, 8, 1}},
      {VekKnotVector::Bezier(4), {{4.9, 0.2}, {5.05, 3.9}, {4.95, 4.1}, {5.02, 5}, {5.1, 7}}},
      // Within one span of the patch, and one whose control points reach over a knot line that the curve stays short
      // of.
      {VekKnotVector::Bezier(2), {{1, 1}, {3, 0.5}, {4, 3}}, {1, 2, 1}},
      {VekKnotVector::Bezier(2), {{6, 1}, {4.6, 2}, {6, 3}}},
  };
  // Lines across both knot lines, within one span, along a knot line, and backwards.
  const std::vector<std::pair<VekSurParam, VekSurParam>> lines = {
      {{0.5, 0.5}, {9.5, 6.5}}, {{1, 1}, {4, 3}}, {{5, 1}, {5, 7}}, {{9, 7}, {2, 5}}};
  // Hides the fixture's list of the same name; only the curves made here are examined.
  std::vector<const VekPCurve*> curves;
  curves.reserve(shapes.size() + lines.size());
  for (const VekPNurbsData& shape : shapes) curves.push_back(factory.CreatePNurbs(*patch, shape));
  for (const auto& [start, end] : lines) curves.push_back(factory.CreatePLine(*patch, start, end));
  for (const VekPCurve* pcurve : curves) {
    const VekPCurve& curve = *pcurve;
    SCOPED_TRACE(curve.EvalUV(curve.GetLimits().At(0.5)).u);
    const VekCrvLimits limits = curve.GetLimits();
    // Two crossings of one knot line within a single step would cancel out unseen, so a new shape
    // must keep its crossings further apart than the span divided by this number.
    constexpr int kSamples = 200000;
    std::vector<double> changes;  // Sample by sample, where a coordinate passes a knot line.
    VekSurParam previous = curve.EvalUV(limits.low);
    for (int i = 1; i <= kSamples; ++i) {
      const double t = limits.At(double(i) / kSamples);
      const VekSurParam uv = curve.EvalUV(t);
      for (const auto& [direction, value] : knot_lines) {
        // A coordinate exactly on the knot counts as not below it. The line along u = 5 therefore
        // has no change in u, only the one where v passes 4.
        if ((previous[direction] < value) != (uv[direction] < value)) changes.push_back(t);
      }
      previous = uv;
    }
    std::ranges::sort(changes);
    std::vector<double> knots = curve.GetKnots();
    // The next statement drops the first and last knots, which are the limits, and needs both to
    // exist.
    ASSERT_GE(knots.size(), 2u);
    knots = {knots.begin() + 1, knots.end() - 1};
    // Stops here on a missed or doubled crossing, since the loop below pairs the two lists by
    // index.
    ASSERT_EQ(knots.size(), changes.size());
    for (std::size_t k = 0; k < knots.size(); ++k) {
      const double t = knots[k];
      // A change is noted at the end of the step that holds the crossing, so the knot may lie up
      // to one step earlier; the second step is slack. For a span of 1 that makes 1e-5.
      EXPECT_NEAR(t, changes[k], 2 * limits.Span() / kSamples);
      bool is_crossing = false;
      for (const auto& [direction, value] : knot_lines) {
        const double at = curve.EvalUV(t)[direction];
        const double before = curve.EvalUV(std::nextafter(t, -HUGE_VAL))[direction];
        const double after = curve.EvalUV(std::nextafter(t, HUGE_VAL))[direction];
        // Exact to neighbouring doubles: the coordinate at the knot is not below the line, but at
        // one of the two adjacent parameters it is. A rising coordinate is below before the knot,
        // a falling one after it. Either knot line will do, as the list of knots does not say
        // which was crossed.
        is_crossing = is_crossing || (!(at < value) && (before < value || after < value));
      }
      EXPECT_TRUE(is_crossing) << "at " << t;
    }
  }
}

// A line in the parameter plane crosses each knot line once, at the first parameter, to the last bit, whose coordinate
// is no longer below the knot: the one before it, on the side where the coordinate is lower, is below. Lines in many
// directions cross the patch's knot lines at u = 5 and v = 4, some of them at parameters that are exactly
// representable.
TEST_F(CurveTest, APLineBreaksAtTheFirstParameterPastEachKnotLine) {
  const std::array<std::pair<VekSurDirection, double>, 2> knot_lines = {
      {{VekSurDirection::kU, 5}, {VekSurDirection::kV, 4}}};
  // These two cross at exactly representable parameters. In the first, u = 0.5 + t reaches 5 at t
  // = 4.5 and v = 0.5 + t / 2 reaches 4 at t = 7; the second meets the same two values running
  // backwards.
  std::vector<std::pair<VekSurParam, VekSurParam>> lines = {{{0.5, 0.5}, {1, 0.5}}, {{9.5, 7.5}, {-1, -0.5}}};
  for (int k = 0; k < 97; ++k) {
    // Ends on a ring round the crossing of the knot lines, through which every chord passes near it.
    const double a = 0.37 + 2.1 * k, b = a + 2.6 + 0.013 * k;
    const VekSurParam from{5 + 4.3 * std::cos(a), 4 + 3.4 * std::sin(a)},
        to{5 + 4.1 * std::cos(b), 4 + 3.3 * std::sin(b)};
    // Dividing the chord slows the line down, so crossings fall at parameters of different sizes:
    // for k = 96 the second ring point is reached at t = 10.6 rather than 1.
    lines.push_back({from, (to - from) / (1 + 0.1 * k)});
  }
  for (const auto& [origin, velocity] : lines) {
    // The line ends where it first leaves 0.1 to 9.9 in u or 0.1 to 7.9 in v. For the first line u
    // allows (9.9 - 0.5) / 1 = 9.4 and v allows 14.8, so the span is 9.4, which takes in both
    // crossings.
    const double end = (velocity.u > 0 ? 9.9 - origin.u : origin.u - 0.1) / std::abs(velocity.u);
    const double span = std::min(end, (velocity.v > 0 ? 7.9 - origin.v : origin.v - 0.1) / std::abs(velocity.v));
    const VekPLine& line = *factory.CreatePLine(*patch, origin, velocity, {0, span});
    SCOPED_TRACE(testing::Message() << "(" << origin.u << ", " << origin.v << ") + t (" << velocity.u << ", "
                                    << velocity.v << ")");
    std::vector<double> expected;
    for (const auto& [direction, value] : knot_lines) {
      // Each coordinate is linear in t, so comparing the two ends is enough to tell whether there
      // is a crossing, and there can be just one.
      const bool crosses = (line.EvalUV(0)[direction] < value) != (line.EvalUV(span)[direction] < value);
      if (!crosses) continue;
      // Every t in the limits whose coordinate is not below the knot lies on one side of the crossing.
      const double lower = velocity[direction] > 0 ? -HUGE_VAL : HUGE_VAL;
      double low = 0, high = span;
      // From here on low is the end where the coordinate is below the knot and high the end where
      // it is not. For a falling coordinate low is thus the larger number, and the bisection works
      // unchanged.
      if (velocity[direction] < 0) std::swap(low, high);
      // Halves until the two are neighbouring doubles, so high ends as the last parameter, going
      // towards low, that is not below the knot.
      while (std::nextafter(low, high) != high) {
        const double middle = (low + high) / 2;
        (line.EvalUV(middle)[direction] < value ? low : high) = middle;
      }
      EXPECT_LT(line.EvalUV(std::nextafter(high, lower))[direction], value);
      expected.push_back(high);
    }
    // Crossings were gathered u first, then v, but a line may reach v = 4 before u = 5.
    std::ranges::sort(expected);
    const std::vector<double> knots = line.GetKnots();
    // Compared without a tolerance: the kernel must find the very same doubles as the bisection.
    EXPECT_EQ(std::vector<double>(knots.begin() + 1, knots.end() - 1), expected);
  }
}

TEST_F(CurveTest, LimitsStayWithinTheMaximalOnesOrAPeriod) {
  EXPECT_THAT([&] { spline->SetLimits({-1, 5}); }, ThrowsKernelError());
  VekCircle& circle = *factory.CreateCircle(slanted, 1);
  // The circle is periodic, so limits that run past 2 pi (about 6.28) are accepted as long as they
  // span no more than one period. Here the span is 3; the {5, 12} below spans 7 and is refused.
  // The maximal limits move along so as to contain the new ones.
  circle.SetLimits({5, 8});
  EXPECT_TRUE(circle.GetMaxLimits().Contains(circle.GetLimits()));
  EXPECT_THAT([&] { circle.SetLimits({5, 12}); }, ThrowsKernelError());
  // The ends of the range asked for are returned along with the knots between them. The index
  // relies on the order in which the fixture lists its curves.
  EXPECT_EQ(curves[6]->GetKnots({5, 11}), (std::vector<double>{5, 6, 8, 10, 11}));
}

TEST_F(CurveTest, ArcPassesThroughItsThreePoints) {
  // The arguments are start, a point on the way, and end. Going through (-2, 0, 1) forces the long
  // way round by (0, -2, 1): three quarters of a circle of radius 2, whose length of 3 pi is the
  // span of the parameter.
  const VekCircle& arc = *factory.CreateArc({2, 0, 1}, {-2, 0, 1}, {0, 2, 1});
  EXPECT_TRUE(AreNear(arc.EvalPoint(VekPI), {0, -2, 1}));
  EXPECT_TRUE(AreNear(arc.GetEndPoint(), {0, 2, 1}));
  EXPECT_NEAR(arc.GetLimits().Span(), 3 * VekPI, 1e-12);
}

TEST_F(CurveTest, APCircleKeepsItsParameterUnderAnyPlaneMap) {
  const VekPCurve& circle = *factory.CreatePCircle(*plane, {1, 1}, 2);
  // The mirror swaps u and v and scales both by 3, which leaves a circle a circle; the shear turns
  // it into an ellipse. In the sheared copy parameter 1.3 must still give the image of the point
  // at 1.3.
  const VekSurParamMap mirror{{1, 0}, {0, 3}, {3, 0}}, shear{{}, {1, 0}, {1, 2}};
  EXPECT_TRUE(circle.CopyOnto(*torus, mirror)->As<VekPCircle>());
  EXPECT_TRUE(circle.CopyOnto(*torus, shear)->As<VekPEllipse>());
  EXPECT_LT(circle.CopyOnto(*torus, shear)->EvalUV(1.3).DistanceTo(shear.Map(circle.EvalUV(1.3))), 1e-12);
}

TEST_F(SurfaceTest, DerivativesMatchDifferences) {
  for (const VekSurface* surface : surfaces) {
    SCOPED_TRACE(surface->GetPersistentTag());
    for (const double fraction : kFractions) {
      const VekSurParam p = surface->GetLimits().At(fraction, 1 - fraction), du{kStep, 0}, dv{0, kStep};
      // Neighbours are taken one step along u and one along v, so that every partial derivative up
      // to order 3 can be differenced from one an order lower. The normal gets the same treatment
      // up to order 2.
      const VekSurEvalResult at = surface->Eval(p, 3), u0 = surface->Eval(p - du, 2), u1 = surface->Eval(p + du, 2),
                             v0 = surface->Eval(p - dv, 2), v1 = surface->Eval(p + dv, 2);
      const VekSurNormal n = surface->EvalNormal(p, 2), nu0 = surface->EvalNormal(p - du, 1),
                         nu1 = surface->EvalNormal(p + du, 1), nv0 = surface->EvalNormal(p - dv, 1),
                         nv1 = surface->EvalNormal(p + dv, 1);
      const std::pair<VekMathVector, VekMathVector> checks[] = {
          {at.du, Slope(u0.point, u1.point)},    {at.dv, Slope(v0.point, v1.point)},
          {at.duu, Slope(u0.du, u1.du)},         {at.duv, Slope(v0.du, v1.du)},
          {at.dvv, Slope(v0.dv, v1.dv)},         {at.duuu, Slope(u0.duu, u1.duu)},
          {at.duuv, Slope(v0.duu, v1.duu)},      {at.duvv, Slope(u0.dvv, u1.dvv)},
          {at.dvvv, Slope(v0.dvv, v1.dvv)},      {n.du, Slope(nu0.normal, nu1.normal)},
          {n.dv, Slope(nv0.normal, nv1.normal)}, {n.duu, Slope(nu0.du, nu1.du)},
          {n.duv, Slope(nv0.du, nv1.du)},        {n.dvv, Slope(nv0.dv, nv1.dv)}};
      // The tolerance grows with the size of the derivative: 1e-6 near zero, about 1e-4 for a
      // slope of 100.
      for (const auto& [exact, slope] : checks) EXPECT_TRUE(AreNear(exact, slope, 1e-6 * (1 + slope.Norm())));
      EXPECT_TRUE(AreNear(at.point, surface->EvalPoint(p)));
    }
  }
}

TEST_F(SurfaceTest, BoxHoldsDenseSamplesClosely) {
  for (const VekSurface* surface : surfaces) {
    VekMathBox sampled;
    // One index walks a 100 by 100 grid: i / 100 is an integer division and gives the row, i % 100
    // the column. For i = 250 these are 2 and 50, at fractions 2/99 and 50/99. Dividing by 99.0
    // puts the last row and column on the limits.
    for (int i = 0; i < 100 * 100; ++i)
      sampled.AddInside(surface->EvalPoint(surface->GetLimits().At(i / 100 / 99.0, i % 100 / 99.0)));
    EXPECT_TRUE(surface->GetBox().IsContaining(sampled, 1e-10)) << surface->GetPersistentTag();
    // The grid is much coarser than the samples along a curve, so the box may exceed it by one
    // percent of the diagonal.
    EXPECT_TRUE(sampled.IsContaining(surface->GetBox(), 0.01 * sampled.Diagonal())) << surface->GetPersistentTag();
  }
}

// At a pole a whole parameter line shrinks to a point and one first derivative vanishes, so the
// cross product gives no normal there and it has to come from the surface nearby.
TEST_F(SurfaceTest, PolesHaveTheNormalOfTheirSurroundings) {
  ASSERT_EQ(sphere->GetPoles(1e-6).size(), 2u);
  for (const VekSurface* surface :
       {static_cast<VekSurface*>(sphere), static_cast<VekSurface*>(factory.CreateOffsetSurface(*sphere, -1))}) {
    for (const VekSurPole& pole : surface->GetPoles(1e-6)) {
      EXPECT_TRUE(AreNear(surface->EvalNormal({1, pole.value}), (pole.point - sphere->GetCenter()).Normalized(), 1e-8));
    }
  }
  ASSERT_EQ(cone->GetPoles(1e-6).size(), 1u);
  // The normal of a cone is constant along a ruling, so at the apex it must equal the one at v = 0
  // for the same u.
  EXPECT_TRUE(AreNear(cone->EvalNormal({1, cone->GetApexParam()}), cone->EvalNormal({1, 0}), 1e-8));
  EXPECT_TRUE(torus->GetPoles(1e-6).empty());
  EXPECT_TRUE(torus->IsClosed(kAlongV, 1e-9));
  EXPECT_FALSE(revolution->IsClosed(kAlongV, 1e-9));
}

TEST_F(SurfaceTest, IsoCurvesKeepKindAndParameter) {
  for (VekSurface* surface : surfaces) {
    const VekSurParam p = surface->GetLimits().At(0.3, 0.6);
    // The direction names the parameter that is held fixed; the curve then runs in the other one,
    // with the surface's own values.
    EXPECT_TRUE(AreNear(factory.CreateIsoCurve(*surface, kAlongU, p.u)->EvalPoint(p.v), surface->EvalPoint(p)));
    EXPECT_TRUE(AreNear(factory.CreateIsoCurve(*surface, kAlongV, p.v)->EvalPoint(p.u), surface->EvalPoint(p)));
  }
  EXPECT_TRUE(factory.CreateIsoCurve(*cone, kAlongU, 1)->As<VekLine>());
  EXPECT_TRUE(factory.CreateIsoCurve(*revolution, kAlongU, 1)->As<VekCircle>());
  EXPECT_TRUE(factory.CreateIsoCurve(*patch, kAlongV, 1)->As<VekNurbsCurve>());
  // At the sphere's upper v limit the circle shrinks to the pole. No circle can stand for that, so
  // a line in the parameter plane is returned.
  EXPECT_TRUE(factory.CreateIsoCurve(*sphere, kAlongV, sphere->GetLimits().v.high)->As<VekPLine>());
}

TEST_F(SurfaceTest, ParallelOfAnElementarySurfaceKeepsKindAndParameters) {
  VekTransfoManager mirror(VekMathTransformation::Reflection(VekMathOIJ), factory);
  for (VekSurface* original : surfaces) {
    if (!original->As<VekElementarySurface>()) continue;
    // The mirrored image is tested too, so that the offset is seen to follow each surface's own
    // normal when its handedness is reversed.
    for (VekSurface* surface : {original, mirror.ComputeImage(original)}) {
      const VekSurParam p = surface->GetLimits().At(0.8, 0.6);
      const VekSurface& parallel = *factory.CreateParallelSurface(*surface, -0.4);
      EXPECT_EQ(parallel.GetType(), surface->GetType());
      EXPECT_TRUE(AreNear(parallel.EvalPoint(p), surface->EvalPoint(p) - 0.4 * surface->EvalNormal(p)));
      // Projecting the shifted point back onto the original gives the parameters it started from.
      EXPECT_LT(surface->As<VekElementarySurface>()->GetParam(parallel.EvalPoint(p)).DistanceTo(p), 1e-10);
    }
  }
  EXPECT_THAT([&] { factory.CreateParallelSurface(*cylinder, -3); }, ThrowsKernelError());
}

TEST_F(CopyTest, ImagesKeepClassAndParameters) {
  const auto turn = VekMathTransformation::Rotation({{1, 0, 0}, VekMathVector(1, 2, 3)}, 0.7);
  // The scaling acts first, then the reflection, so the combined move both enlarges by 2.5 and
  // reverses handedness.
  const auto mirror = VekMathTransformation::Reflection(slanted) * VekMathTransformation::Scaling({0, 1, 0}, 2.5);
  for (const VekMathTransformation& move : {VekMathTransformation(), turn, mirror * turn}) {
    VekGeoFactory other;
    VekTransfoManager manager(move, other);
    for (const VekCurve* curve : curves) {
      const VekCurve& image = *manager.ComputeImage(curve);
      const double t = curve->GetLimits().At(0.3);
      EXPECT_EQ(image.GetType(), curve->GetType());
      // Limits stay equal even under the scaling by 2.5, so a parameter valid on the original can
      // be used on its image unchanged.
      EXPECT_EQ(image.GetLimits(), curve->GetLimits());
      EXPECT_TRUE(AreNear(image.EvalPoint(t), move * curve->EvalPoint(t))) << curve->GetPersistentTag();
    }
    for (const VekSurface* surface : surfaces) {
      const VekSurParam p = surface->GetLimits().At(0.3, 0.8);
      EXPECT_TRUE(AreNear(manager.ComputeImage(surface)->EvalPoint(p), move * surface->EvalPoint(p)))
          << surface->GetPersistentTag();
    }
    // The profile was copied once, although it is reached both by itself and through the tabulated
    // cylinder. Equal object counts below confirm this for the whole set.
    EXPECT_EQ(&manager.ReadImage(tabulated)->GetProfile(), manager.ReadImage(spline));
    EXPECT_EQ(other.GetObjectCount(), factory.GetObjectCount());
  }
}

TEST_F(CopyTest, SharesWhatItIsToldToAndFailsCleanly) {
  VekCloneManager sharing(factory, VekCloneManager::Depth::kShareGeometry);
  const VekTabulatedCylinder* copy = sharing.ComputeImage(tabulated);
  EXPECT_NE(copy, tabulated);
  EXPECT_EQ(&copy->GetProfile(), spline);

  const std::size_t count = factory.GetObjectCount();
  VekCloneManager confused(factory);
  // Names a plane as the image of the spline, so the tabulated cylinder cannot get a curve for its
  // profile and the run fails. The torus is valid, and the unchanged count shows that no copy of
  // it is left behind.
  confused.Add(*spline, plane);
  confused.Add(*torus);
  confused.Add(*tabulated);
  EXPECT_THAT([&] { confused.Run(); }, ThrowsKernelError());
  EXPECT_EQ(factory.GetObjectCount(), count);
  // Doubles y only. Such a move would not keep circles circular, and the manager refuses it on
  // construction.
  const auto stretch = VekMathTransformation::FromCoefficients({1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_THAT([&] { VekTransfoManager(stretch, factory); }, ThrowsKernelError());
}

}  // namespace
