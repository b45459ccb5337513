#include <vek/base/levels.h>
#include <vek/topology/topology.h>

#include <functional>
#include <map>
#include <tuple>

#include "kit/journal.h"
#include "sweep_fixture.h"

namespace {

/// Tubes and strips swept round bends tighter than themselves, cut out where they twist and refilled: whatever the
/// fill option, a run gives a valid body whose refilled stretches are sewn, or a keyed error.
class FillReview : public SweepFixture {
 protected:
  VekBody& Bend(const VekMathPoint& center, double radius, double start_angle, double end_angle) {
    return Arc(VekMathPlane(center, kX, kY), radius, start_angle, end_angle);
  }
  /// Along x for 20, round a quarter circle of radius 1, and along y for 20.
  VekBody& Elbow() {
    return Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0})});
  }
  /// The elbow and a second bend back along -x.
  VekBody& TwoBends() {
    return Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0}),
                  Bend({20, 21, 0}, 1, 0, 90_deg), Line({20, 22, 0}, {0, 22, 0})});
  }
  /// The elbow, then a bend up along z.
  VekBody& BendsOutOfPlane() {
    return Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0}),
                  Arc(VekMathPlane({21, 21, 1}, kY, kZ), 1, -90_deg, 0), Line({21, 22, 1}, {21, 22, 21})});
  }
  /// A rounded rectangle whose corners are tighter than the tube.
  VekBody& RoundedRectangle() {
    return Chain({Line({0, 0, 0}, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 11, 0}),
                  Bend({20, 11, 0}, 1, 0, 90_deg), Line({20, 12, 0}, {0, 12, 0}), Bend({0, 11, 0}, 1, 90_deg, 180_deg),
                  Line({-1, 11, 0}, {-1, 1, 0}), Bend({0, 1, 0}, 1, 180_deg, 270_deg)});
  }
  /// A half circle of radius 3 over the start of the guides, from +y to -y.
  VekBody& Arch() { return Arc(VekMathPlane(kOrigin, kY, kZ), 3, 0, 180_deg); }

  using Areas = std::vector<std::tuple<double, double, int>>;
  static Areas FilledAreasOf(const SweepPtr& sweep) {
    VekRawColldouble starts;
    VekRawColldouble ends;
    VekRawCollint results;
    Adapter(sweep).GetFilledAreas(starts, ends, results);
    Areas areas;
    for (int i = 1; i <= starts.Size(); ++i) areas.emplace_back(starts[i], ends[i], results[i]);
    return areas;
  }

  /// The number of chains that the free edges of a body make.
  static int CountFreeChains(const VekBody& body) {
    std::map<const VekVertex*, const VekVertex*> parent;
    const auto root = [&](const VekVertex* vertex) {
      while (parent.at(vertex) != vertex) vertex = parent.at(vertex);
      return vertex;
    };
    for (const VekEdge* edge : body.GetFreeEdges()) {
      for (const VekVertex* vertex : edge->GetVertices()) parent.emplace(vertex, vertex);
      parent[root(edge->GetStartVertex())] = root(edge->GetEndVertex());
    }
    int chains = 0;
    for (const auto& [vertex, up] : parent) chains += vertex == up ? 1 : 0;
    return chains;
  }
};

}  // namespace

