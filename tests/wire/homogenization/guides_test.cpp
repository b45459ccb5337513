// Wires that are coupled by the planes of a moving frame.

#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/levels.h>
#include <vek/freeform/coupling/imposed_points_coupling.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/geometry/laws/law_utilities.h>

#include "fixture.h"

namespace {

using testing::DoubleNear;
using testing::ElementsAre;

class GuideHomogenizationTest : public HomogenizationTest {
 protected:
  // One sign for each wire, relative to the first: -1 means that it runs against it.
  std::vector<int> Orientations() {
    VekRawCollint signs;
    op->ComputeWiresOrientations(signs);
    return signs.Items();
  }
  // One number for each wire, 1 if its ends were trimmed and 0 if not. The operator allocates the
  // array, and the vector is filled from it before `owned` frees it.
  std::vector<int> Statuses() {
    int* array = nullptr;
    op->GetRelimitationStatus(array);
    const std::unique_ptr<int[]> owned(array);
    return {array, array + inputs.size()};
  }
  // Acts on the current operator, so it has to follow Homogenize.
  void LimitBy(const Wires& limits, int mode = Operator::kBothLimits, int master_guide = 0) {
    op->SetListOfLimitingWires(static_cast<int>(limits.size()), limits.data(), mode, master_guide);
  }
  // The slope changes at w and nowhere else, which makes w the one place where this law can ask
  // for a cut.
  VekLaw* LawWithCornerAt(double w) {
    return VekLawUtilities(factory).CreatePiecewiseLinearLaw(std::vector{0.0, w, 1.0}, std::vector{1.0, 3.0, 2.0});
  }
  /// Turns about z, rising by 30 a turn, between two angles.
  VekBody* Helix(double radius, int from_degrees, int to_degrees) {
    Points points;
    for (int angle = from_degrees; angle <= to_degrees; angle += 10) {
      // A full turn of 360 degrees divided by 12 gives the rise of 30.
      points.push_back(Round(radius, {static_cast<double>(angle)}, angle / 12.0)[0]);
    }
    return &Spline(points);
  }
};

TEST_F(GuideHomogenizationTest, EachWireGetsTheVerticesOfTheOthers) {
  // Each wire lacks a corner that another has. The vertex at 30.0004 is close enough to the one at
  // 30 to be its partner, so it stays in place and no short edge is cut beside it.
  Homogenize({Rail({0, 30, 100}, 0), Rail({0, 70, 100}, 20), Rail({100, 50, 30.0004, 0}, -20)});
  const Wires results = Results();
  EXPECT_THAT(VerticesOf(results[0]), AreAt(AlongX({0, 30, 50, 70, 100}, 0)));
  EXPECT_THAT(VerticesOf(results[1]), AreAt(AlongX({0, 30, 50, 70, 100}, 20)));
  EXPECT_THAT(VerticesOf(results[2]), AreAt(AlongX({100, 70, 50, 30.0004, 0}, -20)));
  EXPECT_THAT(Orientations(), ElementsAre(1, 1, -1));
  EXPECT_THAT(Statuses(), ElementsAre(0, 0, 0));

  double* params = nullptr;
  int count = 0;
  op->GetReportedParameters(params, count);
  const std::unique_ptr<double[]> owned(params);
  // The parameters are fractions of the first wire, 30, 50 and 70 of 100. The two ends are not
  // reported.
  EXPECT_THAT(std::vector(params, params + count),
              ElementsAre(DoubleNear(0.3, 1e-9), DoubleNear(0.5, 1e-9), DoubleNear(0.7, 1e-9)));
}

TEST_F(GuideHomogenizationTest, WiresAreTrimmedToWhatTheyShare) {
  // The statuses are those of the first rail, which runs from 0 to 100 with a vertex at 30, and of
  // the guide. A guide from 20 to 80 trims the first rail alone, hence 1 and 0; one from -20 to 60
  // leaves 0 to 60 and trims both.
  struct Case {
    std::vector<double> guide, common;
    std::vector<int> statuses;
  };
  for (const Case& test : std::vector<Case>{{{20, 70, 80}, {20, 30, 70, 80}, {1, 0}},
                                            {{-20, -10, 70, 120}, {0, 30, 70, 100}, {0, 1}},
                                            {{-20, 60}, {0, 30, 60}, {1, 1}},
                                            {{40, 110, 130}, {40, 100}, {1, 1}},
                                            {{0, 130}, {0, 30, 100}, {0, 1}},
                                            {{-30, 100}, {0, 30, 100}, {0, 1}}}) {
    for (const int sense : {1, -1}) {
      SCOPED_TRACE(VekText("from ", test.guide[0], ", sense ", sense));
      VekBody* guide = Rail(test.guide, 20);
      Homogenize({Rail({0, 30, 100}, 0), sense > 0 ? guide : &Reversed(*guide)});
      const Wires results = Results();
      Points expected = AlongX(test.common, 20);
      // A result keeps the direction of its own input, so a reversed guide lists the shared
      // positions backwards.
      if (sense < 0) std::ranges::reverse(expected);
      EXPECT_THAT(VerticesOf(results[0]), AreAt(AlongX(test.common, 0)));
      EXPECT_THAT(VerticesOf(results[1]), AreAt(expected));
      EXPECT_EQ(Statuses(), test.statuses);
      EXPECT_THAT(Orientations(), ElementsAre(1, sense));
      double low = 0, high = 0;
      op->GetMinWMaxW(low, high);
      // The range is given in fractions of the untrimmed first wire: a common start at 20 gives
      // 0.2.
      EXPECT_NEAR(low, test.common.front() / 100, 1e-9);
      EXPECT_NEAR(high, test.common.back() / 100, 1e-9);
    }
  }
}

TEST_F(GuideHomogenizationTest, TheTypeChoosesThePhases) {
  const Wires wires{Rail({0, 30, 100}, 0), Rail({20, 70, 80}, 20)};
  Homogenize(wires, Operator::kCutAtLawsOnly);
  // There are no laws to cut at, so the operator hands back the input bodies themselves and not
  // copies.
  EXPECT_EQ(Results(), wires);
  Homogenize(wires, Operator::kLimitOnly);
  // Trimming alone cuts the rail to 20 and 80 and keeps its own vertex at 30, without taking over
  // the one at 70.
  EXPECT_THAT(VerticesOf(Results()[0]), AreAt(AlongX({20, 30, 80}, 0)));
  // The same two bodies go in once more, so the records of the run before are dropped.
  journal.Clear();
  Homogenize(wires, Operator::kMatchOnly);
  // Matching alone takes over the vertex at 70 but not the ends of the guide at 20 and 80, and the
  // rail keeps its full length.
  EXPECT_THAT(VerticesOf(Results()[0]), AreAt(AlongX({0, 30, 70, 100}, 0)));
}

TEST_F(GuideHomogenizationTest, PairedVerticesLieInANormalPlaneOfASpline) {
  // Only the raised copy has a vertex in its middle, so the second edge of the first wire must
  // come from pairing.
  Homogenize({&SplineS(), &Cut(Moved(SplineS(), 2 * kZ), 2)}, Operator::kMatchOnly);
  const Wires results = Results();
  ASSERT_EQ(CountEdges(results[0]), 2);
  ASSERT_EQ(CountEdges(results[1]), 2);
  const VekMathVector chord = VerticesOf(results[1])[1] - VerticesOf(results[0])[1];
  // The line between the paired vertices has to be square to the tangent of the first wire at its
  // cut.
  EXPECT_NEAR(chord.Dot(results[0]->GetSingleWire()->GetEdge(1)->GetEndTangent()), 0, 1e-6);
}

TEST_F(GuideHomogenizationTest, ACoiledGuideIsTrimmedOnTheRightTurn) {
  // The first helix makes three turns, from 0 to 1080 degrees. The guides start or stop before,
  // inside or after it, so that an end trimmed on a neighbouring turn would show.
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{{100, 1200}, {-100, 900}, {-90, 1170}, {200, 800}}) {
    for (const int sense : {1, -1}) {
      SCOPED_TRACE(VekText(from, " to ", to, ", sense ", sense));
      VekBody* guide = &Cut(*Helix(24, from, to), 5);
      Homogenize({&Cut(*Helix(20, 0, 1080), 4), sense > 0 ? guide : &Reversed(*guide)});
      const Wires results = Results();
      ASSERT_EQ(CountEdges(results[0]), CountEdges(results[1]));
      const Points on_spine = VerticesOf(results[0]);
      Points on_guide = VerticesOf(results[1]);
      if (sense < 0) std::ranges::reverse(on_guide);
      // At the same angle and height the helices are 24 - 20 = 4 apart. A partner one turn away
      // would be 30 higher or lower, far outside the tolerance.
      for (std::size_t k = 0; k < on_spine.size(); ++k) EXPECT_NEAR(on_spine[k].DistanceTo(on_guide[k]), 4, 0.01);
      // The common range begins at the later start and ends at the earlier end: 100 to 1200
      // against 0 to 1080 leaves 100 to 1080, or heights 8.33 to 90.
      EXPECT_NEAR(on_spine.front().z, std::max(from, 0) / 12.0, 0.01);
      EXPECT_NEAR(on_spine.back().z, std::min(to, 1080) / 12.0, 0.01);
    }
  }
}

