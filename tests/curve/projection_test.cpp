/*
 * Checks the projection of points onto a wire by the shortest path over a shell, and the factories
 * that choose between this and a straight projection. Expected feet and distances are worked out
 * by hand on planes and cylinders, where a path can be unrolled, and by summing chords on a
 * free-form skin. A projection object can be run again after its limits change, and distances and
 * lines are asked for after the run, as a whole or per solution.
 */
#include <korvex/curve/geodesic_projection.h>
#include <korvex/curve/projection.h>
#include <vek/geometry/curves.h>

#include "curve/projection/geodesic_equation.h"
#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"

namespace {

class GeodesicProjectionTest : public KernelTest {
 protected:
  std::unique_ptr<VekTopProjection> Projection(const VekBody& points, const VekBody& wire, const VekBody& shell) {
    return std::unique_ptr<VekTopProjection>(
        VekCreateTopGeodesicProjection(&factory, &top_data, &points, &wire, &shell));
  }
  VekBody& Floor() { return Face(Rectangle({-50, -50, 0}, 100, 100)); }
  VekBody& Tube() { return Extrude(Circle(kOrigin, kZ, 10), kZ * 40); }
  // For results with a single solution. The count is an expectation and does not stop the test, so
  // the first vertex is read either way.
  static VekMathPoint Only(const VekBody& body) {
    EXPECT_EQ(body.GetNbDomains(), 1);
    return body.GetVertices().front()->GetPosition();
  }
};

TEST_F(GeodesicProjectionTest, FindsTheFootOnAPlaneACylinderAndAFreeFormSkin) {
  // The length of the shadow of S between two parameters, by chords.
  const VekCurve& s = CurveOf(SplineS());
  const double from = s.GetLimits().At(0.1), to = s.GetLimits().At(0.8);
  double shadow = 0;
  // Point and foot of the last case both lie at height 25, so the path between them has the length
  // of the horizontal shadow. Rejection(kZ) takes the vertical part out of each chord.
  for (int i = 0; i < 5000; ++i) {
    shadow += (s.EvalPoint(std::lerp(from, to, (i + 1) / 5000.0)) - s.EvalPoint(std::lerp(from, to, i / 5000.0)))
                  .Rejection(kZ)
                  .Norm();
  }
  const auto at_height = [&](double param, double z) {
    return VekMathPoint(s.EvalPoint(param).x, s.EvalPoint(param).y, z);
  };

  // The second wire ends exactly at the foot. The third is cut at y = 5, where its two edges share
  // the foot, which must still count as one solution. On the tube the path is a quarter turn at
  // radius 10, so 5 * pi long.
  const struct {
    const VekBody &shell, &wire;
    VekMathPoint point, foot;
    double distance;
  } cases[] = {
      {Floor(), Line({10, -20, 0}, {10, 20, 0}), {0, 5, 0}, {10, 5, 0}, 10},
      {Floor(), Line({10, -20, 0}, {10, 5, 0}), {0, 5, 0}, {10, 5, 0}, 10},
      {Floor(), Cut(Line({50, -15, 0}, {50, 25, 0}), 2), {0, 5, 0}, {50, 5, 0}, 50},
      {Tube(), Line({0, 10, 0}, {0, 10, 40}), {10, 0, 17}, {0, 10, 17}, 5 * kPi},
      {SkinX(), Line(s.EvalPoint(to), s.EvalPoint(to) + kZ * 40), at_height(from, 25), at_height(to, 25), shadow},
  };
  for (const auto& [shell, wire, point, foot, distance] : cases) {
    const VekBody& points = Point(point);
    journal.Clear();
    const auto projection = Projection(points, wire, shell);
    const VekBody& result = Run(projection);
    EXPECT_THAT(Only(result), IsAt(foot, 1e-4));
    EXPECT_NEAR(projection->GetDistance(), distance, 1e-4);
    EXPECT_NEAR(Length(*projection->GetLine()), distance, 1e-4);
    EXPECT_EQ(result.GetRelationTo(wire), VekBodyRelation::kLyingOn);
    EXPECT_TRUE(AccountsFor(journal, result, {&points, &wire, &shell}));
  }
}

TEST_F(GeodesicProjectionTest, ALimitOrTheWishForTheBestChoosesAmongSolutions) {
  // The frame spans -5 to 10.3 in x and -3 to 20 in y, so the origin has a foot on each side, at
  // the distances 5, 10.3, 3 and 20.
  const VekBody &floor = Floor(), &frame = Rectangle({-5, -3, 0}, 15.3, 23), &point = Point(kOrigin);
  const auto all = Projection(point, frame, floor);
  const VekBody& four = Run(all);
  ASSERT_EQ(four.GetNbDomains(), 4);
  // With several solutions there is no single answer: the distance without a domain is 0 and the
  // line is null. A domain has to be named to get either.
  EXPECT_EQ(all->GetDistance(), 0);
  EXPECT_FALSE(all->GetLine());
  EXPECT_NEAR(all->GetDistance(four.GetDomain(3)), 20, 1e-6);
  EXPECT_NEAR(Length(*all->GetLine(four.GetDomain(2))), 10.3, 1e-6);

  // The limit is widened to 10.5 when it is stored, so the foot at 10.3 stays and just the one at
  // 20 is dropped.
  all->SetMaxDistance(10);
  EXPECT_EQ(Run(all).GetNbDomains(), 3);
  EXPECT_EQ(all->GetMaxDistance(), 10.5);

  all->SetBestSolWanted(1);
  EXPECT_THAT(Only(Run(all)), IsAt({0, -3, 0}));
  EXPECT_NEAR(all->GetDistance(), 3, 1e-6);

  // This point lies on the frame, so the best solution is the point itself.
  const auto on_wire = Projection(Point({2, 20, 0}), frame, floor);
  on_wire->SetBestSolWanted(1);
  EXPECT_THAT(Only(Run(on_wire)), IsAt({2, 20, 0}));
}

TEST_F(GeodesicProjectionTest, EachPointIsMeasuredFromItself) {
  const auto projection = Projection(PointSet({{0, 5, 0}, {7, -5, 0}}), Line({10, -20, 0}, {10, 20, 0}), Floor());
  // The first point is 10 from the line at x = 10 and the second, at x = 7, is 3 from it. A
  // distance of 3 for domain 2 shows that it is not measured from the first point.
  EXPECT_NEAR(projection->GetDistance(Run(projection).GetDomain(2)), 3, 1e-6);
}

TEST_F(GeodesicProjectionTest, TheFarSideOfACylinderIsNoSolution) {
  const auto projection = Projection(Point({6, 8, 5}), Circle({0, 0, 30}, kZ, 10), Tube());
  // Straight up is the one foot. At (-6, -8, 30) the paths round either side are equally long, so
  // the distance peaks there with a kink and the path does not meet the circle at a right angle.
  EXPECT_THAT(Only(Run(projection)), IsAt({6, 8, 30}, 1e-4));
}

TEST_F(GeodesicProjectionTest, NoFootOrNoPathIsAnError) {
  // The perpendicular from the point would meet the line at y = 5, below its start at y = 10.
  const VekBody &floor = Floor(), &point = Point({0, 5, 0}), &beside = Line({10, 10, 0}, {10, 20, 0});
  // The floor ends at x = 50 and the second face begins at x = 60. The wire does hold a point at y
  // = 5, but no path leads across.
  const VekBody &islands = Group({floor, Face(Rectangle({60, 0, 0}, 10, 10))}),
                &overseas = Line({65, 1, 0}, {65, 9, 0});
  EXPECT_TRUE(FailsCleanly([&] { Projection(point, beside, floor)->Run(); }, "TopOpInGeodesicProjection_ERR_7105"));
  EXPECT_TRUE(FailsCleanly([&] { Projection(point, overseas, islands)->Run(); }, "TopOpInGeodesicProjection_ERR_7105"));
  // Lifted by 1, the point is off the shell. This is reported by a status and a refusal, while the
  // two cases above throw.
  const auto lifted = Projection(Point({0, 5, 1}), beside, floor);
  EXPECT_EQ(lifted->Run(), 99);
  ASSERT_NE(lifted->GetRefusal(), nullptr);
  EXPECT_EQ(lifted->GetRefusal()->GetKey(), "TopOpInGeodesicProjectionOffShell");
  EXPECT_THAT(lifted->GetRefusal()->GetMessage(), testing::HasSubstr("the points do not lie on the shell"));
}

TEST_F(GeodesicProjectionTest, TheEquationHasTheDerivativesOfADistance) {
  // On a plane f is the derivative of the distance, here sqrt(9 + t^2) at t = 4.
  VekShortestPaths paths(Floor());
  // With d = sqrt(9 + t^2) = 5 at t = 4, f is t / d = 0.8, its first derivative 9 / d^3 = 9 / 125
  // and its second -27 t / d^5 = -108 / 3125.
  const VekEquationGeodesicProjection f(CurveOf(Line({3, 0, 0}, {3, 20, 0})), paths, kOrigin);
  EXPECT_NEAR(f.Eval(4), 0.8, 1e-9);
  EXPECT_NEAR(f.EvalFirstDeriv(4), 9. / 125, 1e-5);
  EXPECT_NEAR(f.EvalSecondDeriv(4), -108. / 3125, 1e-3);
}

TEST_F(GeodesicProjectionTest, TheFactoriesChooseByTheInputs) {
  const VekBody &floor = Face(Rectangle({-10, -50, 0}, 200, 100)), &point = Point(kOrigin), &wire = Cut(SplineS(), 4);
  const auto create = [&](const VekBody* body, const VekBody* support, const VekBody* shell) {
    return std::unique_ptr<VekTopProjection>(
        VekCreateTopProjection(&factory, &top_data, body, support, shell, nullptr));
  };
  // A shell selects the geodesic projection and a null shell the Euclidean one. A null body gives
  // null, but a body of the wrong kind throws.
  EXPECT_TRUE(dynamic_cast<VekTopGeodesicProjection*>(create(&point, &wire, &floor).get()));
  EXPECT_TRUE(dynamic_cast<VekTopEuclideanProjection*>(create(&point, &wire, nullptr).get()));
  EXPECT_FALSE(create(nullptr, &wire, nullptr));
  EXPECT_THAT([&] { create(&wire, &wire, nullptr); }, ThrowsId(7550));
  EXPECT_THAT([&] { create(&wire, &floor, &floor); }, ThrowsId(7550));

  const VekBody& simple = Run(CreateTopProjectSimplif(&factory, &top_data, &wire, &floor, &VekMathK));
  EXPECT_EQ(simple.GetEdges().size(), 1u);
  EXPECT_TRUE(AccountsFor(journal, simple, {&wire, &floor}));
  // The image holds the shadow of every point of S and is no longer than that shadow, so it is the shadow.
  for (const VekMathPoint& sample : SampleEdges(wire)) EXPECT_LT(Distance({sample.x, sample.y, 0}, simple), 1e-3);
  const VekCurve& s = CurveOf(SplineS());
  double shadow = 0;
  for (int i = 0; i < 5000; ++i) {
    shadow += (s.EvalPoint(s.GetLimits().At((i + 1) / 5000.0)) - s.EvalPoint(s.GetLimits().At(i / 5000.0)))
                  .Rejection(kZ)
                  .Norm();
  }
  EXPECT_NEAR(Length(simple), shadow, 1e-3);
  for (const VekMathPoint& sample : SampleEdges(simple)) EXPECT_NEAR(sample.z, 0, 1e-9);
  EXPECT_FALSE(
      std::unique_ptr<VekHybProject>(CreateTopSmartProjectSimplif(&factory, &top_data, &point, &floor, nullptr))
          ->HasSimplifyTool());
}

}  // namespace
