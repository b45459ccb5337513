/*
 * Checks the loop operator on wires drawn in the plane z = 0: their orientation, points against
 * them, their passages through a strip, and the inner points and faces that they bound. The
 * fixture lays each wire on a bounded plane, because the operator reads a wire through its
 * p-curves on that surface. One operator serves a whole test and keeps the p-curve loop and the
 * crossings between calls, so the strip test builds the loop first, then clears, places the lines
 * and computes for each strip. The inner point tests check their results through the same point
 * location that an earlier test covers.
 */
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <limits>

#include "kit/fixtures.h"
#include "silhouette/screen/loop_utilities.h"

namespace {

using namespace korvex::silhouette;

class LoopUtilities : public KernelTest {
 protected:
  /// The screen: the plane z = 0, over [-100, 100] in u and v.
  VekSurface& screen = *factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{-100, 100}, {-100, 100}});
  // Built from screen, so it must stay declared after it: members are initialised in declaration
  // order.
  const VekBody& screen_skin = Skin(screen);
  VekTopLoopUtilOper loops{top_data.GetSoftwareConfiguration(), factory, factory.GetTolerance()};

  /// Laid on the screen, so that its edges have p-curves there.
  VekWire* OnScreen(const VekBody& wire) {
    return Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(), wire, screen_skin)).GetSingleWire();
  }
  // Gives 1 inside the loops, 0 on one of them and -1 outside.
  int Locate(const VekSurParam& point, const std::vector<VekWire*>& wires, const std::vector<int>& orientations) {
    // 9 is none of the three answers, so a call that leaves the result unset cannot match an
    // expectation. The check below is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    int result = 9;
    EXPECT_EQ(loops.PointInLoops(point, screen, wires, orientations, factory.GetResolution(), result), kVekOk);
    return result;
  }
};

TEST_F(LoopUtilities, OrientsLoopsByTheirTurn) {
  VekWire* square = OnScreen(Rectangle({0, 0, 0}, 10, 10));
  int orientation = 0;
  ASSERT_EQ(loops.ComputeLoopOrientation(screen, {square}, {1}, orientation), kVekOk);
  EXPECT_EQ(orientation, 1);
  // The same wire taken backwards turns the other way. The variable still holds 1 here, so an
  // unwritten result would show.
  ASSERT_EQ(loops.ComputeLoopOrientation(screen, {square}, {-1}, orientation), kVekOk);
  EXPECT_EQ(orientation, -1);
  std::array<VekVertex*, 2> ends{};
  ASSERT_EQ(VekTopLoopUtilOper::GetWireExtremities(*square, ends), kVekOk);
  EXPECT_EQ(ends[0], ends[1]);
}

TEST_F(LoopUtilities, LocatesPointsInsideOutsideAndOnLoops) {
  VekWire* square = OnScreen(Rectangle({0, 0, 0}, 10, 10));
  VekWire* disc = OnScreen(Circle({20, 5, 0}, kZ, 3));
  EXPECT_EQ(Locate({-1, 5}, {square}, {1}), -1);
  EXPECT_EQ(Locate({11, 5}, {square}, {1}), -1);
  EXPECT_EQ(Locate({5, -3}, {square}, {1}), -1);
  EXPECT_EQ(Locate({0.5, 9.5}, {square}, {1}), 1);
  EXPECT_EQ(Locate({3, 0}, {square}, {1}), 0);
  EXPECT_EQ(Locate({5, 5}, {square}, {1}), 1);
  EXPECT_EQ(Locate({20, 5}, {square}, {1}), -1);
  EXPECT_EQ(Locate({20, 5}, {disc}, {1}), 1);
  // The circle reaches from u = 17 to u = 23 at this height, so this point and the next lie 0.1 to
  // either side of it.
  EXPECT_EQ(Locate({22.9, 5}, {disc}, {1}), 1);
  EXPECT_EQ(Locate({23.1, 5}, {disc}, {1}), -1);
  EXPECT_EQ(Locate({10, 5}, {square}, {1}), 0);
  EXPECT_EQ(Locate({20, 8}, {disc}, {1}), 0);
  EXPECT_EQ(Locate({17, 5}, {disc}, {1}), 0);
}