TEST_F(GuideHomogenizationTest, CornersOfParallelPolylinesArePaired) {
  for (const double offset : {10.0, -10.0}) {
    SCOPED_TRACE(offset);
    // At a corner the direction of the spine jumps, so the corners of the other wires have to be
    // recognised as partners of the spine's corner. The outer wire has its corner at (60, -10),
    // away from the one at (50, 0).
    const Points spine{{0, 0, 0}, {50, 0, 0}, {50, 50, 0}};
    const Points guide{{0, 0, offset}, {50, 0, offset}, {50, 50, offset}};
    const Points outer{{0, -10, offset}, {60, -10, offset}, {60, 50, offset}};
    Homogenize({&Polyline(spine), &Polyline(guide), &Reversed(Polyline(outer))});
    const Wires results = Results();
    // A third edge would mean that a corner was not paired and was cut into the other wires as a
    // vertex of its own.
    for (const VekBody* result : results) EXPECT_EQ(CountEdges(result), 2);
    EXPECT_THAT(Orientations(), ElementsAre(1, 1, -1));
  }
}

/// Round the inside of a tight bend of the spine its normal planes fold over each other, and a corner of an inner wire
/// lies in several of them. Where one of those also holds the corner of another wire, the two corners are one line:
/// neither wire is cut where it has no corner.
TEST_F(GuideHomogenizationTest, CornersThatOneFoldedPlaneHoldsArePaired) {
  VekBody& spine = Spline({{0, 0, 0}, {6, 0, 0}, {9, 1, 0}, {10, 4, 0}, {10, 10, 0}});
  const VekFrFMovingFrameRef frame = CreateOrthoMovingFrame(*CreateKVXCompositeCurve(&top_data, &spine, true));
  // The sharpest turn of the spine, and its radius there.
  constexpr double kStep = 1e-3;
  // The change of the tangent over a small step, divided by the length of that step, is the
  // curvature vector. Its norm is one over the radius.
  const auto turn = [&](double w) {
    return (frame->GetAxis(w + kStep).GetThirdDirection() - frame->GetAxis(w - kStep).GetThirdDirection()) /
           (2 * kStep * frame->GetMapping().GetLength());
  };
  double sharpest = 0.1;
  // A coarse scan is enough, as the test needs a tight place and not the exact maximum. It stays
  // off the ends, where the step would leave the curve.
  for (double w = 0.1; w < 0.9; w += 0.01) {
    if (turn(w).Norm() > turn(sharpest).Norm()) sharpest = w;
  }
  const VekMathAxis at = frame->GetAxis(sharpest);
  VekMathVector inwards = turn(sharpest);
  // The part along the tangent is taken out so that `inwards` lies in the normal plane. The radius
  // must be read before the vector is scaled to length 1.
  inwards -= inwards.Dot(at.GetThirdDirection()) * at.GetThirdDirection();
  const double radius = 1 / inwards.Norm();
  inwards = inwards / inwards.Norm();
  // At one and a half radii the point is past the centre of the bend, where the normal planes have
  // crossed each other, so several of them hold it.
  const VekMathPoint inner = at.GetOrigin() + 1.5 * radius * inwards;
  const VekMathPoint outer = at.GetOrigin() - 2 * inwards;
  // The test has a meaning only while several planes hold the inner corner and a single one holds
  // the outer corner, so it stops if the spine is changed and this fails.
  ASSERT_GE(frame->ProjectAll(inner).size(), 2u);
  ASSERT_EQ(frame->ProjectAll(outer).size(), 1u);

  const double d = 1.5 * radius;
  Homogenize({&spine, &Polyline({{0, d, 0}, inner, {10 - d, 10, 0}}), &Polyline({{0, -2, 0}, outer, {12, 10, 0}})},
             Operator::kMatchOnly);
  const Wires results = Results();
  for (const VekBody* result : results) EXPECT_EQ(CountEdges(result), 2);
  // All three corners must meet in the plane at the sharpest turn, the only one that holds the
  // outer corner.
  EXPECT_THAT(VerticesOf(results[0])[1], IsAt(at.GetOrigin(), 1e-5));
  EXPECT_THAT(VerticesOf(results[1])[1], IsAt(inner, 1e-5));
  EXPECT_THAT(VerticesOf(results[2])[1], IsAt(outer, 1e-5));
}

