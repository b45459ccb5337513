/*
 * Checks the operator that carries the shape of a base wire over to new end points, which may lie
 * on supporting wires, and the engine for such curves. The inputs are simple enough to predict the
 * result: a half circle between two upright lines, for instance, has to become a larger half
 * circle. Points and options are set before a run, and one operator is run again with other
 * options. Bad input is answered in two ways, by an exception or by status 1 without a result.
 */
#include <korvex/curve/similar_curve.h>
#include <vek/freeform/similar/similar_curve.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/recognition.h>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"
#include "kit/replay.h"
#include "kit/validity.h"

namespace {

class SimilarCurveTest : public KernelTest {
 protected:
  std::unique_ptr<VekTopSimilarCurve> Similar(const VekBody& base, const VekBody* first = nullptr,
                                              const VekBody* second = nullptr) {
    return std::unique_ptr<VekTopSimilarCurve>(VekCreateTopSimilarCurve(&factory, &top_data, &base, first, second));
  }
  // Needs three derivatives and a curve that bends at the parameter, since on a straight stretch
  // the cross product is zero and the division fails. The value does not depend on the speed or
  // direction of the parametrization.
  static double Torsion(const VekCurve& curve, VekCrvParam param) {
    const VekCrvEvalResult at = curve.Eval(param, 3);
    return at.d1.Cross(at.d2).Dot(at.d3) / at.d1.Cross(at.d2).SquareNorm();
  }

