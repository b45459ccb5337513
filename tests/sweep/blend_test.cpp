/*
 * Runs blend sweeps between two guide curves and compares the resulting sheets with figures worked
 * out by hand. A test builds its guides, passes them through a helper that creates the operator,
 * adds support faces or laws, and only then runs it. An operator keeps its settings between runs,
 * so several tests run one, change a single setting and run it again. The expected depths follow
 * from the Bezier poles of a section, the areas from plain geometry.
 */
#include "computed_sections_fixture.h"
#include "kit/journal.h"
#include "kit/replay.h"

namespace {

class BlendSweepTest : public ComputedSectionsFixture {
 protected:
  // Without a spine the blend must be told so, hence the switch. A caller that passes `with_spine`
  // has to give the sweep its spine before running it.
  SweepPtr Blend(VekBody& first, VekBody& second, bool with_spine = false) {
    SweepPtr sweep = Make(VekCreateFrFTopologicalBlendSweep, {&first, &second});
    if (!with_spine) Adapter(sweep).SetNoSpineBlend(1);
    return sweep;
  }

  // Guides are numbered from 1 in the order given to `Blend`, so each support must belong to the
  // guide in the same place. A continuity of 1 asks for a common tangent, 2 for a common curvature
  // as well.
  static void Continue(const SweepPtr& sweep, VekBody& first, VekBody& second, int continuity) {
    sweep->SetGuideContinuityCondition(1, &first, continuity);
    sweep->SetGuideContinuityCondition(2, &second, continuity);
    sweep->SetLayDownRequest();
  }

