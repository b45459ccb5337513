#include <korvex/services/debug_switches.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/scope_exit.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/distance.h>

#include <array>
#include <cmath>
#include <set>

#include "analysis_trace.h"
#include "kit/journal.h"
#include "kit/replay.h"
#include "sweep/core/env_settings.h"
#include "sweep/core/inputs.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/twist/fill_twist.h"
#include "sweep_fixture.h"

namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

constexpr const char* kTwist = "TopOpInSweepTopologicalTwist_ERR_7027";

auto IsArea(double start, double end, double tolerance = 1e-4) {
  return Pair(DoubleNear(start, tolerance), DoubleNear(end, tolerance));
}

class TwistedSweep : public SweepFixture {
 protected:
  static constexpr double kElbowLength = 40 + kPi / 2;
  static constexpr double kGirth = 6 * kPi;

  VekBody& Bend(const VekMathPoint& center, double radius, double start_angle, double end_angle) {
    return Arc(VekMathPlane(center, kX, kY), radius, start_angle, end_angle);
  }
  /// Along x for 20, round a quarter circle of radius 1, and along y for 20.
  VekBody& Elbow() {
    return Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0})});
  }
  VekBody& Disc() { return Circle(kOrigin, kX, 3); }
  /// y = x * x / 10 for x in [-30, 30].
  VekBody& Parabola() { return Bezier({{-30, 90, 0}, {0, -90, 0}, {30, 90, 0}}); }

  static std::vector<std::pair<double, double>> AreasOf(const SweepPtr& sweep) {
    VekRawColldouble starts;
    VekRawColldouble ends;
    sweep->GetTwistedAreas(starts, ends);
    std::vector<std::pair<double, double>> areas;
    for (int i = 1; i <= starts.Size(); ++i) areas.emplace_back(starts[i], ends[i]);
    return areas;
  }

  /// Returns the body of the vertices.
  VekBody& Eliminate(const SweepPtr& sweep, const Points& starts_and_ends) {
    VekBody& points = PointSet(starts_and_ends);
    VekListPtrVekVertex lists[2];
    for (int i = 0; VekVertex * vertex : points.GetVertices()) lists[i++ % 2].Append(vertex);
    sweep->SetAreasToEliminate(lists[0], lists[1]);
    return points;
  }

  /// A drop: a tight bend of radius 1 about the origin, a wide one of radius 10 about `far`, and the two lines that
  /// touch both.
  struct Drop {
    double angle = std::asin(9.0 / 30);
    VekMathVector up{-std::sin(angle), std::cos(angle), 0};
    VekMathVector down{up.x, -up.y, 0};
    VekMathPoint far{30, 0, 0};
    double tight_bend = kPi - 2 * angle;
    double length = 2 * 30 * std::cos(angle) + tight_bend + 10 * (kPi + 2 * angle);
  };
  /// The drop, starting at piece `start` of: the two halves of the tight bend, the lower line, the two halves of the
  /// wide bend and the upper line.
  VekBody& DropGuide(const Drop& drop, std::size_t start) {
    std::vector<std::reference_wrapper<const VekBody>> parts = {
        Bend(kOrigin, 1, 90_deg + drop.angle, 180_deg),       Bend(kOrigin, 1, 180_deg, 270_deg - drop.angle),
        Line(kOrigin + drop.down, drop.far + 10 * drop.down), Bend(drop.far, 10, -90_deg - drop.angle, 0),
        Bend(drop.far, 10, 0, 90_deg + drop.angle),           Line(drop.far + 10 * drop.up, kOrigin + drop.up)};
    std::ranges::rotate(parts, parts.begin() + static_cast<std::ptrdiff_t>(start));
    return Chain(parts);
  }

  static void ExpectShells(const VekBody& result, int count, double area) {
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), count);
    EXPECT_THAT(Area(result), IsAbout(area));
  }
};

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

/// A law restricted to the stretch of a fill runs over [0, 1]; across the closure it takes the end of the guide first.
class FillLaw : public KernelTest {};

TEST_F(FillLaw, ALawIsRestrictedToTheFilledStretch) {
  VekLaw& law = *factory.CreateLinearLaw(0, 0, 1, 10);
  const std::size_t objects = factory.GetObjects().size();
  const struct {
    std::array<double, 2> wrap;
    std::array<double, 2> area;
    std::vector<std::pair<double, double>> values;  // At ratios of the fill.
  } cases[] = {
      {{1, 1}, {0, 1}, {{0, 0}, {0.5, 5}, {1, 10}}},
      {{1, 1}, {0.25, 0.75}, {{0, 2.5}, {0.5, 5}, {1, 7.5}}},
      {{1, 1}, {0, 0.4}, {{0, 0}, {1, 4}}},
      {{1, 1}, {0.6, 1}, {{0, 6}, {1, 10}}},
      // From 0.8 to 1 over the first 0.2 of 0.5, then from 0 to 0.3.
      {{0.8, 1}, {-0.2, 0.3}, {{0, 8}, {0.2, 9}, {0.39, 9.95}, {0.7, 1.5}, {1, 3}}},
  };
  for (const auto& c : cases) {
    std::vector<VekLaw*> made;
    VekLaw* restricted = korvex::sweep::FillTwistRestrictLawToArea(factory, c.wrap, c.area, law, made);
    ASSERT_NE(restricted, nullptr);
    EXPECT_EQ(restricted == &law, made.empty()) << c.area[0];
    EXPECT_DOUBLE_EQ(restricted->GetLimits().low, 0);
    EXPECT_DOUBLE_EQ(restricted->GetLimits().high, 1);
    for (const auto& [w, value] : c.values) EXPECT_NEAR(restricted->Eval(w), value, 1e-9) << c.area[0] << " at " << w;
    for (auto piece = made.rbegin(); piece != made.rend(); ++piece) factory.Remove(*piece);
    EXPECT_EQ(factory.GetObjects().size(), objects) << c.area[0];
  }
}

}  // namespace

namespace {

class FilledSweep : public TwistedSweep {
 protected:
  /// The sweep of a profile along a guide, cut about its twists with a recoil of 5 and refilled.
  SweepPtr RefilledSweep(VekBody& profile, VekBody& guide) {
    SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    sweep->SetFillTwist(1);
    return sweep;
  }

  /// The analysis trace of the elbow, cut about its twist and refilled.
  std::string TraceOfTheFilledElbow() {
    std::string trace;
    const AnalysisTrace tracing(trace);
    const SweepPtr sweep = RefilledSweep(Disc(), Elbow());
    Run(sweep);
    return trace;
  }

  static std::vector<std::tuple<double, double, int>> FilledAreasOf(const SweepPtr& sweep) {
    VekRawColldouble starts;
    VekRawColldouble ends;
    VekRawCollint results;
    Adapter(sweep).GetFilledAreas(starts, ends, results);
    std::vector<std::tuple<double, double, int>> areas;
    for (int i = 1; i <= starts.Size(); ++i) areas.emplace_back(starts[i], ends[i], results[i]);
    return areas;
  }

  /// The faces of a body that lie wholly where `inside` holds.
  VekBody& FacesWhere(const VekBody& body, const std::function<bool(const VekMathPoint&)>& inside) {
    std::vector<VekOrientedFace> faces;
    for (VekFace* face : body.GetFaces()) {
      if (std::ranges::all_of(SamplePoints(*VekBody::Create(*face)), inside)) faces.push_back({face, 1});
    }
    VekBody& kept = *VekBody::Create(factory);
    kept.AddDomain(*VekShell::Create(factory, faces));
    return kept;
  }