namespace {

/// Each stretch that a run reports refilled is sewn to what was kept on both sides, and a stretch that it reports
/// left open leaves the tube in one more piece; fill modes and options are changed between reruns of one sweep.
TEST_F(FillReview, EveryRefilledStretchIsSewnAndEveryOpenOneIsAGap) {
  struct Case {
    const char* name;
    VekBody& guide;
    VekBody& profile;
    bool closed_guide = false;
    bool open_profile = false;
  };
  const Case cases[] = {
      {"elbow, centred circle", Elbow(), Circle(kOrigin, kX, 3)},
      {"elbow, circle above the guide", Elbow(), Circle({0, 0, 1}, kX, 3)},
      {"elbow, circle inside the bend", Elbow(), Circle({0, 1.5, 0}, kX, 3)},
      {"elbow, circle outside the bend", Elbow(), Circle({0, -1.5, 0}, kX, 3)},
      {"elbow, circle beside the guide", Elbow(), Circle({0, 0, 4}, kX, 3)},
      {"elbow, square", Elbow(), Polygon({{0, -2, -2}, {0, 2, -2}, {0, 2, 2}, {0, -2, 2}})},
      {"two bends", TwoBends(), Circle(kOrigin, kX, 3)},
      {"bends out of plane", BendsOutOfPlane(), Circle(kOrigin, kX, 3)},
      {"bends 3 apart",
       Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 4, 0}),
              Bend({20, 4, 0}, 1, 0, 90_deg), Line({20, 5, 0}, {0, 5, 0})}),
       Circle(kOrigin, kX, 3)},
      {"S of two bends",
       Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Bend({22, 1, 0}, 1, 90_deg, 180_deg),
              Line({22, 2, 0}, {40, 2, 0})}),
       Circle(kOrigin, kX, 3)},
      {"zigzag",
       Chain({Line(kOrigin, {10, 0, 0}), Bend({10, 1, 0}, 1, -90_deg, 0), Line({11, 1, 0}, {11, 9, 0}),
              Bend({12, 9, 0}, 1, 90_deg, 180_deg), Line({12, 10, 0}, {22, 10, 0})}),
       Circle(kOrigin, kX, 2)},
      {"a turn of a spiral",
       Bezier({{0, 0, 0}, {10, 0, 0}, {11, 1, 0.5}, {10, 2, 1}, {9, 1, 1.5}, {10, 0, 2}, {20, 0, 2}}),
       Circle(kOrigin, kX, 2)},
      {"starts in a bend", Chain({Bend({0, 1, 0}, 1, -60_deg, 0), Line({1, 1, 0}, {1, 21, 0})}),
       Circle({std::cos(-60_deg), 1 + std::sin(-60_deg), 0}, {-std::sin(-60_deg), std::cos(-60_deg), 0}, 3)},
      {"ends in a bend", Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, -30_deg)}),
       Circle(kOrigin, kX, 3)},
      {"parabola", Bezier({{-30, 90, 0}, {0, -90, 0}, {30, 90, 0}}), Circle({-30, 90, 0}, {1, -6, 0}, 10)},
      {"closed guide, circle off centre", RoundedRectangle(), Circle({10, 0, 1.5}, kX, 2), true},
      {"elbow, open arch", Elbow(), Bezier({{0, 3, 0}, {0, 0, 6}, {0, -3, 0}}), false, true},
      {"two bends, segment across", TwoBends(), Line({0, -3, 0}, {0, 3, 0}), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(c.profile, c.guide);
      sweep->SetUntwistMode(kVekSweepUntwistCut, 3);
      for (const int mode : {1, 2}) {
        for (const int option : {0, 1, 2, 3, 4, 5}) {
          SCOPED_TRACE(testing::Message() << "mode " << mode << " option " << option);
          sweep->SetFillTwist(mode, option);
          VekBody& result = Run(sweep);
          EXPECT_THAT(result, IsValidShell());
          const Areas areas = FilledAreasOf(sweep);
          EXPECT_FALSE(areas.empty());
          // A stretch at an end of the guide that is not refilled only shortens the tube.
          int gaps = 0;
          for (const auto& [start, end, filled] : areas) gaps += filled == 0 && start > 0 && end < 1 ? 1 : 0;
          // A piece of tube is free at its two ends, a piece of strip all round; a closed band at its two sides.
          const int pieces = c.closed_guide ? std::max(gaps, 1) : gaps + 1;
          const int chains = c.closed_guide && gaps == 0 ? (c.open_profile ? 2 : 0) : pieces * (c.open_profile ? 1 : 2);
          EXPECT_EQ(result.GetNbDomains(), pieces);
          EXPECT_EQ(CountFreeChains(result), chains);
          EXPECT_TRUE(AccountsForBorders(journal, result, {&c.guide, &c.profile}));
          factory.Remove(&result);
        }
      }
    }));
  }
}

