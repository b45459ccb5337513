/*
 * Checks how solution points are kept in fronts ordered by s, how copies link one front to the
 * next in time, and how Hermite segments interpolate between points. Inserting a point in an early
 * front creates linked copies in the later ones, and a new front copies the points of the one
 * before it. Frozen stage records pass from a point to its copy, so the tests follow pointer
 * identity as well as values. The last tests feed exact polynomials through the interpolation,
 * where the result is known in closed form.
 */
#include <vek/freeform/motion/body_motion.h>

#include <cmath>
#include <cstdlib>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/bezier_segment.h"
#include "sweptvolume/charcurve/base/ode_system.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/base/solution_front.h"

namespace {

using korvex::sweptvolume::InterpolateAlongFront;
using korvex::sweptvolume::InterpolateAlongFrontAndInit;
using korvex::sweptvolume::InterpolateInTime;
using korvex::sweptvolume::NoxVswpBezierSegment;
using korvex::sweptvolume::NoxVswpOdeSystem;
using korvex::sweptvolume::NoxVswpOrder;
using korvex::sweptvolume::NoxVswpRkStepper;
using korvex::sweptvolume::NoxVswpSlotCursor;
using korvex::sweptvolume::NoxVswpSolutionFront;
using korvex::sweptvolume::NoxVswpSolutionPt;
using korvex::sweptvolume::NoxVswpSolutionPtData;
using korvex::sweptvolume::NoxVswpStateVectors;
using korvex::sweptvolume::NoxVswpValueCursor;

// Sets an environment variable for one scope.
class ScopedVariable {
 public:
  // A null value removes the variable, so the unset case can be covered too; otherwise the last
  // argument 1 makes setenv replace a value that is already there.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Leaves the variable unset at the end of the scope; a value it had before does not come back.
  ~ScopedVariable() { unsetenv(name_); }

 private:
  // Borrowed and read again by the destructor, so the string must outlive this object.
  const char* name_;
};

std::vector<double> Parameters(const NoxVswpSolutionFront& front) {
  std::vector<double> s;
  for (const NoxVswpSolutionPt* p = front.First(); p; p = p->Next()) s.push_back(p->data.s);
  return s;
}

NoxVswpSolutionPtData At(double s, double t = 0) { return NoxVswpSolutionPtData(s, t, false); }

TEST(SolutionFrontTest, PointsGoInOrderAndAfterTheirNearNeighbours) {
  NoxVswpSolutionFront front(0);
  NoxVswpSolutionPt* only = front.InsertPoint(At(1.0), 0.1);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->Next(), nullptr);
  EXPECT_EQ(only->GetInterval(), std::make_pair(0.0, 0.0));  // the last point has no interval
  front.InsertPoint(At(1.05), 0.1);
  // With tolerance 0.1, 1.05 counts as equal to 1.0, so the second 1.0 goes behind it, while 0.85
  // is 0.15 below 1.0 and goes to the head. The list is therefore ordered only up to the tolerance
  // and may hold repeated parameters.
  NoxVswpSolutionPt* again = front.InsertPoint(At(1.0), 0.1);
  front.InsertPoint(At(0.85), 0.1);
  front.InsertPoint(At(3), 0.1);
  EXPECT_THAT(Parameters(front), testing::ElementsAre(0.85, 1.0, 1.05, 1.0, 3));
  EXPECT_EQ(again->Next()->data.s, 3);
  EXPECT_EQ(front.First()->GetInterval(), std::make_pair(0.85, 1.0));
}

