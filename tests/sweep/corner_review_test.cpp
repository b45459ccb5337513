#include <vek/base/error.h>
#include <vek/topology/edge_chain.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <ranges>
#include <string>

#include "sweep_fixture.h"

namespace {

/// Guides that are hard on the crossing of corners: each gives a valid body, or a keyed error that leaves the factory
/// as it was.
class CornerBreak : public SweepFixture {
 protected:
  using SetUp = std::function<void(const SweepPtr&)>;

  /// A circle of `radius` at the start of `guide`, square to it, unless `profile` is given.
  VekBody& StartCircle(VekBody& guide, double radius) {
    const auto* wire = dynamic_cast<const VekEdgeChain*>(guide.GetDomains().front());
    return Circle(wire->GetStartPoint(), wire->GetStartTangent(), radius);
  }

  /// The result's area, or -1 for an error of the sweep; fails the test on anything else.
  double Outcome(VekBody& profile, VekBody& guide, const SetUp& set_up = {}) {
    double area = -1;
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(profile, guide);
      if (set_up) set_up(sweep);
      VekBody* result = nullptr;
      const VekRef<VekError> error = VekCatch([&] {
        sweep->Run();
        result = sweep->GetResult();
      });
      if (error) {
        EXPECT_TRUE(IsSweepError(*error));
        return;
      }
      ASSERT_NE(result, nullptr);
      EXPECT_THAT(*result, IsValidShell());
      area = Area(*result);
      factory.Remove(result);
    }));
    return area;
  }
};

TEST_F(CornerBreak, HardCornersGiveAValidTubeOrAKeyedError) {
  const double five = 5.0 / 180 * kPi;
  struct Case {
    std::string name;
    VekBody& guide;
    double radius;
    double length;  // Of the guide, when the tube must succeed; 0 when it may fail.
  };
  const Case cases[] = {
      {"one edge", Line(kOrigin, {20, 0, 0}), 2, 20},
      {"turn of 5 degrees", Polyline({kOrigin, {20, 0, 0}, {20 + 20 * std::cos(five), 20 * std::sin(five), 0}}), 2, 40},
      {"turn of 175 degrees", Polyline({kOrigin, {20, 0, 0}, {20 - 20 * std::cos(five), 20 * std::sin(five), 0}}), 2,
       0},
      {"corners closer than the profile", Polyline({kOrigin, {20, 0, 0}, {20, 3, 0}, {40, 3, 0}}), 5, 0},
      {"a corner right at the end", Polyline({kOrigin, {20, 0, 0}, {20, 0.01, 0}}), 2, 0},
      {"reversed", Reversed(Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}})), 2, 60},
      {"spline to spline",
       Chain({Bezier({kOrigin, {10, 0, 0}, {20, 5, 0}, {30, 5, 0}}),
              Bezier({{30, 5, 0}, {30, 15, 0}, {35, 25, 0}, {30, 35, 0}})}),
       1, 0},
      {"closed triangle", Polygon({kOrigin, {30, 0, 0}, {15, 25, 0}}), 1, 0},
      {"closed square from a corner", Polygon({kOrigin, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}), 2, 80},
      {"closed square from a side", Polygon({{10, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, kOrigin}), 2, 80},
  };
  for (const Case& c : cases) {
    for (const bool detection : {false, true}) {
      SCOPED_TRACE(c.name + (detection ? " with twist detection" : ""));
      const double area = Outcome(StartCircle(c.guide, c.radius), c.guide, [&](const SweepPtr& sweep) {
        if (detection) sweep->SetTwistDetection(1);
      });
      if (c.length > 0) {
        EXPECT_NEAR(area, 2 * kPi * c.radius * c.length, 1e-3 * 2 * kPi * c.radius * c.length);
      }
    }
  }
}

/// A profile away from the guide's start is carried along from where it lies; a closed guide must then not leave its
/// closure open.
TEST_F(CornerBreak, AProfileAwayFromTheStartIsSweptFromWhereItLies) {
  VekBody& square = Polygon({kOrigin, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}});
  VekBody& open = Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}});
  for (VekBody* profile : {&Circle({10, 0, 0}, kX, 2), &Circle({0, 0, 3}, kX, 1), &Circle({20, 10, 0}, kY, 2)}) {
    for (VekBody* guide : {&square, &open}) {
      SCOPED_TRACE(guide == &square ? "closed" : "open");
      Outcome(*profile, *guide);
    }
  }
}

