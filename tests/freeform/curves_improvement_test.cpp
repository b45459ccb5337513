/*
 * Checks how a chain of curves is smoothed: gaps closed, small kinks rounded, curvatures matched,
 * tiny curves dropped and neighbours merged, with plain 3D curves and with curves on surfaces. A
 * test builds its chain as a list of pieces and passes it to the fixture's `Improve`, together
 * with a deformation limit and an optional callback that sets further options before the run.
 * `Improve` compares the reported deformation with one it samples itself, so the tests that go
 * through it check that too. What remains is read from the result: its junctions, its maps from
 * input to output, and whether a curve is still the very object that was given. The last tests
 * cover the composite curve cleaners, the conversion to C2 and the conversion to NURBS forms.
 */
#include <vek/freeform/composite/nurbs_multi_form.h>
#include <vek/freeform/improvement/ccv_cleaner.h>
#include <vek/freeform/improvement/curves_improvement.h>
#include <vek/freeform/improvement/localizer.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces.h>

#include "kit/errors.h"

#include <cmath>
#include <functional>

namespace {

using testing::Each;
using testing::ElementsAre;
using testing::SizeIs;
using Improvement = VekCurvesImprovement;
using Piece = Improvement::Piece;
using Pieces = std::vector<Piece>;
using Continuity = Improvement::Continuity;

// Takes the curve over its full limits. An orientation of -1 makes the piece run from the curve's
// end to its start, so a curve created backwards can still continue a chain.
Piece Whole(VekCurve* curve, VekOrientation orientation = kVekPositive) {
  return {curve, curve->GetLimits(), orientation};
}
VekFrFArc ArcOf(const Piece& piece) { return {piece.curve, piece.limits, piece.orientation}; }

/// The heading of `degrees` from the x axis.
VekMathVector Heading(double degrees) { return VekMathI.Rotated(VekMathK, VekDegreesToRadians(degrees)); }

// Compares the end of one piece with the start of the next, both in the direction of the chain, so
// the order of the arguments matters.
struct Junction {
  Junction(const Piece& before, const Piece& after) {
    const VekFrFArc a = ArcOf(before), b = ArcOf(after);
    gap = a.GetEndPoint().DistanceTo(b.GetStartPoint());
    degrees = a.EvalTangent(a.GetEnd()).AngleTo(b.EvalTangent(b.GetStart()));
    // The norm of a difference of vectors: two equal curvatures that bend to opposite sides still
    // count as a jump.
    curvature_jump = (a.EvalCurvature(a.GetEnd()) - b.EvalCurvature(b.GetStart())).Norm();
  }
  double gap, degrees, curvature_jump;
};

// Position and direction only. A jump in curvature passes, which is why the curvature test reads
// `curvature_jump` itself.
MATCHER(IsTangent, "") {
  *result_listener << "gap " << arg.gap << ", " << arg.degrees << " degrees";
  return arg.gap < 1e-6 && arg.degrees < 1e-4;
}

/// The largest distance from samples of one chain, crowded towards its vertices, to the other chain.
double SampledDistance(const Pieces& from, const Pieces& to) {
  // One projector for each target piece, bounded by the piece's limits, so that parts of a curve
  // outside its piece do not count as near.
  std::vector<VekDistanceMinPtCrv> projectors;
  for (const Piece& piece : to) projectors.emplace_back(*piece.curve, piece.limits);
  double worst = 0;
  for (const Piece& piece : from) {
    for (int i = 0; i <= 400; ++i) {
      // The cosine maps i = 0, 200, 400 to the fractions 0, 0.5, 1, but the first step is only
      // about 1.5e-5 instead of 1/400. Changes close to a junction would slip between evenly
      // spaced samples.
      const VekMathPoint point = piece.curve->EvalPoint(piece.limits.At((1 - std::cos(VekPI * i / 400)) / 2));
      // With no target pieces this stays infinite, so an empty output chain cannot pass for a
      // close one.
      double nearest = VekMathInfinite;
      for (const VekDistanceMinPtCrv& projector : projectors)
        nearest = std::min(nearest, projector.Nearest(point).distance);
      worst = std::max(worst, nearest);
    }
  }
  return worst;
}

// Both directions are needed: a chain that has lost a part still lies on the other one, and only
// the way back shows the loss.
double SampledDeviation(const Pieces& a, const Pieces& b) {
  return std::max(SampledDistance(a, b), SampledDistance(b, a));
}

class ImprovementTest : public testing::Test {
 protected:
  using Setup = std::function<void(Improvement&)>;

