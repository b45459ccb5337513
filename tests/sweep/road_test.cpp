/*
 * Checks the road section engine in two ways: inside a full sweep, by the area, points and journal
 * of the resulting shell, and on its own, by the corners of the section it evaluates. Road makes a
 * sweep and leaves its engine in the fixture, so that laws and modes can still be changed before
 * Run. LoneEngine supplies the moving frame itself and needs no sweep. Both take their laws
 * through SetLaws, with angles in degrees.
 */
#include <korvex/sweep/road_sweep.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/object_stream.h>

#include "kit/errors.h"
#include "kit/journal.h"
#include "kit/replay.h"
#include "sweep_fixture.h"

namespace {

using Engine = VekSweepSolverEngineRoad;
using enum Engine::RoadDesignLawType;
using enum Engine::RoadDesignMode;
using LawValues = std::vector<std::pair<Engine::RoadDesignLawType, double>>;

double Tan(double degrees) { return std::tan(VekDegreesToRadians(degrees)); }

class RoadTest : public SweepFixture {
 protected:
  // The number of pieces has to fit the section that the laws describe, though two level lanes may
  // share one piece. Each call replaces profile and engine, so these refer to the last road made.
  SweepPtr Road(VekBody& guide, int pieces, const LawValues& laws, VekBody* second = nullptr) {
    engine = nullptr;
    profile = &Cut(Line({0, 5, 0}, {0, -5, 0}), pieces);
    // The engine comes back through the last argument, which is why it can be dereferenced on the
    // next line.
    SweepPtr sweep(VekCreateFrFTopologicalRoadSweep(&factory, &top_data, &guide, second, profile, engine));
    SetLaws(*engine, laws);
    return sweep;
  }

  // Takes the interface type, so it serves the engine of a sweep as well as a lone one. Setting a
  // type again replaces its earlier law.
  void SetLaws(VekSweepSolverEngineRoadInt& target, const LawValues& laws) {
    for (const auto& [type, value] : laws) target.SetLaw(type, Constant(value));
  }

  /// An engine along x on its own, whose side 1 is +y.
  std::unique_ptr<Engine> LoneEngine(int pieces, const LawValues& laws) {
    auto lone = std::make_unique<Engine>(&factory, nullptr, &straight, pieces);
    const VekFrFCompositeCurveRef spine = CreateCompositeCurve(std::vector{VekFrFArc::Of(CurveOf(straight))});
    // No sweep is there to supply a frame. Viewing along z makes the second section coordinate the
    // height.
    lone->SetMovingFrame(CreateMovingFrame(*spine, {.viewing_direction = VekMathK}), nullptr);
    SetLaws(*lone, laws);
    return lone;
  }

  // Corners are given as (y, z) from side 1 to side 2. Ratio 0.5 of the guide, which is 100 long,
  // puts the section at x = 50.
  static void ExpectSection(Engine& lone, const std::vector<VekMathPoint2D>& corners) {
    const VekFrFCompositeCurveRef section = lone.EvalCompositeCurve(0.5);
    // A chain of n arcs has n + 1 corners. Stopping here on a mismatch keeps GetArc below within
    // range.
    ASSERT_EQ(section->GetArcs().size() + 1, corners.size());
    for (int i = 0; i < std::ssize(corners); ++i) {
      EXPECT_THAT(i == 0 ? section->GetStartPoint() : section->GetArc(i - 1).GetEndPoint(),
                  IsAt({50, corners[i].x, corners[i].y}))
          << "corner " << i;
    }
  }

