#include <vek/geometry/curves.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/solution_front.h"
#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/env_face_def.h"
#include "sweptvolume/charcurve/region/envelope_surfaces.h"
#include "sweptvolume/charcurve/region/traced_char_curve.h"

namespace {

using namespace korvex::sweptvolume;

constexpr double kHalfTurn = std::numbers::pi;

// Seeded characteristic curves on surfaces whose characteristic curves are known: a cylinder of radius 5 about z moved
// along x has the rulings at y = 5 and y = -5; a sphere moved along its axis has its equator.
class SeededCharCurveTest : public KernelTest {
 protected:
  NoxVswpCharSegPoint* PointAt(VekSurface& surface, const VekSurParam& uv) {
    auto* point = new NoxVswpCharSegPoint();
    point->u = uv.u;
    point->v = uv.v;
    point->position = surface.EvalPoint(uv);
    return point;
  }
  // The end at height v of the ruling at u of a cylinder, bounded by the circle of the cylinder at that height.
  NoxVswpCharSegPoint* RulingEnd(VekCylinder& cylinder, double u, double v) {
    NoxVswpCharSegPoint* point = PointAt(cylinder, {u, v});
    point->neighbour = factory.CreateIsoPLine(cylinder, VekSurDirection::kV, v);
    point->w = u;
    point->neighbour_low = 0;
    point->neighbour_high = 2 * cylinder.GetRadius() * kHalfTurn;
    return point;
  }
  static std::vector<const NoxVswpCharSeg*> Segments(const NoxVswpCharSeg* first) {
    std::vector<const NoxVswpCharSeg*> all;
    for (const NoxVswpCharSeg* s = first; s; s = s->next) all.push_back(s);
    return all;
  }
  static void Free(NoxVswpCharSeg* first) {
    while (first) {
      NoxVswpCharSeg* next = first->next;
      delete first;
      first = next;
    }
  }
  std::vector<const VekGeometry*> temporary;
};

TEST_F(SeededCharCurveTest, TheRulingThroughBothEndsRunsFromTheFirstToTheSecond) {
  VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin, kX, kY, kZ), 5, {0, 10});
  // A chain runs as the free boundary of the ingress zone is walked, with the zone, the side that the motion leaves
  // behind (x < 0), on its right seen from outside: on the ruling at y = 5 that is upwards.
  const VekSurParam high{5 * kHalfTurn / 2, 8}, low{5 * kHalfTurn / 2, 2};
  NoxVswpCharSegPoint* p1 = PointAt(cylinder, low);
  NoxVswpCharSegPoint* p2 = PointAt(cylinder, high);
  NoxVswpCharSeg* first =
      NoxVswpCreateSeededCharCurve(cylinder, 1, {1, 0, 0}, {0, 0, 0}, p1, p2, factory, 1e-3, temporary);
  const auto segments = Segments(first);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(first->start, p1);
  EXPECT_EQ(first->end, p2);
  // The ends' parameters put the points on the segment's curve, first before second along its sense.
  EXPECT_LT(first->curve->EvalPoint(p1->t).DistanceTo({0, 5, 2}), 1e-9);
  EXPECT_LT(first->curve->EvalPoint(p2->t).DistanceTo({0, 5, 8}), 1e-9);
  EXPECT_GT((p2->t - p1->t) * first->orientation, 0);
  // With the surface's normal turned inwards the same zone is walked the other way round.
  NoxVswpCharSeg* other = NoxVswpCreateSeededCharCurve(cylinder, -1, {1, 0, 0}, {0, 0, 0}, PointAt(cylinder, high),
                                                       PointAt(cylinder, low), factory, 1e-3, temporary);
  EXPECT_EQ(other->orientation, -first->orientation);
  EXPECT_GT((other->end->t - other->start->t) * other->orientation, 0);
  Free(first);
  Free(other);
}

TEST_F(SeededCharCurveTest, EndsOnTwoSeparateCurvesAreRefused) {
  VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin, kX, kY, kZ), 5, {0, 10});
  NoxVswpCharSegPoint* p1 = PointAt(cylinder, {5 * kHalfTurn / 2, 8});
  NoxVswpCharSegPoint* p2 = PointAt(cylinder, {5 * 3 * kHalfTurn / 2, 2});
  EXPECT_THAT(
      [&] {
        NoxVswpCreateSeededCharCurve(cylinder, 1, {1, 0, 0}, {0, 0, 0}, p1, p2, factory, 1e-3, temporary);
      },
      ThrowsKey("TopOpIntVswpEnvelopeRegionFailed"));
}

