#include <vek/base/error.h>
#include <vek/topology/edge_chain.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep_fixture.h"
#include "twist_fixture.h"

namespace {

/// The names of the bodies in the factory that start with one of `roles`, without their tags.
std::set<std::string> NamesOf(const VekGeoFactory& factory, const std::vector<std::string>& roles) {
  std::set<std::string> names;
  for (const VekGeometry* object : factory.GetObjects()) {
    const std::string name = object->GetName();
    for (const std::string& role : roles)
      if (name.starts_with(role)) names.insert(name.substr(0, name.find("_tag=")));
  }
  return names;
}

TEST_F(TwistedSweep, ATwistIsALocatedErrorUnlessItIsCutOut) {
  const std::pair<const char*, std::function<void(const SweepPtr&)>> cases[] = {
      {"detection", [](const SweepPtr& sweep) { sweep->SetTwistDetection(1); }},
      {"untwist without cut", [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistDetect); }},
      {"a cut elsewhere", [&](const SweepPtr& sweep) {
         sweep->SetUntwistMode(kVekSweepUntwistDetect);
         Eliminate(sweep, {{2, 0, 0}, {4, 0, 0}});
       }}};
  for (const auto& [name, set_up] : cases) {
    SCOPED_TRACE(name);
    const SweepPtr sweep = Sweep(Disc(), Elbow());
    set_up(sweep);
    const VekRef<VekError> error = VekCatch([&] { sweep->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), kTwist);
    EXPECT_FALSE(error->GetDiagnoses().at(0)->GetLocation().empty());
    EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(0.4811, 0.5189)));
  }
}

TEST_F(TwistedSweep, TheErrorShowsTheFacesMadeSoFarUnlessTheyAreNotWanted) {
  for (const bool wanted : {true, false}) {
    SCOPED_TRACE(wanted ? "assembly wanted" : "assembly not wanted");
    const SweepPtr sweep = Sweep(Disc(), Elbow());
    sweep->SetTwistDetection(1);
    if (!wanted) sweep->SetAssemblyForDiagnosis(0);
    const VekRef<VekError> error = VekCatch([&] { sweep->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), kTwist);
    const VekNoxDiagnosis& own = *error->GetDiagnoses().at(0);
    EXPECT_FALSE(own.GetLocation().empty());
    if (wanted) {
      ASSERT_EQ(own.GetContext().size(), 1u);
      EXPECT_FALSE(own.GetContext().front()->GetFaces().empty());
    } else {
      EXPECT_THAT(own.GetContext(), IsEmpty());
    }
  }
}

TEST_F(TwistedSweep, TheAreaOnAParabolaEndsWhereItsRadiusIsThatOfTheTube) {
  VekBody& guide = Parabola();
  VekBody& profile = Circle({-30, 90, 0}, {1, -6, 0}, 10);
  EXPECT_TRUE(FailsCleanly(
      [&] {
        const SweepPtr sweep = Sweep(profile, guide);
        sweep->SetTwistDetection(1);
        sweep->Run();
      },
      kTwist));

  // With the slope t, the radius is 5 (1 + t * t) ^ 1.5.
  const auto length_to = [](double t) { return 2.5 * (t * std::hypot(1, t) + std::asinh(t)); };
  const double half = length_to(std::sqrt(std::cbrt(4) - 1)) / (2 * length_to(6));
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut);
  ExpectShells(Run(sweep), 2, 20 * kPi * Length(guide) * (1 - 2 * half));
  EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(0.5 - half, 0.5 + half)));
}

TEST_F(TwistedSweep, TheTwistIsCutOutWithItsRecoil) {
  VekBody& guide = Elbow();
  VekBody& profile = Disc();
  EXPECT_TRUE(LeavesNothingBehind([&] {
    SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    VekBody& result = Run(sweep);
    EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(0.4811, 0.5189)));
    sweep.reset();
    ExpectShells(result, 2, 565.487);
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
    for (VekFace* face : result.GetFaces()) {
      const int rank = result.GetShells().front()->Contains(*face) ? 0 : 2;
      EXPECT_THAT(journal.FindFirsts<VekEdge>(*face), testing::Contains(guide.GetEdges()[rank]));
    }
    factory.Remove(&result);
  }));
}

TEST_F(TwistedSweep, TheOptionsDecideWhatIsLeft) {
  struct Case {
    int mode;
    double recoil;
    int subintervals;
    int shells;
    double length;
  };
  const Case cases[] = {{kVekSweepUntwistCut, 0, 0, 2, 40},
                        {kVekSweepUntwistCut, 0, 10, 2, 0.8 * kElbowLength},
                        {kVekSweepUntwistCut, 5, 10, 2, 0.6 * kElbowLength},
                        {kVekSweepUntwistCutOnSameFrame, 4, 0, 2, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const SweepPtr sweep = Sweep(Disc(), Elbow());
    Adapter(sweep).SetUntwistMode(c.mode, c.recoil, c.subintervals);
    sweep->SetBehaviourMode(kVekSweepMovingFrameOfSurface);
    ExpectShells(Run(sweep), c.shells, kGirth * c.length);
    EXPECT_THAT(sweep->GetMovingFrame()->GetMapping().GetLength(),
                IsAbout(c.mode == kVekSweepUntwistCut ? c.length : kElbowLength));
  }

  const SweepPtr only_twist = Sweep(Disc(), Elbow());
  only_twist->SetUntwistMode(kVekSweepUntwistKeepOnlyTwist, 5);
  const VekBody& kept = Run(only_twist);
  EXPECT_EQ(kept.GetNbDomains(), 1);
  for (const VekVertex* vertex : kept.GetVertices())
    EXPECT_TRUE(vertex->GetPosition().x > 14.999 && vertex->GetPosition().y < 6.001);

  VekBody& guide = Elbow();
  VekBody& profile = Disc();
  const SweepPtr nothing = Sweep(profile, guide);
  nothing->SetUntwistMode(kVekSweepUntwistCut, 25);
  EXPECT_TRUE(FailsCleanly([&] { nothing->Run(); }, "TopOpInSweepNoKeptArea_ERR_7032"));
  EXPECT_THAT(AreasOf(nothing), ElementsAre(IsArea(0.4811, 0.5189)));
}

TEST_F(TwistedSweep, WithoutATwistNothingIsCut) {
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
  sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
  ExpectShells(Run(sweep), 1, 1088.206);
  EXPECT_THAT(AreasOf(sweep), IsEmpty());
}

TEST_F(TwistedSweep, TwistsAtAnEndAndTwistsWhoseRecoilsMeet) {
  VekBody& guide =
      Chain({Bend({0, 1, 0}, 1, -90_deg, 0), Line({1, 1, 0}, {1, 21, 0}), Bend({0, 21, 0}, 1, 0, 90_deg),
             Line({0, 22, 0}, {-3, 22, 0}), Bend({-3, 21, 0}, 1, 90_deg, 180_deg), Line({-4, 21, 0}, {-4, 11, 0})});
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 1.5), guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 2);
  ExpectShells(Run(sweep), 2, 3 * kPi * (16 + 8));
  EXPECT_EQ(AreasOf(sweep).size(), 3u);
}