TEST(SolutionFrontTest, InsertedPointsGetUnmarchedCopiesInLaterFronts) {
  NoxVswpSolutionFront front(0);
  front.InsertPoint(At(1), 1e-9);
  NoxVswpSolutionFront* second = front.InsertNextFront(0.5, false, false);
  NoxVswpSolutionFront* third = second->InsertNextFront(1, true, false);
  NoxVswpSolutionPtData value = At(2);
  value.orders[0].value = {1, 2, 3};
  value.leaf_error = 0.5;
  NoxVswpSolutionPt* point = front.InsertPoint(value, 1e-9);
  ASSERT_NE(point, nullptr);
  NoxVswpSolutionPt* copy = point->next_copy;
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->next_copy, nullptr);
  EXPECT_EQ(copy, second->First()->Next());
  EXPECT_EQ(copy->next_copy, third->First()->Next());
  for (const NoxVswpSolutionPt* p : {copy, copy->next_copy}) {
    EXPECT_EQ(p->data.s, 2);
    EXPECT_EQ(p->data.X(), VekMathVector());
    EXPECT_EQ(p->data.leaf_error, -1);
  }
  // A copy takes the time of the front it lies in, not the time 0 of the inserted point.
  EXPECT_EQ(copy->data.time, 0.5);
  EXPECT_EQ(copy->next_copy->data.time, 1);
  // Removing the middle front links every leaf past it.
  front.RemoveNextFront();
  EXPECT_EQ(front.Next(), third);
  EXPECT_EQ(point->next_copy, third->First()->Next());
  EXPECT_EQ(front.First()->next_copy, third->First());
}

TEST(SolutionFrontTest, NextFrontCopiesEveryPointAndSharesOnlyFrozenStages) {
  NoxVswpSolutionFront front(0);
  NoxVswpSolutionPtData inactive = At(1);
  inactive.inactive = true;
  front.InsertPoint(inactive, 1e-9);
  NoxVswpSolutionPt* middle = front.InsertPoint(At(2), 1e-9);
  NoxVswpSolutionFront::SetMidpoint(middle, true);
  NoxVswpSolutionPt* leaf = front.InsertPoint(At(3), 1e-9);
  for (NoxVswpSolutionPt* p = front.First(); p; p = p->Next()) p->PrepareStageRecords({0, 1}, true, 21);
  front.Freeze(0.1, 0.2, 0.3);
  EXPECT_FALSE(front.First()->Stage(NoxVswpOrder::kBase)->frozen);  // inactive points are passed over
  EXPECT_TRUE(leaf->Stage(NoxVswpOrder::kBase)->frozen);
  NoxVswpSolutionFront* next = front.InsertNextFront(1, true, true);
  ASSERT_EQ(next->CountPoints(), 3);
  // The inactive point is copied like the others, but its copy is active and starts with no stage
  // record, since the record of the original was not frozen.
  EXPECT_FALSE(next->First()->data.inactive);
  EXPECT_TRUE(middle->next_copy->midpoint);
  EXPECT_EQ(next->First()->Stage(NoxVswpOrder::kBase), nullptr);
  EXPECT_EQ(leaf->next_copy->Stage(NoxVswpOrder::kBase), leaf->Stage(NoxVswpOrder::kBase));
  EXPECT_TRUE(leaf->next_copy->data.end_time);
  // A new step of the first front makes new records; the copy keeps the frozen stages of the old one.
  const auto* old = leaf->Stage(NoxVswpOrder::kBase);
  leaf->PrepareStageRecords({0, 2}, true, 21);
  // The frozen record is shared with the copy, so preparing the leaf again has to make another
  // one; overwriting it would change the stages the copy sees.
  EXPECT_NE(leaf->Stage(NoxVswpOrder::kBase), old);
  EXPECT_EQ(leaf->next_copy->Stage(NoxVswpOrder::kBase), old);
  EXPECT_TRUE(old->frozen);
  // An unshared record is reused in place and thawed.
  const auto* fresh = leaf->Stage(NoxVswpOrder::kBase);
  leaf->PrepareStageRecords({0, 3}, false, 16);
  EXPECT_EQ(leaf->Stage(NoxVswpOrder::kBase), fresh);
  EXPECT_EQ(fresh->step, (VekMathInterval{0, 3}));
  EXPECT_FALSE(fresh->forward);
}