  /// Also checks that the reported deformation is the true one.
  Improvement::Result Improve(
      const Pieces& pieces, double max_deformation, const Setup& setup = [](Improvement&) {}) {
    Improvement improvement(factory, pieces);
    improvement.SetMaxDeformationThreshold(max_deformation);
    setup(improvement);
    // Zero is the return value expected of a successful run.
    EXPECT_EQ(improvement.Run(), 0);
    const Improvement::Result& result = improvement.GetResult();
    const double sampled = SampledDeviation(pieces, result.pieces), reported = result.deformation.distance;
    // Samples can miss the worst spot but not exceed it, so the reported value has to be at least
    // the sampled one. The next check bounds it from above, so that an exaggerated report fails as
    // well.
    EXPECT_LE(sampled, reported + 1e-9);
    EXPECT_LE(reported, 1.5 * sampled + 1e-4);
    // The two witness points have to lie as far apart as the reported distance says.
    EXPECT_NEAR(result.deformation.on_input.DistanceTo(result.deformation.on_output), reported, 1e-3 * reported);
    // Returned by value: the reference points into the local `improvement`, which ends here.
    return result;
  }

  Piece Line(const VekMathPoint& start, const VekMathPoint& end) { return Whole(factory.CreateLine(start, end)); }

  /// Lines from the origin, each given by its heading and length.
  Pieces Path(const std::vector<std::pair<double, double>>& steps) {
    Pieces pieces;
    VekMathPoint point;
    for (const auto& [degrees, length] : steps) {
      pieces.push_back(Line(point, point + Heading(degrees) * length));
      // The next line starts at the end of the curve just created, so the path has kinks but no
      // gaps.
      point = pieces.back().curve->GetEndPoint();
    }
    return pieces;
  }

  // Creates a new curve on each call. A test that compares curves by address has to keep the
  // reference.
  VekCurve& S() {
    return *VekInterpolateCurve(factory, std::vector<VekMathPoint>{{0, 0, 0}, {30, 10, 5}, {60, -5, 10}, {100, 0, 0}});
  }

  /// A line along x that ends at the origin, and an arc that leaves it tangentially.
  Pieces LineAndArc() { return {Line({-20, 0, 0}, {}), Whole(factory.CreateArc({}, {5, 5, 0}, {0, 10, 0}))}; }

  // Has the signature of a `Setup`, so it can be passed to `Improve` directly or called inside
  // another setup.
  static void Reduce(Improvement& improvement) { improvement.SetDataReduction(true); }