TEST_F(TwistedSweep, AClosedGuideIsCutAsIfItHadNoClosure) {
  const Drop drop;
  for (std::size_t start = 0; start < 6; ++start) {
    SCOPED_TRACE(start);
    VekBody& guide = DropGuide(drop, start);
    VekBody& profile = Circle({40, 0, 0}, kY, 3);
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 12);
    VekBody& result = Run(sweep);
    ExpectShells(result, 1, kGirth * (drop.length - drop.tight_bend - 24));
    EXPECT_EQ(CountFreeEdges(result), 4);
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
  }
}

TEST_F(TwistedSweep, AreasToEliminateComeInAnyOrderAndMayOverlap) {
  VekBody& guide = Line(kOrigin, {100, 0, 0});
  VekBody& profile = Disc();
  const SweepPtr sweep = Sweep(profile, guide);
  VekBody& points = Eliminate(
      sweep, {{80, 0, 0}, {60, 1, 0}, {20, 0, 0}, {50, 0, 0}, {30, 0, 0}, {40, 0, 0}, {90, 0, 0}, {100, 0, 0}});
  VekBody& result = Run(sweep);
  ExpectShells(result, 3, kGirth * 40);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile, &points}));
  EXPECT_THAT(journal.FindFirsts<VekVertex>(*result.GetFaces().front()), testing::Contains(points.GetVertices()[2]));

  Eliminate(sweep, {{50, 0, 0}, {120, 0, 0}});
  EXPECT_THAT([&] { sweep->Run(); }, ThrowsKernelError());
}

TEST_F(TwistedSweep, OnAClosedGuideTheOrderOfTheVerticesChoosesTheSide) {
  const Points points = {{0, -20, 0}, {-20 * std::sqrt(0.5), 20 * std::sqrt(0.5), 0}};
  for (const bool across_closure : {true, false}) {
    const SweepPtr sweep = Sweep(Circle({20, 0, 0}, kY, 3), Circle(kOrigin, kZ, 20));
    Eliminate(sweep, {points[!across_closure], points[across_closure]});
    ExpectShells(Run(sweep), 1, kGirth * 20 * (across_closure ? 135_deg : 225_deg));
  }
}

TEST_F(TwistedSweep, AnAreaToEliminateCanCoverTheTwist) {
  const SweepPtr sweep = Sweep(Disc(), Elbow());
  sweep->SetUntwistMode(kVekSweepUntwistDetect);
  Eliminate(sweep, {{16, 0, 0}, {21, 7, 0}});
  // The twist is still the sweep's, though nothing of it is swept, whether asked before the run or after it.
  EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(0.4811, 0.5189)));
  ExpectShells(Run(sweep), 2, kGirth * 30);
  EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(0.4811, 0.5189)));
}

TEST_F(TwistedSweep, TheKeptSurfaceIsThatOfTheWholeSweep) {
  const auto make = [&] {
    SweepPtr sweep =
        Sweep(CenteredRectangle(kOrigin, 2 * kY, kZ), Bezier({{0, 0, 0}, {30, 0, 0}, {50, 30, 20}, {80, 0, 40}}));
    Adapter(sweep).SetScalingLaw(Linear(1, 2));
    return sweep;
  };
  const SweepPtr cut = make();
  VekMathPoint start;
  VekMathPoint end;
  Adapter(cut).ComputePointFromSweepingRatio(0.3, start);
  Adapter(cut).ComputePointFromSweepingRatio(0.6, end);
  Eliminate(cut, {start, end});
  VekBody& result = Run(cut);
  EXPECT_EQ(result.GetNbDomains(), 2);
  EXPECT_LT(MaxDistance(result, Run(make()), 3), 0.002);
}

TEST_F(TwistedSweep, ImposedCutsDivideTheFacesWhateverTheirOrder) {
  const SweepPtr sweep = Sweep(Line({0, -1, 0}, {0, 1, 0}), Line(kOrigin, {100, 0, 0}));
  const double ratios[] = {0.6, 0.25, 0.6, 0, 1.5, 0.4};
  Adapter(sweep).AddSimuNonC2Parameters(6, ratios);
  const auto face_areas = [&] {
    std::vector<double> areas;
    for (const VekFace* face : Run(sweep).GetFaces()) areas.push_back(Area(*face));
    return areas;
  };
  EXPECT_THAT(face_areas(), ElementsAre(IsAbout(50), IsAbout(30), IsAbout(40), IsAbout(80)));
  Eliminate(sweep, {{30, 0, 0}, {50, 0, 0}});
  EXPECT_THAT(face_areas(), ElementsAre(IsAbout(50), IsAbout(10), IsAbout(20), IsAbout(80)));
}

TEST_F(TwistedSweep, AllGuidesAndTheSpineAreCutTogether) {
  for (const bool reverses : {false, true}) {
    VekBody& first = Line({0, 5, 0}, {100, 5, 0});
    VekBody& second = reverses ? Line({100, 25, 0}, {0, 15, 0}) : Line({0, 15, 0}, {100, 25, 0});
    VekBody& spine = reverses ? Line({100, 0, 0}, kOrigin) : Line(kOrigin, {100, 0, 0});
    VekBody& profile = Line({0, 5, 0}, {0, 15, 0});
    const VekListPtrVekGeometry guides = {&first, &Cut(second, 2)};
    const VekListPtrVekGeometry profiles = {&profile};
    const SweepPtr sweep(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
    sweep->SetSpine(&spine);
    VekBody& points = Eliminate(sweep, {{10, 5, 0}, {30, 5, 0}});
    VekBody& result = Run(sweep);
    ExpectShells(result, 2, 1500 - 240);
    // The cut wires are named for what they are: the spine comes first, then the master guide, then the other guide.
    std::set<std::string> cut_names;
    for (const VekGeometry* object : factory.GetObjects()) {
      const std::string name = object->GetName();
      if (name.starts_with("CutBody_")) cut_names.insert(name.substr(0, name.find("_tag=")));
    }
    EXPECT_THAT(cut_names, ElementsAre("CutBody_1_Spine", "CutBody_2_Master", "CutBody_3"));
    EXPECT_TRUE(AccountsForBorders(journal, result, {guides[1], guides[2], &spine, &profile, &points}));
    for (VekEdge* rail : result.GetFreeEdges()) {
      if (rail->GetStartVertex()->GetPosition().y < 14 || rail->GetEndVertex()->GetPosition().y < 14) continue;
      const std::vector<VekEdge*> origins = journal.FindFirsts<VekEdge>(*rail);
      ASSERT_EQ(origins.size(), 1u);
      for (const VekMathPoint& point : SampleEdges(*VekBody::Create(*rail)))
        EXPECT_LT(Distance(point, *VekBody::Create(*origins[0])), 0.001);
    }
  }
}

TEST_F(TwistedSweep, AFaceProfileGivesASolidForEachStretch) {
  VekBody& guide = Elbow();
  VekBody& profile = Face(Disc());
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
  VekBody& result = Run(sweep);
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_EQ(result.GetNbDomains(), 2);
  EXPECT_THAT(Volume(result), IsAbout(9 * kPi * 30));
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
}

TEST_F(TwistedSweep, TheLocalReductionUnitesTheStretches) {
  VekBody& guide = Elbow();
  VekBody& profile = CenteredRectangle(kOrigin, 3 * kY, kZ);
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut);
  Adapter(sweep).SetBooleanTwistReduction(true, /*local=*/true);
  VekBody& result = Run(sweep);
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_EQ(result.GetNbDomains(), 1);
  EXPECT_THAT(Volume(result), IsAbout(2 * (240 - 4)));
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
}