TEST_F(SeededCharCurveTest, ACurveInPiecesThatCloseRunsFromTheFirstEndToTheSecondRoundItsSeam) {
  // Moved along x, a sphere about z has the great circle x = 0 as its characteristic curve: two meridians, cut at the
  // poles. Its points on y = 5 and y = -5 are joined by half of it, whichever comes first, and over whichever pole the
  // sense takes; the pieces' own order must not matter.
  VekSphere& sphere = *factory.CreateSphere(VekMathAxis(kOrigin), 5);
  const auto param_of = [&](const VekMathPoint& p) {
    const std::vector<VekSurfaceFoot> feet = VekCreateProjection(p, sphere, sphere.GetLimits());
    return feet.front().param;
  };
  for (const double side : {1.0, -1.0}) {
    SCOPED_TRACE(testing::Message() << "first end at y = " << 5 * side);
    const VekMathPoint x1{0, 5 * side, 0}, x2{0, -5 * side, 0};
    NoxVswpCharSeg* first = NoxVswpCreateSeededCharCurve(sphere, 1, {1, 0, 0}, {0, 0, 0}, PointAt(sphere, param_of(x1)),
                                                         PointAt(sphere, param_of(x2)), factory, 1e-3, temporary);
    const auto parts = Segments(first);
    ASSERT_FALSE(parts.empty());
    EXPECT_LT(parts.front()->curve->EvalPoint(parts.front()->start->t).DistanceTo(x1), 1e-6);
    EXPECT_LT(parts.back()->curve->EvalPoint(parts.back()->end->t).DistanceTo(x2), 1e-6);
    // The parts follow one another from the first end to the second over half the circle, on the plane x = 0.
    double length = 0;
    VekMathPoint last = x1;
    for (const NoxVswpCharSeg* part : parts) {
      const double from = part == parts.front() ? part->start->t : part->orientation == 1 ? part->low : part->high;
      const double to = part == parts.back() ? part->end->t : part->orientation == 1 ? part->high : part->low;
      EXPECT_LT(part->curve->EvalPoint(from).DistanceTo(last), 1e-6);
      for (int k = 1; k <= 200; ++k) {
        const VekMathPoint p = part->curve->EvalPoint(from + (to - from) * k / 200);
        EXPECT_NEAR(p.x, 0, 1e-9);
        length += p.DistanceTo(last);
        last = p;
      }
    }
    EXPECT_NEAR(length, 5 * kHalfTurn, 1e-3);
    Free(first);
  }
}

TEST_F(SeededCharCurveTest, TheSeededCurveReachesPastItsEndsToThePoles) {
  // A sphere with its poles on x, moved along y: the characteristic curve is the great circle y = 0, two meridians
  // from pole to pole. Between its points on z = 5 and z = -5 the chain runs over one pole, and its first and last
  // segments go on along their meridians up to the other pole, a quarter of the circle past each end, however the
  // curve is cut into pieces.
  VekSphere& sphere = *factory.CreateSphere(VekMathAxis(kOrigin, kY, kZ, kX), 5);
  const auto param_of = [&](const VekMathPoint& p) {
    return VekCreateProjection(p, sphere, sphere.GetLimits()).front().param;
  };
  const VekMathPoint x1{0, 0, 5}, x2{0, 0, -5};
  NoxVswpCharSeg* first = NoxVswpCreateSeededCharCurve(sphere, 1, {0, 1, 0}, {0, 0, 0}, PointAt(sphere, param_of(x1)),
                                                       PointAt(sphere, param_of(x2)), factory, 1e-3, temporary);
  const auto parts = Segments(first);
  ASSERT_FALSE(parts.empty());
  const NoxVswpCharSeg& head = *parts.front();
  const NoxVswpCharSeg& tail = *parts.back();
  const double before = head.orientation == 1 ? head.start->t - head.low : head.high - head.start->t;
  const double after = tail.orientation == 1 ? tail.high - tail.end->t : tail.end->t - tail.low;
  EXPECT_NEAR(before, 5 * kHalfTurn / 2, 1e-3);
  EXPECT_NEAR(after, 5 * kHalfTurn / 2, 1e-3);
  EXPECT_NEAR(std::abs(head.curve->EvalPoint(head.orientation == 1 ? head.low : head.high).x), 5, 1e-6);
  EXPECT_NEAR(std::abs(tail.curve->EvalPoint(tail.orientation == 1 ? tail.high : tail.low).x), 5, 1e-6);
  Free(first);
}

