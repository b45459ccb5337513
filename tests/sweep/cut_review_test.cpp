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
      const SweepPtr sweep = Sweep(profile, guide);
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