TEST_F(TwistedSweep, AReductionThatFailsKeepsTheShellsAndWarns) {
  const SweepPtr sweep = Sweep(ArcThrough({0, -3, 0}, {0, 0, 3}, {0, 3, 0}), GuideB());
  Adapter(sweep).SetBooleanTwistReduction(true, /*local=*/true);
  Eliminate(sweep, {{80, 30, 0}, {79, 30, 0}});
  EXPECT_THAT(Run(sweep), IsValidShell());
  EXPECT_EQ(sweep->GetWarnings().size(), 1u);
}

TEST_F(TwistedSweep, TheDebugSwitchLeavesABodyWithoutTheTwistedFaces) {
  (*CreateKorvexZAP())[VekKorvexSwitch::kRemoveTwistedSurfaces] = 1;
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  const SweepPtr sweep = Sweep(CenteredRectangle(kOrigin, 3 * kY, kZ), Elbow());
  sweep->SetUntwistMode(kVekSweepUntwistKeepOnlyTwist, 5);
  EXPECT_EQ(Run(sweep).GetFaces().size(), 12u);
  std::vector<std::size_t> counts;
  for (const VekGeometry* object : factory.GetObjects()) {
    if (const VekBody* body = object->As<VekBody>()) counts.push_back(body->GetFaces().size());
  }
  EXPECT_THAT(counts, testing::Contains(9u));
}

TEST_F(TwistedSweep, CutsAreRecordedAndReplayed) {
  const SweepPtr sweep = Sweep(Disc(), Elbow());
  Adapter(sweep).SetUntwistMode(kVekSweepUntwistCut, 2, 20);
  const double ratio = 0.9;
  Adapter(sweep).AddSimuNonC2Parameters(1, &ratio);
  Eliminate(sweep, {{2, 0, 0}, {4, 0, 0}});
  EXPECT_TRUE(RunsAndReplays(*sweep));
  EXPECT_EQ(sweep->GetResult()->GetNbDomains(), 3);
}

/// A corner that folds back by 177 degrees fails, and is cut out with a recoil of 5.5. That leaves 0.5 of the next
/// edge, too little for the tube to turn the right angle at its end, which the first pass had crossed: the pass fails
/// there, and the sweep is run once more with the guide cut round all its corners, as found before the run.
TEST_F(TwistedSweep, APassThatFailsAfterTheCutIsRunAgainCutRoundAllCorners) {
  const double fold = 177.0 / 180 * kPi;
  const VekMathPoint first{20, 0, 0};
  const VekMathPoint second = first + 6 * VekMathVector(-std::cos(kPi - fold), std::sin(kPi - fold), 0);
  const VekMathVector along = (second - first).Normalized();
  VekBody& guide = Polyline({kOrigin, first, second, second + 20 * VekMathVector(-along.y, along.x, 0)});
  const auto cut_with = [&](double recoil) {
    SweepPtr sweep = Sweep(Circle(kOrigin, kX, 1), guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, recoil);
    VekBody& result = Run(sweep);
    return std::pair<VekBody*, std::vector<std::pair<double, double>>>{&result, AreasOf(sweep)};
  };
  // With a recoil of 3 the next corner keeps enough of its edge.
  const auto [kept, areas] = cut_with(3);
  ExpectShells(*kept, 2, 2 * kPi * (46 - 6));
  EXPECT_THAT(areas, ElementsAre(IsArea(20.0 / 46, 20.0 / 46)));

  const auto [recut, all_areas] = cut_with(5.5);
  ExpectShells(*recut, 2, 2 * kPi * (46 - 6 - 2 * 5.5));
  EXPECT_THAT(all_areas, ElementsAre(IsArea(20.0 / 46, 20.0 / 46), IsArea(26.0 / 46, 26.0 / 46)));
}

/// On a closed guide a twist through the closure is one area, from its start near the end to its end near the start.
TEST_F(TwistedSweep, ATwistThroughTheClosureIsOneArea) {
  // A rounded rectangle that starts half-way round a bend of radius 1; each bend twists a tube of radius 2 all along.
  VekBody& guide =
      Chain({Bend({20, 1, 0}, 1, -45_deg, 0), Line({21, 1, 0}, {21, 11, 0}), Bend({20, 11, 0}, 1, 0, 90_deg),
             Line({20, 12, 0}, {0, 12, 0}), Bend({0, 11, 0}, 1, 90_deg, 180_deg), Line({-1, 11, 0}, {-1, 1, 0}),
             Bend({0, 1, 0}, 1, 180_deg, 270_deg), Line({0, 0, 0}, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, -45_deg)});
  const double length = 60 + 2 * kPi;
  const auto at = [&](double distance) { return distance / length; };
  const double half_bend = kPi / 4;
  for (const int mode : {kVekSweepUntwistDetect, kVekSweepUntwistCut, kVekSweepUntwistKeepOnlyTwist}) {
    SCOPED_TRACE(mode);
    const SweepPtr sweep = Sweep(Circle({10, 0, 0}, kX, 2), guide);
    sweep->SetUntwistMode(mode);
    const VekRef<VekError> error = VekCatch([&] { sweep->Run(); });
    EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(at(half_bend + 10), at(3 * half_bend + 10)),
                                            IsArea(at(3 * half_bend + 30), at(5 * half_bend + 30)),
                                            IsArea(at(5 * half_bend + 40), at(7 * half_bend + 40)),
                                            IsArea(1 - at(half_bend), at(half_bend))));
    if (mode == kVekSweepUntwistDetect) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->GetKey(), kTwist);
      continue;
    }
    ASSERT_FALSE(error) << error->GetKey();
    // Four stretches either way: the bend through the closure is one of them, or the line through it joins the ones
    // on either side of the closure.
    EXPECT_EQ(sweep->GetResult()->GetNbDomains(), 4);
    if (mode == kVekSweepUntwistCut) ExpectShells(*sweep->GetResult(), 4, 4 * kPi * 60);
  }
}

/// A closed guide along which the tube twists all round leaves nothing to sweep.
TEST_F(TwistedSweep, AClosedGuideThatTwistsAllRoundLeavesNothing) {
  VekBody& guide = Circle(kOrigin, kZ, 2);
  VekBody& profile = Circle({2, 0, 0}, kY, 3);
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut);
  EXPECT_TRUE(FailsCleanly([&] { sweep->Run(); }, "TopOpInSweepNoKeptArea_ERR_7032"));
  EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(0, 1)));
}