  // Holds the given curves and is handed to the improvement too. GoogleTest builds a new fixture
  // for each test, so object counts do not carry over.
  VekGeoFactory factory;
};

TEST_F(ImprovementTest, SmallKinksAreRoundedWithinTheDeformationAndCornersStay) {
  // Kinks of 0.3 and of 30 degrees: the first is small enough to be rounded, the second is a
  // corner to keep.
  const Pieces given = Path({{0, 50}, {0.3, 50}, {30.3, 50}});
  for (double limit : {0.1, 1e-3, 1e-5}) {
    const Improvement::Result result = Improve(given, limit);
    // An entry gives the output piece that an input became, counted from 1; -1 marks a dropped
    // one. Here nothing is dropped or merged.
    ASSERT_THAT(result.target_map, ElementsAre(1, 2, 3));
    EXPECT_THAT(Junction(result.pieces[0], result.pieces[1]), IsTangent());
    EXPECT_NEAR(Junction(result.pieces[1], result.pieces[2]).degrees, 30, 1e-6);
    // The third line only touches the corner, so the same curve object has to come back, not an
    // equal copy.
    EXPECT_EQ(result.pieces[2].curve, given[2].curve);
    EXPECT_LE(result.pieces[0].curve->GetStartPoint().DistanceTo({}), 1e-12);
    EXPECT_LE(result.deformation.distance, limit);
  }
  // A lower threshold of 0.4 lies above the kink of 0.3 degrees, which is then left alone.
  const auto lower = [](Improvement& improvement) { improvement.SetLowerG1Threshold(0.4); };
  EXPECT_EQ(Improve(given, 0.1, lower).pieces[0].curve, given[0].curve);
  const auto gently = [](Improvement& improvement) { improvement.SetPriorityMode(Improvement::Priority::kContinuity); };
  // With priority on continuity the limit yields: the deformation exceeds 1e-3 although only 1e-5
  // was asked for.
  EXPECT_GT(Improve(given, 1e-5, gently).deformation.distance, 1e-3);
}

TEST_F(ImprovementTest, GapsAreClosedAndAnExcessIsReported) {
  // Three gaps of length 0.05: along the line, across it, and oblique with 0.03 and 0.04 as legs.
  for (const VekMathVector& gap :
       {VekMathVector(0.05, 0, 0), VekMathVector(0, 0.05, 0), VekMathVector(-0.03, 0, 0.04)}) {
    const VekMathPoint start = VekMathPoint(50, 0, 0) + gap;
    const Improvement::Result result =
        Improve({Line({}, {50, 0, 0}), Whole(factory.CreateLine(start + 50 * VekMathI, start), -1)}, 1e-3);
    EXPECT_THAT(Junction(result.pieces[0], result.pieces[1]), IsTangent());
    // Between 0.0198 and 0.0252, so up to about half the gap of 0.05 and far above the limit of
    // 1e-3. The gap is closed all the same and the excess shows in the result.
    EXPECT_NEAR(result.deformation.distance, 0.0225, 0.0027);
  }
  const Pieces wide{Line({}, {50, 0, 0}), Line({50.2, 0, 0}, {99, 0, 0})};
  // A gap of 0.2 is reported as a defect even though the limit of 1 is larger.
  EXPECT_NEAR(Improve(wide, 1).defects.max_gap, 0.2, 1e-12);
}

TEST_F(ImprovementTest, PolygonWithGapsKeepsStraightSides) {
  // Gaps of about 0.022 at the first vertex, none at the second and 0.03 at the closure.
  const Pieces given{Line({}, {10, 0, 0}), Line({10.02, 0.01, 0}, {10, 10, 0}), Line({10, 10, 0}, {0, 0.03, 0})};
  const Improvement::Result result =
      Improve(given, 0.1, [](Improvement& improvement) { improvement.SetClosure(true); });
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(result.pieces[i].curve->As<VekLine>());
    // The modulo pairs the last side with the first, so the closure is checked too.
    EXPECT_LE(Junction(result.pieces[i], result.pieces[(i + 1) % 3]).gap, 1e-9);
  }
}

TEST_F(ImprovementTest, ReductionMergesWhatContinues) {
  VekCurve& s = S();
  Pieces cut, copied;
  for (int i = 0; i < 4; ++i) {
    // Quarters of one shared curve, told apart only by their limits. The copies below are separate
    // curves that each fit their quarter to 1e-6, so they cannot be recognised by address.
    cut.push_back({&s, {s.GetLimits().At(i / 4.0), s.GetLimits().At((i + 1) / 4.0)}});
    copied.push_back(Whole(VekCreateCrvFittingToNurbsCrv(factory, s, cut.back().limits, 1e-6).geometry));
  }
  EXPECT_THAT(Improve(cut, 1e-3).pieces, SizeIs(4));
  // Pieces of one curve merge back into that curve itself, not into an approximation.
  EXPECT_EQ(Improve(cut, 1e-3, Reduce).pieces[0].curve, &s);
  for (const Pieces& given : {cut, copied}) {
    const Improvement::Result result = Improve(given, 1e-3, Reduce);
    EXPECT_THAT(result.target_map, ElementsAre(1, 1, 1, 1));
    EXPECT_THAT(result.merge_map, Each(1));
    // Just the two ends of the limits, so no knot inside where the merged curve is less than C2.
    EXPECT_THAT(result.pieces[0].curve->GetKnots(result.pieces[0].limits, 2), SizeIs(2));
    EXPECT_LE(result.deformation.distance, 1e-4);
  }
  // Tangent, but the curvature jumps from 0 to 1/5, so reduction must not merge line and arc.
  EXPECT_THAT(Improve(LineAndArc(), 0.1, Reduce).pieces, SizeIs(2));
  const Pieces arcs{Whole(factory.CreateCircle(VekMathOIJ, 5, 0, 1)), Whole(factory.CreateCircle(VekMathOIJ, 5, 1, 4))};
  EXPECT_TRUE(Improve(arcs, 1e-3, Reduce).pieces.at(0).curve->As<VekCircle>());
}