  /// The largest angle, in degrees, between the normal of the nearest face and the plane of `axis`.
  static double WorstTilt(const VekBody& body, const Points& points, const VekMathVector& axis) {
    double worst = 0;
    for (const VekMathPoint& point : points) {
      std::optional<VekSurEvalResult> nearest;
      for (const VekFace* face : body.GetFaces()) {
        const VekSurEvalResult at = face->GetSurface()->Eval(VekCreateDistanceMin(point, *face->GetSurface()).param, 1);
        if (!nearest || at.point.DistanceTo(point) < nearest->point.DistanceTo(point)) nearest = at;
      }
      const double angle = nearest->du.Cross(nearest->dv).Normalized().AngleTo(axis);
      worst = std::max(worst, std::abs(90 - angle));
    }
    return worst;
  }
};

TEST_F(FilledSweep, TheTwistOfAnElbowIsRefilledIntoOneTube) {
  VekBody& guide = Elbow();
  VekBody& profile = Disc();
  EXPECT_TRUE(LeavesNothingBehind([&] {
    SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    sweep->SetFillTwist(1);
    VekBody& result = Run(sweep);
    EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(0.4811, 0.5189)));
    const auto filled = FilledAreasOf(sweep);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(std::get<2>(filled[0]), 1);
    // While the sweep holds its run, the pass holds what it sewed: every surface of the tube.
    const korvex::sweep::InputLock& lock =
        static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().GetRunData().fill.GetLock();
    for (const VekFace* face : result.GetFaces()) EXPECT_TRUE(lock.IsLocked(face->GetSurface()));
    sweep.reset();
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 1);
    // Only the two ends of the tube are free.
    for (const VekEdge* edge : result.GetFreeEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      EXPECT_TRUE(std::abs(middle.x) < 0.001 || std::abs(middle.y - 21) < 0.001) << middle.x << " " << middle.y;
    }
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
    factory.Remove(&result);
  }));
}

/// At the newer levels each kept fill is reported from the caller's inputs into a pass journal nested in the run's;
/// below them the fills report into the run's journal themselves, and the borders they start from are reported as
/// clones of the profile. Either way the tube's cells come from the guide and the profile.
TEST_F(FilledSweep, TheFillsAreJournalledAtEveryLevel) {
  std::array<int, 2> clone_items = {0, 0};
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older);
    if (older)
      top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistReportV2 - 1));
    journal.Clear();
    VekBody& guide = Elbow();
    VekBody& profile = Disc();
    const SweepPtr sweep = RefilledSweep(profile, guide);
    VekBody& result = Run(sweep);
    EXPECT_EQ(result.GetNbDomains(), 1);
    EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
    korvex::sweep::RunData& run = static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().GetRunData();
    const std::vector<VekEdge*> profile_edges = run.preprocessing.GetProfiles().front()->GetEdges();
    for (const VekNoxJournalItem* item : run.reporting.GetReport().GetPreproReport()->GetItems()) {
      const bool from_profile = std::ranges::any_of(item->GetOrigins(), [&](const VekJournalObject& origin) {
        return std::ranges::find(profile_edges, origin.Get()) != profile_edges.end();
      });
      if (from_profile) ++clone_items[older];
    }
  }
  // Two borders of two edges each, reported as clones of the profile's two edges: below the levels every border of
  // the kept shells, at them the borders that a fill starts from and the sections made.
  EXPECT_THAT(clone_items, testing::Each(testing::Ge(4)));
}

/// Every face of the filled elbow comes, in the caller's journal, from edges of the inputs. The fill between the two
/// borders comes from the profile's edges, as the sections that it joins do: one edge of the disc for each of its
/// faces.
TEST_F(FilledSweep, TheFillsFacesComeFromTheProfilesEdges) {
  VekBody& guide = Elbow();
  VekBody& profile = Disc();
  const SweepPtr sweep = RefilledSweep(profile, guide);
  VekBody& result = Run(sweep);
  ASSERT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  std::vector<VekEdge*> inputs = guide.GetEdges();
  const std::vector<VekEdge*> profile_edges = profile.GetEdges();
  inputs.insert(inputs.end(), profile_edges.begin(), profile_edges.end());
  std::vector<VekEdge*> fill_origins;
  for (const VekFace* face : result.GetFaces()) {
    const std::vector<VekEdge*> firsts = journal.FindFirsts<VekEdge>(*face);
    EXPECT_FALSE(firsts.empty());
    EXPECT_THAT(firsts, testing::Each(testing::AnyOfArray(inputs)));
    // The fill lies round the bend, where no kept face reaches.
    const std::vector<VekEdge*> edges = face->GetEdges();
    const bool in_fill = std::ranges::all_of(edges, [](const VekEdge* edge) {
      const VekMathPoint middle = edge->GetMidPoint();
      return middle.x > 12 && middle.y < 9;
    });
    if (!in_fill) continue;
    EXPECT_THAT(firsts, ElementsAre(testing::AnyOfArray(profile_edges)));
    if (!firsts.empty()) fill_origins.push_back(firsts.front());
  }
  EXPECT_THAT(fill_origins, testing::UnorderedElementsAreArray(profile_edges));
}

/// With the journal dump on, the pass shows its journal before and after it is compacted, and the run's after the
/// fills and after its own compaction; below the level that brings the pass journal there is none to show. The switch
/// is read once a process, so each case runs in a process of its own.
TEST_F(FilledSweep, TheJournalDumpShowsThePassJournalAroundItsCompaction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto dumps_only_when = [&](bool newer) {
    setenv("NOXDUMPJOURNAL", "1", 1);
    if (!newer)
      top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistReportV2 - 1));
    const std::string trace = TraceOfTheFilledElbow();
    int wrong = 0;
    for (const char* title : {"fill report avant tass", "fill report apres tass    ", "external report apres fill",
                              "external report apres tass"}) {
      const bool shown = trace.find(VekText(" ---- \n", title, "\n ---- \n")) != std::string::npos;
      if (shown != newer) {
        std::fprintf(stderr, "%s: %s\n", title, shown ? "shown" : "missing");
        ++wrong;
      }
    }
    // The pass journal is dumped before the run's.
    if (newer && trace.find("fill report avant tass") > trace.find("external report apres fill")) ++wrong;
    // The child ends here with the fixture's factory still alive: leave without the exit handlers, which would take
    // what it holds for leaks.
    std::_Exit(wrong);
  };
  EXPECT_EXIT(dumps_only_when(true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(dumps_only_when(false), testing::ExitedWithCode(0), "");
}

TEST_F(FilledSweep, TheFillLeavesTheKeptStretchesAlongThem) {
  const SweepPtr sweep = RefilledSweep(Disc(), Elbow());
  const VekBody& fill = FacesWhere(Run(sweep), [](const VekMathPoint& p) { return p.x > 14.999 && p.y < 6.001; });
  ASSERT_FALSE(fill.GetFaces().empty());
  // Where it meets them, its normals are square to the straight stretches.
  EXPECT_LT(WorstTilt(fill, SampleEdges(Circle({15, 0, 0}, kX, 3), 16), kX), 0.5);
  EXPECT_LT(WorstTilt(fill, SampleEdges(Circle({21, 6, 0}, kY, 3), 16), kY), 0.5);
  EXPECT_TRUE(sweep->GetWarnings().empty());
}

TEST_F(FilledSweep, AClosedGuideIsRefilledIntoAClosedTube) {
  // A rounded rectangle whose corners are tighter than the tube.
  const double straight = 20;
  VekBody& guide = Chain({Line({0, 0, 0}, {straight, 0, 0}), Bend({straight, 1, 0}, 1, -90_deg, 0),
                          Line({straight + 1, 1, 0}, {straight + 1, 11, 0}), Bend({straight, 11, 0}, 1, 0, 90_deg),
                          Line({straight, 12, 0}, {0, 12, 0}), Bend({0, 11, 0}, 1, 90_deg, 180_deg),
                          Line({-1, 11, 0}, {-1, 1, 0}), Bend({0, 1, 0}, 1, 180_deg, 270_deg)});
  VekBody& profile = Circle({10, 0, 0}, kX, 2);
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 3);
  sweep->SetFillTwist(1);
  VekBody& result = Run(sweep);
  EXPECT_EQ(AreasOf(sweep).size(), 4u);
  // The last bend's stretch runs across the closure: it is listed before the others and again at the end.
  const auto filled = FilledAreasOf(sweep);
  EXPECT_EQ(filled.size(), 5u);
  for (const auto& area : filled) EXPECT_EQ(std::get<2>(area), 1);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(result.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(result), 0);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
}

TEST_F(FilledSweep, AFaceProfileIsRefilledIntoOneSolid) {
  VekBody& guide = Elbow();
  VekBody& profile = Face(Disc());
  const SweepPtr sweep = RefilledSweep(profile, guide);
  VekBody& result = Run(sweep);
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_EQ(result.GetNbDomains(), 1);
  // More than the kept stretches, less than a tube round the outside of the bend.
  EXPECT_GT(Volume(result), 9 * kPi * 30);
  EXPECT_LT(Volume(result), 9 * kPi * 40);
}