/// A guide that turns back on itself, round a bend or at a fold, is cut there; with detection alone it fails with a
/// keyed error.
TEST_F(TwistedSweep, AGuideThatDoublesBackIsCutWhereItTurns) {
  const struct {
    const char* name;
    VekBody& guide;
    double recoil;
    double kept;  // The length of what is left.
    const char* detected;
  } cases[] = {
      {"hairpin", Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 90_deg), Line({20, 2, 0}, {0, 2, 0})}),
       2, 40 - 4, kTwist},
      {"fold", Polyline({kOrigin, {20, 0, 0}, {10, 0.01, 0}}), 1, 20 + std::hypot(10, 0.01) - 2,
       "TopOpInSweepC0Point_ERR_7053"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SweepPtr cut = Sweep(Disc(), c.guide);
    cut->SetUntwistMode(kVekSweepUntwistCut, c.recoil);
    ExpectShells(Run(cut), 2, kGirth * c.kept);
    ASSERT_EQ(AreasOf(cut).size(), 1u);
    VekBody& profile = Disc();
    EXPECT_TRUE(FailsCleanly(
        [&] {
          const SweepPtr detecting = Sweep(profile, c.guide);
          detecting->SetTwistDetection(1);
          detecting->Run();
        },
        c.detected));
  }
}

/// Each run follows the options of the moment: what an earlier run cut, and how, is not kept.
TEST_F(TwistedSweep, ARunAfterAChangeOfModeCutsAfresh) {
  const SweepPtr sweep = Sweep(Disc(), Elbow());
  sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
  ExpectShells(Run(sweep), 2, kGirth * 30);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 0);
  ExpectShells(Run(sweep), 2, kGirth * 40);
  sweep->SetUntwistMode(kVekSweepUntwistDetect);
  const VekRef<VekError> error = VekCatch([&] { sweep->Run(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), kTwist);
  sweep->SetUntwistMode(kVekSweepUntwistKeepOnlyTwist, 5);
  EXPECT_EQ(Run(sweep).GetNbDomains(), 1);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
  ExpectShells(Run(sweep), 2, kGirth * 30);
  EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(0.4811, 0.5189)));
}

/// Under a debug switch each twisted area takes the room that the extruder would give a corner there, and areas that
/// then meet become one.
TEST_F(TwistedSweep, TheDebugSwitchWidensTheAreasByTheCornerRecoil) {
  korvex::sweep::VekFrFTopologicalSweepEnvSettings& env = korvex::sweep::GetFrFTopologicalSweepEnvSettings();
  const auto areas_of = [&](bool forced, VekBody& profile, VekBody& guide, double* kept_area) {
    env.force_fill_twist = forced;
    const VekScopeExit restore([&] { env.force_fill_twist = false; });
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut);
    const VekBody& result = Run(sweep);
    EXPECT_THAT(result, IsValidShell());
    *kept_area = Area(result);
    return AreasOf(sweep);
  };
  double plain_area = 0;
  double widened_area = 0;
  const auto plain = areas_of(false, Disc(), Elbow(), &plain_area);
  const auto widened = areas_of(true, Disc(), Elbow(), &widened_area);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(widened.size(), 1u);
  EXPECT_LT(widened[0].first, plain[0].first - 0.01);
  EXPECT_GT(widened[0].second, plain[0].second + 0.01);
  // What is swept is all that the widened area leaves.
  EXPECT_THAT(widened_area, IsAbout(kGirth * kElbowLength * (1 - (widened[0].second - widened[0].first))));

  // Three bends: the recoils of the last two meet.
  VekBody& three =
      Chain({Bend({0, 1, 0}, 1, -90_deg, 0), Line({1, 1, 0}, {1, 21, 0}), Bend({0, 21, 0}, 1, 0, 90_deg),
             Line({0, 22, 0}, {-3, 22, 0}), Bend({-3, 21, 0}, 1, 90_deg, 180_deg), Line({-4, 21, 0}, {-4, 11, 0})});
  EXPECT_EQ(areas_of(false, Circle(kOrigin, kX, 1.5), three, &plain_area).size(), 3u);
  const auto merged = areas_of(true, Circle(kOrigin, kX, 1.5), three, &widened_area);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].first, 0);
  EXPECT_LT(merged[0].second, merged[1].first);
}

/// An area to eliminate through the closure of a closed guide can cover a twist there: what is left is one stretch,
/// through no twist.
TEST_F(TwistedSweep, AnAreaToEliminateThroughTheClosureCanCoverTheTwist) {
  // Started half-way round its tight bend.
  const Drop drop;
  VekBody& guide = DropGuide(drop, 1);
  VekBody& profile = Circle({40, 0, 0}, kY, 3);
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistDetect);
  // From 5 before the tight bend to 5 after it, through the closure.
  const VekMathPoint before = kOrigin + drop.up + 5 * (drop.far + 10 * drop.up - (kOrigin + drop.up)).Normalized();
  const VekMathPoint after = kOrigin + drop.down + 5 * (drop.far + 10 * drop.down - (kOrigin + drop.down)).Normalized();
  Eliminate(sweep, {before, after});
  ExpectShells(Run(sweep), 1, kGirth * (drop.length - drop.tight_bend - 10));
  // The tight bend, through the closure, is the twist.
  const double half_bend = drop.tight_bend / 2 / drop.length;
  EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(1 - half_bend, half_bend)));
}

/// A sweep restricted to a part of its guide, as a recorded one may be, is cut to that part: what lies outside is
/// neither swept nor a twist to fill, and the rest is cut as usual.
TEST_F(TwistedSweep, AReducedDomainKeepsOnlyItsPartOfTheGuide) {
  const struct {
    double start;
    double end;
    Points eliminated;
    int shells;
    double length;
    double low;  // The least x that is swept.
  } cases[] = {
      {0.1, 0.8, {}, 1, 70, 10},
      {0.25, 1, {}, 1, 75, 25},
      {0, 0.5, {}, 1, 50, 0},
      {0.1, 0.8, {{30, 0, 0}, {40, 0, 0}}, 2, 60, 10},
      {0.1, 0.8, {{0, 0, 0}, {20, 0, 0}}, 1, 60, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.eliminated.size());
    VekBody& guide = Line(kOrigin, {100, 0, 0});
    VekBody& profile = Disc();
    const SweepPtr sweep = Sweep(profile, guide);
    static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().options.reduced_domain = {c.start, c.end};
    std::vector<const VekGeometry*> inputs = {&guide, &profile};
    if (!c.eliminated.empty()) inputs.push_back(&Eliminate(sweep, c.eliminated));
    const VekBody& result = Run(sweep);
    ExpectShells(result, c.shells, kGirth * c.length);
    double low = 100;
    double high = 0;
    for (const VekVertex* vertex : result.GetVertices()) {
      low = std::min(low, vertex->GetPosition().x);
      high = std::max(high, vertex->GetPosition().x);
    }
    EXPECT_NEAR(low, c.low, 1e-6);
    EXPECT_NEAR(high, 100 * c.end, 1e-6);
    EXPECT_TRUE(AccountsForBorders(journal, result, inputs));
  }
}