TEST_F(SeededCharCurveTest, AClosedCurveIsNarrowedOrSplitAtTheMiddleOfTheArcOutsideItsEnds) {
  VekSphere& sphere = *factory.CreateSphere(VekMathAxis(kOrigin), 5);
  const double r = factory.GetResolution();
  const double eps2 = factory.GetTolerance().SmallLength();
  const VekCrvLimits u = sphere.GetLimits().u;
  // Along z the characteristic curve is the equator, v = 0, one closed p-curve. Of the two orders of the same ends,
  // one follows the segment's sense and the other crosses the seam.
  int narrowed_runs = 0, split_runs = 0;
  for (const auto& [a, b] : {std::pair{0.3, 0.6}, std::pair{0.6, 0.3}}) {
    SCOPED_TRACE(testing::Message() << "from " << a << " to " << b);
    NoxVswpCharSegPoint* p1 = PointAt(sphere, {u.At(a), 0});
    NoxVswpCharSegPoint* p2 = PointAt(sphere, {u.At(b), 0});
    const VekMathPoint x1 = p1->position, x2 = p2->position;
    NoxVswpCharSeg* first =
        NoxVswpCreateSeededCharCurve(sphere, 1, {0, 0, 1}, {0, 0, 0}, p1, p2, factory, 1e-3, temporary);
    const auto parts = Segments(first);
    const VekCrvLimits full = first->curve->GetLimits();
    for (const NoxVswpCharSeg* part : parts) {
      for (const double t : {part->low, part->high}) EXPECT_NEAR(part->curve->EvalPoint(t).z, 0, 1e-9);
    }
    if (parts.size() == 1) {
      ++narrowed_runs;
      EXPECT_NEAR(first->low, full.low + r, 1e-9);
      EXPECT_NEAR(first->high, full.high - r, 1e-9);
    } else {
      ASSERT_EQ(parts.size(), 2u);
      ++split_runs;
      // The first part starts at P1, the second ends at P2, and they meet at the seam.
      EXPECT_LT(parts[0]->start->position.DistanceTo(x1), 1e-9);
      EXPECT_LT(parts[1]->end->position.DistanceTo(x2), 1e-9);
      EXPECT_LT(parts[0]->end->position.DistanceTo(parts[1]->start->position), 1e-9);
      // They stop eps2 short of the middle of the arc outside the two ends, which is at 0.45 of the curve.
      const double middle = full.At(0.45);
      const bool with_curve = parts[0]->orientation == 1;
      const double before = with_curve ? parts[1]->high : parts[0]->high;
      const double after = with_curve ? parts[0]->low : parts[1]->low;
      EXPECT_NEAR(before, middle - eps2, 1e-6);
      EXPECT_NEAR(after, middle + eps2, 1e-6);
    }
    Free(first);
  }
  EXPECT_EQ(narrowed_runs, 1);
  EXPECT_EQ(split_runs, 1);
}

}  // namespace

namespace {

// Fronts that a march did not reach hold no solution: the surface is made only from a propagation that reached the
// end of its interval without a failed re-march, and then without the fronts after the last one reached.
TEST(ReachedFrontsTest, OnlyAMarchThatReachedTheEndGivesFronts) {
  const auto chain = [](int count) {
    auto first = std::make_unique<NoxVswpSolutionFront>(0.0);
    NoxVswpSolutionFront* last = first.get();
    for (int i = 1; i < count; ++i) last = last->InsertNextFront(i, i + 1 == count, false);
    return first;
  };
  const auto count = [](const NoxVswpSolutionFront* front) {
    int n = 0;
    for (; front; front = front->Next()) ++n;
    return n;
  };
  const struct {
    bool reached_end, remarch_failed;
    int reached, expected;
  } cases[] = {{true, false, 3, 4}, {true, false, 1, 2}, {false, false, 1, 0}, {true, true, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "reached end " << c.reached_end << ", re-march failed " << c.remarch_failed
                                    << ", last reached " << c.reached);
    NoxVswpPropagation propagation;
    propagation.first = chain(4);
    propagation.last_reached = propagation.first.get();
    for (int i = 0; i < c.reached; ++i) propagation.last_reached = propagation.last_reached->Next();
    propagation.reached_end = c.reached_end;
    propagation.remarch_failed = c.remarch_failed;
    const std::unique_ptr<NoxVswpSolutionFront> fronts = NoxVswpReachedFronts(std::move(propagation));
    EXPECT_EQ(count(fronts.get()), c.expected);
  }
}

}  // namespace