TEST_F(FilledSweep, WithoutATwistNothingIsFilled) {
  const SweepPtr sweep = RefilledSweep(Circle(kOrigin, kX, 2), GuideB());
  ExpectShells(Run(sweep), 1, 1088.206);
  EXPECT_THAT(FilledAreasOf(sweep), IsEmpty());
}

}  // namespace

namespace {

/// Fill options 2 and 4 lead the fill along tangency guides similar to the master guide's piece, from the start of one
/// boundary profile to that of the other; options 1 and 3 interpolate them; 5 makes none. On a closed profile only its
/// start side gets one, and without a side from the fill plan options 1 and 2 make no tangency guide either.
TEST_F(FilledSweep, TangencyGuidesLeadTheFillWhereTheOptionAsksForThem) {
  const auto fill_with = [&](int option) -> VekBody& {
    SweepPtr sweep = Sweep(Disc(), Elbow());
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    sweep->SetFillTwist(1, option);
    VekBody& result = Run(sweep);
    EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1) << option;
    return result;
  };
  const VekBody& plain = fill_with(5);
  const VekBody& led = fill_with(4);
  EXPECT_THAT(led, IsValidShell());
  EXPECT_EQ(led.GetNbDomains(), 1);
  for (const VekEdge* edge : led.GetFreeEdges()) {
    const VekMathPoint middle = edge->GetMidPoint();
    EXPECT_TRUE(std::abs(middle.x) < 0.001 || std::abs(middle.y - 21) < 0.001) << middle.x << " " << middle.y;
  }
  // The guide divides the fill's faces along it.
  EXPECT_GT(led.GetFaces().size(), plain.GetFaces().size());
  // Without a side, options 0 to 2 make a pseudo guide instead, which only shapes the fill's spine: no face is divided,
  // and the fill differs from the one on the spine of the two sections alone.
  const VekBody& pseudo = fill_with(0);
  EXPECT_EQ(pseudo.GetFaces().size(), plain.GetFaces().size());
  EXPECT_GT(std::abs(Area(pseudo) - Area(plain)), 1e-3);
  for (const int option : {1, 2}) {
    const VekBody& same = fill_with(option);
    EXPECT_EQ(same.GetFaces().size(), plain.GetFaces().size()) << option;
    EXPECT_NEAR(Area(same), Area(pseudo), 1e-9 * Area(pseudo)) << option;
  }
}

}  // namespace

namespace {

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

}  // namespace

namespace {

class FillGuidePiece : public SweepFixture {
 protected:
  VekFrFCompositeCurveRef Curve(const VekBody& wire) { return CreateKVXCompositeCurve(&top_data, &wire, true); }
};

/// A piece breaks its tangency at each corner, the closing one too on a closed piece; the plane at the first break
/// halves the turn there.
TEST_F(FillGuidePiece, BreaksAreTheJunctionsThatAreNotTangent) {
  const struct {
    const char* name;
    VekBody& wire;
    int breaks;
    VekMathPoint origin;
    VekMathVector normal;
  } cases[] = {
      {"two corners", Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 10, 10}}), 2, {10, 0, 0}, {1, 1, 0}},
      {"closed square", Polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}), 4, {10, 0, 0}, {1, 1, 0}},
      {"line into a tangent arc",
       Chain({Line(kOrigin, {20, 0, 0}), Arc(VekMathPlane({20, 1, 0}, kX, kY), 1, -90_deg, 0)}),
       0,
       {},
       {}},
  };
  for (const auto& c : cases) {
    VekMathPlane plane;
    EXPECT_EQ(korvex::sweep::FillTwistFindGuideBreak(*Curve(c.wire), factory.GetTolerance(), &plane), c.breaks)
        << c.name;
    if (c.breaks == 0) continue;
    EXPECT_LT(plane.GetOrigin().DistanceTo(c.origin), 1e-9) << c.name;
    EXPECT_LT(plane.GetNormal().Cross(c.normal.Normalized()).Norm(), 1e-9) << c.name;
  }
}