/// A cut that takes less than the twisted area, as a negative recoil asks, leaves a twist in what is swept: that is the
/// twist error, as where nothing is cut, and not a tube that runs through itself.
TEST_F(TwistedSweep, ACutThatLeavesPartOfATwistIsTheTwistError) {
  for (const double recoil : {-0.5, -5.0}) {
    SCOPED_TRACE(recoil);
    VekBody& guide = Elbow();
    VekBody& profile = Disc();
    EXPECT_TRUE(FailsCleanly(
        [&] {
          const SweepPtr sweep = Sweep(profile, guide);
          sweep->SetUntwistMode(kVekSweepUntwistCut, recoil);
          sweep->Run();
        },
        kTwist));
  }
}

/// With the analysis trace on, the cut writes each of its modes in the order it takes them, and a block of its own,
/// marked when it keeps only the twisted areas.
TEST_F(TwistedSweep, TheCutTracesItsModes) {
  const struct {
    int mode;
    bool eliminates;
    std::vector<const char*> lines;  // In this order.
  } cases[] = {
      {kVekSweepUntwistCut,
       true,
       {"Decoupe numero 1/3 : non C2", "Decoupe numero 2/3 : zones de coupure",
        "Decoupe numero 3/3 : reduction de twist", "{CutMasterGuide\n", "}CutMasterGuide"}},
      {kVekSweepUntwistKeepOnlyTwist,
       false,
       {"Decoupe numero 1/2 : non C2", "Decoupe numero 2/2 : reduction de twist", "{CutMasterGuide AntiMatiere\n",
        "}CutMasterGuide"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string trace;
    {
      const AnalysisTrace tracing(trace);
      const SweepPtr sweep = Sweep(Disc(), Elbow());
      sweep->SetUntwistMode(c.mode, 1);
      const double ratio = 0.9;
      Adapter(sweep).AddSimuNonC2Parameters(1, &ratio);
      if (c.eliminates) Eliminate(sweep, {{2, 0, 0}, {4, 0, 0}});
      Run(sweep);
    }
    std::size_t at = 0;
    for (const char* line : c.lines) {
      at = trace.find(line, at);
      EXPECT_NE(at, std::string::npos) << line;
    }
  }
}

/// A square of side 10 is too small for a tube of radius 6 to turn its corners: with untwisting on, the pass is run
/// again cut round the corners in error, each by the recoil on both sides, and the corner at the closure is one area
/// through it. What is left turns its other corners mitred.
TEST_F(TwistedSweep, AClosedPolygonIsCutRoundTheCornersInError) {
  for (const bool starts_at_a_corner : {true, false}) {
    for (const double recoil : {1.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << starts_at_a_corner << " " << recoil);
      const VekMathPoint start = starts_at_a_corner ? kOrigin : VekMathPoint{5, 0, 0};
      VekBody& square = starts_at_a_corner ? Polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}})
                                           : Polygon({start, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
      const SweepPtr sweep = Sweep(Circle(start, kX, 6), square);
      sweep->SetUntwistMode(kVekSweepUntwistCut, recoil);
      const VekBody& result = Run(sweep);
      const auto areas = AreasOf(sweep);
      ASSERT_FALSE(areas.empty());
      // Each area is a short stretch round a corner; the corners are a quarter of the way round from each other.
      double cut = 0;
      for (const auto& [from, to] : areas) {
        const double middle = from < to ? (from + to) / 2 : 0;
        EXPECT_NEAR(std::remainder(middle - (starts_at_a_corner ? 0 : 0.125), 0.25), 0, 1e-4);
        const double width = std::remainder(to - from, 1.0);
        EXPECT_LT(width, 1e-4);
        cut += 40 * width + 2 * recoil;
      }
      EXPECT_EQ(areas.back().first > areas.back().second, starts_at_a_corner);
      ExpectShells(result, static_cast<int>(areas.size()), 12 * kPi * (40 - cut));
    }
  }
}

/// Imposing cuts without a parameter still cuts where the surface is not C2: the cut takes that mode, and only then.
TEST_F(TwistedSweep, ImposingNoCutStillCutsWhereTheSurfaceIsNotC2) {
  for (const bool imposes : {false, true}) {
    SCOPED_TRACE(imposes);
    std::string trace;
    {
      const AnalysisTrace tracing(trace);
      const SweepPtr sweep = Sweep(Line({0, -1, 0}, {0, 1, 0}), Elbow());
      if (imposes) Adapter(sweep).AddSimuNonC2Parameters(0, nullptr);
      EXPECT_THAT(Area(Run(sweep)), IsAbout(2 * kElbowLength));
    }
    EXPECT_EQ(trace.find("Decoupe numero 1/1 : non C2") != std::string::npos, imposes);
  }
}

/// A cut that only breaks the guide leaves it whole, copied; one that takes a stretch away makes the cut body.
TEST_F(TwistedSweep, AGuideThatIsOnlyBrokenIsCopiedAsItIs) {
  for (const bool eliminates : {false, true}) {
    SCOPED_TRACE(eliminates);
    const SweepPtr sweep = Sweep(Line({0, -1, 0}, {0, 1, 0}), Line(kOrigin, {100, 0, 0}));
    const double ratio = 0.3;
    Adapter(sweep).AddSimuNonC2Parameters(1, &ratio);
    if (eliminates) Eliminate(sweep, {{50, 0, 0}, {60, 0, 0}});
    const VekBody& result = Run(sweep);
    EXPECT_THAT(Area(result), IsAbout(eliminates ? 180 : 200));
    EXPECT_EQ(result.GetNbDomains(), eliminates ? 2 : 1);
    EXPECT_THAT(NamesOf(factory, {"ClonedBrokenGuide", "CutBody_"}),
                ElementsAre(eliminates ? "CutBody_1_Master" : "ClonedBrokenGuide"));
  }
}

/// With the wire switch on, the cut curve is printed as the cut returns it; the frame on the cut spine is traced as a
/// copy of the whole sweep's frame given the cut spine.
TEST_F(TwistedSweep, TheCutAndTheFrameOnTheCutSpineAreTraced) {
  (*CreateKorvexZAP())[VekKorvexSwitch::kTraceSweepWires] = 1;
  const VekScopeExit no_switches([] { DeleteCurrentKorvexZAP(); });
  std::string trace;
  {
    const AnalysisTrace tracing(trace);
    const SweepPtr sweep = Sweep(Disc(), Elbow());
    Adapter(sweep).SetUntwistMode(kVekSweepUntwistCut, 0, 0);
    sweep->SetBehaviourMode(kVekSweepMovingFrameOfSurface);
    Run(sweep);
    EXPECT_THAT(sweep->GetMovingFrame()->GetMapping().GetLength(), IsAbout(40));
  }
  std::size_t at = 0;
  for (const char* line : {"{CutMasterGuide\n", "retour fonction: ", "}CutMasterGuide",
                           "Creation moving frame par copie", "SetCcvMasterGuide(CutClonedCcv) sur moving frame"}) {
    at = trace.find(line, at);
    EXPECT_NE(at, std::string::npos) << line;
  }
}

}  // namespace