TEST(SolutionFrontTest, SecondVariationsFollowTheQuinticSwitch) {
  struct Case {
    const char* value;
    bool second;
  };
  // An unset variable leaves second variations on, as does "1", while "0" and the non-numeric "x1"
  // turn them off.
  for (const Case& setting : {Case{nullptr, true}, Case{"1", true}, Case{"0", false}, Case{"x1", false}}) {
    // Must be in place before the point is built and its records are prepared. The four settings
    // run in one process with different results, so the switch is read anew and not remembered
    // from its first use.
    const ScopedVariable quintic("VSWP_QUINTIC_SURFACE", setting.value);
    NoxVswpSolutionPt point(At(0), nullptr, nullptr);
    point.PrepareStageRecords({0, 1}, true, 21);
    point.PrepareRelaxRecords();
    EXPECT_NE(point.Stage(NoxVswpOrder::kFirstVariation), nullptr);
    EXPECT_EQ(point.Stage(NoxVswpOrder::kSecondVariation) != nullptr, setting.second) << setting.value;
    EXPECT_EQ(point.Relax(NoxVswpOrder::kSecondVariation) != nullptr, setting.second) << setting.value;
    // A point whose data is built from true gets a base record and no first-variation records,
    // whatever the switch says.
    NoxVswpSolutionPt isolated(NoxVswpSolutionPtData(true), nullptr, nullptr);
    isolated.PrepareStageRecords({0, 1}, true, 21);
    isolated.PrepareRelaxRecords();
    EXPECT_NE(isolated.Stage(NoxVswpOrder::kBase), nullptr);
    EXPECT_EQ(isolated.Stage(NoxVswpOrder::kFirstVariation), nullptr);
    EXPECT_EQ(isolated.Relax(NoxVswpOrder::kFirstVariation), nullptr);
  }
}

// ---------------------------------------------------------------------------------------------------------------------

// A quintic polynomial path and its derivatives.
NoxVswpStateVectors Quintic(double t) {
  // The x, y and z components use (a, b) = (1, 2), (-2, 0.5) and (0.3, 4). At t = 0 this gives the
  // value (-1, -1, -1), the rate (3, 3, 3) and the second rate (-4, -1, -8).
  const auto p = [](double t, double a, double b) { return a * std::pow(t, 5) - b * t * t + 3 * t - 1; };
  const auto d = [](double t, double a, double b) { return 5 * a * std::pow(t, 4) - 2 * b * t + 3; };
  const auto dd = [](double t, double a, double b) { return 20 * a * std::pow(t, 3) - 2 * b; };
  return {{p(t, 1, 2), p(t, -2, 0.5), p(t, 0.3, 4)},
          {d(t, 1, 2), d(t, -2, 0.5), d(t, 0.3, 4)},
          {dd(t, 1, 2), dd(t, -2, 0.5), dd(t, 0.3, 4)}};
}

TEST(BezierSegmentTest, HermiteSegmentsReproduceTheirEndData) {
  const NoxVswpStateVectors start = Quintic(-0.5);
  const NoxVswpStateVectors end = Quintic(1.5);
  // Value, rate and second rate at both ends make six conditions, as many as a quintic has
  // coefficients. A cubic has four, so it is checked below for value and rate alone.
  const auto quintic = NoxVswpBezierSegment<5>::Hermite(-0.5, 1.5, start, end, 1e-12);
  const auto cubic = NoxVswpBezierSegment<3>::Hermite(-0.5, 1.5, start, end, 1e-12);
  for (const auto& [t, data] : {std::pair{-0.5, start}, std::pair{1.5, end}}) {
    const auto q = quintic.Eval(t, 2);
    EXPECT_THAT(q.value, IsAt(VekMathPoint(data.value), 1e-12));
    EXPECT_THAT(q.first, IsAt(VekMathPoint(data.rate), 1e-11));
    EXPECT_THAT(q.second, IsAt(VekMathPoint(data.second_rate), 1e-10));
    const auto c = cubic.Eval(t, 1);
    EXPECT_THAT(c.value, IsAt(VekMathPoint(data.value), 1e-12));
    EXPECT_THAT(c.first, IsAt(VekMathPoint(data.rate), 1e-11));
  }
  // A quintic is its own Hermite interpolant, third derivative included.
  const auto inside = quintic.Eval(0.7, 3);
  EXPECT_THAT(inside.value, IsAt(VekMathPoint(Quintic(0.7).value), 1e-12));
  // The third derivative is 60 a t^2, with t^2 = 0.49 at t = 0.7 and a = 1, -2 and 0.3.
  EXPECT_THAT(inside.third, IsAt({60 * 0.49, -120 * 0.49, 18 * 0.49}, 1e-10));
  const std::array<VekMathVector, 1> one = {VekMathVector(4, 5, 6)};
  // A single control point makes a constant, so the result holds even at 7.5, outside the span
  // from 0 to 1.
  EXPECT_EQ(NoxVswpBezierSegment<3>::EvalPoint(0, 1, one, 7.5), VekMathVector(4, 5, 6));
}