  const VekBody& half_circle = Arc(kOrigin, 10, kPi);
  const VekBody& right = Line({20, -5, 0}, {20, 30, 0});
  const VekBody& left = Line({-20, -7, 0}, {-20, 30, 0});
};

TEST_F(SimilarCurveTest, AHalfCircleBetweenTwoLinesIsALargerOne) {
  const VekBody &start = Point({-10, 0, 0}), &end = Point({20, 0, 0});
  // The base has radius 10 and the lines stand at x = -20 and x = 20, so the result is the base at
  // twice its size. The start is given on the base itself and the end on the right line.
  const auto similar = Similar(half_circle, &left, &right);
  similar->SetStartPoint(&start, &half_circle);
  similar->SetEndPoint(&end, &right);
  ASSERT_TRUE(RunsAndReplays(*similar));
  const VekBody& result = *similar->GetResult();
  EXPECT_LT(ShapeDistance(result, Arc(kOrigin, 20, kPi)), 1e-6);
  EXPECT_TRUE(AccountsFor(journal, result, {&half_circle, &left, &right, &start, &end}));
  // The start lies after the end along the base, and the result runs as the base does.
  EXPECT_THAT(result.GetSingleWire()->GetStartPoint(), IsAt({20, 0, 0}));
  EXPECT_EQ(journal.TrackObjectInfo(*result.GetSingleWire()->GetStartVertex()), VekNoxJournalInfo(2));

  // The lines are kept from the result down to their lower ends: the left one adds 7, from y = 0
  // to -7, and the right one 5. Mode 1 trims the first wire, 2 the second and 0 both, which adds
  // 12.
  for (const auto& [wire_to_trim, added] : {std::pair{1, 7}, {2, 5}, {0, 12}}) {
    journal.Clear();
    similar->SetTrimMode(wire_to_trim, 1);
    ASSERT_TRUE(RunsAndReplays(*similar));
    EXPECT_THAT(*similar->GetResult(), IsValidWire());
    EXPECT_NEAR(Length(*similar->GetResult()), 20 * kPi + added, 1e-6);
    EXPECT_TRUE(AccountsFor(journal, *similar->GetResult(), {&half_circle, &left, &right, &start, &end}));
  }
}

TEST_F(SimilarCurveTest, FreeEndsCarryThePieceBetweenTheirProjections) {
  const VekBody &base = Cut(SplineS(), 3), &start = Point({0, 5, 0}), &end = Point({100, -5, 0});
  // No supporting wires here, and null supports for the points, so the result has to pass through
  // the given points themselves. The base edges are matched one to one by rank.
  const auto similar = Similar(base);
  similar->SetStartPoint(&start, nullptr);
  similar->SetEndPoint(&end, nullptr);
  ASSERT_TRUE(RunsAndReplays(*similar));
  const VekWire& wire = *similar->GetResult()->GetSingleWire();
  EXPECT_THAT(wire.GetStartPoint(), IsAt({0, 5, 0}));
  EXPECT_THAT(wire.GetEndPoint(), IsAt({100, -5, 0}));
  ASSERT_EQ(wire.GetNbEdges(), 3);
  for (int rank = 1; rank <= 3; ++rank) {
    EXPECT_THAT(journal.FindFirsts<VekEdge>(*wire.GetEdge(rank)),
                testing::ElementsAre(base.GetSingleWire()->GetEdge(rank)));
  }
}

TEST_F(SimilarCurveTest, TheEndsTakeTheTangentCurvatureAndTorsionOfTheirReferences) {
  const VekBody& base = Cut(half_circle, 3);
  const VekBody& twisted = Bezier({{14, -12, 0}, {20, -3, 4}, {16, 6, -3}, {22, 14, 5}});
  const VekCurve& reference = CurveOf(twisted);
  const VekCrvParam param = reference.GetLimits().At(0.6);
  const auto similar = Similar(base, &twisted, &left);
  similar->SetStartPoint(&Point(reference.EvalPoint(param)), &twisted);
  similar->SetEndPoint(&Point({-20, 4, 0}), &left);
  // The first argument picks the end and the second how much has to match. Level 3 at the start
  // includes the torsion, level 2 at the end stops at the curvature.
  similar->SetContinuity(1, 3);
  similar->SetContinuity(2, 2);
  ASSERT_TRUE(RunsAndReplays(*similar));

  const VekWire& wire = *similar->GetResult()->GetSingleWire();
  const VekEdge &first = *wire.GetEdge(1), &second = *wire.GetEdge(2), &last = *wire.GetEdge(3);
  // Side 1 stands for the start of an edge and -1 for its end.
  const auto curvature = [](const VekEdge& edge, int side) {
    return CurveCurvature(*edge.GetCurve(), edge.GetStartParam(side));
  };
  EXPECT_THAT(wire.GetStartTangent() - reference.EvalTangent(param), IsAt(kOrigin));
  EXPECT_THAT(curvature(first, 1) - CurveCurvature(reference, param), IsAt(kOrigin));
  EXPECT_NEAR(Torsion(*first.GetCurve(), first.GetStartParam()), Torsion(reference, param), 1e-6);
  // The left line is drawn upwards, yet the result arrives on it going down: the tangent has to be
  // parallel to the reference, not of the same sense. The line is straight, so the curvature there
  // is zero.
  EXPECT_THAT(wire.GetEndTangent(), IsAt({0, -1, 0}));
  EXPECT_THAT(curvature(last, -1), IsAt(kOrigin));
  // Bending the end pieces must not break the inside of the wire, which is as smooth at this joint
  // as the half circle it was cut from.
  EXPECT_THAT(first.GetEndTangent() - second.GetStartTangent(), IsAt(kOrigin));
  EXPECT_THAT(curvature(first, -1) - curvature(second, 1), IsAt(kOrigin));
}

TEST_F(SimilarCurveTest, BadPointsThrowAndMissingOnesGiveNoResult) {
  const VekBody &top = Point({0, 10, 0}), &west = Point({-10, 0, 0}), &off = Point({0, 11, 0}),
                &below = Point({-9, -20, 0});
  // The end is always the left tip of the half circle, so the cases differ in the start and its
  // support.
  const auto run = [&](const VekBody& start, const VekBody* on, const VekBody* first) {
    const auto similar = Similar(half_circle, first, &left);
    similar->SetStartPoint(&start, on);
    similar->SetEndPoint(&west, &half_circle);
    return similar->Run();
  };
  // (0, 11, 0) is 1 away from the half circle. In the next case the start coincides with the end,
  // and this is reported under the same key.
  EXPECT_TRUE(FailsCleanly([&] { run(off, &half_circle, &right); }, "TopOpInNotLyingOn"));
  EXPECT_TRUE(FailsCleanly([&] { run(west, &half_circle, &right); }, "TopOpInNotLyingOn"));
  EXPECT_TRUE(FailsCleanly([&] { run(top, &half_circle, &right); }, "TopOpInSimilarCurve_ERR_7103"));
  EXPECT_TRUE(FailsCleanly([&] { run(below, nullptr, nullptr); }, "TopOpInSimilarCurve_ERR_7102"));
  EXPECT_EQ(run(top, &left, &right), 1);

  // Two points on a closed base do not tell which of the two arcs between them is meant, so the
  // run gives status 1, a null result and a refusal that names the reason.
  const auto closed = Similar(Circle(kOrigin, kZ, 10));
  closed->SetStartPoint(&top, nullptr);
  closed->SetEndPoint(&west, nullptr);
  EXPECT_EQ(closed->Run(), 1);
  EXPECT_FALSE(closed->GetResult());
  ASSERT_NE(closed->GetRefusal(), nullptr);
  EXPECT_EQ(closed->GetRefusal()->GetKey(), "TopOpInSimilarCurveNoCurve");
  EXPECT_THAT(closed->GetRefusal()->GetMessage(), testing::HasSubstr("the base wire is closed"));
}

TEST_F(SimilarCurveTest, TheEngineKeepsAnImposedSenseAndRefusesACusp) {
  const auto engine = VekCreateFrFSimilarCurve(factory, nullptr, {VekFrFArc::Of(CurveOf(Line(kOrigin, {10, 0, 0})))});
  engine->SetTangentSenseImposed(true);
  engine->SetCuspControl(true);
  // The direction (-3, 4, 0) points partly backwards along the base. As its sense is imposed, the
  // curve has to set off that way, as the unit vector (-0.6, 0.8, 0), and still reach (10, 0, 0).
  // The other tangent is left free.
  engine->SetTgtsOnSimilarCurve(VekMathVector(-3, 4, 0), std::nullopt);
  ASSERT_EQ(engine->Run(), 0);
  const VekFrFArc& hook = engine->GetSimilarCurve().front();
  EXPECT_THAT(hook.EvalTangent(hook.GetStart()), IsAt({-0.6, 0.8, 0}));
  EXPECT_THAT(hook.GetEndPoint(), IsAt({10, 0, 0}));
  // Straight back against the base would need a cusp at the start, which the cusp control turns
  // into status 1.
  engine->SetTgtsOnSimilarCurve(-kX, std::nullopt);
  EXPECT_EQ(engine->Run(), 1);
}

}  // namespace