/// The master piece leads the fill only where it meets both boundary profiles; the side is where it meets them.
TEST_F(FillGuidePiece, TheMasterPieceMustMeetBothProfiles) {
  // Both circles start at y = 5.
  const VekFrFCompositeCurveRef first = Curve(Circle(kOrigin, kX, 5));
  const VekFrFCompositeCurveRef second = Curve(Circle({10, 0, 0}, kX, 5));
  const struct {
    const char* name;
    VekBody& piece;
    std::optional<int> side;
  } cases[] = {
      {"through their starts", Line({0, 5, 0}, {10, 5, 0}), 1},
      {"through their other ends", Line({0, -5, 0}, {10, -5, 0}), 2},
      {"along their centres", Line(kOrigin, {10, 0, 0}), std::nullopt},
      {"missing the second", Line({0, 5, 0}, {5, 5, 5}), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(korvex::sweep::FillTwistIntersectGuideWithProfiles(*Curve(c.piece), *first, *second), c.side) << c.name;
  }
}

/// A limiting plane runs from the end of the first profile to that of the second, square to the turn of the guide, or
/// to the reference plane's normal, or to the normal of the spline's end tangents.
TEST_F(FillGuidePiece, ALimitPlaneRunsAcrossTheProfilesSquareToTheTurn) {
  // The elbow's bend, with half circles that start above it and end below it.
  const VekFrFCompositeCurveRef bend = Curve(Arc(VekMathPlane({20, 1, 0}, kX, kY), 1, -90_deg, 0));
  const VekFrFCompositeCurveRef before = Curve(Arc(VekMathPlane({20, 0, 0}, kZ, kY), 3, 0, 180_deg));
  const VekFrFCompositeCurveRef after = Curve(Arc(VekMathPlane({21, 1, 0}, kZ, -kX), 3, 0, 180_deg));
  const VekFrFCompositeCurveRef straight = Curve(Line(kOrigin, {10, 0, 0}));
  const VekFrFCompositeCurveRef first_half = Curve(Arc(VekMathPlane(kOrigin, kZ, kY), 3, 0, 180_deg));
  const VekFrFCompositeCurveRef second_half = Curve(Arc(VekMathPlane({10, 0, 0}, kZ, kY), 3, 0, 180_deg));
  const VekMathPlane reference(kOrigin, kX);
  const std::array<VekMathVector, 2> tangents = {kX, kZ};
  const std::array<VekMathVector, 2> parallel = {kX, -kX};
  const struct {
    const char* name;
    bool at_end;
    const VekFrFCompositeCurve& guide;
    const VekFrFCompositeCurve& first;
    const VekFrFCompositeCurve& second;
    const VekMathPlane* reference;
    const std::array<VekMathVector, 2>* tangents;
    std::optional<VekMathPoint> origin;  // None when no plane can be made.
    VekMathVector across;
    VekMathVector normal;
  } cases[] = {
      {"bend, start", false, *bend, *before, *after, nullptr, nullptr, VekMathPoint{20, 0, 3}, {1, 1, 0}, kZ},
      {"bend, end", true, *bend, *before, *after, nullptr, nullptr, VekMathPoint{20, 0, -3}, {1, 1, 0}, kZ},
      {"bend, reference plane",
       false,
       *bend,
       *before,
       *after,
       &reference,
       nullptr,
       VekMathPoint{20, 0, 3},
       {1, 1, 0},
       {1, -1, 0}},
      {"bend, spline tangents",
       false,
       *bend,
       *before,
       *after,
       nullptr,
       &tangents,
       VekMathPoint{20, 0, 3},
       {1, 1, 0},
       {1, -1, 0}},
      {"bend, parallel spline tangents",
       false,
       *bend,
       *before,
       *after,
       nullptr,
       &parallel,
       VekMathPoint{20, 0, 3},
       {1, 1, 0},
       kZ},
      {"straight, mean chord", false, *straight, *first_half, *second_half, nullptr, nullptr, VekMathPoint{0, 0, 3}, kX,
       kZ},
      {"straight, reference plane across it",
       false,
       *straight,
       *first_half,
       *second_half,
       &reference,
       nullptr,
       std::nullopt,
       {},
       {}},
  };
  for (const auto& c : cases) {
    const std::optional<VekMathPlane> plane =
        korvex::sweep::FillTwistComputeLimitPlane(c.at_end, c.guide, c.first, c.second, c.reference, c.tangents);
    ASSERT_EQ(plane.has_value(), c.origin.has_value()) << c.name;
    if (!plane) continue;
    EXPECT_LT(plane->GetOrigin().DistanceTo(*c.origin), 1e-9) << c.name;
    EXPECT_LT((plane->GetFirstDirection() - c.across.Normalized()).Norm(), 1e-9) << c.name;
    EXPECT_LT(plane->GetNormal().Cross(c.normal.Normalized()).Norm(), 1e-9) << c.name;
  }
}

/// A fill is tried again with fewer guides only for errors that say a guide and the sections do not fit together.
TEST(FillRetry, OnlyAGuideThatTheSectionsMissAsksForFewerGuides) {
  const struct {
    VekRef<VekError> error;
    bool v7;
    bool retried;
  } cases[] = {
      {VekMakeRef<VekTopOpInError>("TopOpInSweepGuidesHomogenization_ERR_7061"), false, true},
      {VekMakeRef<VekTopOpInError>("GeoOpInSweepNoIntersectionWithGuides_ERR_3002"), false, true},
      {VekMakeRef<VekTopOpInError>("TopOpInLoftNoIntersection_ERR_7052"), false, true},
      {VekMakeRef<VekGeoOpInError>("GeoOpInSweepNoIntersectionWithGuides_ERR_3002"), false, true},
      {VekMakeRef<VekTopOpInError>("GeoOpInLoftNoCoplanarIntersect_ERR_3011"), false, false},
      {VekMakeRef<VekTopOpInError>("GeoOpInLoftNoCoplanarIntersect_ERR_3011"), true, true},
      // The kind matters as much as the key.
      {VekMakeRef<VekGeoOpInError>("TopOpInLoftNoIntersection_ERR_7052"), true, false},
      {VekMakeRef<VekTopOpIntError>("TopOpInLoftNoIntersection_ERR_7052"), true, false},
      {VekMakeRef<VekTopOpInError>("TopOpInSweepTopologicalTwist_ERR_7027"), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(korvex::sweep::FillTwistIsRetryError(*c.error, c.v7), c.retried)
        << c.error->GetKey() << " v7=" << c.v7 << " " << c.error->GetCatalogue();
  }
}

}  // namespace

namespace {

/// With the analysis trace on, the pass writes a block for itself, each domain, each profile domain of it and each
/// attempt, with the kind of fill that the attempt tries.
TEST_F(FilledSweep, ThePassTracesItsDomainsAndAttempts) {
  const std::string trace = TraceOfTheFilledElbow();
  for (const char* line : {"{FillTwistPass", "{Remplissage domaine 1/1", "{Domaine de profil 1/1", "{Passe essai1/",
                           "Remplissage de type Loft Tangency: 1 UseGuides: 1 UseFirstGuide: 1 UseMaster: 0",
                           "{----- FillOperator Run --------", "}Remplissage domaine 1/1", "}FillTwistPass"})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  // Blocks indent what they hold, by one " - " a level.
  const auto indent_of = [&](std::string_view text, std::size_t from = 0) {
    const std::size_t at = trace.find(text, from);
    const std::size_t line = trace.rfind("Sweep Analysis ", at);
    return at == std::string::npos || line == std::string::npos ? std::string::npos : at - line;
  };
  EXPECT_EQ(indent_of("{Domaine de profil 1/1"), indent_of("{Remplissage domaine 1/1") + 3);
  // A fill's own run nests under the block that runs it.
  const std::size_t fill_run = trace.find("{----- FillOperator Run --------");
  EXPECT_EQ(indent_of("{RunRun", fill_run), indent_of("{----- FillOperator Run --------") + 3);
}

}  // namespace

namespace {

/// A closed guide that starts in the middle of a bend has its twist across the closure: it is cut out and refilled
/// as one stretch, and the tube closes on itself.
TEST_F(FilledSweep, ATwistAcrossTheClosureIsRefilledAsOneStretch) {
  VekBody& guide =
      Chain({Bend({20, 1, 0}, 1, -45_deg, 0), Line({21, 1, 0}, {21, 11, 0}), Bend({20, 11, 0}, 1, 0, 90_deg),
             Line({20, 12, 0}, {0, 12, 0}), Bend({0, 11, 0}, 1, 90_deg, 180_deg), Line({-1, 11, 0}, {-1, 1, 0}),
             Bend({0, 1, 0}, 1, 180_deg, 270_deg), Line({0, 0, 0}, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, -45_deg)});
  VekBody& profile = Circle({10, 0, 0}, kX, 2);
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 3);
  sweep->SetFillTwist(1);
  VekBody& result = Run(sweep);
  // It is listed first from before the closure, at a negative ratio, and last from its start to the closure.
  const auto filled = FilledAreasOf(sweep);
  ASSERT_EQ(filled.size(), 5u);
  EXPECT_LT(std::get<0>(filled.front()), 0);
  EXPECT_GT(std::get<1>(filled.front()), 0);
  EXPECT_NEAR(std::get<0>(filled.back()), std::get<0>(filled.front()) + 1, 1e-12);
  EXPECT_EQ(std::get<1>(filled.back()), 1);
  for (const auto& area : filled) EXPECT_EQ(std::get<2>(area), 1);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(result.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(result), 0);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
}

}  // namespace

namespace {

/// With the warning mode on, a fill attempt that fails on bad input to an operator leaves its error as a warning; one
/// that fails inside the geometry leaves none, and the next attempt is tried either way.
TEST_F(FilledSweep, FailedAttemptsOnBadInputBecomeWarnings) {
  // The guide runs through the bottom of the profile, so its piece leads the first attempts, which twist.
  const SweepPtr sweep = RefilledSweep(Circle({0, 3, 0}, kX, 3), Elbow());
  sweep->SetWarningMode(VekNoxWarning::kOn);
  VekBody& result = Run(sweep);
  EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(result.GetNbDomains(), 1);
  std::vector<std::string> keys;
  for (const VekRef<VekNoxDiagnosis>& warning : sweep->GetWarnings()) keys.push_back(warning->GetKey());
  EXPECT_THAT(keys, testing::Contains(kTwist));
  EXPECT_THAT(keys, testing::Each(testing::Not(testing::StartsWith("GeoOpIn"))));
}

}  // namespace

namespace {

/// The fill reports its faces to the journal of the run even where the operator's journal may not be asked for while
/// it runs: the filled faces keep their origins.
TEST_F(FilledSweep, TheFillReportsToTheRunsJournalWhenAccessIsControlled) {
  korvex::sweep::VekFrFTopologicalSweepEnvSettings& env = korvex::sweep::GetFrFTopologicalSweepEnvSettings();
  const bool was_on = env.control_top_data_access;
  env.control_top_data_access = true;
  const VekScopeExit restore([&] { env.control_top_data_access = was_on; });
  VekBody& guide = Elbow();
  VekBody& profile = Disc();
  const SweepPtr sweep = RefilledSweep(profile, guide);
  VekBody& result = Run(sweep);
  EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  EXPECT_EQ(result.GetNbDomains(), 1);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
}

}  // namespace

namespace {

/// A fill led by tangency guides, interpolated or similar, still has its faces and borders journalled to the caller's
/// guide and profile.
TEST_F(FilledSweep, AFillLedByTangencyGuidesKeepsItsOrigins) {
  for (const int option : {3, 4}) {
    VekBody& guide = Elbow();
    VekBody& profile = Disc();
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    sweep->SetFillTwist(1, option);
    VekBody& result = Run(sweep);
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile})) << option;
  }
}

}  // namespace

namespace {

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

}  // namespace
namespace {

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

}  // namespace

namespace {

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

}  // namespace

namespace {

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

}  // namespace