namespace {

using testing::DoubleNear;

/// Cuts that only divide the faces, cuts at and near the corners, and reruns after each change of the cut options:
/// each gives what a fresh sweep with the same options gives, or a keyed error that leaves the factory as it was.
class CutBreak : public SweepFixture {
 protected:
  using SetUp = std::function<void(const SweepPtr&)>;

  struct Outcome {
    double area = -1;  ///< -1 for a keyed error.
    int shells = 0;
    std::string key;
    std::vector<std::pair<double, double>> twisted;
  };

  /// A circle of `radius` at the start of `guide`, square to it.
  VekBody& StartCircle(VekBody& guide, double radius) {
    const auto* wire = dynamic_cast<const VekEdgeChain*>(guide.GetDomains().front());
    return Circle(wire->GetStartPoint(), wire->GetStartTangent(), radius);
  }

  static std::vector<std::pair<double, double>> AreasOf(VekFrFTopologicalSweep& sweep) {
    VekRawColldouble starts;
    VekRawColldouble ends;
    sweep.GetTwistedAreas(starts, ends);
    std::vector<std::pair<double, double>> areas;
    for (int i = 1; i <= starts.Size(); ++i) areas.emplace_back(starts[i], ends[i]);
    return areas;
  }

  /// Runs the sweep as it is set and takes what it gives; the result is removed again.
  Outcome RunOnce(VekFrFTopologicalSweep& sweep) {
    Outcome outcome;
    VekBody* result = nullptr;
    const VekRef<VekError> error = VekCatch([&] {
      sweep.Run();
      result = sweep.GetResult();
    });
    if (error) {
      outcome.key = error->GetKey();
      EXPECT_FALSE(outcome.key.empty());
      return outcome;
    }
    EXPECT_NE(result, nullptr);
    if (!result) return outcome;
    EXPECT_THAT(*result, IsValidShell());
    outcome.area = Area(*result);
    outcome.shells = result->GetNbDomains();
    outcome.twisted = AreasOf(sweep);
    factory.Remove(result);
    return outcome;
  }

  /// A fresh sweep set up so, run once.
  Outcome Fresh(VekBody& profile, VekBody& guide, const SetUp& set_up) {
    Outcome outcome;
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(profile, guide);
      set_up(sweep);
      outcome = RunOnce(*sweep);
    }));
    return outcome;
  }

  /// Gives the sweep the areas between the vertices of `points`, two by two.
  static void Eliminate(const SweepPtr& sweep, const VekBody& points) {
    VekListPtrVekVertex lists[2];
    for (int i = 0; VekVertex * vertex : points.GetVertices()) lists[i++ % 2].Append(vertex);
    sweep->SetAreasToEliminate(lists[0], lists[1]);
  }
  void Eliminate(const SweepPtr& sweep, const Points& starts_and_ends) { Eliminate(sweep, PointSet(starts_and_ends)); }

  /// The names of the bodies in the factory that start with `role`, or with `prefix` and `role`, without their tags.
  std::vector<std::string> NamesOf(const std::string& prefix, const std::string& role) const {
    std::vector<std::string> names;
    for (const VekGeometry* object : factory.GetObjects()) {
      const std::string name = object->GetName();
      if (name.starts_with(role) || name.starts_with(prefix + role))
        names.push_back(name.substr(0, name.find("_tag=")));
    }
    return names;
  }

  static void ExpectSame(const Outcome& rerun, const Outcome& fresh) {
    EXPECT_EQ(rerun.key, fresh.key);
    EXPECT_EQ(rerun.shells, fresh.shells);
    EXPECT_THAT(rerun.area, DoubleNear(fresh.area, 1e-6 * std::abs(fresh.area)));
    ASSERT_EQ(rerun.twisted.size(), fresh.twisted.size());
    for (std::size_t i = 0; i < fresh.twisted.size(); ++i) {
      EXPECT_THAT(rerun.twisted[i].first, DoubleNear(fresh.twisted[i].first, 1e-9));
      EXPECT_THAT(rerun.twisted[i].second, DoubleNear(fresh.twisted[i].second, 1e-9));
    }
  }
};

/// Imposed cuts only divide the faces: in any order, repeated, at the ends of the guide and past them, on a corner or
/// within a resolution of it, and three radii or more from every corner, the tube is the one without them, of the area
/// of its girth times the guide's length. Nearer to a corner the cut vertex lies where the corner's trim reaches: the
/// same tube, or a keyed error.
TEST_F(CutBreak, ImposedCutsOnlyDivideTheTube) {
  const struct {
    const char* name;
    VekBody& guide;
    double radius;
    double length;
    std::vector<double> corners;  // As ratios of the guide.
  } guides[] = {
      {"a right corner", Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}}), 2, 40, {0.5}},
      {"corners near both ends", Polyline({kOrigin, {4, 0, 0}, {4, 40, 0}, {8, 40, 0}}), 1, 48, {4.0 / 48, 44.0 / 48}},
      {"out of plane", Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}}), 2, 60, {1.0 / 3, 2.0 / 3}},
      {"a closed square from a corner",
       Polygon({kOrigin, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}),
       2,
       80,
       {0, 0.25, 0.5, 0.75}},
  };
  for (const auto& g : guides) {
    // Each list, and whether its cuts are all on a corner or three radii from every corner.
    std::vector<std::pair<std::vector<double>, bool>> lists = {
        {{0.5, 0.15, 0.5}, true}, {{0, 1}, true}, {{-0.1, 1.2}, true}, {{1e-7, 1 - 1e-7}, true}};
    for (const double corner : g.corners) {
      for (const double offset : {0.0, 1e-7, -1e-5, 1e-3, 1e-2}) {
        if (corner + offset > 0 && corner + offset < 1) lists.push_back({{corner + offset}, std::abs(offset) < 1e-4});
      }
    }
    for (const bool detection : {false, true}) {
      for (const auto& [ratios, must_succeed] : lists) {
        SCOPED_TRACE(testing::Message() << g.name << (detection ? " with twist detection, " : ", ") << "cuts "
                                        << testing::PrintToString(ratios));
        const Outcome outcome = Fresh(StartCircle(g.guide, g.radius), g.guide, [&](const SweepPtr& sweep) {
          if (detection) sweep->SetTwistDetection(1);
          Adapter(sweep).AddSimuNonC2Parameters(static_cast<int>(ratios.size()), ratios.data());
        });
        if (!must_succeed && !outcome.key.empty()) continue;
        EXPECT_EQ(outcome.key, "");
        EXPECT_EQ(outcome.shells, 1);
        EXPECT_THAT(outcome.area, IsAbout(2 * kPi * g.radius * g.length));
      }
    }
  }
}