namespace {

TEST_F(SeededCharCurveTest, ATracedCurveFollowsTheRoundingOfACrossingThatHasJustOpened) {
  // A torus about x (radii 4 and 1) moved along (e, 1, 0): n . v = e sin a + cos a cos theta, a the angle about the
  // tube from the equator towards x, theta the angle about the axis from y. For e = 0 the meridian theta = 90 degrees
  // and the circle a = 90 degrees cross at (1, 0, 4); for a small e > 0 the curve through both rounds that point as
  // the hyperbola (r alpha) (R psi) = e r R, at a distance of sqrt(2 e r R) only.
  constexpr double kR = 4, kr = 1;
  VekTorus& torus = *factory.CreateTorus(VekMathAxis(kOrigin, kY, kZ, kX), kR, kr);
  const auto at = [&](double a, double theta) {
    return VekMathPoint{kr * std::sin(a), (kR + kr * std::cos(a)) * std::cos(theta),
                        (kR + kr * std::cos(a)) * std::sin(theta)};
  };
  const auto grazing = [&](const VekMathPoint& p, double e) {
    const double theta = std::atan2(p.z, p.y);
    const double a = std::atan2(p.x, std::hypot(p.y, p.z) - kR);
    return e * std::sin(a) + std::cos(a) * std::cos(theta);
  };
  const VekMathPoint crossing{kr, 0, kR};
  constexpr double kRunOn = 0.75;
  for (const double e : {1e-4, 1e-6}) {
    SCOPED_TRACE(testing::Message() << "axial speed " << e);
    const VekMathPoint x1 = at(0, kHalfTurn / 2);
    const VekMathPoint x2 = at(std::atan(1 / e), kHalfTurn);
    const VekSurParam uv1 = VekCreateProjection(x1, torus, torus.GetLimits()).front().param;
    const VekSurParam uv2 = torus.NearestPeriodic(VekCreateProjection(x2, torus, torus.GetLimits()).front().param, uv1);
    // Limits about the quarter turns between the ends, away from the seams.
    const VekSurLimits limits = VekSurLimits::Between(uv1, uv2);
    const double pu = *torus.GetPeriod(VekSurDirection::kU);
    const double pv = *torus.GetPeriod(VekSurDirection::kV);
    torus.SetLimits({{limits.u.low - pu / 4, limits.u.high + pu / 4}, {limits.v.low - pv / 4, limits.v.high + pv / 4}});
    // Only one of the two senses of walking the zone runs from the first end to the second.
    NoxVswpCharSeg* segment = nullptr;
    int traced = 0;
    for (const short orientation : {1, -1}) {
      NoxVswpCharSeg* one = nullptr;
      const VekRef<VekError> error = VekCatch([&] {
        one = NoxVswpTraceSeededCharCurve(torus, orientation, {e, 1, 0}, {0, 0, 0}, PointAt(torus, uv1),
                                          PointAt(torus, uv2), factory, 10, kRunOn, temporary);
      });
      if (error) {
        EXPECT_EQ(error->GetKey(), "TopOpIntVswpEnvelopeRegionFailed") << error->GetMessage();
      }
      if (!one) continue;
      ++traced;
      if (segment) {
        Free(one);
      } else {
        segment = one;
      }
    }
    EXPECT_EQ(traced, 1);
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->next, nullptr);
    EXPECT_EQ(segment->orientation, 1);
    EXPECT_LT(segment->curve->EvalPoint(segment->start->t).DistanceTo(x1), 1e-9);
    EXPECT_LT(segment->curve->EvalPoint(segment->end->t).DistanceTo(x2), 1e-9);
    // It runs on past both ends as far as asked, and stays on the characteristic curve all along.
    EXPECT_NEAR(segment->start->t - segment->low, kRunOn, 1e-9);
    EXPECT_NEAR(segment->high - segment->end->t, kRunOn, 1e-9);
    for (int k = 0; k <= 1000; ++k) {
      const VekMathPoint p = segment->curve->EvalPoint(segment->low + (segment->high - segment->low) * k / 1000);
      EXPECT_NEAR(grazing(p, e), 0, 1e-7) << k;
    }
    // Its knots become the leaves of the envelope's fronts: far fewer than the trace's steps, which turn by a few
    // hundredths of a radian each, yet close enough all round the rounding that the tangent turns by at most a tenth
    // of a radian from one to the next.
    std::vector<double> knots{segment->low};
    for (const VekKnot& knot : segment->curve->GetInnerKnots({segment->low, segment->high}))
      knots.push_back(knot.param);
    knots.push_back(segment->high);
    double turned = 0;
    for (size_t k = 1; k < knots.size(); ++k) {
      const VekMathVector a = segment->curve->EvalTangent(knots[k - 1]);
      const VekMathVector b = segment->curve->EvalTangent(knots[k]);
      const double turn = std::acos(std::clamp(a.Dot(b) / (a.Norm() * b.Norm()), -1.0, 1.0));
      EXPECT_LE(turn, 0.1 + 1e-9) << k;
      turned += turn;
    }
    EXPECT_LT(knots.size(), 2 + turned / 0.03);
    double t = 0;
    const double squared = NoxVswpProjectPointOnCharSeg(*segment->curve, crossing, t, factory);
    EXPECT_NEAR(std::sqrt(squared), std::sqrt(2 * e * kr * kR), 0.02 * std::sqrt(2 * e * kr * kR));
    Free(segment);
  }
}