namespace {

/// A fill option given with an area to eliminate is that area's own; an area given none takes the default option, and
/// does not take another area's.
TEST_F(FilledSweep, AnAreaWithoutAFillOptionTakesTheDefault) {
  // Two left turns of radius 1, 22 apart: each is cut out between straight stretches and refilled.
  const auto fill_areas = [&](std::vector<int> options) {
    VekBody& guide = Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0}),
                            Bend({20, 21, 0}, 1, 0, 90_deg), Line({20, 22, 0}, {0, 22, 0})});
    const SweepPtr sweep = Sweep(Disc(), guide);
    sweep->SetFillTwist(1);
    VekBody& points = PointSet({{16, 0, 0}, {21, 5, 0}, {21, 17, 0}, {16, 22, 0}});
    VekListPtrVekVertex starts;
    VekListPtrVekVertex ends;
    for (int i = 0; VekVertex * vertex : points.GetVertices()) (i++ % 2 == 0 ? starts : ends).Append(vertex);
    static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().inputs.SetAreasToEliminate(starts, ends, options);
    const VekBody& result = Run(sweep);
    EXPECT_EQ(result.GetNbDomains(), 1);
    for (const auto& area : FilledAreasOf(sweep)) EXPECT_EQ(std::get<2>(area), 1);
    return std::array{Area(FacesWhere(result, [](const VekMathPoint& p) { return p.x > 10 && p.y < 10; })),
                      Area(FacesWhere(result, [](const VekMathPoint& p) { return p.x > 10 && p.y > 12; }))};
  };
  // Option 5 leads the fill with no guide at all; the default lets a pseudo guide shape its spine.
  const auto first_only = fill_areas({5});
  const auto both = fill_areas({5, 5});
  const auto neither = fill_areas({});
  EXPECT_NEAR(first_only[0], both[0], 1e-9 * both[0]);
  EXPECT_NEAR(first_only[1], neither[1], 1e-9 * neither[1]);
  EXPECT_GT(std::abs(first_only[1] - both[1]), 1e-3);
}

}  // namespace

namespace {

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

}  // namespace

namespace {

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

}  // namespace

namespace {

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

/// Where the master guide's piece breaks its tangency inside a stretch to refill, the fill first sweeps along the piece
/// and crosses its corner the way the kept surfaces do: the profile of a standard sweep along it, or, for a segment
/// sweep measured from a reference, segments that turn as the sweep's do, between planes through the ends of the
/// boundary profiles.
class FilledAlongTheMaster : public FilledSweep {
 protected:
  VekBody& Corner() { return Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}}); }
  /// Upright segments from 3 below the guide to 2 above it.
  SweepPtr Wall(VekBody& guide) {
    const VekListPtrVekGeometry guides = {&guide};
    SweepPtr sweep(VekCreateFrFTopologicalSegmentSweep(&factory, &top_data, &guides));
    sweep->SetReferenceElement(factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
    sweep->SetAngularLaw(Constant(90_deg));
    VekLaw* lengths[] = {Constant(2), Constant(3)};
    sweep->SetLengthLaws(lengths, 2);
    return sweep;
  }
  /// The types of the fills tried, in order.
  static std::vector<std::string> FillTypes(const std::string& trace) {
    std::vector<std::string> types;
    constexpr std::string_view kType = "Remplissage de type ";
    for (std::size_t at = trace.find(kType); at != std::string::npos; at = trace.find(kType, at + 1)) {
      const std::size_t from = at + kType.size();
      types.push_back(trace.substr(from, trace.find(' ', from) - from));
    }
    return types;
  }
  /// Cuts out the stretch round the corner and refills it. Returns the body of the vertices that bound it.
  VekBody& RefillTheCorner(const SweepPtr& sweep) {
    VekBody& bounds = Eliminate(sweep, {{15, 0, 0}, {20, 5, 0}});
    sweep->SetFillTwist(1);
    return bounds;
  }
};

TEST_F(FilledAlongTheMaster, ACornerIsRefilledBySweepingAlongThePiece) {
  using testing::FieldsAre;
  VekBody& guide = Corner();
  VekBody& profile = Circle(kOrigin, kX, 1);
  const struct {
    const char* type;
    SweepPtr sweep;
    double area;
    std::function<bool(const VekMathPoint&)> on_border;
  } cases[] = {
      {"SweepUnspec", Sweep(profile, guide), 2 * kPi * 40,
       [](const VekMathPoint& p) { return std::abs(p.x) < 1e-3 || std::abs(p.y - 20) < 1e-3; }},
      // A profile beside the guide is carried from where it lies.
      {"SweepUnspec", Sweep(Circle({0, 0, 2}, kX, 1), guide), 2 * kPi * 40,
       [](const VekMathPoint& p) { return std::abs(p.x) < 1e-3 || std::abs(p.y - 20) < 1e-3; }},
      {"SweepSegment", Wall(guide), 40 * 5,
       [](const VekMathPoint& p) {
         return std::abs(p.x) < 1e-3 || std::abs(p.y - 20) < 1e-3 || std::abs(p.z + 3) < 1e-3 ||
                std::abs(p.z - 2) < 1e-3;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string trace;
    const AnalysisTrace tracing(trace);
    VekBody& bounds = RefillTheCorner(c.sweep);
    VekBody& result = Run(c.sweep);
    if (&c == &cases[0]) {
      EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile, &bounds}));
    }
    EXPECT_THAT(FillTypes(trace), ElementsAre(c.type));
    EXPECT_THAT(FilledAreasOf(c.sweep), ElementsAre(FieldsAre(DoubleNear(0.375, 1e-9), DoubleNear(0.625, 1e-9), 1)));
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 1);
    EXPECT_THAT(Area(result), IsAbout(c.area));
    // No gap: what is free runs along the ends of the guide and the ends of the segments.
    for (const VekEdge* edge : result.GetFreeEdges()) {
      for (const VekMathPoint& point : {edge->GetStartPoint(), edge->GetMidPoint(), edge->GetEndPoint()})
        EXPECT_TRUE(c.on_border(point)) << point.x << " " << point.y << " " << point.z;
    }
  }
}

/// Below the level that brings them, a stretch is refilled by lofts and blends alone; the debug switch lets a segment
/// sweep fill it by a segment sweep all the same.
TEST_F(FilledAlongTheMaster, OlderLevelsFillWithoutThemUnlessTheSwitchAsks) {
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistV9 - 1));
  const auto first_fill = [&](const SweepPtr& sweep) {
    std::string trace;
    const AnalysisTrace tracing(trace);
    RefillTheCorner(sweep);
    Run(sweep);
    const std::vector<std::string> types = FillTypes(trace);
    return types.empty() ? std::string() : types.front();
  };
  EXPECT_EQ(first_fill(Sweep(Circle(kOrigin, kX, 1), Corner())), "Loft");
  EXPECT_EQ(first_fill(Wall(Corner())), "Loft");
  (*CreateKorvexZAP())[VekKorvexSwitch::kFillBySegmentSweep] = 1;
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  EXPECT_EQ(first_fill(Sweep(Circle(kOrigin, kX, 1), Corner())), "Loft");
  EXPECT_EQ(first_fill(Wall(Corner())), "SweepSegment");
}

/// A stretch without a corner is refilled by a loft, as before.
TEST_F(FilledAlongTheMaster, AStraightPieceIsRefilledByALoft) {
  std::string trace;
  const AnalysisTrace tracing(trace);
  const SweepPtr sweep = Wall(Line(kOrigin, {20, 0, 0}));
  Eliminate(sweep, {{5, 0, 0}, {10, 0, 0}});
  sweep->SetFillTwist(1);
  VekBody& result = Run(sweep);
  EXPECT_THAT(FillTypes(trace), testing::Not(testing::Contains("SweepSegment")));
  EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  EXPECT_EQ(result.GetNbDomains(), 1);
  EXPECT_THAT(Area(result), IsAbout(20 * 5));
}

}  // namespace

namespace {

/// A loft whose profile lies in no section plane of its spine fails on bad input, which a loft fill through guides
/// tries again with fewer of them.
TEST_F(FilledSweep, AProfileInNoSectionPlaneIsBadInputToTheLoft) {
  const VekListPtrVekGeometry guides;
  const VekListPtrVekGeometry profiles = {&Circle(kOrigin, kX, 1), &Circle({10, 0, 0}, kX, 1)};
  const SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles, kVekSweepLoft));
  loft->SetSpine(&Line(kOrigin, {5, 0, 0}), 0);
  const VekRef<VekError> error = VekCatch([&] { loft->Run(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "GeoOpInLoftNoCoplanarIntersect_ERR_3011");
  EXPECT_TRUE(error->IsAKindOf("VekTopOpInError"));
  EXPECT_TRUE(korvex::sweep::FillTwistIsRetryError(*error, true));
}

}  // namespace