TEST_F(GuideHomogenizationTest, ParallelPlanesCouple) {
  const VekMathDirection normal(VekMathVector(1, 1, 0));
  Homogenize({Rail({0, 30, 100}, 0), Rail({-50, 150}, 20)})
      .SetMovingFrameType(VekMovingFrameType::kParallelToPlane, &normal, nullptr);
  // A plane square to (1, 1, 0) moves back in x by as much as it moves on in y. At y = 20 the
  // positions 0, 30 and 100 thus become -20, 10 and 80.
  EXPECT_THAT(VerticesOf(Results()[1]), AreAt(AlongX({-20, 10, 80}, 20)));
}

TEST_F(GuideHomogenizationTest, ClosedWiresStartWhereTheReferenceDoes) {
  for (const int sense : {1, -1}) {
    for (const double start : {0.0, 50.0, 180.0}) {
      for (const int reference : {1, 2}) {
        SCOPED_TRACE(VekText("sense ", sense, ", start ", start, ", reference ", reference));
        Homogenize({Ring(10, 0), Ring(15, start, sense, 3)}, Operator::kLimitAndMatch, reference);
        const Wires results = Results();
        // The reference wire is counted from one, and its closure becomes the start of both
        // results.
        const double first = reference == 1 ? 0 : start;
        // For a second ring from 50 the vertices are at 0, 50, 180 and 230. Seen from 0 the next
        // is 50 further; seen from 50 the next is 130 further, at 180.
        const double step = reference == 1 ? 50 : 130;
        std::vector<double> angles{first, first + 180};
        // With starts of 0 and 180 the vertices of the two rings face each other, so each keeps
        // two.
        if (start == 50) angles = {first, first + step, first + 180, first + 180 + step};
        EXPECT_THAT(VerticesOf(results[0]), AreAt(Round(10, angles)));
        // A reversed ring has the same start and meets the others in the opposite order, so the
        // first angle stays where it is.
        if (sense < 0) std::reverse(angles.begin() + 1, angles.end());
        EXPECT_THAT(VerticesOf(results[1]), AreAt(Round(15, angles, 3)));
        EXPECT_TRUE(results[1]->GetSingleWire()->IsClosed());
        EXPECT_THAT(Orientations(), ElementsAre(1, sense));
        EXPECT_THAT(Statuses(), ElementsAre(0, 0));
      }
    }
  }
}