// A chain of one ruling on a cylinder of radius 5 about z, bounded by two circles of the cylinder, re-seeded where its
// sweep boundaries stopped: the moved surface is turned so that the used u range lies at R pi, away from the seam,
// and the boundary ends and their bounding circles keep their places in space.
TEST_F(SeededCharCurveTest, ARepropagationChainIsRecentredWithItsBoundaryEnds) {
  constexpr double kR = 5;
  VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin, kX, kY, kZ), kR, {0, 10});
  const double u = kR * kHalfTurn / 2;  // the ruling at y = 5
  VekPCurve* ruling = factory.CreateIsoPLine(cylinder, VekSurDirection::kU, u);
  auto* segment = new NoxVswpCharSeg(ruling, {2, 8}, -1, RulingEnd(cylinder, u, 8), RulingEnd(cylinder, u, 2));
  NoxVswpCharSegChain chain(&cylinder, 1, cylinder.GetLimits(), {}, segment, false);
  NoxVswpEnvFaceDef def(&chain, 0);
  def.start_samples = {{0, u, {u, 8}, {0, 5, 8}, {}, {}}, {1, u, {u, 8}, {0, 5, 8}, {}, {}}};
  def.end_samples = {{0, u, {u, 2}, {0, 5, 2}, {}, {}}, {1, u, {u, 2}, {0, 5, 2}, {}, {}}};
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation({10, 0, 0});
  std::unique_ptr<NoxVswpCharSegChain> moved(def.CreateRepropagationChain(*motion, factory, 1e-3, true, temporary));
  ASSERT_EQ(moved->GetNbSegments(), 1);
  const NoxVswpCharSeg& seeded = moved->GetSegment(0);
  EXPECT_NEAR(seeded.start->u, kR * kHalfTurn, 1e-9);
  EXPECT_NEAR(seeded.end->u, kR * kHalfTurn, 1e-9);
  EXPECT_NEAR(moved->transformation.origin.u, kR * kHalfTurn / 2, 1e-9);
  for (const NoxVswpCharSegPoint* point : {seeded.start, seeded.end}) {
    const VekMathPoint expected(0, 5, point == seeded.start ? 8 : 2);
    EXPECT_LT(point->position.DistanceTo(expected), 1e-9);
    EXPECT_LT(seeded.curve->EvalPoint(point->t).DistanceTo(expected), 1e-6);
    ASSERT_NE(point->neighbour, nullptr);
    EXPECT_EQ(&point->neighbour->GetSurface(), moved->surface);
    EXPECT_LT(point->neighbour->EvalPoint(point->w).DistanceTo(expected), 1e-9);
  }
}