/// Each change of the twist and cut options, one after the other on one sweep, gives what a fresh sweep set up with
/// all the changes so far gives.
TEST_F(CutBreak, RerunsAfterEachOptionChangeGiveWhatAFreshSweepGives) {
  // Along x for 20, round a quarter circle of radius 1, and along y for 20: too tight for a tube of radius 3.
  VekBody& elbow = Chain({Line(kOrigin, {20, 0, 0}), Arc(VekMathPlane({20, 1, 0}, kX, kY), 1, -kPi / 2, 0),
                          Line({21, 1, 0}, {21, 21, 0})});
  VekBody& corners = Polyline({kOrigin, {20, 0, 0}, {20, 2, 0}, {40, 2, 0}});
  const double half = 0.5;
  // Areas to eliminate near either end, and none; the elbow and the corners both run from the origin along x, and end
  // beyond x = 20.
  VekBody& near_start = PointSet({{2, 0, 0}, {5, 0, 0}});
  VekBody& near_end = PointSet({{21, 17, 0}, {21, 19, 0}, {30, 2, 0}, {35, 2, 0}});
  VekBody& none = PointSet({});
  const std::vector<SetUp> changes = {
      [](const SweepPtr& sweep) { sweep->SetTwistDetection(1); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistCut, 5); },
      [&](const SweepPtr& sweep) { Adapter(sweep).AddSimuNonC2Parameters(1, &half); },
      [](const SweepPtr& sweep) { Adapter(sweep).SetRecoilParameters(2, 10); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistKeepOnlyTwist, 1); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistCutOnSameFrame, 0); },
      [&](const SweepPtr& sweep) { Eliminate(sweep, near_start); },
      [&](const SweepPtr& sweep) { Eliminate(sweep, near_end); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistOff, 0); },
      [](const SweepPtr& sweep) { sweep->SetTwistDetection(0); },
      [&](const SweepPtr& sweep) { Eliminate(sweep, none); },
  };
  for (const auto& [name, guide, radius] :
       {std::tuple<const char*, VekBody&, double>{"elbow", elbow, 3}, {"corners closer than the tube", corners, 3}}) {
    VekBody& profile = StartCircle(guide, radius);
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(profile, guide);  // NOLINT(clang-analyzer-core.CallAndMessage): the guide is bound
      for (std::size_t done = 0; done < changes.size(); ++done) {
        SCOPED_TRACE(testing::Message() << name << ", after change " << done + 1);
        changes[done](sweep);
        const Outcome rerun = RunOnce(*sweep);
        const Outcome fresh = Fresh(profile, guide, [&](const SweepPtr& other) {
          for (std::size_t i = 0; i <= done; ++i) changes[i](other);
        });
        ExpectSame(rerun, fresh);
      }
    }));
  }
}

/// The guides that a cut leaves are named after the sweep that made them, as a sub-sweep's are after its stretch.
TEST_F(CutBreak, CutGuidesAreNamedAfterTheirSweep) {
  for (const bool eliminates : {false, true}) {
    SCOPED_TRACE(eliminates);
    const SweepPtr sweep = Sweep(Line({0, -1, 0}, {0, 1, 0}), Line(kOrigin, {100, 0, 0}));
    static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().debug_name_prefix = "Outer_";
    const double ratio = 0.3;
    Adapter(sweep).AddSimuNonC2Parameters(1, &ratio);
    if (eliminates) Eliminate(sweep, {{50, 0, 0}, {60, 0, 0}});
    EXPECT_THAT(Area(Run(sweep)), IsAbout(eliminates ? 180 : 200));
    EXPECT_THAT(NamesOf("Outer_", eliminates ? "CutBody_" : "ClonedBrokenGuide"),
                testing::ElementsAre(eliminates ? "Outer_CutBody_1_Master" : "Outer_ClonedBrokenGuide"));
  }
}

/// On a closed guide, what a cut keeps on both sides of the closure is one wire; a cut that opens the guide there, or
/// that runs through the closure, leaves nothing behind in the factory.
TEST_F(CutBreak, ACutOfAClosedGuideLeavesOneWireAndNothingBehind) {
  const struct {
    const char* name;
    VekMathPoint start;  // Of the square, and of its tube's profile.
    Points eliminated;   // Two by two.
    double kept;         // The length of the guide that is swept.
  } cases[] = {
      {"round a corner, from a side", {10, 0, 0}, {{15, 0, 0}, {20, 5, 0}}, 70},
      {"along a side, from a side", {10, 0, 0}, {{20, 5, 0}, {20, 15, 0}}, 70},
      {"round a corner, from a corner", {0, 0, 0}, {{15, 0, 0}, {20, 5, 0}}, 70},
      {"through the closure, from a corner", {0, 0, 0}, {{0, 5, 0}, {5, 0, 0}}, 70},
      {"clockwise, through the closure", {0, 0, 0}, {{5, 0, 0}, {0, 5, 0}}, 70},
      {"clockwise, round a corner", {0, 0, 0}, {{0, 15, 0}, {5, 20, 0}}, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool clockwise = std::string_view(c.name).starts_with("clockwise");
    VekBody& square = clockwise        ? Polygon({kOrigin, {0, 20, 0}, {20, 20, 0}, {20, 0, 0}})
                      : c.start.x == 0 ? Polygon({kOrigin, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}})
                                       : Polygon({c.start, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, kOrigin});
    VekBody& points = PointSet(c.eliminated);
    VekBody& profile = Circle(c.start, clockwise ? kY : kX, 2);
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(profile, square);
      Eliminate(sweep, points);
      const Outcome outcome = RunOnce(*sweep);
      EXPECT_EQ(outcome.key, "");
      EXPECT_EQ(outcome.shells, 1);
      EXPECT_THAT(outcome.area, IsAbout(4 * kPi * c.kept));
    }));
  }
}