TEST_F(GuideHomogenizationTest, AClosedWireIsOpenedAlongAnOpenOne) {
  for (const int ring_sense : {1, -1}) {
    for (const int arc_sense : {1, -1}) {
      for (const double start : {0.0, 30.0, 300.0}) {
        for (const bool ring_is_first : {false, true}) {
          SCOPED_TRACE(VekText(ring_sense, " ", arc_sense, " from ", start, ", ring first: ", ring_is_first));
          VekBody* arc = &Arc(VekMathPlane(kOrigin, kX, kY), 10, -60_deg, 60_deg);
          if (arc_sense < 0) arc = &Reversed(*arc);
          VekBody* ring = Ring(15, start, ring_sense);
          Homogenize(ring_is_first ? Wires{ring, arc} : Wires{arc, ring}, Operator::kLimitAndMatch, 1);
          const Wires results = Results();
          const auto angles = [&](int sense) {
            // A ring from 300 has its closure at -60, on the end of the arc, and its other vertex
            // at 120, outside it. From 0 or 30 the closure is inside the arc and remains as a
            // vertex.
            return start == 300 ? std::vector{-60.0 * sense, 60.0 * sense}
                                : std::vector{-60.0 * sense, start, 60.0 * sense};
          };
          // The bool is used as an index: with the ring first the arc is result 1, and the ring is
          // the other one.
          EXPECT_THAT(VerticesOf(results[ring_is_first]), AreAt(Round(10, angles(arc_sense))));
          EXPECT_THAT(VerticesOf(results[!ring_is_first]), AreAt(Round(15, angles(ring_sense))));
          // Both may be reversed, and only their relative direction counts: two reversed wires
          // give +1.
          EXPECT_THAT(Orientations(), ElementsAre(1, ring_sense * arc_sense));
        }
      }
    }
  }
}