namespace {

/// Two guides that each break their tangency once lead the spine of a fill through the middle of the segment between
/// their breaks, square to their mean way there; with other breaks, or breaks at one place, they lead nothing.
TEST_F(FillGuidePiece, TwoGuidesLeadTheSpineThroughTheirOneCommonBreak) {
  using korvex::sweep::FillTwistFindCommonBreak;
  const VekTolerance& tolerance = factory.GetTolerance();
  const VekFrFCompositeCurveRef outer = Curve(Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
  const VekFrFCompositeCurveRef inner = Curve(Polyline({{0, 2, 0}, {8, 2, 0}, {8, 10, 0}}));
  const std::optional<VekMathPlane> corner = FillTwistFindCommonBreak(*outer, *inner, tolerance, 1e-3);
  ASSERT_TRUE(corner);
  EXPECT_LT(corner->GetOrigin().DistanceTo({9, 1, 0}), 1e-9);
  EXPECT_LT(VekMathVector(corner->GetNormal()).Cross(VekMathVector(1, 1, 0)).Norm(), 1e-9);

  const VekFrFCompositeCurveRef twice = Curve(Polyline({{0, 2, 0}, {8, 2, 0}, {8, 10, 0}, {8, 10, 5}}));
  EXPECT_FALSE(FillTwistFindCommonBreak(*outer, *twice, tolerance, 1e-3));
  EXPECT_FALSE(FillTwistFindCommonBreak(*outer, *Curve(Line(kOrigin, {0, 10, 0})), tolerance, 1e-3));
  EXPECT_FALSE(FillTwistFindCommonBreak(*outer, *outer, tolerance, 1e-3));
}

/// Similar guides on both sides of an open profile follow the master piece round its corner, and the fill's spine is
/// led through it: the stretch is still refilled into one shell, at the level before the sweeps along the piece.
TEST_F(FilledAlongTheMaster, SimilarGuidesRoundACornerStillRefillTheStretch) {
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistV9 - 1));
  const SweepPtr sweep = Sweep(Arc(VekMathPlane(kOrigin, kY, kZ), 2, 0, 135_deg), Corner());
  Eliminate(sweep, {{15, 0, 0}, {20, 5, 0}});
  sweep->SetFillTwist(1, 4);
  std::string trace;
  const AnalysisTrace tracing(trace);
  const VekBody& result = Run(sweep);
  // The first attempt, the tangent loft through the two guides on the spine that turns the corner, fills it.
  EXPECT_THAT(FillTypes(trace), ElementsAre("Loft"));
  EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(result.GetNbDomains(), 1);
}

}  // namespace
namespace {

/// A fill's journal leads through the fill's own report and the preparation of its inputs back to what the caller
/// gave: each face of a segment fill round the corner comes from the edge of the guide that it runs beside, and from
/// no other.
TEST_F(FilledAlongTheMaster, EachFaceOfAFillComesFromTheGuideEdgeItRunsBeside) {
  (*CreateKorvexZAP())[VekKorvexSwitch::kFillBySegmentSweep] = 1;
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  VekBody& guide = Corner();
  const SweepPtr sweep = Wall(guide);
  VekBody& bounds = RefillTheCorner(sweep);
  const VekBody& result = Run(sweep);
  ASSERT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &bounds}));
  std::array<int, 2> filled = {0, 0};
  for (const VekFace* face : result.GetFaces()) {
    VekMathVector sum;
    for (const VekEdge* edge : face->GetEdges()) sum += edge->GetMidPoint().AsVector();
    const VekMathPoint middle(sum / double(face->GetEdges().size()));
    const int leg = middle.y < 1e-6 ? 0 : 1;
    if (leg == 0 ? middle.x < 15 + 1e-6 : middle.y > 5 - 1e-6) continue;
    ++filled[leg];
    EXPECT_THAT(journal.FindFirsts<VekEdge>(*face), ElementsAre(guide.GetEdges()[leg])) << middle.x << " " << middle.y;
  }
  EXPECT_THAT(filled, ElementsAre(testing::Ge(1), testing::Ge(1)));
}

/// The far edges of a segment fill keep, in the caller's journal, the information that its sweep gave them, which
/// tells the top edges from the bottom ones as the kept walls do; older levels take it from the edges' first objects,
/// of which these have none.
TEST_F(FilledAlongTheMaster, TheFillsEdgesKeepTheirInformation) {
  (*CreateKorvexZAP())[VekKorvexSwitch::kFillBySegmentSweep] = 1;
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  for (const bool keeps : {true, false}) {
    SCOPED_TRACE(keeps);
    if (!keeps)
      top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistV9 - 1));
    journal.Clear();
    const SweepPtr sweep = Wall(Corner());
    RefillTheCorner(sweep);
    const VekBody& result = Run(sweep);
    int filled = 0;
    for (const VekEdge* edge : result.GetEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      const bool far = std::abs(middle.z - 2) < 1e-6 || std::abs(middle.z + 3) < 1e-6;
      if (!far) continue;
      const bool in_fill = middle.x > 15 + 1e-6 && middle.y < 5 - 1e-6;
      filled += in_fill;
      const VekNoxJournalList::Info info = journal.TrackObjectInfo(*edge);
      if (in_fill && !keeps) {
        EXPECT_FALSE(info) << middle.x << " " << middle.y;
      } else {
        ASSERT_TRUE(info) << middle.x << " " << middle.y;
        EXPECT_EQ(info->GetNumber(), middle.z > 0 ? -1 : -2);
      }
    }
    EXPECT_EQ(filled, 4);
  }
}

}  // namespace
namespace {

/// A segment fill ends its segments on a plane at each side where the sweep's length is a constant other than 0; on
/// the guide where it is 0. A length that varies gives no plane on its side, so that fill misses the profiles' ends, is
/// refused, and a later attempt fills the stretch.
TEST_F(FilledAlongTheMaster, TheLengthsDecideWhereTheSegmentsOfAFillEnd) {
  const struct {
    const char* name;
    VekLaw* second;
    double first;
    bool along_master;
  } cases[] = {
      {"0 and 3", Constant(3), 0, true},
      {"2 and from 3 to 4", factory.CreateLinearLaw(0, 3, 1, 4), 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string trace;
    const AnalysisTrace tracing(trace);
    VekBody& guide = Corner();
    const VekListPtrVekGeometry guides = {&guide};
    const SweepPtr sweep(VekCreateFrFTopologicalSegmentSweep(&factory, &top_data, &guides));
    sweep->SetReferenceElement(factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
    sweep->SetAngularLaw(Constant(90_deg));
    VekLaw* lengths[] = {Constant(c.first), c.second};
    sweep->SetLengthLaws(lengths, 2);
    RefillTheCorner(sweep);
    const VekBody& result = Run(sweep);
    const std::vector<std::string> types = FillTypes(trace);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), "SweepSegment");
    EXPECT_EQ(types.size() == 1, c.along_master);
    EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
    EXPECT_EQ(result.GetNbDomains(), 1);
    if (c.along_master) {
      EXPECT_THAT(Area(result), IsAbout(40 * 3));
    }
  }
}

}  // namespace