/// One sweep run again after each change of its options gives what a new sweep with those options gives.
TEST_F(CornerBreak, RerunsAfterAChangeOfOptionsMatchAFreshSweep) {
  // Two corners too near for the tube; a square too small for it, whose corners in error lie at its closure.
  VekBody& near = Polyline({kOrigin, {20, 0, 0}, {20, 3, 0}, {40, 3, 0}});
  VekBody& square = Polygon({kOrigin, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}});
  const SetUp steps[] = {
      [](const SweepPtr&) {},
      [](const SweepPtr& sweep) { sweep->SetTwistDetection(1); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistCut, 2); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistCut, 0); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistKeepOnlyTwist, 1); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistOff); },
      [](const SweepPtr& sweep) { sweep->SetTwistDetection(0); },
  };
  for (VekBody* guide : {&near, &square}) {
    SCOPED_TRACE(guide == &near ? "open" : "closed");
    VekBody& profile = guide == &near ? Circle(kOrigin, kX, 5) : Circle({10, 0, 0}, kX, 12);
    const SweepPtr reused = Sweep(profile, *guide);
    std::vector<const SetUp*> done;
    for (const SetUp& step : steps) {
      SCOPED_TRACE(done.size());
      done.push_back(&step);
      step(reused);
      VekBody* again = nullptr;
      const VekRef<VekError> error_again = VekCatch([&] {
        reused->Run();
        again = reused->GetResult();
      });
      const SweepPtr fresh = Sweep(profile, *guide);
      for (const SetUp* earlier : done) (*earlier)(fresh);
      VekBody* first = nullptr;
      const VekRef<VekError> error_first = VekCatch([&] {
        fresh->Run();
        first = fresh->GetResult();
      });
      ASSERT_EQ(!error_again, !error_first) << (error_again ? error_again->GetKey() : error_first->GetKey());
      if (error_first) {
        EXPECT_EQ(error_again->GetKey(), error_first->GetKey());
        continue;
      }
      EXPECT_THAT(*again, IsValidShell());
      EXPECT_EQ(again->GetNbDomains(), first->GetNbDomains());
      EXPECT_NEAR(Area(*again), Area(*first), 1e-6 * Area(*first));
    }
  }
}

}  // namespace

namespace {

/// With twists cut out and no recoil, the areas round corners in error are only a few resolutions wide on a guide of
/// modest length: the cut must still take them out, so that no stretch that is swept holds such a corner.
TEST_F(CornerBreak, CornersInErrorAreCutOutWithoutRecoil) {
  // Two spline arcs, then one that starts almost straight back: each corner is too tight for the tube to cross it.
  VekBody& guide =
      Chain({Bezier({kOrigin, {0.808, -0.114, 0}, {7.271, -5.687, 0}, {-2.518, -15.213, 0}}),
             Bezier({{-2.518, -15.213, 0}, {0.175, -22.025, 0}, {-0.558, -31.345, 0}, {3.699, -33.552, 0}}),
             Bezier({{3.699, -33.552, 0}, {2.157, -33.667, 0}, {4.479, -34.424, 0}, {13.268, -39.542, 0}})});
  EXPECT_LT(Outcome(StartCircle(guide, 0.96), guide), 0);
  for (const double recoil : {0.0, 0.5}) {
    SCOPED_TRACE(recoil);
    VekRawColldouble starts;
    VekRawColldouble ends;
    const double area = Outcome(StartCircle(guide, 0.96), guide, [&](const SweepPtr& sweep) {
      sweep->SetUntwistMode(kVekSweepUntwistCut, recoil);
      VekCatch([&] { sweep->Run(); });
      sweep->GetTwistedAreas(starts, ends);
    });
    EXPECT_GT(area, 0);
    // The corner between the first two arcs is one of them, a single vertex wide.
    EXPECT_TRUE(std::ranges::any_of(std::views::iota(1, starts.Size() + 1), [&](int i) {
      return ends[i] - starts[i] < 1e-4 && std::abs((starts[i] + ends[i]) / 2 - 0.359) < 1e-3;
    }));
  }
}

/// Seeded chains of spline arcs meeting at random corners, in a plane or in space, with random tubes and each of the
/// ways of treating twists.
TEST_F(CornerBreak, RandomSplineCornersGiveAValidTubeOrAKeyedError) {
  std::mt19937 random(77);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    Bodies pieces;
    VekMathPoint at = kOrigin;
    for (int i = 0; i < 2 + run % 2; ++i) {
      Points controls = {at};
      for (int j = 0; j < 3; ++j)
        controls.push_back(controls.back() +
                           10 * VekMathVector(unit(random), unit(random), run % 3 ? unit(random) : 0));
      pieces.push_back(Bezier(controls));
      at = controls.back();
    }
    VekBody& guide = Chain(pieces);
    const double radius = 0.3 + 1.5 * (unit(random) + 1);
    Outcome(StartCircle(guide, radius), guide, [&](const SweepPtr& sweep) {
      if (run % 4 == 1) sweep->SetTwistDetection(1);
      if (run % 4 >= 2) sweep->SetUntwistMode(kVekSweepUntwistCut, run % 4 == 2 ? 1 : 0);
    });
  }
}

}  // namespace