TEST_F(GuideHomogenizationTest, LimitingWiresSetTheEndsThatTheModeNames) {
  VekBody* const near = &Circle({20, 0, 0}, kX, 5);
  VekBody* const far = &Line({80, 0, 0}, {80, 20, 0});
  struct Case {
    Wires limits;
    int mode;
    std::vector<double> left;
  };
  // Modes 0 and -1 use both wires, whatever their order. Mode 1 uses the first of the list and
  // mode 2 the second, and the place in the list also settles the side: far listed first keeps 0
  // to 80. One wire in mode 0 limits nothing.
  for (const Case& test : std::vector<Case>{{{near, far}, 0, {20, 50, 80}},
                                            {{near, far}, 1, {20, 50, 100}},
                                            {{near, far}, 2, {0, 50, 80}},
                                            {{far, near}, 1, {0, 50, 80}},
                                            {{far, near}, 2, {20, 50, 100}},
                                            {{far, near}, -1, {20, 50, 80}},
                                            {{near}, 0, {0, 50, 100}},
                                            {{near}, 1, {20, 50, 100}},
                                            {{far}, 2, {0, 50, 80}}}) {
    // The limits lie in the planes x = 20 and x = 80, square to both rails, so either master guide
    // must give the same cuts.
    for (const int master : {0, 2}) {
      SCOPED_TRACE(VekText(test.limits.size(), " wires, mode ", test.mode, ", master ", master));
      Homogenize({Rail({0, 100}, 0), Rail({0, 50, 100}, 20)});
      LimitBy(test.limits, test.mode, master);
      const Wires results = Results();
      EXPECT_THAT(VerticesOf(results[0]), AreAt(AlongX(test.left, 0)));
      EXPECT_THAT(VerticesOf(results[1]), AreAt(AlongX(test.left, 20)));
    }
  }
}

TEST_F(GuideHomogenizationTest, LimitingWiresOpenClosedWires) {
  // A spoke reaches from one ring to the other, so it touches both at the same angle.
  const auto spoke = [&](double angle) { return &Line(Round(10, {angle})[0], Round(15, {angle})[0]); };
  for (const int sense : {1, -1}) {
    Homogenize({Ring(10, 0), Ring(15, 100, sense)}, Operator::kLimitAndMatch, 2);
    LimitBy({spoke(0), spoke(240)}, Operator::kBothLimits, 2);
    const Wires results = Results();
    // Of the second ring's vertices, 100 lies in the range from 0 to 240 and 280 does not. The
    // first ring gives 180.
    std::vector<double> angles{0, 100, 180, 240};
    EXPECT_THAT(VerticesOf(results[0]), AreAt(Round(10, angles)));
    if (sense < 0) std::ranges::reverse(angles);
    EXPECT_THAT(VerticesOf(results[1]), AreAt(Round(15, angles)));
  }
  Homogenize({Ring(10, 0)});
  // The range from 270 to 0 runs forward across the closure, so it ends at 360 and not back at 0,
  // and the vertex at 180 falls away.
  LimitBy({spoke(270), spoke(0)});
  EXPECT_THAT(VerticesOf(Results()[0]), AreAt(Round(10, {270, 360})));
}

TEST_F(GuideHomogenizationTest, ALimitOnTheClosureOfAClosedWireTakesTheSideThatKeepsTheRange) {
  const auto spoke = [&](double angle) { return &Line(Round(10, {angle})[0], Round(15, {angle})[0]); };
  // The second ring starts where a limit falls, on the start or on the end side of the range, in either sense.
  for (const double start : {0.0, 240.0, 100.0}) {
    for (const int sense : {1, -1}) {
      for (const int reference : {1, 2}) {
        SCOPED_TRACE(VekText("start ", start, ", sense ", sense, ", reference ", reference));
        Homogenize({Ring(10, 0), Ring(15, start, sense)}, Operator::kLimitAndMatch, reference);
        LimitBy({spoke(0), spoke(240)}, Operator::kBothLimits, 2);
        const Wires results = Results();
        std::vector<double> angles{0, 180, 240};
        // The second ring also has a vertex at half a turn from its start. From 240 that is 60,
        // inside the range; from 100 it is 280, outside, so 100 itself is added. From 0 there is
        // nothing new.
        if (start != 0) angles.insert(angles.begin() + 1, start == 100 ? 100 : 60);
        EXPECT_THAT(VerticesOf(results[0]), AreAt(Round(10, angles)));
        if (sense < 0) std::ranges::reverse(angles);
        EXPECT_THAT(VerticesOf(results[1]), AreAt(Round(15, angles)));
        // The range covers 240 degrees, so the ring has to be open even where its closure falls on
        // one of the limits.
        EXPECT_FALSE(results[1]->GetSingleWire()->IsClosed());
      }
    }
  }
}