TEST_F(ImprovementTest, PolylineBecomesOneConvexCurve) {
  std::vector<std::pair<double, double>> steps;
  // Each line turns left by 0.3 degrees against the one before, with lengths of 2, 3 and 4 in
  // turn.
  for (int i = 0; i < 40; ++i) steps.emplace_back(0.3 * i, 2 + i % 3);
  const auto poles = [](const Improvement::Result& result) {
    return result.pieces.at(0).curve->As<VekNurbsCurve>()->GetData().points.size();
  };
  const Improvement::Result close = Improve(Path(steps), 0.02, Reduce);
  ASSERT_THAT(close.pieces, SizeIs(1));
  const VekCurve& curve = *close.pieces[0].curve;
  for (int i = 0; i <= 500; ++i) {
    const VekCrvEvalResult jet = curve.Eval(curve.GetLimits().At(i / 500.0), 2);
    // The z component is positive where the curve turns left. The small negative bound leaves room
    // for nearly straight spots but not for a real wiggle.
    ASSERT_GT(jet.d1.Cross(jet.d2).z, -5e-4);
  }
  const Improvement::Result light = Improve(Path(steps), 0.02, [](Improvement& improvement) {
    Reduce(improvement);
    improvement.SetGlobalOptimization(true);
  });
  EXPECT_LE(light.deformation.distance, 0.02);
  // Global optimization has to keep the same limit with less than half the poles.
  EXPECT_LT(2 * poles(light), poles(close));
}

TEST_F(ImprovementTest, ClosedChainMergesAcrossItsClosureOnRequest) {
  // The chain starts inside the bottom side, which is split into 6 and 4. Only a merge across the
  // closure can join the fifth line to the first.
  const Pieces square = Path({{0, 6}, {90, 10}, {180, 10}, {270, 10}, {0, 4}});
  for (bool across : {false, true}) {
    const Improvement::Result result = Improve(square, 1e-3, [&](Improvement& improvement) {
      Reduce(improvement);
      improvement.SetClosure(true);
      improvement.SetMergeAcrossClosure(across);
    });
    EXPECT_THAT(result.target_map, ElementsAre(1, 2, 3, 4, across ? 1 : 5));
    EXPECT_TRUE(result.pieces[0].curve->As<VekLine>());
  }
}

TEST_F(ImprovementTest, FixedCurvesAndVerticesStay) {
  const Pieces given = Path({{0, 50}, {0.3, 50}, {0.1, 50}});
  const Improvement::Result result = Improve(given, 0.01, [&](Improvement& improvement) {
    Reduce(improvement);
    improvement.SetFixedCurves({given[0].curve.Get()});
    // Fixes the vertex between the second and third line, given as a parameter on the second
    // curve.
    improvement.SetFixedParameters({{given[1].curve.Get(), given[1].limits.high}});
  });
  ASSERT_THAT(result.pieces, SizeIs(3));
  EXPECT_EQ(result.pieces[0].curve, given[0].curve);
  EXPECT_LE(result.pieces[2].curve->GetStartPoint().DistanceTo(given[2].curve->GetStartPoint()), 1e-9);
  for (int i : {0, 1}) EXPECT_THAT(Junction(result.pieces[i], result.pieces[i + 1]), IsTangent());
  EXPECT_LE(result.deformation.distance, 0.01);
  const auto fix_lines = [](Improvement& improvement) { improvement.SetFixLevelLines(Improvement::FixLevel::kFixed); };
  // With lines fixed as a kind, none of the three may bend, so the larger of the two kinks, 0.3
  // and 0.2 degrees, remains as a defect.
  EXPECT_NEAR(Improve(given, 0.01, fix_lines).defects.max_angle, 0.3, 1e-9);
}