// A chain seeded just after saddles opened, on the ruling at y = -5 of the same cylinder, which the zone's walk runs
// down: its re-seeded curve is traced past its ends and kept only as far as the boundaries run later, with a fifth of
// its length to spare; it is cut again at the points where the first chain met the zone's edges, whatever their
// order, and its saddles are as much older as the time the boundaries reached.
TEST_F(SeededCharCurveTest, ARepropagationChainAfterSaddlesKeepsWhereItsBoundariesRunAndItsCuts) {
  constexpr double kR = 5;
  VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin, kX, kY, kZ), kR, {0, 10});
  const double u = 3 * kR * kHalfTurn / 2;
  VekPCurve* ruling = factory.CreateIsoPLine(cylinder, VekSurDirection::kU, u);
  auto* segment = new NoxVswpCharSeg(ruling, {2, 8}, -1, RulingEnd(cylinder, u, 8), RulingEnd(cylinder, u, 2));
  NoxVswpCharSegChain chain(&cylinder, 1, cylinder.GetLimits(), {}, segment, false);
  chain.saddle_age = 1e-4;
  chain.cut_points = {{0, -5, 6}, {0, -5, 4}};
  NoxVswpEnvFaceDef def(&chain, 0);
  // The start boundary runs up to z = 8.5 later on; the end boundary stays.
  def.start_samples = {{0, u, {u, 8}, {0, -5, 8}, {}, {}}, {1, u, {u, 8.5}, {0, -5, 8.5}, {}, {}}};
  def.end_samples = {{0, u, {u, 2}, {0, -5, 2}, {}, {}}, {1, u, {u, 2}, {0, -5, 2}, {}, {}}};
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation({10, 0, 0});
  std::unique_ptr<NoxVswpCharSegChain> moved(def.CreateRepropagationChain(*motion, factory, 1e-3, true, temporary));
  EXPECT_DOUBLE_EQ(moved->saddle_age, 1e-4);
  ASSERT_EQ(moved->cut_points.size(), 2u);
  EXPECT_LT(moved->cut_points[0].DistanceTo({0, -5, 6}), 1e-12);
  EXPECT_LT(moved->cut_points[1].DistanceTo({0, -5, 4}), 1e-12);
  ASSERT_EQ(moved->GetNbSegments(), 3);
  const double ends[] = {8, 6, 4, 2};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "segment " << i);
    const NoxVswpCharSeg& piece = moved->GetSegment(i);
    EXPECT_NEAR(piece.curve->EvalPoint(piece.start->t).z, ends[i], 1e-6);
    EXPECT_NEAR(piece.curve->EvalPoint(piece.end->t).z, ends[i + 1], 1e-6);
    EXPECT_GT((piece.end->t - piece.start->t) * piece.orientation, 0);
  }
  // Down from 8.5 + 1.2 to 2 - 1.2: the segment's sense runs with its curve, so its range starts above.
  const NoxVswpCharSeg& top = moved->GetSegment(0);
  const NoxVswpCharSeg& bottom = moved->GetSegment(2);
  EXPECT_NEAR(top.curve->EvalPoint(top.orientation == 1 ? top.low : top.high).z, 9.7, 1e-6);
  EXPECT_NEAR(bottom.curve->EvalPoint(bottom.orientation == 1 ? bottom.high : bottom.low).z, 0.8, 1e-6);
}

// The graded fronts of a chain seeded after saddles: the distance from the saddles' opening doubles from twice the
// chain's age, up to the interval's end less eps; a chain seeded elsewhere has none.
TEST_F(SeededCharCurveTest, GradedBreaksDoubleTheirAgeFromTheSaddlesOpening) {
  VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin, kX, kY, kZ), 5, {0, 10});
  NoxVswpCharSegChain chain(&cylinder, 1, cylinder.GetLimits(), {}, nullptr, false);
  const struct {
    const char* what;
    double age, start, high;
    std::vector<double> times;
  } cases[] = {
      {"not seeded after saddles", 0, 0.1, 1, {}},
      {"seeded at the opening's age", 0.1, 0.1, 1, {0.2, 0.4, 0.8}},
      {"propagated again later", 0.3, 0.5, 1, {0.8}},
      {"a break within eps of the end", 0.1, 0.1, 0.8 + 5e-7, {0.2, 0.4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chain.saddle_age = c.age;
    const std::vector<double> times = chain.GradedBreakTimes(c.start, c.high, 1e-6);
    ASSERT_EQ(times.size(), c.times.size());
    for (size_t k = 0; k < times.size(); ++k) EXPECT_NEAR(times[k], c.times[k], 1e-12) << k;
  }
}

}  // namespace