TEST_F(GuideHomogenizationTest, BeforeTheClosureSwapAnEndLimitOnTheClosureKeepsTheOtherSide) {
  const auto spoke = [&](double angle) { return &Line(Round(10, {angle})[0], Round(15, {angle})[0]); };
  // The range runs from the spoke at 120 degrees to the closure, where the second ring starts after its alignment.
  for (const bool older : {false, true}) {
    const short level = older ? VekNoxVersionLevel_Sweep_Homogenization_ClosureSwap - 10 : kVekNewestLevel;
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    for (const int sense : {1, -1}) {
      SCOPED_TRACE(VekText(older ? "older" : "newer", ", sense ", sense));
      Homogenize({Ring(10, 0), Ring(15, 0, sense)}, Operator::kLimitAndMatch, 2);
      LimitBy({spoke(120), spoke(0)}, Operator::kBothLimits, 2);
      const Wires results = Results();
      EXPECT_THAT(VerticesOf(results[0]), AreAt(Round(10, {120, 180, 0})));
      // The newer level keeps 120 to 360 on both rings. The older one keeps 0 to 120 on the second
      // ring alone, while the first has the same result at both levels; recorded models of that
      // level depend on this.
      std::vector<double> angles = older ? std::vector{0.0, 120.0} : std::vector{120.0, 180.0, 0.0};
      if (sense < 0) std::ranges::reverse(angles);
      EXPECT_THAT(VerticesOf(results[1]), AreAt(Round(15, angles)));
    }
  }
}

TEST_F(GuideHomogenizationTest, BeforeBestPointProjectionACutGoesToTheFirstOfTheNearestPlanes) {
  // The point is as far from the first leg of the U as from the last.
  VekBody& point = PointSet({{50, 20, 5}});
  // The cut vertices come from this point, so Results must accept it as an origin beside the
  // wires.
  other_sources = {&point};
  const auto u_shape = [&](double z) { return &Polyline({{0, 0, z}, {100, 0, z}, {100, 40, z}, {0, 40, z}}); };
  // The U is 100 + 40 + 100 = 240 long. The middle of the first leg is at 50 and that of the last
  // at 100 + 40 + 50 = 190.
  const double first_leg = 50.0 / 240, last_leg = 190.0 / 240;
  for (const bool older : {true, false}) {
    SCOPED_TRACE(older ? "older" : "newer");
    const short level = older ? VekNoxVersionLevel_Sweep_OptimProjectBestPointOnCurrentDomain - 10 : kVekNewestLevel;
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    VekRawColldouble params;
    Homogenize({u_shape(0), u_shape(10)}).SetCuttingVertices(point.GetVertices(), 0, params);
    // The parameters are filled in by SetCuttingVertices itself, so they can be read before any
    // run.
    ASSERT_EQ(params.Items().size(), 1u);
    if (older) {
      EXPECT_NEAR(params.Items()[0], first_leg, 1e-9);
      EXPECT_THAT(VerticesOf(Results(false)[1]),
                  AreAt({{0, 0, 10}, {50, 0, 10}, {100, 0, 10}, {100, 40, 10}, {0, 40, 10}}));
    } else {
      // The two legs are equally near and the newer level promises neither, so both answers are
      // accepted.
      EXPECT_THAT(params.Items()[0], testing::AnyOf(DoubleNear(first_leg, 1e-9), DoubleNear(last_leg, 1e-9)));
    }
  }
}

TEST_F(GuideHomogenizationTest, LawsCutAtTheirBreaks) {
  // One entry is null and one law has no corner; neither leads to a cut.
  VekLaw* const laws[] = {LawWithCornerAt(0.25), nullptr, factory.CreateLinearLaw(0, 1, 1, 2), LawWithCornerAt(0.1)};
  for (const bool no_scaling : {false, true}) {
    Homogenize({Rail({0, 100}, 0), Rail({20, 100}, 20)}).SetListOfLaws(4, laws, 0, no_scaling);
    const std::vector<double> expected =
        no_scaling ? std::vector{20.0, 25.0, 100.0} : std::vector{20.0, 28.0, 40.0, 100.0};
    const Wires results = Results();
    EXPECT_THAT(VerticesOf(results[0]), AreAt(AlongX(expected, 0)));
    EXPECT_THAT(VerticesOf(results[1]), AreAt(AlongX(expected, 20)));
  }
  // The third argument names a law, counted from one, whose break becomes the start of closed
  // wires. A quarter turn is 90 degrees.
  Homogenize({Ring(10, 0), Ring(15, 0)}).SetListOfLaws(1, laws, 1, 0);
  EXPECT_THAT(VerticesOf(Results()[1]), AreAt(Round(15, {90, 180, 0})));
}