/// A strip refilled round a bend keeps its two sides apart: each side of the fill runs from the end of one border to
/// the same end of the other, also for half circles, whose chords lie square to each other across a right angle.
TEST_F(FillReview, AnOpenHalfCircleIsRefilledWithoutCrossingItsSides) {
  struct Case {
    const char* name;
    VekBody& guide;
    VekBody& profile;
    std::function<bool(const VekMathPoint&)> inside;  // The side of the guide where the profile starts.
  };
  const Case cases[] = {
      {"elbow", Elbow(), Arch(), [](const VekMathPoint& p) { return p.y > 0 && p.x < 21; }},
      {"closed guide", RoundedRectangle(), Arc(VekMathPlane({10, 0, 0}, kY, kZ), 2, 0, 180_deg),
       [](const VekMathPoint& p) { return p.x > -1 && p.x < 21 && p.y > 0 && p.y < 12; }},
  };
  for (const Case& c : cases) {
    const SweepPtr sweep = Sweep(c.profile, c.guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 3);
    for (const int option : {0, 1, 2, 3, 4, 5}) {
      SCOPED_TRACE(testing::Message() << c.name << " option " << option);
      sweep->SetFillTwist(1, option);
      VekBody* result = nullptr;
      const VekRef<VekError> error = VekCatch([&] {
        sweep->Run();
        result = sweep->GetResult();
      });
      EXPECT_FALSE(error) << error->GetMessage();
      if (error) continue;
      for (const auto& area : FilledAreasOf(sweep)) EXPECT_EQ(std::get<2>(area), 1);
      // The sides of the strip lie in the plane of the guide, and each stays on its side of it.
      for (const VekEdge* edge : result->GetFreeEdges()) {
        if (std::abs(edge->GetMidPoint().z) > 1e-6) continue;
        const bool side = c.inside(edge->GetStartPoint());
        EXPECT_EQ(c.inside(edge->GetMidPoint()), side);
        EXPECT_EQ(c.inside(edge->GetEndPoint()), side);
      }
      factory.Remove(result);
    }
  }
}

/// A twist that reaches an end of the guide is refilled from the kept border to the guide's own section at that end,
/// so the tube runs the whole guide: one shell, free only at the guide's ends, and journalled to the caller's inputs.
TEST_F(FillReview, ATwistAtAnEndOfTheGuideIsRefilledToThatEnd) {
  struct Case {
    const char* name;
    VekBody& guide;
    VekBody& profile;
  };
  const Case cases[] = {
      {"starts in a bend", Chain({Bend({0, 1, 0}, 1, -60_deg, 0), Line({1, 1, 0}, {1, 21, 0})}),
       Circle({std::cos(-60_deg), 1 + std::sin(-60_deg), 0}, {-std::sin(-60_deg), std::cos(-60_deg), 0}, 3)},
      {"ends in a bend", Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, -30_deg)}),
       Circle(kOrigin, kX, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SweepPtr sweep = Sweep(c.profile, c.guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 3);
    sweep->SetFillTwist(1);
    VekBody& result = Run(sweep);
    const Areas areas = FilledAreasOf(sweep);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(std::get<2>(areas[0]), 1);
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 1);
    EXPECT_TRUE(AccountsForBorders(journal, result, {&c.guide, &c.profile}));
    // Both ends of the tube lie on the ends of the guide.
    const VekMathPoint ends[] = {c.guide.GetEdges().front()->GetStartPoint(), c.guide.GetEdges().back()->GetEndPoint()};
    for (const VekEdge* edge : result.GetFreeEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      EXPECT_TRUE(std::ranges::any_of(ends, [&](const VekMathPoint& end) { return middle.DistanceTo(end) < 3.001; }))
          << middle.x << " " << middle.y << " " << middle.z;
    }
  }
}

}  // namespace

namespace {

/// Two half circles whose chords lie square to each other say nothing of how they run; the blend then keeps the way
/// each wire runs, here that of a wire made of a reversed edge.
TEST_F(FillReview, ABlendKeepsTheWayOfSectionsWhoseChordsAreSquare) {
  VekBody& first = Arc(VekMathPlane({17, 0, 0}, kY, kZ), 3, 0, 180_deg);
  VekBody& natural = Arc(VekMathPlane({21, 4, 0}, kX, kZ), 3, 0, 180_deg);
  const std::vector<VekOrientedEdge> reversed = {VekOrientedEdge{natural.GetEdges().front(), 1}.Reversed()};
  VekBody& second = *VekBody::Create(*VekWire::Create(factory, reversed));
  const VekListPtrVekGeometry profiles = {&first, &second};
  const SweepPtr sweep(VekCreateFrFTopologicalBlendSweep(&factory, &top_data, &profiles));
  Adapter(sweep).SetNoSpineBlend(1);
  const VekBody& result = Run(sweep);
  EXPECT_THAT(result, IsValidShell());
  // The sides join (17, 3, 0) to (18, 4, 0) and (17, -3, 0) to (24, 4, 0).
  const auto joins = [&](const VekMathPoint& a, const VekMathPoint& b) {
    return std::ranges::any_of(result.GetFreeEdges(), [&](const VekEdge* edge) {
      const VekMathPoint s = edge->GetStartPoint();
      const VekMathPoint e = edge->GetEndPoint();
      return (s.DistanceTo(a) < 1e-6 && e.DistanceTo(b) < 1e-6) || (s.DistanceTo(b) < 1e-6 && e.DistanceTo(a) < 1e-6);
    });
  };
  EXPECT_TRUE(joins({17, 3, 0}, {18, 4, 0}));
  EXPECT_TRUE(joins({17, -3, 0}, {24, 4, 0}));
}

}  // namespace