TEST_F(ImprovementTest, SmallCurvesAreDroppedAndTheEndsKept) {
  const Pieces given = Path({{0.2, 0.004}, {0, 20}, {0, 0.005}, {0, 20}, {45, 0.006}, {90, 20}, {150, 0.003}});
  const Improvement::Result result = Improve(given, 0.01);
  // The lines of 0.004, 0.005 and 0.006 vanish. The last one, of 0.003, stays as a piece of its
  // own.
  EXPECT_THAT(result.target_map, ElementsAre(-1, 1, -1, 2, -1, 3, 4));
  EXPECT_LE(result.defects.max_gap, 1e-9);
  EXPECT_LE(result.pieces[0].curve->GetStartPoint().DistanceTo({}), 1e-12);
  // The first line is dropped, yet its start point and its heading of 0.2 degrees pass to the
  // piece that now begins the chain.
  EXPECT_NEAR(result.pieces[0].curve->EvalTangent(0).AngleTo(Heading(0.2)), 0, 1e-6);

  // Fifty collinear lines, all small: they cannot all go, since the chain of length 0.2 must still
  // be covered.
  const Improvement::Result thinned = Improve(Path(std::vector(50, std::pair(0.0, 0.004))), 1e-3);
  EXPECT_LT(thinned.pieces.size(), 25u);
  EXPECT_LE(thinned.deformation.distance, 1e-6);
}

TEST_F(ImprovementTest, ASmallCurveStaysWhereDroppingItWouldExceedTheMaximumDeformation) {
  // A hairpin: its small end joins two long sides 0.003 apart, which would have to meet halfway.
  const Pieces given = Path({{0, 20}, {90, 0.003}, {180, 20}});
  // Meeting halfway moves each long side by 0.0015, which lies between the two limits: too much
  // for 0.001, allowed by 0.002.
  for (const auto& [max_deformation, target_map] :
       {std::pair{0.001, std::vector{1, 2, 3}}, std::pair{0.002, std::vector{1, -1, 2}}}) {
    const Improvement::Result result = Improve(given, max_deformation);
    EXPECT_EQ(result.target_map, target_map);
    EXPECT_LE(result.deformation.distance, max_deformation);
  }
  // Where continuity has priority, it goes anyway.
  const Improvement::Result gentle = Improve(
      given, 0.001, [](Improvement& improvement) { improvement.SetPriorityMode(Improvement::Priority::kContinuity); });
  EXPECT_EQ(gentle.target_map, (std::vector{1, -1, 2}));
}

TEST_F(ImprovementTest, CurvaturesAreMatchedWithinTheirThreshold) {
  const Pieces arcs{Whole(factory.CreateArc({0, 20, 0}, {-10, 10, 0}, {})),
                    Whole(factory.CreateArc({}, {9, 9, 0}, {0, 18, 0}))};
  for (double ratio : {0.98, 0.8}) {
    const Improvement::Result result = Improve(arcs, 1e-3, [&](Improvement& improvement) {
      improvement.SetLevelContinuityToImprove(Continuity::kCurvature);
      improvement.SetG2Threshold(ratio);
    });
    // The radii are 10 and 9, so the curvatures have the ratio 0.9 and differ by 1/9 - 1/10 =
    // 1/90. A threshold of 0.98 leaves this pair as it is; 0.8 admits it and the jump has to
    // vanish.
    EXPECT_NEAR(Junction(result.pieces[0], result.pieces[1]).curvature_jump, ratio > 0.9 ? 1 / 90.0 : 0, 1e-7);
    EXPECT_LE(result.deformation.distance, 1e-3);
  }
}

