/*
 * Checks chains of arcs against shapes whose lengths, corners and nearest points can be worked out
 * by hand. A test builds a chain with the fixture, or from arcs taken out of other chains, and
 * often lays a mapping over it that turns a share w of the length into an arc index with a
 * parameter, and back. Other tests ask the chain itself for junctions, planes and crossings, or
 * change its arcs and ask again. A mapping reads the chain when it is built, so a later change of
 * limits shows only in a new mapping.
 */
#include <vek/base/stream.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>

#include <functional>

#include "freeform/chain_fixture.h"

namespace {

using CompositeCurveTest = ChainTest;
using Sameness = VekFrFCompositeCurve::Sameness;

TEST_F(CompositeCurveTest, WIsNormalisedLengthInBothSenses) {
  // The helix has the constant speed hypot(10, 4), so w is also the share of the angle: w = 0.5
  // lies at 3.5 radians and height 14.
  const auto helix = Helix(7, 3);
  const auto inverse = CreateCompositeCurve_InvertCcv(*helix);
  const VekFrFCompositeCurveMapping mapping(*helix), inverse_mapping(*inverse);
  EXPECT_NEAR(mapping.GetLength(), 7 * std::hypot(10, 4), 1e-6);
  for (double w : {0.0, 0.1, 0.5, 0.9, 1.0}) {
    const VekMathPoint expected(10 * std::cos(7 * w), 10 * std::sin(7 * w), 28 * w);
    EXPECT_THAT(mapping.EvalPoint(w), IsAt(expected));
    EXPECT_THAT(inverse_mapping.EvalPoint(1 - w), IsAt(expected));
    // Goes from w to a place on the helix, to the same place on the inverse, and back to a w,
    // which must come out as 1 - w.
    EXPECT_NEAR(inverse_mapping.ToW(helix->OnInverse(mapping.ToParam(w))), 1 - w, 1e-10);
    EXPECT_NEAR(mapping.EvalTangent(w).Dot(inverse_mapping.EvalTangent(1 - w)), -1, 1e-10);
  }
}

TEST_F(CompositeCurveTest, TheOlderMappingFollowsTheParameterInsideEachArc) {
  // Lines run at constant speed, so both forms agree on them everywhere.
  const auto polyline = Ccv(Polyline({kOrigin, {10, 0, 0}, {10, 30, 0}}));
  const VekFrFCompositeCurveMapping precise_lines(*polyline), older_lines = CreateCompositeCurveMapping(*polyline);
  for (double w : {0.0, 0.1, 0.25, 0.6, 1.0}) {
    EXPECT_THAT(older_lines.EvalPoint(w), IsAt(precise_lines.EvalPoint(w))) << w;
    EXPECT_NEAR(older_lines.ToW(precise_lines.ToParam(w)), w, 1e-12) << w;
  }

  // A line of 20, then x = t^2 + 20 on t in [0, 10], whose speed grows along it: the arcs share w by length alike,
  // but inside the second arc the older form is linear in its parameter.
  const auto line = Ccv(Line(kOrigin, {20, 0, 0}));
  // This arc is 100 long, so with the line the chain measures 120 and the junction lies at w = 20
  // / 120 = 1 / 6.
  const auto curve = Trace([](double t) { return VekMathPoint(20 + t * t, 0, 0); }, 10);
  const auto both = CreateCompositeCurve(std::vector{line->GetArc(0), curve->GetArc(0)}, false);
  const VekFrFCompositeCurveMapping precise(*both), older = CreateCompositeCurveMapping(*both);
  ASSERT_FALSE(older.IsPrecise());
  EXPECT_NEAR(older.GetLength(), 120, 1e-6);
  EXPECT_EQ(older.GetArcInterval(1), precise.GetArcInterval(1));
  // The two forms can agree here because the ends and the junction are fixed by arc lengths alone.
  for (double w : {0.0, 1.0 / 6, 1.0}) EXPECT_THAT(older.EvalPoint(w), IsAt(precise.EvalPoint(w))) << w;

  const VekCrvLimits range = both->GetArc(1).limits;
  for (double fraction : {0.25, 0.5, 0.8}) {
    // At fraction 0.25, w is 45 / 120 = 0.375. The precise form gives x = 45, while a quarter of
    // the parameter range is t = 2.5, near x = 26.25, so the points are well over 1 apart.
    const double w = (20 + 100 * fraction) / 120;
    const VekFrFCCvParam place = older.ToParam(w);
    EXPECT_EQ(place.index, 1);
    EXPECT_NEAR(range.FractionOf(place.param), fraction, 1e-9) << fraction;
    EXPECT_NEAR(older.ToW(place), w, 1e-9);
    EXPECT_THAT(precise.EvalPoint(w), IsAt({20 + 100 * fraction, 0, 0}));
    EXPECT_GT(older.EvalPoint(w).DistanceTo(precise.EvalPoint(w)), 1) << fraction;
  }
}

TEST_F(CompositeCurveTest, AJunctionIsOnePlaceButAClosureIsTwo) {
  const auto rectangle = Ccv(Rectangle(kOrigin, 10, 20));
  const VekFrFCompositeCurveMapping mapping(*rectangle);
  EXPECT_TRUE(rectangle->AreEqual(rectangle->GetArcEnd(1), rectangle->GetArcStart(2)));
  // The start and end of a closed chain are the same point in space but stay ordered as places, so
  // that w = 0 and w = 1 can be told apart.
  EXPECT_TRUE(rectangle->IsAfter(rectangle->GetEnd(), rectangle->GetStart()));
  EXPECT_EQ(mapping.ToW(rectangle->GetEnd()), 1);
  // The perimeter is 60, so w = 0.5 is 30 along, at the corner that ends arc 1 and starts arc 2.
  // The later arc is taken unless the second argument asks for the earlier one.
  EXPECT_EQ(mapping.ToParam(0.5).index, 2);
  EXPECT_EQ(mapping.ToParam(0.5, 1).index, 1);
  // On a closed chain w wraps round: 1.25 is read as 0.25, which is 15 along, 10 on the first side
  // and 5 up the second.
  EXPECT_THAT(mapping.EvalPoint(1.25), IsAt({10, 5, 0}));
  // The length is signed by the order of the two places and doesn't go on through the closure.
  EXPECT_NEAR(rectangle->GetLength(mapping.ToParam(0.75), mapping.ToParam(0.25)), -30, 1e-9);
  // This place is 0.0006 before the corner and counts as the vertex; at w = 0.499 it is 0.06
  // before it and doesn't.
  EXPECT_EQ(rectangle->FindVertex(mapping.ToParam(0.49999))->end, VekFrFArcEnd::kEnd);
  EXPECT_FALSE(rectangle->FindVertex(mapping.ToParam(0.499)));
}

TEST_F(CompositeCurveTest, AMappingKeepsTheChainAsItWas) {
  const auto line = Ccv(Line(kOrigin, {10, 0, 0}));
  const VekFrFCompositeCurveMapping before(*line);
  // Draws the line out to a length of 20, from x = -5 to x = 15, under the mapping that was built
  // while it measured 10.
  line->SetLimits(0, {-5, 15});
  EXPECT_EQ(before.GetLength(), 10);
  EXPECT_THAT(VekFrFCompositeCurveMapping(*line).EvalPoint(1), IsAt({15, 0, 0}));
  EXPECT_THAT([&] { line->SetLimits(0, {3, 3}); }, ThrowsKey("FrFOpeInBadArc"));
  EXPECT_THAT([&] { line->GetArc(1); }, ThrowsKey("FrFOpeInBadIndex"));
}

TEST_F(CompositeCurveTest, JunctionsAreClassified) {
  using enum VekFrFContinuity;
  // Runs up a line cut in two, round a quarter circle, round a second one that bends the other
  // way, then left along a line. The last line starts 0.05 too high, which leaves a gap. These six
  // arcs have five junctions.
  const auto chain = Ccv(
      Chain({Cut(Line({5, -9, 0}, {5, 0, 0}), 2), Arc(kOrigin, 5, 90_deg), Arc({{0, 10, 0}, -kY, -kX}, 5, 0, 90_deg),
             Line({-5, 10, 0}, {-9, 10, 0}), Line({-9, 10.05, 0}, {-9, 20, 0})}));
  const auto junctions = chain->GetJunctions();
  ASSERT_EQ(junctions.size(), 5u);
  const VekFrFContinuity expected[] = {kG2, kG1, kG1, kG0, kApart};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(junctions[k].continuity, expected[k]) << k;
  // The ratio compares the sizes of the curvatures, both 1 / 5 here. The junction is still no
  // better than G1, because the bend changes side.
  EXPECT_NEAR(junctions[2].curvature_ratio, 1, 1e-9);
  EXPECT_NEAR(junctions[3].angle, 90_deg, 1e-9);
  EXPECT_NEAR(junctions[4].gap, 0.05, 1e-9);
  EXPECT_FALSE(CheckSpineContinuity(*chain));
  EXPECT_TRUE(Ccv(Cut(SplineS(), 2))->IsC2());
}

TEST_F(CompositeCurveTest, ACornerInsideAnArcIsADiscontinuity) {
  const Points corners{kOrigin, {10, 0, 0}, {20, 0, 0}, {20, 10, 0}};
  // The arc runs against its curve, so the break must be found in the reversed sense. The corner
  // at (10, 0, 0) lies on a straight stretch and must not be reported.
  const auto kinked = CreateCompositeCurve({VekFrFArc::Of(*VekInterpolateCurve(factory, corners, {.degree = 1}), -1)});
  const auto breaks = kinked->FindDiscontinuities(VekFrFContinuity::kG1);
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_THAT(kinked->EvalPoint(breaks[0]), IsAt({20, 0, 0}));
}

TEST_F(CompositeCurveTest, CopiesCutPackAndSeparateArcs) {
  const auto circle = Ccv(Circle(kOrigin, kZ, 5));
  const VekFrFCompositeCurveMapping mapping(*circle);
  // From w = 0.75 forward to 0.5 the copy passes the closure, so it is open, covers three quarters
  // of the circle and has one piece on either side of the old closure. Packing joins these into
  // one arc of length 0.75 x 10 pi.
  const auto across_closure = CreateCompositeCurve(*circle, {mapping.ToParam(0.75), mapping.ToParam(0.5)});
  EXPECT_FALSE(across_closure->IsClosed());
  EXPECT_EQ(across_closure->GetNbCurves(), 2);
  const auto packed = CreateCompositeCurve_PackCcv(*across_closure);
  EXPECT_EQ(packed->GetNbCurves(), 1);
  EXPECT_NEAR(packed->GetLength(), 7.5 * kPi, 1e-9);

  EXPECT_TRUE(LeavesNothingBehind([&] {
    const auto [separated, created] = VekSeparateCurves(*circle);
    // Both arcs of the circle lie on one curve. The first keeps it and the second gets a copy,
    // which the loose comparison accepts and the strict one does not.
    EXPECT_THAT(created, testing::ElementsAre(&separated->GetCurve(1)));
    EXPECT_TRUE(separated->IsSameAs(*circle, Sameness::kLoose));
    EXPECT_FALSE(separated->IsSameAs(*circle, Sameness::kStrict));
  }));
  EXPECT_FALSE(circle->IsSameAs(*CreateCompositeCurve_InvertCcv(*circle), Sameness::kLoose));
}

// A chain separated onto copies of its curves starts from what the original worked out about its shape: its plane,
// its straightness and its nearest points are, to the bit, those that a chain on new curves of the same shape finds
// for itself.
TEST_F(CompositeCurveTest, ASeparatedChainFindsWhatAChainOfNewCurvesFinds) {
  const VekMathPlane tilted{{1, 2, 3}, {1, 1, 0}, {-1, 2, 2}};
  const std::vector<std::function<const VekBody&()>> shapes = {
      [&]() -> const VekBody& {
        return Circle({1, 2, 3}, {1, -2, 2}, 5);
      },
      [&]() -> const VekBody& { return Ellipse(tilted, 7, 3); }};
  // The second probe is the centre of both shapes. Its nearest point is a tie, which the chains
  // must break in the same way.
  const std::vector<VekMathPoint> probes = {{9, -4, 6}, {1, 2, 3}, {-3, 8, 1}};
  for (const auto& shape : shapes) {
    const auto original = Ccv(shape());
    const auto fresh = Ccv(shape());
    // Without a shared curve the separation would have nothing to copy and the test would prove
    // nothing.
    ASSERT_EQ(&original->GetCurve(0), &original->GetCurve(1));
    // What the original works out first.
    EXPECT_FALSE(original->IsStraight());
    ASSERT_TRUE(original->FindPlane());
    for (const VekMathPoint& probe : probes) ComputeDistanceMinPtCcv(probe, *original);

    const auto [separated, created] = VekSeparateCurves(*original);
    ASSERT_EQ(created.size(), 1u);
    // The original is checked again as well, since separating must not disturb what it answers.
    for (const VekFrFCompositeCurveRef& chain : {separated, original}) {
      EXPECT_EQ(chain->IsStraight(), fresh->IsStraight());
      const VekMathPlane plane = *chain->FindPlane(), expected = *fresh->FindPlane();
      EXPECT_EQ(plane.GetOrigin().AsVector(), expected.GetOrigin().AsVector());
      EXPECT_EQ(VekMathVector(plane.GetNormal()), VekMathVector(expected.GetNormal()));
      for (const VekMathPoint& probe : probes) {
        const VekFrFCCvPoint nearest = ComputeDistanceMinPtCcv(probe, *chain);
        const VekFrFCCvPoint wanted = ComputeDistanceMinPtCcv(probe, *fresh);
        EXPECT_EQ(nearest.param.index, wanted.param.index);
        EXPECT_EQ(nearest.param.param, wanted.param.param);
        EXPECT_EQ(nearest.point.AsVector(), wanted.point.AsVector());
      }
    }
  }
}

TEST_F(CompositeCurveTest, TheSupportNormalSurvivesAMirrorAndAStream) {
  VekSurface& cylinder = *factory.CreateCylinder(VekMathOIJK, 10, {0, 20});
  VekFrFArc arc = VekFrFArc::Of(*factory.CreatePLine(cylinder, {0, 0}, {10, 10}));
  // Turns the support normal towards the axis: at the start point (10, 0, 0) it is -x instead of
  // +x.
  arc.normal_sign = kVekNegative;
  const auto laid = CreateCompositeCurve({arc});
  EXPECT_THAT(*laid->EvalSupportNormal(laid->GetStart()), IsAt({-1, 0, 0}));

  VekTransfoManager mirror(VekMathTransformation::Reflection({kOrigin, kX}), factory);
  VekNoxStream out;
  VekCloneCompositeCurve(*laid, mirror)->Write(out);
  // Reading into another factory shows that the stream carries the cylinder and the curve along
  // with the chain.
  VekGeoFactory other;
  VekNoxStream in(out.GetBytes());
  const auto read = VekFrFCompositeCurve::Read(in, other);
  EXPECT_THAT(read->GetStartPoint(), IsAt({-10, 0, 0}));
  // The mirror in the plane x = 0 takes the start to (-10, 0, 0), where +x still points to the
  // axis. A reflection changes handedness, so this fails if the side of the normal is lost on the
  // way.
  EXPECT_THAT(*read->EvalSupportNormal(read->GetStart()), IsAt({1, 0, 0}));

  VekNoxStream cut(out.GetBytes().substr(0, out.GetBytes().size() - 3));
  EXPECT_TRUE(FailsCleanly([&] { VekFrFCompositeCurve::Read(cut, factory); }));
}

TEST_F(CompositeCurveTest, TellsWhetherTwoCurvesRunTheSameWay) {
  EXPECT_EQ(RelativeCCvOrientation(*Ccv(SplineS()), *Ccv(Line({0, 50, 0}, {20, 80, 0}))), 1);
  // The rectangle runs counter-clockwise seen from +z and the circle about -z clockwise. Their
  // distance and size play no part.
  EXPECT_EQ(RelativeCCvOrientation(*Ccv(Rectangle(kOrigin, 3, 4)), *Ccv(Circle({0, 0, 9}, -kZ, 2))), -1);
}

TEST_F(CompositeCurveTest, ItsShapeFollowsEachChangeOfItsArcs) {
  const auto chain = Ccv(Polyline({kOrigin, {10, 0, 0}, {20, 0, 0}}));
  // Asking before the change matters: an answer kept from here would be wrong once arc 1 is bent.
  ASSERT_TRUE(chain->IsStraight());

  // Bent in the plane z = 0.
  chain->SetArc(1, Ccv(Line({10, 0, 0}, {20, 5, 0}))->GetArc(0));
  EXPECT_FALSE(chain->IsStraight());
  const auto plane = chain->FindPlane();
  ASSERT_TRUE(plane);
  EXPECT_NEAR(std::abs(VekMathVector(plane->GetNormal()).Dot(kZ)), 1, 1e-12);
  // The point is off the chain but in z = 0, so this tests the plane's position as well as its
  // direction.
  EXPECT_NEAR(plane->SignedDistanceTo({3, 4, 0}), 0, 1e-12);

  // A third arc in that plane, then one that leaves it.
  const auto longer = CreateCompositeCurve(
      std::vector{chain->GetArc(0), chain->GetArc(1), Ccv(Line({20, 5, 0}, {30, 5, 0}))->GetArc(0)}, false);
  EXPECT_TRUE(longer->FindPlane());
  longer->SetArc(2, Ccv(Line({20, 5, 0}, {30, 5, 7}))->GetArc(0));
  EXPECT_FALSE(longer->FindPlane());
  EXPECT_FALSE(longer->IsStraight());
}

TEST_F(CompositeCurveTest, ANewChainSeesItsCurvesAsTheyAreNow) {
  // A cubic along x, bent and straightened in place on the same knots, so that every chain on it has the same arc.
  const VekKnotVector knots = VekKnotVector::Bezier(3);
  VekNurbsCurve& spline = *factory.CreateNurbsCurve({knots, {kOrigin, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}});
  const auto bend = [&](double height) {
    // The curve stays the same object with the same knots and limits; only its poles move, so
    // neither its address nor its arc shows the change.
    spline.Redefine({knots, {kOrigin, {10, height, 0}, {20, height, 0}, {30, 0, 0}}});
  };
  const auto chain = [&] { return CreateCompositeCurve(std::vector{VekFrFArc::Of(spline)}); };

  VekFrFCompositeCurveRef first = chain();
  ASSERT_TRUE(first->IsStraight());
  EXPECT_NEAR(first->GetLength(), 30, 1e-9);

  // While the first chain is in use, and once both chains are gone.
  bend(10);
  VekFrFCompositeCurveRef bent = chain();
  EXPECT_FALSE(bent->IsStraight());
  const double bent_length = bent->GetLength();
  // With height 10 the speed is 30 hypot(1, 1 - 2t), which gives a length of about 34.4.
  EXPECT_GT(bent_length, 34);
  first = nullptr;
  // Compared without tolerance, on a chain made after the first was released while the bent one is
  // still in use.
  EXPECT_EQ(chain()->GetLength(), bent_length);
  bent = nullptr;
  bend(0);
  const VekFrFCompositeCurveRef straight = chain();
  EXPECT_TRUE(straight->IsStraight());
  EXPECT_NEAR(straight->GetLength(), 30, 1e-9);
  // The chain is a temporary that is released at the end of this statement, so the mapping must
  // keep what it needs.
  const VekFrFCompositeCurveMapping mapping(*chain());
  EXPECT_THAT(mapping.EvalPoint(0.5), IsAt({15, 0, 0}));
}

TEST_F(CompositeCurveTest, NearestPointsAgreeWithSampling) {
  const auto helix = Helix(20, 300);
  // The third point lies below the helix, so its nearest point is the start itself. The last is
  // about 0.04 from the curve, where a step of the sampling matters most.
  for (const VekMathPoint& point : Points{{3, 1, 40}, {25, -7, 11}, {9, 0, -30}, {-10, 0.1, 4 * kPi}}) {
    double sampled = VekMathInfinite;
    for (double t = 0; t <= 20; t += 1e-4) {
      sampled = std::min(sampled, point.DistanceTo({10 * std::cos(t), 10 * std::sin(t), 4 * t}));
    }
    EXPECT_NEAR(ComputeDistanceMinPtCcv(point, *helix).distance, sampled, 1e-5);
  }
  const auto rectangle = Ccv(Cut(Rectangle(kOrigin, 40, 100), 2));
  EXPECT_EQ(VekFindNearestPoints({20, 50.1, 0}, *rectangle).size(), 2u);
  // Two sides meet at the corner (0, 0, 0), which is also the closure, yet it counts as one place.
  EXPECT_EQ(VekFindNearestPoints({-1, -1, 0}, *rectangle).size(), 1u);
}

TEST_F(CompositeCurveTest, MeetsPlanesAndOtherCurvesOnceAtEachPlace) {
  const auto square = Ccv(Rectangle(kOrigin, 10, 10));
  // The plane x = y passes through two opposite corners, one of them the closure. Counting by arcs
  // would give four.
  EXPECT_EQ(VekIntersectCcvPlane(*square, {kOrigin, VekMathVector(1, -1, 0)}).size(), 2u);
  // x = 0 is met at pi / 2 + k pi, and k = 0 to 5 stay within 20 radians.
  EXPECT_EQ(VekIntersectCcvPlane(*Helix(20, 7), {kOrigin, kX}).size(), 6u);
  // The plane x = 4 cuts the square at y = 0 and y = 10. The latter is nearer to the plane's
  // origin, 3 away against 7.
  EXPECT_THAT(VekFindNearestCut(*square, {{4, 7, 0}, kX})->point, IsAt({4, 10, 0}));

  // The path enters at the closure, leaves at the corner (10, 10, 0), which is a junction of both
  // chains, and comes back through the top side at (5, 10, 0).
  const auto path = Ccv(Polyline({{-5, -5, 0}, {10, 10, 0}, {10, 20, 0}, {5, 20, 0}, {5, 5, 0}}));
  const auto met = VekFrFIntersectionCCvCCv(*square, *path);
  ASSERT_EQ(met.size(), 3u);
  EXPECT_THAT(path->EvalPoint(met[2].second), IsAt({5, 10, 0}));

  const auto circle = Ccv(Cut(Circle({20, 5, 0}, kY, 4), 50));
  const VekFrFCCvApproach approach = VekFrFDistanceMinCcvCcv(*square, *circle);
  EXPECT_NEAR(approach.distance, 6, 1e-9);
  // The place gets a wider tolerance than the distance, because near a minimum the distance hardly
  // changes as the place moves.
  EXPECT_THAT(square->EvalPoint(approach.first), IsAt({10, 5, 0}, 1e-4));
}

}  // namespace