TEST_F(GuideHomogenizationTest, CuttingVerticesCutEveryWire) {
  VekBody& points = PointSet({{10, 5, 5}, {150, 0, 0}, {60, -3, 0}, {99.9995, 0, 0}});
  other_sources = {&points};
  VekRawColldouble params;
  Homogenize({Rail({0, 100}, 0), Rail({100, 0}, 20)}).SetCuttingVertices(points.GetVertices(), 0, params);
  // The second point lies beyond the rail and is marked as unprojected. The last is 0.0005 from
  // the end and is moved onto it, so that no tiny edge arises.
  EXPECT_THAT(params.Items(), ElementsAre(DoubleNear(0.1, 1e-9), Operator::kUnprojected, DoubleNear(0.6, 1e-9), 1.0));
  // The forced range begins at 0.2, so the cut at 0.1 is dropped and the rails start at 20.
  op->ForceMinMax(0.2, 1);
  const Wires results = Results(false);
  EXPECT_THAT(VerticesOf(results[1]), AreAt(AlongX({100, 60, 20}, 20)));
  EXPECT_THAT(journal.FindFirsts<VekVertex>(*results[1]->GetSingleWire()->GetVertex(1)),
              ElementsAre(points.GetVertices()[2]));

  VekBody& round = PointSet(Round(30, {45, 200}));
  other_sources = {&round};
  // The 2 picks the second point, at 200 degrees, as the start of the rings. The other vertices
  // follow in turn: 360, 45 and 180.
  Homogenize({Ring(10, 0), Ring(15, 0)}).SetCuttingVertices(round.GetVertices(), 2, params);
  EXPECT_THAT(VerticesOf(Results()[1]), AreAt(Round(15, {200, 0, 45, 180})));
}

TEST_F(GuideHomogenizationTest, AVertexThatFacesAGapIsNotDoubled) {
  for (const int sense : {1, -1}) {
    // The vertex at 40.05 faces neither end of the gap but a place between 40 and 40.08. It has to
    // pair with the gap; a cut of its own would leave a third edge.
    VekBody& gapped = Chain({*Rail({0, 40}, 20), *Rail({40.08, 100}, 20)});
    Homogenize({Rail({0, 40.05, 100}, 0), sense > 0 ? &gapped : &Reversed(gapped)});
    for (const VekBody* result : Results()) EXPECT_EQ(CountEdges(result), 2);
  }
}

TEST_F(GuideHomogenizationTest, ADegenerateEdgeThatOnlyOneWireHasIsRemoved) {
  for (const int version : {0, kNewestVersion}) {
    // The step of 0.05 at x = 40 is an edge that the first rail has no partner for. Version 0
    // keeps it, and the newest removes it and leaves a gap of the same size.
    Homogenize({Rail({0, 40, 100}, 0), &Polyline({{0, 20, 0}, {40, 20, 0}, {40, 20.05, 0}, {100, 20.05, 0}})})
        .SetVersion(version);
    const Wires results = Results();
    EXPECT_EQ(CountEdges(results[0]), 2);
    EXPECT_EQ(CountEdges(results[1]), version == 0 ? 3 : 2);
    EXPECT_NEAR(results[1]->GetSingleWire()->GetMaxGap(), version == 0 ? 0 : 0.05, 1e-9);
    // The edge goes from the result only; the input body keeps its three edges.
    EXPECT_EQ(CountEdges(inputs[1]), 3);
  }

  // Where every wire has it, a degenerate edge stays.
  Homogenize({Rail({0, 40, 40.05, 100}, 0), Rail({0, 40, 40.05, 100}, 20)}).SetVersion(kNewestVersion);
  for (const VekBody* result : Results()) EXPECT_EQ(CountEdges(result), 3);
}

TEST_F(GuideHomogenizationTest, ACallersCouplingIsFollowed) {
  Homogenize({Rail({0, 30, 100}, 0), Rail({200, 100, 0}, 20)}, Operator::kMatchOnly);
  // The second rail runs backwards, so its curve is inverted to give the coupling two curves of
  // the same direction.
  const std::vector curves{CreateKVXCompositeCurve(&top_data, inputs[0]),
                           CreateCompositeCurve_InvertCcv(*CreateKVXCompositeCurve(&top_data, inputs[1]))};
  op->SetCoupling(CreateImposedPointsCoupling(curves));
  const Wires results = Results(false);
  // This coupling pairs equal fractions of the lengths, not normal planes: 100 of 200 falls at 50
  // on the first rail, and 30 of 100 at 60 on the second.
  EXPECT_THAT(VerticesOf(results[0]), AreAt(AlongX({0, 30, 50, 100}, 0)));
  EXPECT_THAT(VerticesOf(results[1]), AreAt(AlongX({200, 100, 60, 0}, 20)));
  EXPECT_THAT(Orientations(), ElementsAre(1, -1));
}