namespace {

/// The fill plan follows from the kind of sweep, its guides, its laws and its reference element.
TEST_F(FillGuidePiece, ThePlanFollowsTheKindOfSweepItsGuidesAndItsLaws) {
  using korvex::sweep::FillPlan;
  using korvex::sweep::Inputs;
  using korvex::sweep::LawType;
  const korvex::sweep::FillTolerances tolerances =
      korvex::sweep::FillTwistTolerances(factory, korvex::sweep::LevelFlags(kVekNewestLevel));
  const auto wires = [&](int count) {
    VekListPtrVekGeometry list;
    for (int i = 0; i < count; ++i) list.Append(&Line({0, double(i), 0}, {20, double(i), 0}));
    return list;
  };
  const VekListPtrVekGeometry two_profiles = {&Circle(kOrigin, kX, 1), &Circle({20, 0, 0}, kX, 1)};
  const VekListPtrVekGeometry one_profile = {&Circle(kOrigin, kX, 1)};
  const VekListPtrVekGeometry no_profile;
  const struct {
    const char* name;
    VekFrFTopologicalSweepType type;
    int guides;
    const VekListPtrVekGeometry& profiles;
    bool reference;
    std::vector<VekLaw*> lengths;
    FillPlan expected;
  } cases[] = {
      {"loft without guide", kVekSweepLoft, 0, two_profiles, false, {}, {.uses_master_piece = false}},
      {"loft through three guides",
       kVekSweepLoft,
       3,
       two_profiles,
       false,
       {},
       {.guides_to_use = 2, .guide_indices = {1, 3}, .uses_second_guide = true}},
      {"segment without reference",
       kVekSweepSegment,
       1,
       no_profile,
       false,
       {Constant(2), Constant(3)},
       {.uses_master_piece = false}},
      {"segment without length on the first side",
       kVekSweepSegment,
       1,
       no_profile,
       true,
       {Constant(0), Constant(3)},
       {.master_side = 1, .tangency_mask = 2}},
      {"segment without length on the second side",
       kVekSweepSegment,
       1,
       no_profile,
       true,
       {Constant(2), Constant(0)},
       {.master_side = 2, .tangency_mask = 1}},
      {"segment whose lengths lie a few resolutions apart on both sides",
       kVekSweepSegment,
       1,
       no_profile,
       true,
       {Constant(0.01), Constant(-0.05)},
       {}},
      {"segment whose lengths change sign",
       kVekSweepSegment,
       1,
       no_profile,
       true,
       {factory.CreateLinearLaw(0, -1, 1, 1), factory.CreateLinearLaw(0, -2, 1, 2)},
       {.uses_master_piece = false}},
      {"blend without condition",
       kVekSweepBlend,
       2,
       no_profile,
       false,
       {},
       {.guides_to_use = 2,
        .uses_second_guide = true,
        .master_side = 1,
        .second_side = 2,
        .blends_along_guides = true}},
      {"standard sweep",
       kVekSweepStandard,
       1,
       one_profile,
       false,
       {},
       {.uses_master_piece = false, .checks_master_by_intersection = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs inputs(c.type, wires(c.guides), c.profiles);
    if (c.reference) inputs.reference_element = factory.CreatePlane(VekMathPlane(kOrigin, kZ));
    for (VekLaw* law : c.lengths) inputs.laws.push_back({law, LawType::kLength});
    const FillPlan plan = korvex::sweep::FillTwistAnalysis(inputs, c.guides, tolerances, true);
    EXPECT_EQ(plan.guides_to_use, c.expected.guides_to_use);
    EXPECT_EQ(plan.guide_indices, c.expected.guide_indices);
    EXPECT_EQ(plan.uses_master_piece, c.expected.uses_master_piece);
    EXPECT_EQ(plan.uses_second_guide, c.expected.uses_second_guide);
    EXPECT_EQ(plan.master_side, c.expected.master_side);
    EXPECT_EQ(plan.second_side, c.expected.second_side);
    EXPECT_EQ(plan.tangency_mask, c.expected.tangency_mask);
    EXPECT_EQ(plan.checks_master_by_intersection, c.expected.checks_master_by_intersection);
    EXPECT_EQ(plan.blends_along_guides, c.expected.blends_along_guides);
  }
}

}  // namespace

namespace {

/// A cell is traced as its kind and its persistent tag.
TEST_F(FillGuidePiece, ACellIsTracedAsItsKindAndTag) {
  const VekBody& square = Face(Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  const VekFace* face = square.GetFaces().front();
  const VekEdge* edge = square.GetEdges().front();
  const VekVertex* vertex = square.GetVertices().front();
  const auto traced = [](const VekGeometry* cell, bool blank) {
    std::string text;
    VekNoxOutput out(text);
    korvex::sweep::TraceCellWithTag(out, cell, blank);
    return text;
  };
  EXPECT_EQ(traced(face, false), VekText("f", face->GetPersistentTag()));
  EXPECT_EQ(traced(face, true), VekText("f", face->GetPersistentTag(), " "));
  EXPECT_EQ(traced(edge, false), VekText("e", edge->GetPersistentTag()));
  EXPECT_EQ(traced(vertex, false), VekText("v", vertex->GetPersistentTag()));
  EXPECT_EQ(traced(&square, false), VekText("?", square.GetPersistentTag()));
  EXPECT_EQ(traced(nullptr, true), "0x00000000 ");
}

/// A guide of a fill stands for the whole piece of the master guide it runs beside: each of its edges is made from
/// every edge of the piece, and nothing is reported unless the guide, the piece and the journal are all there.
TEST_F(FillGuidePiece, AFillGuideIsMadeFromEveryEdgeOfItsPiece) {
  const VekBody& piece = Polyline({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}});
  const VekBody& guide = Polyline({{0, 1, 0}, {1, 1, 0}, {1.5, 1.5, 0}, {2, 2, 0}});
  VekNoxJournalList report;
  korvex::sweep::FillTwistSplineReportFromGuide(&guide, &piece, nullptr);
  korvex::sweep::FillTwistSplineReportFromGuide(nullptr, &piece, &report);
  korvex::sweep::FillTwistSplineReportFromGuide(&guide, nullptr, &report);
  EXPECT_TRUE(report.GetItems().empty());
  korvex::sweep::FillTwistSplineReportFromGuide(&guide, &piece, &report);
  ASSERT_EQ(report.GetItems().size(), 3u);
  for (const VekEdge* edge : guide.GetEdges())
    EXPECT_THAT(report.FindFirsts<VekEdge>(*edge), testing::UnorderedElementsAreArray(piece.GetEdges()));
}

}  // namespace
namespace {

/// A profile of two wires is refilled wire by wire, between the borders of its own two tubes: the stretch counts both,
/// each tube is whole, open only at its ends, and each of its faces comes from the wire it was swept from.
TEST_F(FilledSweep, AProfileOfTwoWiresIsRefilledWireByWire) {
  VekBody& guide = Elbow();
  VekBody& profile = Group({Circle(kOrigin, kX, 3), Circle({0, 0, 8}, kX, 2)});
  for (const int option : {3, 5}) {
    SCOPED_TRACE(option);
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    sweep->SetFillTwist(1, option);
    VekBody& result = Run(sweep);
    const auto filled = FilledAreasOf(sweep);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(std::get<2>(filled[0]), 2);
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 2);
    for (const VekEdge* edge : result.GetFreeEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      EXPECT_TRUE(std::abs(middle.x) < 0.001 || std::abs(middle.y - 21) < 0.001) << middle.x << " " << middle.y;
    }
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
    // Each face, the fills' too, comes from an edge of the wire it was swept from: the lower tube lies within 3 of the
    // guide's plane.
    const std::vector<VekEdge*> guide_edges = guide.GetEdges();
    for (const VekFace* face : result.GetFaces()) {
      const std::vector<VekEdge*> edges = face->GetEdges();
      const bool lower =
          std::ranges::all_of(edges, [](const VekEdge* edge) { return std::abs(edge->GetMidPoint().z) < 3 + 0.001; });
      const std::vector<VekEdge*> wire = VekBody::Create(*profile.GetDomains()[lower ? 0 : 1])->GetEdges();
      std::vector<VekEdge*> from_profile = journal.FindFirsts<VekEdge>(*face);
      std::erase_if(from_profile,
                    [&](VekEdge* edge) { return std::ranges::find(guide_edges, edge) != guide_edges.end(); });
      EXPECT_THAT(from_profile, ElementsAre(testing::AnyOfArray(wire))) << edges.front()->GetMidPoint().x;
    }
  }
}

/// Below the level that fills each wire on its own, one fill takes the borders of both wires. The lofts and blends it
/// tries take one connected profile each and refuse them, so the stretch is reported unfilled without an error of the
/// run, and both tubes stay open at the borders of the cut.
TEST_F(FilledSweep, OlderLevelsFillAProfileOfTwoWiresInOneGoAndLeaveItOpen) {
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistV4 - 1));
  VekBody& guide = Elbow();
  VekBody& profile = Group({Circle(kOrigin, kX, 3), Circle({0, 0, 8}, kX, 2)});
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
  sweep->SetFillTwist(1, 3);
  sweep->SetWarningMode(VekNoxWarning::kOn);
  std::string trace;
  VekBody* run = nullptr;
  {
    const AnalysisTrace tracing(trace);
    run = &Run(sweep);
  }
  VekBody& result = *run;
  EXPECT_NE(trace.find("Domaine de profil 1/1"), std::string::npos);
  EXPECT_EQ(trace.find("Domaine de profil 1/2"), std::string::npos);
  EXPECT_NE(trace.find("Remplissage de type "), std::string::npos);
  std::vector<std::string> keys;
  for (const VekRef<VekNoxDiagnosis>& warning : sweep->GetWarnings()) keys.push_back(warning->GetKey());
  EXPECT_THAT(keys, testing::Contains("TopOpInSweepNonConnexElement_ERR_7002"));
  const auto filled = FilledAreasOf(sweep);
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(std::get<2>(filled[0]), 0);
  EXPECT_THAT(result, IsValidShell());
  // Two kept stretches of two tubes each, and free edges beside the cut as well as at the ends.
  EXPECT_EQ(result.GetNbDomains(), 4);
  int at_the_cut = 0;
  for (const VekEdge* edge : result.GetFreeEdges()) {
    const VekMathPoint middle = edge->GetMidPoint();
    at_the_cut += std::abs(middle.x) > 0.001 && std::abs(middle.y - 21) > 0.001;
  }
  EXPECT_GE(at_the_cut, 4);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
}

}  // namespace
namespace {

/// A guide that bends twice, each bend tighter than the tube: both twists are cut out and refilled in one run, and a
/// rerun with another fill option refills them afresh, listing each stretch once. With tangency guides on both sides
/// (options 3 and 4), and with none (5), each bend is filled by the first attempt, the loft tangent to what was kept:
/// its tangency guide runs through the closure of both circles, and the loft keeps it there on both.
TEST_F(FilledSweep, EachTwistOfARunIsRefilledAndARerunRefillsThemAfresh) {
  VekBody& guide = Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0}),
                          Bend({20, 21, 0}, 1, 0, 90_deg), Line({20, 22, 0}, {0, 22, 0})});
  VekBody& profile = Disc();
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
  for (const int option : {0, 5, 1, 2, 3, 4}) {
    SCOPED_TRACE(option);
    sweep->SetFillTwist(1, option);
    std::string trace;
    VekBody* run = nullptr;
    {
      const AnalysisTrace tracing(trace);
      run = &Run(sweep);
    }
    VekBody& result = *run;
    if (option >= 3) {
      std::vector<std::string> tried;
      for (std::size_t at = trace.find("Remplissage de type "); at != std::string::npos;
           at = trace.find("Remplissage de type ", at + 1))
        tried.push_back(trace.substr(at, trace.find(" UseGuides", at) - at));
      EXPECT_THAT(tried, ElementsAre("Remplissage de type Loft Tangency: 1", "Remplissage de type Loft Tangency: 1"));
    }
    const auto filled = FilledAreasOf(sweep);
    ASSERT_EQ(filled.size(), 2u);
    for (const auto& area : filled) EXPECT_EQ(std::get<2>(area), 1);
    EXPECT_LT(std::get<1>(filled[0]), std::get<0>(filled[1]));
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 1);
    // Both ends of the tube lie at x = 0, and nothing else is free.
    for (const VekEdge* edge : result.GetFreeEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      EXPECT_LT(std::abs(middle.x), 0.001) << middle.x << " " << middle.y;
    }
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
  }
}