  // Equal angles on both sides make one plane that falls towards side 1: at 2 degrees, y = 5 lies
  // 5 * tan(2) = 0.1746 below the guide and y = -5 as much above it.
  const LawValues kSloped = {{RoadLawLength1, 5}, {RoadLawLength2, 5}, {RoadLawAngle1, 2}, {RoadLawAngle2, 2}};
  VekBody& straight = Line(kOrigin, {100, 0, 0});
  VekBody* profile = nullptr;
  VekSweepSolverEngineRoadInt* engine = nullptr;
};

TEST_F(RoadTest, CrossSlopeOnAStraightGuide) {
  const SweepPtr sweep = Road(straight, 2, kSloped);
  EXPECT_TRUE(RunsAndReplays(*sweep));
  const VekBody& road = *sweep->GetResult();
  EXPECT_THAT(road, IsValidShell());
  // Widths are horizontal, so the area is 100 * 10 / cos(2 degrees) = 1000.610.
  EXPECT_NEAR(Area(road), 1000.610, 1e-3);
  EXPECT_LT(Distance({30, 5, -0.174604}, road) + Distance({70, -5, 0.174604}, road), 1e-5);
  EXPECT_TRUE(AccountsForBorders(journal, road, {&straight, profile}));

  // In rail mode the same laws give a section 10 long along its slope, hence 1000 and not
  // 1000.610.
  engine->SetMode(RoadModeRail);
  EXPECT_NEAR(Area(Run(sweep)), 1000, 1e-3);
}

TEST_F(RoadTest, FollowsCurvedClimbingAndClosedGuides) {
  const LawValues level = {{RoadLawLength1, 5}, {RoadLawLength2, 5}};
  EXPECT_THAT(Area(Run(Road(GuideB(), 2, level))), IsAbout(865.967));
  // The ring lies between the radii 25 and 35: (35 * 35 - 25 * 25) * pi = 600 * pi.
  EXPECT_THAT(Area(Run(Road(Circle(kOrigin, kZ, 30), 1, level))), IsAbout(600 * kPi));
  VekBody& ramp = Cut(Bezier({{0, 0, 0}, {30, 0, 0}, {50, 30, 12}, {80, 30, 12}}), 3);
  const VekBody& road = Run(Road(ramp, 2, level));
  EXPECT_THAT(road, IsValidShell());
  // The ramp ends running along x, so the road's edge there is 5 further in y at the same height
  // of 12.
  EXPECT_LT(MaxDistance(ramp, road) + Distance({80, 35, 12}, road), 1e-3);
}

TEST_F(RoadTest, LawsRunAlongTheWholeSpineUnlessTold) {
  // The guide covers only x = 20 to 60 of the spine set below, so a law reads differently on the
  // guide than on the spine. Side 2 gives 4 * 40 = 160 either way.
  const SweepPtr sweep = Road(Line({20, 0, 0}, {60, 0, 0}), 2, {{RoadLawLength2, 4}});
  engine->SetLaw(RoadLawLength1, VekLawUtilities(factory).CreatePiecewiseLinearLaw(std::array{0.0, 0.4, 1.0},
                                                                                   std::array{2.0, 6.0, 6.0}));
  sweep->SetSpine(&straight);
  // On the full spine the width grows from 4 at x = 20 to 6 at x = 40, which gives 5 * 20 = 100,
  // then stays at 6 for 20 more, which gives 120.
  EXPECT_THAT(Area(Run(sweep)), IsAbout(160 + 100 + 120));
  engine->SetLawsDefinedOnFullSpine(0);
  // On the guide alone the width grows from 2 to 6 over 0.4 * 40 = 16, which gives 64, then stays
  // at 6 over 24, which gives 144.
  EXPECT_THAT(Area(Run(sweep)), IsAbout(160 + 64 + 144));
}

TEST_F(RoadTest, CentralGuideModeJoinsTwoGuides) {
  const SweepPtr sweep = Road(straight, 1, {}, &Line({0, -6, 0}, {100, -10, 0}));
  engine->SetMode(RoadModeCentralGuide);
  // The gap between the guides widens from 6 to 10, on average 8 over a length of 100.
  EXPECT_THAT(Area(Run(sweep)), IsAbout(800));
}

TEST_F(RoadTest, PivotsPlaceTheSection) {
  // The height gained per unit of width at 10 degrees; lanes 4 and 3 wide therefore differ by 7 *
  // t from edge to edge.
  const double t = Tan(10);
  const LawValues lanes = {{RoadLawLength1, 4}, {RoadLawLength2, 3}};
  // Angles of opposite sign make a roof. Rotate picks the corner that stays at height 0: side 1
  // for 2 and 5, side 2 for 3, the middle for 7. The main angle widens the lower side, whose outer
  // corner stays at 0 while the middle keeps its height. The offset moves the middle square to the
  // slope: 2 at 30 degrees is (-1, sqrt(3)).
  const struct {
    LawValues laws;
    std::vector<VekMathPoint2D> corners;
  } cases[] = {
      {{{RoadLawAngle1, 10}, {RoadLawAngle2, -10}, {RoadLawZ, 1}}, {{4, 1 - 4 * t}, {0, 1}, {-3, 1 - 3 * t}}},
      {{{RoadLawAngle1, 10}, {RoadLawAngle2, 10}, {RoadLawRotate, 2}}, {{4, 0}, {0, 4 * t}, {-3, 7 * t}}},
      {{{RoadLawAngle1, 10}, {RoadLawAngle2, 10}, {RoadLawRotate, 3}}, {{4, 7 * t}, {0, 3 * t}, {-3, 0}}},
      {{{RoadLawAngle1, 10}, {RoadLawAngle2, 10}, {RoadLawRotate, 5}}, {{4, 0}, {0, -4 * t}, {-3, -7 * t}}},
      {{{RoadLawAngle1, 10}, {RoadLawRotate, 7}}, {{4, -4 * t}, {0, 0}, {-3, 0}}},
      {{{RoadLawMainAngle, -10}, {RoadLawExtraWidth, 1}}, {{5, 0}, {0, 4 * t}, {-3, 7 * t}}},
      {{{RoadLawMainAngle, 10}, {RoadLawExtraWidth, 1}}, {{4, 7 * t}, {0, 3 * t}, {-4, 0}}},
      {{{RoadLawAngle1, 30}, {RoadLawAngle2, 30}, {RoadLawOffset, 2}},
       {{3, std::sqrt(3) - 4 * Tan(30)}, {-1, std::sqrt(3)}, {-4, std::sqrt(3) + 3 * Tan(30)}}},
      {{{RoadLawExtraWidth1, 2}, {RoadLawExtraAngle1, 10}}, {{6, -2 * t}, {4, 0}, {0, 0}, {-3, 0}}},
      {{{RoadLawExtraWidth1, 2}, {RoadLawExtraWidth2, 1}}, {{6, 0}, {4, 0}, {-3, 0}, {-4, 0}}},
  };
  for (const auto& [laws, corners] : cases) {
    SCOPED_TRACE(testing::PrintToString(laws));
    // The polyline gets one piece fewer than there are corners. In the last case the two level
    // lanes share a piece, so the middle is no corner.
    const auto lone = LoneEngine(static_cast<int>(corners.size()) - 1, lanes);
    SetLaws(*lone, laws);
    ExpectSection(*lone, corners);
  }
}

TEST_F(RoadTest, ListsDivideLanesAndExtraZones) {
  const auto lone = LoneEngine(6, {{RoadLawLength1, 99}, {RoadLawLength2, 3}, {RoadLawExtraWidth1, 1}});
  // The list replaces the 99 set before. It is read from the outside in on side 1: the extra zone
  // ends at 4, then lanes of 1 and 3 lead to 0.
  lone->SetLaw(RoadLawLength1, VekRawCollPV{Constant(1), Constant(3)});
  lone->SetLaw(RoadLawExtraWidth2, VekRawCollPV{Constant(2), Constant(1)});
  // Widths and angles pair up by position, outwards from -3: 2 wide at 45 degrees climbs to 2,
  // then 1 wide at -45 degrees falls to 1.
  lone->SetLaw(RoadLawExtraAngle2, VekRawCollPV{Constant(45), Constant(-45)});
  ExpectSection(*lone, {{5, 0}, {4, 0}, {3, 0}, {0, 0}, {-3, 0}, {-5, 2}, {-6, 1}});
}

TEST_F(RoadTest, CrownLiesBetweenTheLanes) {
  const auto lone = LoneEngine(4, {{RoadLawLength1, 4},
                                   {RoadLawLength2, 4},
                                   {RoadLawCrownLength1, 1},
                                   {RoadLawCrownLength2, 2},
                                   {RoadLawMidTravelAngle1, 45},
                                   {RoadLawMidCrownAngle2, 45}});
  lone->SetMode(RoadModeCrown);
  // The lanes start where the crown ends, at 1 and -2, so they reach 5 and -6. At 45 degrees the
  // one falls by 4 from height 2 and the other climbs by 4.
  ExpectSection(*lone, {{5, -2}, {1, 2}, {0, 1}, {-2, 2}, {-6, 6}});
}

TEST_F(RoadTest, APolylineThatDoesNotMatchTheProfileIsAnInputError) {
  // The sloped laws make two pieces, so one count is odd by one and the other by more.
  for (const int pieces : {3, 5}) {
    const auto lone = LoneEngine(pieces, kSloped);
    const VekRef<VekError> error = VekCatch([&] { lone->EvalForm(0.5); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetId(), VekKorvexInputError::kBadInput);
  }
  // Within a sweep, an input error of the layers beneath leaves as the sweep's internal error.
  SweepPtr sweep = Road(straight, 3, kSloped);
  EXPECT_TRUE(FailsCleanly([&] { Run(SweepPtr(std::move(sweep))); }, "TopOpInSweepInternalError_ERR_7504"));
}

TEST_F(RoadTest, SteepSlopesWidenTheRoadUntilAVerticalOneDefinesNoSection) {
  // Widths are horizontal: each lane's slope is 5 / cos(angle) long, and an angle is taken modulo a full turn.
  for (const auto& [angle, area] : {std::pair{60.0, 2000.0},
                                    {89.0, 1000 / std::cos(VekDegreesToRadians(89))},
                                    {135.0, 1000 * std::sqrt(2)},
                                    {400.0, 1000 / std::cos(VekDegreesToRadians(40))}}) {
    // The area is 1000 / |cos(angle)|: 60 degrees doubles it, 135 gives 1000 * sqrt(2), and 400
    // counts as 40.
    const LawValues laws = {{RoadLawLength1, 5}, {RoadLawLength2, 5}, {RoadLawAngle1, angle}, {RoadLawAngle2, angle}};
    EXPECT_THAT(Area(Run(Road(straight, 2, laws))), IsAbout(area)) << angle;
  }
  // The laws are accepted as they are set; the vertical lane, whose cosine is 0, is refused only
  // when the sweep runs.
  const SweepPtr vertical =
      Road(straight, 2, {{RoadLawLength1, 5}, {RoadLawLength2, 5}, {RoadLawAngle1, 2}, {RoadLawAngle2, 90}});
  EXPECT_THAT([&] { vertical->Run(); }, ThrowsKey("GeoOpInSweepUndefinedSection"));
}

TEST_F(RoadTest, OwnedLawsGoWithTheEngineThoughUsedTwice) {
  static_assert(!std::is_copy_constructible_v<Engine>);
  EXPECT_TRUE(LeavesNothingBehind([&] {
    // The engine lives inside the lambda, so it is gone before the check looks at what remains.
    // The same law stands in three places, once beside a null entry.
    Engine owner(&factory, nullptr, &straight, 2);
    VekLaw* width = Constant(5);
    owner.SetLaw(RoadLawLength1, width);
    owner.SetLaw(RoadLawLength2, width);
    owner.SetLaw(RoadLawExtraWidth1, VekRawCollPV{width, nullptr});
    // Ownership is declared after the laws were set and still has to cover them.
    owner.SetCycleLife(Engine::RoadCycleLifeOwned);
  }));
}

TEST_F(RoadTest, LoadsIntoALargerFactoryWithItsLengthsRescaledOnce) {
  const auto written = LoneEngine(2, {});
  VekLaw* shared = Constant(5);
  for (const auto type : {RoadLawLength1, RoadLawLength2, RoadLawAngle1}) written->SetLaw(type, shared);
  written->SetMode(RoadModeRail);
  VekNoxStream stream;
  const std::vector<VekGeometry*> inputs = written->GetListOfInputObjects();
  // The guide goes into the stream ahead of the engine that refers to it, and is read back in the
  // same order.
  WriteGeometryKa(stream, std::vector<const VekGeometry*>(inputs.begin(), inputs.end()));
  written->WriteAllInput(stream);

  VekGeoFactory larger(2);
  VekNoxStream record(stream.GetBytes());
  ReadGeometryKa(record, larger);
  const std::unique_ptr<VekSweepSolverEngine> loaded(VekLoadInFactoryVekSweepSolverEngineRoadInt(&larger, record));
  ASSERT_TRUE(loaded);
  std::vector<double> values;
  for (const VekLaw* law : loaded->GetLaws().laws) values.push_back(law->Eval(0));
  // Both lengths double in the factory of scale 2 and the angle stays 5, although all three shared
  // one law. Scaling that law once per use would have given 20.
  EXPECT_THAT(values, testing::ElementsAre(10, 10, 5));
  std::string text;
  VekNoxOutput dump(text);
  loaded->Dump(dump);
  EXPECT_THAT(text, testing::AllOf(testing::HasSubstr("2 (Rail)"), testing::HasSubstr(" Replay version   : 10")));
}

}  // namespace