namespace {

/// A short last side that the tube cannot turn into, and no twist that the surfaces show: whoever keeps only the
/// twists gets the stretches about the corners in error, whose faces cross, and not the whole tube crossing itself.
TEST_F(CornerBreak, KeepingOnlyTheTwistsKeepsTheCornersInErrorAlone) {
  const Points corners = {{9.69432, 0.325016, -0.137321}, {27.6665, -11.7878, -13.1856}};
  VekBody& guide = Polyline({kOrigin, corners[0], corners[1], {28.1889, -11.9853, -13.0509}});
  const double radius = 1.80422;
  const double recoil = 1.31543;
  VekBody& profile = StartCircle(guide, radius);
  EXPECT_LT(Outcome(profile, guide), 0);
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistKeepOnlyTwist, recoil);
    sweep->Run();
    VekBody* result = sweep->GetResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetNbDomains(), 2);
    for (const VekVertex* vertex : result->GetVertices()) {
      const double nearest =
          std::min(vertex->GetPosition().DistanceTo(corners[0]), vertex->GetPosition().DistanceTo(corners[1]));
      EXPECT_LE(nearest, std::hypot(radius, recoil) + 1e-3);
    }
    factory.Remove(result);
  }));
}

}  // namespace

namespace {

/// A line into a spline at a corner where the mitre's cut slips from one branch of the crossing to another, or has no
/// point somewhere: the fit of that cut gives up, and the crossing of the tubes gives a tube of the length's area.
TEST_F(CornerBreak, ALineIntoASplineWhoseMitreCannotBeFitIsCrossed) {
  const struct {
    const char* name;
    double back;  // The length of the line, which runs into the spline along its first chord.
    Points spline;
    double radius;
  } cases[] = {
      {"cut that slips",
       1.93568,
       {kOrigin,
        {4.36901494, -0.313142618, 3.20709093},
        {6.03715219, -2.72211802, 13.250263},
        {16.6681269, -8.53324685, 39.7542626},
        {21.0300082, -11.319047, 42.2759921}},
       2.36363283},
      {"cut with gaps, long line",
       13.3091,
       {kOrigin,
        {8.50018786, -0.382836626, -1.39103968},
        {10.4238533, -0.599344802, -1.45252696},
        {33.1989055, -6.49603654, 0.533857992},
        {34.9401728, -6.83628343, 0.569791896}},
       2.93604207},
      {"cut with gaps, short line",
       1.37614,
       {kOrigin,
        {3.33614615, 1.56636615, 0.819733805},
        {5.20060965, 11.0284263, 5.96558096},
        {11.3100609, 17.5085789, 13.8948232}},
       2.44304112},
      {"noisy cut",
       2.3666,
       {kOrigin,
        {12.0084118, 2.46529796, 6.00922206},
        {21.9675708, 4.44351483, 14.0962247},
        {26.5235751, 4.43780467, 17.9756877}},
       2.73865584},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VekMathVector chord = (c.spline[1] - c.spline[0]).Normalized();
    VekBody& guide = Chain({Line(c.spline.front() - c.back * chord, c.spline.front()), Spline(c.spline)});
    const double area = 2 * kPi * c.radius * Length(guide);
    EXPECT_NEAR(Outcome(StartCircle(guide, c.radius), guide), area, 1e-3 * area);
  }
}

}  // namespace