/// A fill that its end conditions blow up far beyond its stretch is refused like one that misses its borders: a chain
/// of Beziers cut without recoil gave tangent blends whose faces ran to areas of 1e10 and were sewn in as a valid tube.
TEST_F(FilledSweep, AFillThatRunsFarFromItsStretchIsRefused) {
  const std::vector<Points> arcs = {
      {{0, 0, 0}, {-3.24235, -4.00204, 0}, {-10.129, -6.94205, 0}, {-2.07221, 2.53594, 0}},
      {{-2.07221, 2.53594, 0}, {-8.54177, 3.45341, 0}, {-0.343574, 0.777834, 0}, {-3.09396, -3.31839, 0}},
      {{-3.09396, -3.31839, 0}, {2.04244, -1.65359, 0}, {0.523551, -7.71695, 0}, {-7.77454, -8.54872, 0}}};
  std::vector<std::reference_wrapper<const VekBody>> parts;
  double polygon = 0;  // Longer than the guide.
  for (const Points& arc : arcs) {
    parts.push_back(Bezier(arc));
    for (std::size_t i = 1; i < arc.size(); ++i) polygon += arc[i].DistanceTo(arc[i - 1]);
  }
  constexpr double kRadius = 1.78065;
  VekBody& guide = Chain(parts);
  VekBody& profile = Circle(kOrigin, VekMathVector(-3.24235, -4.00204, 0).Normalized(), kRadius);
  EXPECT_TRUE(LeavesNothingBehind([&] {
    SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 0);
    sweep->SetFillTwist(1);
    VekBody* result = nullptr;
    const VekRef<VekError> error = VekCatch([&] { result = &Run(sweep); });
    sweep.reset();
    if (error) return;  // Keyed, the factory as it was.
    EXPECT_THAT(*result, IsValidShell());
    EXPECT_LT(Area(*result), 2 * 2 * kPi * kRadius * polygon);
    factory.Remove(result);
  }));
}

/// The pass advances the run's bar stretch by stretch over what is left of it once the kept stretches are swept, and
/// adds its sub-sweeps, retries included, to the run's complexity.
TEST_F(FilledSweep, ThePassAdvancesTheBarByStretchAndCountsItsAttempts) {
  VekBody& guide = Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0}),
                          Bend({20, 21, 0}, 1, 0, 90_deg), Line({20, 22, 0}, {0, 22, 0})});
  const SweepPtr sweep = Sweep(Disc(), guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
  std::vector<int> bar;
  sweep->SetProgressBarFunction([&bar](int progress, int maximum) {
    EXPECT_EQ(maximum, 100);
    bar.push_back(progress);
    return true;
  });
  const auto count = [](const std::string& text, std::string_view line) {
    std::size_t found = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
    return found;
  };
  // Each bend is filled by its first attempt with option 3; the defaults try more than one record.
  for (const int option : {3, 0}) {
    SCOPED_TRACE(option);
    sweep->SetFillTwist(1, option);
    bar.clear();
    std::string trace;
    {
      const AnalysisTrace tracing(trace);
      Run(sweep);
    }
    // Half of the last fifth for each of the two stretches, then the end of the run.
    EXPECT_THAT(bar, ElementsAre(20, 80, 90, 100, 100));
    const std::size_t attempts = count(trace, "{Passe essai");
    if (option == 3) {
      EXPECT_EQ(attempts, 2u);
    }
    EXPECT_EQ(count(trace, "Run complexity + "), 1u);
    EXPECT_NE(trace.find(VekText("Run complexity + ", attempts, " = ", attempts, "\n")), std::string::npos) << trace;
  }
}

}  // namespace
namespace {

/// A fill between two open borders counts only where each of its sides joins an end of one border to the same end of
/// the other, however many edges the side has; a strip whose sides cross does not.
TEST_F(FillGuidePiece, AStripJoinsTheSameEndsOfItsBorders) {
  using korvex::sweep::FillTwistJoinsBorderEnds;
  const VekFrFCompositeCurveRef first = Curve(Line({0, 0, 0}, {0, 1, 0}));
  const VekFrFCompositeCurveRef second = Curve(Line({5, 0, 0}, {5, 1, 0}));
  const auto boundary = [&](std::initializer_list<Points> chains) {
    std::vector<const VekEdge*> edges;
    for (const VekBody* border : {&Line({0, 0, 0}, {0, 1, 0}), &Line({5, 0, 0}, {5, 1, 0})})
      edges.push_back(border->GetEdges().front());
    for (const Points& chain : chains) {
      for (const VekEdge* edge : Polyline(chain).GetEdges()) edges.push_back(edge);
    }
    return edges;
  };
  const std::array<const VekFrFCompositeCurve*, 2> borders = {first.Get(), second.Get()};
  EXPECT_TRUE(FillTwistJoinsBorderEnds(boundary({{{0, 0, 0}, {5, 0, 0}}, {{0, 1, 0}, {5, 1, 0}}}), borders, 1e-6));
  EXPECT_TRUE(
      FillTwistJoinsBorderEnds(boundary({{{5, 0, 0}, {2, -1, 0}, {0, 0, 0}}, {{0, 1, 0}, {5, 1, 0}}}), borders, 1e-6));
  EXPECT_FALSE(FillTwistJoinsBorderEnds(boundary({{{0, 0, 0}, {5, 1, 0}}, {{0, 1, 0}, {5, 0, 0}}}), borders, 1e-6));
  // A side that stops short of the other border joins nothing.
  EXPECT_FALSE(FillTwistJoinsBorderEnds(boundary({{{0, 0, 0}, {4, 0, 0}}, {{0, 1, 0}, {5, 1, 0}}}), borders, 1e-6));
}

}  // namespace