  /// The border of a height field at that x.
  VekBody& Border(const std::function<double(double, double)>& height, double x) {
    // 33 points, 1.25 apart, take y from 0 to 40, the full side of the 40-wide height fields that
    // the tests pair with this border.
    Points points;
    for (int i = 0; i <= 32; ++i) points.push_back({x, 1.25 * i, height(x, 1.25 * i)});
    return Spline(points);
  }
};

TEST_F(BlendSweepTest, WithoutContinuityItIsRuled) {
  VekBody& low = GuideB();
  // The upper guide is the lower one raised by 10, then the same curve in three pieces, then in
  // two pieces running backwards. Neither the division nor the direction may change the wall.
  for (VekBody* high : {&Moved(low, 10 * kZ), &Cut(Moved(low, 10 * kZ), 3), &Reversed(Cut(Moved(low, 10 * kZ), 2))}) {
    const SweepPtr sweep = Blend(low, *high);
    EXPECT_TRUE(RunsAndReplays(*sweep));
    const VekBody& wall = *sweep->GetResult();
    EXPECT_THAT(wall, IsValidShell());
    // The height of 10 times the guide's length of 86.5967.
    EXPECT_THAT(Area(wall), IsAbout(865.967));
    EXPECT_TRUE(AccountsForBorders(journal, wall, {&low, high}));
  }
}

TEST_F(BlendSweepTest, ClosedGuidesMayTurnAgainstEachOther) {
  // A cone frustum: radii 10 and 5 at a height of 12 give a slant of 13, and pi * (10 + 5) * 13 =
  // 612.611. Rulings that followed the opposite directions of the circles would cross and miss
  // this area.
  EXPECT_THAT(Area(Run(Blend(Circle(kOrigin, kZ, 10), Reversed(Circle({0, 0, 12}, kZ, 5))))), IsAbout(612.611));
}

/// A face with a cusp along a line: x = u², y = u³ over u in [from, 1], z from 0 to 10. Its curvature across the
/// iso-line at u is about 3 / (4 u), unbounded towards the cusp, as the inner wall of a tube is where it reaches the
/// guide's focal line.
TEST_F(BlendSweepTest, ASupportBendingTighterThanTheResolutionCannotBeMetInCurvature) {
  const auto blend_from = [&](double from) {
    VekNurbsSurfaceData data;
    data.u_knots = VekKnotVector::Bezier(3);
    data.v_knots = VekKnotVector::Bezier(1);
    // The poles of u² and u³ as cubics over [from, 1], by blossoming.
    const double a = from, b = 1;
    // For a = 0.1 the poles are 0.01, 0.07, 0.4 and 1 in x, and 0.001, 0.01, 0.1 and 1 in y.
    const double squares[] = {a * a, (a * a + 2 * a * b) / 3, (2 * a * b + b * b) / 3, b * b};
    const double cubes[] = {a * a * a, a * a * b, a * b * b, b * b * b};
    for (int i = 0; i < 4; ++i) {
      for (const double z : {0.0, 10.0}) data.points.push_back({squares[i], cubes[i], z});
    }
    VekBody& face = Skin(*factory.CreateNurbsSurface(data));
    // The face's own edge at u = a, where it bends most tightly. Only this guide gets a support;
    // the other is a free line.
    VekBody& border = Line({a * a, a * a * a, 0}, {a * a, a * a * a, 10});
    VekBody& other = Line({-3, -1, 0}, {-3, -1, 10});
    SweepPtr sweep = Blend(border, other);
    sweep->SetGuideContinuityCondition(1, &face, 2);
    sweep->SetLayDownRequest();
    return sweep;
  };
  // A radius of curvature of 0.13 is followed; one of 1.3e-4, below the resolution, is refused.
  const VekBody& blend = Run(blend_from(0.1));
  EXPECT_THAT(blend, IsValidShell());
  // A valid shell could still swing far out to meet so tight a curvature, so its reach is bounded
  // too.
  EXPECT_LT(Worst(blend, [](const VekMathPoint& p) { return p.DistanceTo(kOrigin); }), 20);
  // Built before the check below, so that the face and lines made here do not count as left behind
  // by the failed run.
  const SweepPtr refused = blend_from(1e-4);
  VekRef<VekError> error;
  EXPECT_TRUE(LeavesNothingBehind([&] { error = VekCatch([&] { refused->Run(); }); }));
  ASSERT_TRUE(error);
  EXPECT_THAT(error->GetMessage(), testing::HasSubstr("more tightly than the resolution"));
}

/// Ordinary supports bend far less tightly than the resolution: a curvature-continuous blend between lines on two
/// cylinders, as a fillet would run, and between two circles on a torus is made, and keeps to the supports' ends.
TEST_F(BlendSweepTest, FollowsTheCurvatureOfCylindersAndOfATorus) {
  struct Case {
    const char* name;
    VekSurface& first;
    VekSurface& second;
    VekBody& from;
    VekBody& to;
  };
  const VekMathAxis upright(kOrigin, kX, kY, kZ);
  const VekMathAxis beside({20, 0, 0}, kX, kY, kZ);
  // The cylinders run from -1 to 11 and the lines only from 0 to 10, so each guide lies inside its
  // support rather than on its border.
  const Case cases[] = {
      {"two cylinders", *factory.CreateCylinder(upright, 5, {-1, 11}), *factory.CreateCylinder(beside, 2, {-1, 11}),
       Line({0, 5, 0}, {0, 5, 10}), Line({20, 2, 0}, {20, 2, 10})},
      // The circles where the torus is highest and where it is widest.
      {"a torus", *factory.CreateTorus(upright, 10, 3), *factory.CreateTorus(upright, 10, 3), Circle({0, 0, 3}, kZ, 10),
       Circle(kOrigin, kZ, 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SweepPtr sweep = Blend(c.from, c.to);
    Continue(sweep, Skin(c.first), Skin(c.second), 2);
    const VekBody& blend = Run(sweep);
    EXPECT_THAT(blend, IsValidShell());
    // The farthest guide point is (-13, 0, 0) on the torus, 23.5 away, which leaves little room
    // for a bulge.
    EXPECT_LT(Worst(blend, [](const VekMathPoint& p) { return p.DistanceTo({10, 0, 5}); }), 30);
  }
}

TEST_F(BlendSweepTest, ContinuesTwoCurvedFaces) {
  const auto near = [](double x, double y) { return 0.004 * x * x + 0.002 * x * y + 0.003 * y * y; };
  const auto far = [](double x, double y) { return -0.006 * x * x + 0.1 * x - 0.004 * y * y + 0.00004 * x * x * y; };
  const VekMathVector shift = {70, 0, 25};
  VekBody* faces[] = {&HeightField(40, near), &Moved(HeightField(40, far), shift)};
  // The near face ends at x = 40 and the far one starts at 0 + 70, so the borders face each other
  // across a gap of 30.
  VekBody* borders[] = {&Border(near, 40), &Moved(Border(far, 0), shift)};
  for (const bool with_spine : {false, true}) {
    for (const int continuity : {1, 2}) {
      SCOPED_TRACE(VekText("spine ", with_spine, ", continuity ", continuity));
      const SweepPtr sweep = Blend(*borders[0], *borders[1], with_spine);
      if (with_spine) sweep->SetSpine(&Line(kOrigin, {0, 40, 0}));
      Continue(sweep, *faces[0], *faces[1], continuity);
      const VekBody& blend = Run(sweep);
      EXPECT_THAT(blend, IsValidShell());
      // `Worst` takes magnitudes, so this keeps the blend between x = 40 and x = 70, without
      // overshoot on either side.
      EXPECT_LT(Worst(blend, [](const VekMathPoint& p) { return p.x - 55; }), 15 + kResolution);
      for (const int side : {0, 1}) {
        EXPECT_LT(MaxDistance(*borders[side], blend), kResolution);
        EXPECT_LT(WorstTilt(blend, *borders[side], [&](const VekMathPoint& p) { return NormalAt(*faces[side], p); }),
                  0.5);
        if (continuity < 2) continue;
        for (const VekMathPoint& point : SampleEdges(*borders[side], 7)) {
          // The ratio needs a curvature that is not zero on the support: the second derivative in
          // x is 0.008 on the near face and between -0.012 and -0.0088 on the far border.
          EXPECT_NEAR(CrossCurvature(blend, point) / CrossCurvature(*faces[side], point), 1, 0.02);
        }
      }
    }
  }
}

/// With a continuity and a lay-down, each face of the blend comes, in the caller's journal, from edges of both its
/// guides: a blend without spine lays its guides down and cleans them once more, and the journal leads through both.
TEST_F(BlendSweepTest, ItsFacesComeFromTheGuidesItWasLaidDownFrom) {
  const auto near = [](double x, double y) { return 0.004 * x * x + 0.002 * x * y + 0.003 * y * y; };
  const auto far = [](double x, double y) { return -0.006 * x * x + 0.1 * x - 0.004 * y * y; };
  const VekMathVector shift = {70, 0, 25};
  VekBody* faces[] = {&HeightField(40, near), &Moved(HeightField(40, far), shift)};
  VekBody* borders[] = {&Border(near, 40), &Moved(Border(far, 0), shift)};
  for (const bool with_spine : {false, true}) {
    SCOPED_TRACE(with_spine);
    // Otherwise the entries of the first pass could satisfy the checks of the second.
    journal.Clear();
    const SweepPtr sweep = Blend(*borders[0], *borders[1], with_spine);
    if (with_spine) sweep->SetSpine(&Line(kOrigin, {0, 40, 0}));
    Continue(sweep, *faces[0], *faces[1], 1);
    const VekBody& blend = Run(sweep);
    EXPECT_TRUE(AccountsForBorders(journal, blend, {borders[0], borders[1], faces[0], faces[1]}));
    // The loop below would pass without checking anything on an empty blend.
    ASSERT_FALSE(blend.GetFaces().empty());
    for (const VekFace* face : blend.GetFaces()) {
      const std::vector<VekEdge*> firsts = journal.FindFirsts<VekEdge>(*face);
      for (const VekBody* border : borders) {
        const std::vector<VekEdge*> edges = border->GetEdges();
        EXPECT_TRUE(
            std::ranges::any_of(firsts, [&](VekEdge* edge) { return std::ranges::find(edges, edge) != edges.end(); }));
      }
    }
  }
}

TEST_F(BlendSweepTest, TurnsBackBetweenStackedFacesAsFarAsItsTensions) {
  VekBody& bottom = Face(Rectangle(kOrigin, 20, 10));
  const SweepPtr sweep = Blend(Rail(0, 0), Rail(0, 8));
  Continue(sweep, bottom, Moved(bottom, 8 * kZ), 1);
  // A cubic whose inner poles are d beyond its ends reaches 3 d / 4.
  EXPECT_LT(Distance({10, -2, 4}, Run(sweep)), kResolution);
  // At x = 10, halfway along, the law from 1 to 3 gives 2, which doubles d to 16/3 and the depth
  // to 4.
  SetLengths(sweep, {Linear(1, 3), Linear(1, 3), Constant(0), Constant(0)});
  EXPECT_LT(Distance({10, -4, 4}, Run(sweep)), kResolution);
  // Half a turn sends the lower pole to +d while the upper stays at -d, so they cancel at the
  // middle and y returns to 0.
  Adapter(sweep).SetGeneralizedGuideContinuityCondition(1, &bottom, Constant(kPi), 1);
  EXPECT_LT(Distance({10, 0, 4}, Run(sweep)), kResolution);
}

TEST_F(BlendSweepTest, FollowsTheSideEdgesOfItsSupportUnlessTold) {
  VekBody& slanted = Face(Polygon({{0, 0, 0}, {20, 0, 0}, {30, 10, 0}, {10, 10, 0}}));
  const SweepPtr sweep = Blend(Rail(0, 0), Rail(-12, 5));
  sweep->SetGuideContinuityCondition(1, &slanted, 1);
  sweep->SetLayDownRequest();
  const auto overhang = [&] { return Worst(Run(sweep), [](const VekMathPoint& p) { return std::min(p.x, 0.0); }); };
  // The rails are 12 and 5 apart, so 13 in all, and the support's sides slant at 45 degrees. 13 t
  // (1 - t) peaks at 13 / 4, of which sqrt(0.5) goes along x: about 2.3.
  EXPECT_NEAR(overhang(), 13 * std::sqrt(0.5) / 4, 0.01);
  Adapter(sweep).SetBlendBorderMode(1, 0, 0);
  EXPECT_LT(overhang(), kResolution);
}

TEST_F(BlendSweepTest, GoesRoundCornersWithoutAGap) {
  VekBody& outline = Rectangle({-10, -10, 0}, 20, 20);
  VekBody& base = Rectangle({-20, -20, -10}, 40, 40);
  const SweepPtr sweep = Blend(outline, base);
  sweep->SetProfileAutomaticCouplingMode(kVekSweepCouplingByVertices);
  // Four trapezoids with sides of 20 and 40, mean 30, and a slant of sqrt(10² + 10²).
  EXPECT_THAT(Area(Run(sweep)), IsAbout(4 * 30 * std::sqrt(200)));

  sweep->SetGuideContinuityCondition(1, &Face(outline), 1);
  sweep->SetLayDownRequest();
  const VekBody& dome = Run(sweep);
  EXPECT_THAT(dome, IsValidShell(kResolution));
  // Four edges above and four below; a gap at a corner would add free edges.
  EXPECT_EQ(CountFreeEdges(dome), 8);
  EXPECT_LT(WorstTilt(dome, outline, [](const VekMathPoint&) { return kZ; }), 0.5);
}

TEST_F(BlendSweepTest, DevelopOptionMakesEachRulingFlat) {
  VekBody& low = Bezier({{0, 0, 0}, {4, 8, 0}, {20, 0, 0}});
  VekBody& high = Bezier({{0, 0, 10}, {2, 4, 10}, {30, 6, 10}, {40, 1, 10}});
  const auto warp = [&](int mode) {
    const SweepPtr sweep = Blend(low, high);
    if (mode != 0) Adapter(sweep).SetBlendDevelopOption(mode, 0);
    const VekBody& sheet = Run(sweep);
    EXPECT_THAT(sheet, IsValidShell());
    EXPECT_LT(MaxDistance(low, sheet) + MaxDistance(high, sheet), 2 * kResolution);
    const VekSurEvalResult at = EvalAt(sheet, CurveOf(low).EvalPoint(CurveOf(low).GetLimits().At(0.3)));
    // `du` runs along the ruling and is stretched until it has climbed 10, to the upper guide. On
    // a developable sheet the normal is the same at both ends; the smaller angle is taken because
    // the normals may point opposite ways.
    const double angle = at.du.Cross(at.dv).AngleTo(NormalAt(sheet, at.point + (10 / at.du.z) * at.du));
    return std::min(angle, 180 - angle);
  };
  // Shows that these guides do warp without the option, so the two checks below mean something.
  EXPECT_GT(warp(0), 3);
  EXPECT_LT(warp(1), 0.5);
  EXPECT_LT(warp(2), 0.5);
}

TEST_F(BlendSweepTest, RefusesWhatDefinesNoBlend) {
  EXPECT_TRUE(Fails([&] { return Make(VekCreateFrFTopologicalBlendSweep, {&GuideB()}); }, kUndefined));
  const auto slack = [&] {
    SweepPtr sweep = Blend(Rail(0, 0), Rail(5, 5));
    sweep->SetGuideContinuityCondition(1, Plane(kOrigin, kZ), 1);
    // A negative length would send the blend back from the support instead of onward.
    SetLengths(sweep, {Constant(-1)});
    return sweep;
  };
  EXPECT_TRUE(Fails(slack, kNoSolution));
}

}  // namespace