TEST_F(ImprovementTest, PCurvesStayOnTheirSurface) {
  VekSurface& wall = *factory.CreateTabulatedCylinder(S(), VekMathK, {0, 40});
  VekSurface& tube = *factory.CreateCylinder({}, 10, {0, 40});
  // The second line on the tube is shifted by one circumference, 2 * pi * 10. It is a full turn
  // away in parameters but next to the first line in space.
  const std::pair<VekSurface*, double> cases[] = {{&wall, 0}, {&tube, -20 * VekPI}};
  for (const auto& [surface, period] : cases) {
    // Taken backwards, the second line starts at 40.004 where the first ends at 40. The slopes,
    // 10/30 and 6.76/19.996, leave a slight kink as well.
    const Pieces given{Whole(factory.CreatePLine(*surface, {10, 10}, {40, 20})),
                       Whole(factory.CreatePLine(*surface, {60 + period, 26.76}, {40.004 + period, 20}), -1)};
    VekGeometricLocalizer2DFrom3D localizer(*surface, surface->GetLimits());
    for (bool reduce : {false, true}) {
      const Improvement::Result result = Improve(given, 0.02, [&](Improvement& improvement) {
        improvement.SetLocalizer(&localizer);
        improvement.SetDataReduction(reduce);
      });
      ASSERT_THAT(result.pieces, SizeIs(reduce ? 1 : 2));
      // The results, merged or not, still have to be curves on the given surface rather than free
      // 3D curves.
      for (const Piece& piece : result.pieces) EXPECT_EQ(&piece.curve->As<VekPCurve>()->GetSurface(), surface);
      if (!reduce) {
        EXPECT_THAT(Junction(result.pieces[0], result.pieces[1]), IsTangent());
      }
      EXPECT_LE(result.deformation.distance, 0.02);
    }
  }
}

TEST_F(ImprovementTest, PCurvesAreJoinedAcrossTangentSurfaces) {
  // This plane touches the cylinder of radius 10 along the line x = 10, y = 0. The first curve
  // ends there at height 0 and the second starts at height 0.01.
  VekSurface& flat = *factory.CreatePlane(VekMathPlane({10, 0, 0}, VekMathJ, VekMathK));
  VekSurface& round = *factory.CreateCylinder({}, 10, {-20, 20});
  const Pieces given{Whole(factory.CreatePLine(flat, {-20, -10}, {0, 0})),
                     Whole(factory.CreatePLine(round, {0, 0.01}, {12, 6.08}))};
  VekGeometricLocalizer2DFrom3D localizer(flat, flat.GetLimits());
  const Improvement::Result result = Improve(given, 0.02, [&](Improvement& improvement) {
    improvement.SetLocalizer(&localizer);
    Reduce(improvement);
  });
  // Two pieces in spite of data reduction, as the curves lie on different surfaces.
  ASSERT_THAT(result.pieces, SizeIs(2));
  EXPECT_THAT(Junction(result.pieces[0], result.pieces[1]), IsTangent());
}

TEST_F(ImprovementTest, PCurvesDoNotLeaveTheirSupport) {
  // The first line runs along the border. Turning it about the fixed vertex would swing it outside.
  VekSurface& plane = *factory.CreatePlane(VekMathOIJ);
  const Pieces given{Whole(factory.CreatePLine(plane, {0, 0}, {50, 0})),
                     Whole(factory.CreatePLine(plane, {50, 0}, {100, 0.4}))};
  // The support is bounded below by y = 0, where the first line runs.
  VekGeometricLocalizer2DFrom3D localizer(plane, {{0, 100}, {0, 10}});
  const Improvement::Result result = Improve(given, 0.1, [&](Improvement& improvement) {
    improvement.SetLocalizer(&localizer);
    improvement.SetMapInitialVertices(true);
  });
  EXPECT_THAT(Junction(result.pieces[0], result.pieces[1]), IsTangent());
  // Far tighter than the deformation limit of 0.1, so a swing across the border would show.
  EXPECT_GE(result.pieces[0].curve->GetBox().GetLow().y, -1.1e-3);
}