// Minimal equation system: both overrides report success without writing to the slots, so they
// leave interpolated data as it is.
class NoRelax final : public NoxVswpOdeSystem {
 public:
  using NoxVswpOdeSystem::NoxVswpOdeSystem;
  bool Evaluate(int, NoxVswpValueCursor, const NoxVswpValueCursor&, NoxVswpSlotCursor,
                const NoxVswpSlotCursor&) override {
    return true;
  }
  bool RemoveGeometricError(int, NoxVswpValueCursor, const NoxVswpValueCursor&, NoxVswpSlotCursor,
                            const NoxVswpSlotCursor&) override {
    return true;
  }
};

TEST(BezierSegmentTest, InterpolationsInTimeAndAlongAFront) {
  VekBodyMotionImpl motion;
  motion.AddTranslation({1, 0, 0});
  NoRelax base(motion);
  NoRelax first(motion);
  NoRelax second(motion);
  // A null last system means no second variations, which makes interpolation along a front cubic;
  // the next stepper has all three systems and uses the quintic.
  const NoxVswpRkStepper cubic(VekGetDefaultTolerance(), &base, &first, nullptr);
  const NoxVswpRkStepper quintic(VekGetDefaultTolerance(), &base, &first, &second);

  // Backward in time, from the leaf at t = 1 to its copy at t = 0.
  NoxVswpSolutionPtData a = At(0, 1);
  NoxVswpSolutionPtData b = At(0, 0);
  // Base value, rate and second rate are known at both ends, so interpolation in time is quintic
  // even with the cubic stepper, and it reproduces this path up to rounding.
  a.Order(NoxVswpOrder::kBase) = Quintic(1);
  b.Order(NoxVswpOrder::kBase) = Quintic(0);
  NoxVswpSolutionPtData r = At(0, 0.25);
  r.has_surface_params = true;
  ASSERT_TRUE(InterpolateInTime(cubic, a, b, r));
  EXPECT_THAT(r.X(), IsAt(VekMathPoint(Quintic(0.25).value), 1e-12));
  EXPECT_THAT(r.X_tt(), IsAt(VekMathPoint(Quintic(0.25).second_rate), 1e-10));

  // Along a front in s: a cubic in s is reproduced by the cubic interpolation whatever X_ss says.
  const auto x = [](double s) { return VekMathVector(s * s * s, 2 * s, -s * s); };
  const auto xs = [](double s) { return VekMathVector(3 * s * s, 2, -2 * s); };
  NoxVswpSolutionPtData left = At(1, 0.5);
  NoxVswpSolutionPtData right = At(3, 0.5);
  left.orders[0].value = x(1);
  left.orders[1].value = xs(1);
  // A deliberately wrong X_ss: if the cubic used it, the checks at s = 2.5 would fail.
  left.orders[2].value = {100, 100, 100};
  right.orders[0].value = x(3);
  right.orders[1].value = xs(3);
  NoxVswpSolutionPtData mid = At(2.5, 0.5);
  mid.has_surface_params = true;
  ASSERT_TRUE(InterpolateAlongFront(cubic, left, right, mid));
  EXPECT_THAT(mid.X(), IsAt(VekMathPoint(x(2.5)), 1e-12));
  EXPECT_THAT(mid.X_s(), IsAt(VekMathPoint(xs(2.5)), 1e-12));
  EXPECT_THAT(mid.X_ss(), IsAt({6 * 2.5, 0, -2}, 1e-11));
  // With second variations the quintic takes X_ss into account: given the true ones it is exact too.
  left.orders[2].value = {6, 0, -2};
  right.orders[2].value = {18, 0, -2};
  ASSERT_TRUE(InterpolateAlongFront(quintic, left, right, mid));
  EXPECT_THAT(mid.X(), IsAt(VekMathPoint(x(2.5)), 1e-12));

  // The base systems cannot relax onto the true curve: the point is not made.
  EXPECT_FALSE(InterpolateAlongFrontAndInit(cubic, left, right, mid));
  const NoxVswpRkStepper alone(VekGetDefaultTolerance(), &base, nullptr, nullptr);
  EXPECT_FALSE(InterpolateAlongFrontAndInit(alone, left, right, mid));
}

}  // namespace