TEST_F(LoopUtilities, ClassifiesHowALoopPassesThroughAStrip) {
  VekWire* square = OnScreen(Rectangle({0, 0, 0}, 10, 10));
  int direction = 0;
  ASSERT_EQ(loops.BuildPCurveLoop({square}, {1}, screen, direction), kVekOk);
  const auto crossings = [&](const VekCrvLimits& across) {
    loops.ClearCrossings();
    const VekSurLimits strip{across, {-100, 100}};
    loops.PlaceStripLines(screen, strip, VekSilhStripMode::kNarrowU);
    EXPECT_EQ(loops.ComputeStripCrossings(strip, VekSilhStripMode::kNarrowU, 1), kVekOk);
    // The deduced return type makes this a copy, so a result outlives the next clearing.
    return loops.GetCrossings();
  };
  // Across the middle: the bottom and the top pass through.
  auto found = crossings({4, 6});
  // The sides at u = 0 and u = 10 lie outside the strip from 4 to 6, which leaves two passages.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, VekSilhCrossingKind::kThrough);
  EXPECT_EQ(found[1].kind, VekSilhCrossingKind::kThrough);
  // Along the right side, which lies on the strip's low line: one passage that covers the whole side.
  found = crossings({10, 12});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].low, 0, 1e-9);
  EXPECT_NEAR(found[0].high, 10, 1e-9);
  EXPECT_EQ(found[0].kind, VekSilhCrossingKind::kBelow);
  // Apart from the loop: nothing.
  EXPECT_TRUE(crossings({20, 30}).empty());
}

TEST_F(LoopUtilities, FindsAPointWellInsideAFaceWithAHole) {
  // A 40 x 30 frame round a 30 x 20 hole: the widest gap is a side strip 5 wide, never the hole.
  const VekBody& frame = Face(Rectangle({0, 0, 0}, 40, 30), {Rectangle({5, 5, 0}, 30, 20)});
  const VekFace& face = *frame.GetFaces().front();
  VekSurParam point;
  ASSERT_EQ(loops.FindInnerPoint(face, false, 1, point), kVekOk);
  // The point is in the parameters of the face's surface, so it is mapped to space before it is
  // compared with x and y.
  const VekMathPoint inner = face.GetPoint(point);
  const bool in_frame = inner.x > 0 && inner.x < 40 && inner.y > 0 && inner.y < 30;
  const bool in_hole = inner.x > 5 && inner.x < 35 && inner.y > 5 && inner.y < 25;
  EXPECT_TRUE(in_frame && !in_hole) << inner.x << ", " << inner.y;
  // Without the hole, a step wider than the face finds nothing.
  EXPECT_EQ(loops.FindInnerPoint(face, true, 100, point), kVekFalse);
}

TEST_F(LoopUtilities, MakesTheFaceThatLoopsBound) {
  VekWire* outer = OnScreen(Rectangle({0, 0, 0}, 20, 20));
  VekWire* hole = OnScreen(Rectangle({5, 5, 0}, 5, 5));
  VekFace* face = nullptr;
  // One orientation and one loop number for each wire: the hole is drawn with the same turn as the
  // outer square, so -1 reverses it, and it forms loop 1 beside the outer loop 0.
  ASSERT_EQ(loops.MakeFace(screen, 1, {{outer, hole}, {1, -1}, {0, 1}}, face), kVekOk);
  ASSERT_NE(face, nullptr);
  EXPECT_NEAR(Area(*face), 400 - 25, 1e-9);
  VekSurParam point;
  ASSERT_EQ(loops.FindInnerPoint(screen, {{outer, hole}, {1, -1}, {0, 1}}, 1, point), kVekOk);
  EXPECT_EQ(Locate(point, {outer}, {1}), 1);
  EXPECT_EQ(Locate(point, {hole}, {1}), -1);
}

TEST_F(LoopUtilities, FindsAnInnerPointOrNoneWhateverTheStep) {
  // A step that cannot advance the march still scans the middle line; one that is not a number finds nothing.
  const VekFace& face = *Face(Rectangle({0, 0, 0}, 40, 30)).GetFaces().front();
  VekWire* square = OnScreen(Rectangle({0, 0, 0}, 20, 20));
  for (const double step : {0.0, -1.0, 1e-300, 1e300, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(step);
    // A start outside the square shows up a search that reports success without writing a point;
    // it is set again below because the first search may have changed it.
    VekSurParam point{-50, -50};
    const VekStatus on_face = loops.FindInnerPoint(face, false, step, point);
    if (on_face == kVekOk) {
      const VekMathPoint inner = face.GetPoint(point);
      EXPECT_TRUE(inner.x > 0 && inner.x < 40 && inner.y > 0 && inner.y < 30) << inner.x << ", " << inner.y;
    }
    point = {-50, -50};
    const VekStatus on_screen = loops.FindInnerPoint(screen, {{square}, {1}, {0}}, step, point);
    if (on_screen == kVekOk) {
      EXPECT_EQ(Locate(point, {square}, {1}), 1);
    }
    // Steps 0, -1 and 1e-300 must find a point and the other three must not. The limits 15 and 10
    // are half the shorter side of the face and half the side of the square.
    EXPECT_EQ(on_face == kVekOk, std::isfinite(step) && step < 15) << on_face;
    EXPECT_EQ(on_screen == kVekOk, std::isfinite(step) && step < 10) << on_screen;
  }
}

}  // namespace