TEST_F(GuideHomogenizationTest, AWireOnASupportStaysOnIt) {
  VekBody& skin = SkinX();
  VekBody* const wires[] = {&Cut(SplineS(), 3), VekBody::Create(*skin.GetFreeEdges()[0], -1)};
  VekBody* const supports[] = {nullptr, &skin};
  // The operator is built by hand because Homogenize takes no supports, so the inputs that Results
  // reads are stored here. A null support leaves the first wire free.
  inputs = {wires[0], wires[1]};
  op = std::make_unique<Operator>(&factory, &top_data, wires, 2, supports);
  const Wires results = Results();
  EXPECT_EQ(CountEdges(results[1]), 3);
  EXPECT_EQ(results[1]->GetRelationTo(skin), VekBodyRelation::kLyingOn);
}

TEST_F(GuideHomogenizationTest, AnOldLevelTrimsAlikeButLeavesLawsUnscaled) {
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(9000));
  VekLaw* const law = LawWithCornerAt(0.25);
  Homogenize({Rail({0, 100}, 0), Rail({130, 60, 20}, 20)}).SetListOfLaws(1, &law, 0, 0);
  // The scale flag is off, but at this level the law's corner falls at 25, a quarter of the first
  // wire. Scaled to the common range of 20 to 100 it would fall at 40.
  EXPECT_THAT(VerticesOf(Results()[1]), AreAt(AlongX({100, 60, 25, 20}, 20)));
}

TEST_F(GuideHomogenizationTest, FailuresLeaveNothingBehind) {
  VekBody* const spine = Rail({0, 30, 100}, 0);
  VekBody* const beyond = Rail({120, 150}, 20);
  VekBody* const limit = &Line({40, 0, 0}, {40, 5, 0});
  VekBody* const two_wires = &Group({*spine, *beyond});
  const auto run = [&](const Wires& wires, const Wires& limits = {}) {
    // The lists are captured by copy, as the returned function is called after the arguments are
    // gone.
    return [=, this] {
      Operator failing(&factory, &top_data, wires.data(), static_cast<int>(wires.size()));
      failing.SetListOfLimitingWires(static_cast<int>(limits.size()), limits.data(), 0, 0);
      failing.Run();
    };
  };
  // The cases in turn: a wire that begins at 120, after the end of the spine at 100; one limit
  // given twice, which leaves no length; a body of two wires; and a missing wire.
  EXPECT_TRUE(FailsCleanly(run({spine, beyond}), "TopOpInLoftOutsideProjection"));
  EXPECT_TRUE(FailsCleanly(run({spine}, {limit, limit}), "TopOpInSweepNullHomogenizedWire_ERR_7044"));
  EXPECT_TRUE(FailsCleanly(run({spine, two_wires}), "TopOpInSweepNonConnexElement_ERR_7002"));
  EXPECT_TRUE(FailsCleanly(run({spine, nullptr}), "TopOpInNull"));
  EXPECT_TRUE(journal.IsEmpty());
  EXPECT_EQ(VekCatch(run({spine, beyond}))->GetDiagnoses().at(0)->GetLocation().size(), 2u);
  // A missing top_data already fails in the constructor, whereas a missing factory shows up as a
  // return value of Run.
  EXPECT_THAT([&] { Operator(&factory, nullptr, &spine, 1); }, ThrowsKey("TopOpInNull"));

  Operator unread(&factory, &top_data, &two_wires, 1);
  EXPECT_THAT([&] { unread.Run(); }, ThrowsKernelError());
  // The first Run throws on the unusable wire; a second on the same operator returns 1 instead of
  // throwing again.
  EXPECT_EQ(unread.Run(), 1);
  EXPECT_EQ(Operator(nullptr, &top_data, &spine, 1).Run(), 1);

  VekBody* const shorter = Rail({10, 50}, 20);
  // This run succeeds, but nobody fetches its results, and they must be gone together with the
  // operator.
  EXPECT_TRUE(LeavesNothingBehind(run({spine, shorter})));
}

TEST_F(GuideHomogenizationTest, ADamagedRecordingNeverCrashes) {
  Homogenize({Rail({0, 30, 100}, 0), Rail({0, 100}, 20)});
  const std::string recording = RecordRun(*op);
  int unreadable = 0;
  for (std::size_t i = 0; i < recording.size(); ++i) {
    std::string damaged = recording;
    // Each byte in turn is overwritten in a fresh copy, so a replay deals with one damaged place
    // at a time.
    damaged[i] = '\x7f';
    unreadable += VekReplay(damaged).verdict == VekReplayVerdict::kUnreadable;
  }
  // Some damage may still leave a readable recording, so no exact number is asked for. At least
  // one unreadable case shows that the damage reached the reader.
  EXPECT_GT(unreadable, 0);
}

}  // namespace