namespace {

/// Whatever the bend's radius, the recoil, the level or the number of wires of the profile, a run either fails with a
/// keyed error and leaves the factory as it was, or gives a valid shell whose free edges are those that its list of
/// filled areas says: every wire's tube is whole across a refilled stretch and open across one reported unfilled.
TEST_F(FillReview, TheFilledAreasMatchTheFreeEdgesOverBendsRecoilsLevelsAndWires) {
  struct Case {
    std::string name;
    VekBody& guide;
    VekBody& profile;
    int wires = 1;
    bool open_profile = false;
    short level = GetHDXNoxLevel();
    bool closed_guide = false;
  };
  const auto elbow = [&](double radius) -> VekBody& {
    return Chain({Line(kOrigin, {20, 0, 0}), Bend({20, radius, 0}, radius, -90_deg, 0),
                  Line({20 + radius, radius, 0}, {20 + radius, 20 + radius, 0})});
  };
  const short older = VekNoxVersionLevel_Sweep_FillTwistV4 - 1;
  std::vector<Case> cases;
  for (const double radius : {0.5, 1.0, 2.5})
    cases.push_back({VekText("elbow of radius ", radius), elbow(radius), Circle(kOrigin, kX, 3)});
  for (const short level : {GetHDXNoxLevel(), older})
    cases.push_back({VekText("two circles at level ", level), elbow(1),
                     Group({Circle(kOrigin, kX, 3), Circle({0, 0, 8}, kX, 2)}), 2, false, level});
  cases.push_back({"segment", elbow(1), Line({0, -3, 0}, {0, 3, 0}), 1, true});
  cases.push_back({"closed guide, two circles", RoundedRectangle(),
                   Group({Circle({10, 0, 0}, kX, 2), Circle({10, 0, 5}, kX, 1.5)}), 2, false, GetHDXNoxLevel(), true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(c.level));
    // The operator keeps its prepared inputs between runs: the factory is compared once it is gone.
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(c.profile, c.guide);
      const bool gathers = c.level < VekNoxVersionLevel_Sweep_FillTwistV4;
      for (const int recoil : {0, 5}) {
        sweep->SetUntwistMode(kVekSweepUntwistCut, recoil);
        for (const int mode : {1, 2}) {
          for (const int option : {0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << "recoil " << recoil << " mode " << mode << " option " << option);
            sweep->SetFillTwist(mode, option);
            {
              VekBody* result = nullptr;
              const VekRef<VekError> error = VekCatch([&] {
                sweep->Run();
                result = sweep->GetResult();
              });
              if (error) {
                EXPECT_FALSE(error->GetKey().empty()) << error->GetMessage();
                continue;
              }
              if (!result) {
                ADD_FAILURE() << "a run without error gives no result";
                continue;
              }
              EXPECT_THAT(*result, IsValidShell());
              int gaps = 0;
              bool across_closure = false;
              for (const auto& [start, end, filled] : FilledAreasOf(sweep)) {
                if (filled != 0) {
                  EXPECT_EQ(filled, gathers ? 1 : c.wires) << start << " " << end;
                }
                // A stretch across the closure of a closed guide starts before 0 and is listed again last.
                across_closure = across_closure || (start < 0 && filled == 0);
                gaps += filled == 0 && (c.closed_guide || (start > 0 && end < 1)) ? 1 : 0;
              }
              if (across_closure) --gaps;
              // A piece of tube is free at its two ends, a piece of strip all round; a closed band at its two sides.
              const int pieces = c.closed_guide ? std::max(gaps, 1) : gaps + 1;
              const int chains =
                  c.closed_guide && gaps == 0 ? (c.open_profile ? 2 : 0) : pieces * c.wires * (c.open_profile ? 1 : 2);
              EXPECT_EQ(result->GetNbDomains(), pieces * c.wires);
              EXPECT_EQ(CountFreeChains(*result), chains);
              EXPECT_TRUE(AccountsForBorders(journal, *result, {&c.guide, &c.profile}));
              factory.Remove(result);
            }
          }
        }
      }
    }));
  }
}

}  // namespace