/// The twist cut with every way of widening it, with imposed cuts in and at the edge of what it takes away, and with
/// areas to eliminate that take all: a valid body or a keyed error, and the factory as it was. On the elbow the imposed
/// cuts change nothing: the same two tubes, as long as the guide less the stretch cut out.
TEST_F(CutBreak, TwistCutsWithEveryWideningGiveAValidBodyOrAKeyedError) {
  VekBody& elbow = Chain({Line(kOrigin, {20, 0, 0}), Arc(VekMathPlane({20, 1, 0}, kX, kY), 1, -kPi / 2, 0),
                          Line({21, 1, 0}, {21, 21, 0})});
  const double elbow_length = 40 + kPi / 2;
  const struct {
    const char* name;
    VekBody& guide;
    double radius;
  } guides[] = {
      {"elbow", elbow, 3},
      {"corners closer than the tube", Polyline({kOrigin, {20, 0, 0}, {20, 2, 0}, {40, 2, 0}}), 3},
      {"a corner near the end", Polyline({kOrigin, {20, 0, 0}, {20, 1, 0}}), 2},
      {"a closed square from a corner", Polygon({kOrigin, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}), 6},
      {"a guide that doubles back", Polyline({kOrigin, {20, 0, 0}, {10, 0.5, 0}}), 1},
  };
  const double inside[] = {0.5, 0.4811, 0.5189 + 1e-4};
  const VekBody* ends = nullptr;  // The ends of the guide at hand.
  const struct {
    const char* name;
    SetUp set_up;
    bool keeps_the_elbow;  // Cuts it as the plain twist cut does.
  } options[] = {
      {"recoil 5", [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistCut, 5); }, true},
      {"recoil 0", [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistCut, 0); }, false},
      {"negative recoil", [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistCut, -0.5); }, false},
      {"one subinterval", [](const SweepPtr& sweep) { Adapter(sweep).SetUntwistMode(kVekSweepUntwistCut, 0, 1); },
       false},
      {"negative subintervals",
       [](const SweepPtr& sweep) { Adapter(sweep).SetUntwistMode(kVekSweepUntwistCut, 1, -7); }, false},
      {"recoil 5 and imposed cuts in the area",
       [&](const SweepPtr& sweep) {
         sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
         Adapter(sweep).AddSimuNonC2Parameters(3, inside);
       },
       true},
      {"the corners' own recoils",
       [](const SweepPtr& sweep) {
         sweep->SetUntwistMode(kVekSweepUntwistCut, 1);
         Adapter(sweep).SetPseudoUntwistModeForC0VerticesInError(1);
       },
       false},
      {"keep only the twist", [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistKeepOnlyTwist, 1); },
       false},
      {"eliminate from end to end",
       [&](const SweepPtr& sweep) {
         sweep->SetUntwistMode(kVekSweepUntwistCut, 1);
         Eliminate(sweep, *ends);
       },
       false},
  };
  for (const auto& g : guides) {
    VekBody& profile = StartCircle(g.guide, g.radius);
    const auto* wire = dynamic_cast<const VekEdgeChain*>(g.guide.GetDomains().front());
    ends = &PointSet({wire->GetStartPoint(), wire->GetEndPoint()});
    for (const auto& o : options) {
      SCOPED_TRACE(testing::Message() << g.name << ", " << o.name);
      const Outcome outcome = Fresh(profile, g.guide, o.set_up);
      if (&g.guide != &elbow || !o.keeps_the_elbow) continue;
      EXPECT_EQ(outcome.key, "");
      EXPECT_EQ(outcome.shells, 2);
      ASSERT_EQ(outcome.twisted.size(), 1u);
      EXPECT_THAT(outcome.area, DoubleNear(565.487, 0.01 * 565.487));
      EXPECT_LT(outcome.area, 2 * kPi * g.radius * elbow_length);
    }
  }
}

}  // namespace

namespace {

/// Only the reduced domain of the guide is swept, whichever corner lies at or near its ends, on a closed guide too,
/// and a twist inside it is cut out as well; a domain that is empty is a keyed error.
TEST_F(CutBreak, OnlyTheReducedDomainIsSwept) {
  VekBody& corner = Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}});
  VekBody& square = Polygon({kOrigin, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}});
  VekBody& elbow = Chain({Line(kOrigin, {20, 0, 0}), Arc(VekMathPlane({20, 1, 0}, kX, kY), 1, -kPi / 2, 0),
                          Line({21, 1, 0}, {21, 21, 0})});
  const double elbow_length = 40 + kPi / 2;
  const struct {
    VekBody& guide;
    double radius;
    double start;
    double end;
    double swept;  // The length of the guide that is swept; 0 for an error.
    int shells;
  } cases[] = {
      {corner, 2, 0.1, 0.8, 28, 1},
      {corner, 2, 0.25, 1, 30, 1},
      {corner, 2, 0, 0.6, 24, 1},
      {corner, 2, 0.5, 1, 20, 1},
      {corner, 2, 0.2, 0.5, 12, 1},
      {corner, 2, 0.8, 0.1, 0, 0},
      {corner, 2, 0.3, 0.3, 0, 0},
      {square, 2, 0.1, 0.9, 64, 1},
      {square, 2, 0.25, 0.75, 40, 1},
      // The twist with its recoil of 5 on both sides takes 11.57 of what is left.
      {elbow, 3, 0.1, 0.9, 0.8 * elbow_length - (kPi / 2 + 10), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << &c - cases << ": " << c.start << " " << c.end);
    const Outcome outcome = Fresh(StartCircle(c.guide, c.radius), c.guide, [&](const SweepPtr& sweep) {
      korvex::sweep::ReducedDomain& domain =
          static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().options.reduced_domain;
      domain.start = c.start;
      domain.end = c.end;
      if (&c.guide == &elbow) sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    });
    if (c.swept == 0) {
      EXPECT_NE(outcome.key, "");
      continue;
    }
    EXPECT_EQ(outcome.key, "");
    EXPECT_EQ(outcome.shells, c.shells);
    EXPECT_THAT(outcome.area, IsAbout(2 * kPi * c.radius * c.swept));
  }
}

}  // namespace

namespace {

/// Seeded polylines and closed polygons, with imposed cuts, areas to eliminate and a twist option each drawn at random,
/// run twice on one sweep: a valid body or a keyed error, the same both times, and the factory as it was.
TEST_F(CutBreak, RandomCutsOnRandomPolylines) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  int valid = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    const bool closed = trial % 4 == 3;
    Points corners = {kOrigin};
    const int segments = 2 + static_cast<int>(unit(random) * 4);
    double angle = 0;
    for (int i = 0; i < segments; ++i) {
      angle += (unit(random) - 0.5) * 2.6;
      const double length = 4 + unit(random) * 16;
      corners.push_back(corners.back() + length * VekMathVector(std::cos(angle), std::sin(angle), 0));
    }
    VekBody& guide = closed ? Polygon(corners) : Polyline(corners);
    const double radius = 0.3 + unit(random) * 1.5;
    std::vector<double> imposed(static_cast<int>(unit(random) * 3));
    for (double& ratio : imposed) ratio = unit(random);
    Points eliminated;
    if (unit(random) < 0.5) {
      const double from = unit(random), to = unit(random);
      for (const double at : {from, to}) {
        const int piece = std::min(static_cast<int>(at * segments), segments - 1);
        const double along = at * segments - piece;
        const VekMathPoint a = corners[piece], b = corners[(piece + 1) % corners.size()];
        eliminated.push_back(a + along * (b - a));
      }
    }
    VekBody* points = eliminated.empty() ? nullptr : &PointSet(eliminated);
    const int untwist = static_cast<int>(unit(random) * 5);
    const double recoil = unit(random) * 3;
    VekBody& profile = StartCircle(guide, radius);
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(profile, guide);
      sweep->SetTwistDetection(1);
      sweep->SetUntwistMode(untwist, recoil);
      if (!imposed.empty()) Adapter(sweep).AddSimuNonC2Parameters(static_cast<int>(imposed.size()), imposed.data());
      if (points) Eliminate(sweep, *points);
      const Outcome first = RunOnce(*sweep);
      ExpectSame(RunOnce(*sweep), first);
      if (first.key.empty()) ++valid;
    }));
  }
  RecordProperty("valid", valid);
}

}  // namespace