TEST_F(ImprovementTest, NothingIsLeftInTheFactory) {
  const Pieces given = Path({{0, 50}, {0.3, 50}});
  const size_t count = factory.GetObjectCount();
  Improve(given, 0.1);
  // This plane is the one object added to the count below.
  VekGeometricLocalizer2DFrom3D localizer(*factory.CreatePlane(VekMathOIJ), {{0, 1}, {0, 1}});
  // The given lines are not curves on this plane, so the run throws. A failed run must not leave
  // objects behind either.
  EXPECT_THAT([&] { Improve(given, 0.1, [&](Improvement& improvement) { improvement.SetLocalizer(&localizer); }); },
              ThrowsKernelError());
  EXPECT_EQ(factory.GetObjectCount(), count + 1);
}

TEST_F(ImprovementTest, CleanersReturnASoundCurveItselfAndMendTheOthers) {
  const auto chain = [](const Pieces& pieces) {
    return CreateCompositeCurve(std::vector{ArcOf(pieces[0]), ArcOf(pieces[1])});
  };
  const VekFrFCompositeCurveRef sound = chain(LineAndArc());
  // The chain is already tangent, so the same object comes back.
  EXPECT_EQ(CreateCCVCleaner(*sound), sound);
  EXPECT_LE(CreateCCVCleaner(*chain(Path({{0, 50}, {0.3, 50}})))->GetJunctions()[0].angle, 1e-6);
  // Tangency is not enough here: the curvature jump between line and arc has to go, so both curves
  // are replaced.
  const VekCleanedCompositeCurve smooth = CreateCCVCleanerV2(*sound, 1e-3);
  EXPECT_THAT(smooth.created, SizeIs(2));
  EXPECT_TRUE(smooth.curve->IsC2());
}

TEST_F(ImprovementTest, CornersInsideACurveAreMadeC2) {
  // Degree 1 gives a polyline in a single curve, with corners at its two inner points.
  const Piece zigzag = Whole(VekInterpolateCurve(
      factory, std::vector<VekMathPoint>{{0, 0, 0}, {10, 0, 0}, {15, 4, 0}, {15, 9, 3}}, {.degree = 1}));
  const VekFrFArc arc = VekCreateCnToC2(ArcOf(zigzag), 0.1);
  EXPECT_THAT(arc.curve->GetKnots(arc.limits, 2), SizeIs(2));
  EXPECT_LE(SampledDeviation({zigzag}, {{arc.curve, arc.limits}}), 0.1);
  // A second pass finds nothing to mend and returns the same curve.
  EXPECT_EQ(VekCreateCnToC2(arc, 0.1).curve, arc.curve);
}

TEST_F(ImprovementTest, FormsFollowTheChainAndTakeGivenKnots) {
  const VekFrFCompositeCurveRef chain =
      CreateCompositeCurve(std::vector{VekFrFArc::Of(*factory.CreateCircle(VekMathOIJ, 5, 0, 2), -1)});
  VekConvertCcvToNurbs converter(*chain);
  converter.Invert();
  converter.RunWithSameParametrisation();
  // `straight` is copied before the knots of `form` change, so both conversions start from the
  // same form.
  VekFrFNurbsMultiForm form = converter.GetListOfNurbsMultiForm().at(0), straight = form;
  EXPECT_LE(form.ChangeKnotVector(VekKnotVector::Clamped(5, {0, 0.2, 0.5, 0.7, 1})), 1e-3);
  // The form follows the reversed arc from angle 2 down to 0: at 0.25 the angle is 2 - 0.25 * 2 =
  // 1.5.
  EXPECT_LE(form.EvalPoint(0.25).DistanceTo({5 * std::cos(1.5), 5 * std::sin(1.5), 0}), 2e-3);
  // A single linear span is the chord of the arc. With a half angle of 1 it misses the arc by 5 *
  // (1 - cos 1), about 2.3, and the call returns that deviation.
  EXPECT_NEAR(straight.ChangeKnotVector(VekKnotVector::Bezier(1)), 5 * (1 - std::cos(1)), 1e-2);
}

}  // namespace
