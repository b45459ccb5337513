#include <vek/geometry/operators/projection.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "charcurve_sede_fixture.h"
#include "sweptvolume/charcurve/base/bezier_segment.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/base/solution_front.h"
#include "sweptvolume/charcurve/sede/error_estimator.h"
#include "sweptvolume/charcurve/sede/sede_systems.h"

namespace charcurve_sede_test {
namespace {

using korvex::sweptvolume::NoxVswpErrorEstimator;
using korvex::sweptvolume::NoxVswpOrder;
using korvex::sweptvolume::NoxVswpRkStepper;
using korvex::sweptvolume::NoxVswpSecondVariationSedeSystem;
using korvex::sweptvolume::NoxVswpSedeSystem;
using korvex::sweptvolume::NoxVswpSolutionFront;
using korvex::sweptvolume::NoxVswpSolutionPt;
using korvex::sweptvolume::NoxVswpSolutionPtData;
using korvex::sweptvolume::NoxVswpVariationSedeSystem;

/// A ball of radius 5 under a free-form translation: its characteristic curve at t is the great circle across the
/// velocity, C(t) + r (cos a e1(t) + sin a e2(t)).
class SedeBallSystemsTest : public SedeTest {
 protected:
  void SetUp() override {
    motion = CurveTranslation();
    sphere = factory.CreateSphere(FrameAt(0), radius);
    implicit = Implicit(*sphere);
  }

  struct Circle {
    VekMathPoint centre;
    VekMathVector e1, e2, velocity;
  };
  Circle CircleAt(double t) const {
    const VekBodyMotionState m = motion->Evaluate(t, 1);
    const VekMathDirection v(m.linear_velocity);
    const VekMathDirection e1 = v.Orthogonal();
    return {VekMathPoint(m.placement.GetVector()), e1, v.Cross(e1), m.linear_velocity};
  }
  VekMathPoint2D SphereParams(const VekMathPoint& x) const {
    const auto feet = VekCreateProjection(x, *sphere, sphere->GetLimits());
    return {feet.front().param.u, feet.front().param.v};
  }
  /// A leaf of the front at t: on the circle at angle a, with its derivatives in a.
  NoxVswpSolutionPtData Leaf(double t, double a) const {
    const Circle c = CircleAt(t);
    NoxVswpSolutionPtData leaf(a, t, false);
    const VekMathVector radial = std::cos(a) * c.e1 + std::sin(a) * c.e2;
    leaf.Order(NoxVswpOrder::kBase).value = c.centre.AsVector() + radius * radial;
    leaf.Order(NoxVswpOrder::kFirstVariation).value = radius * (-std::sin(a) * c.e1 + std::cos(a) * c.e2);
    leaf.Order(NoxVswpOrder::kSecondVariation).value = -radius * radial;
    leaf.has_surface_params = true;
    leaf.uv = SphereParams(VekMathPoint(state_free(leaf.X(), c.centre)));
    return leaf;
  }
  /// The tool coordinates of a point of space: the ball's centre is the tool's origin.
  static VekMathPoint state_free(const VekMathVector& x, const VekMathPoint& centre) {
    return VekMathPoint(x - centre.AsVector());
  }
  /// How far a point is from the characteristic circle at t: off the sphere, and off the plane across the velocity.
  double OffCircle(const VekMathVector& x, double t) const {
    const Circle c = CircleAt(t);
    const VekMathVector r = x - c.centre.AsVector();
    return std::max(std::abs(r.Norm() - radius), std::abs(r.Dot(c.velocity.Normalized())));
  }

  /// The three orders of the envelope equation on the ball, and a stepper over them.
  struct BallSystems {
    explicit BallSystems(SedeBallSystemsTest& test)
        : base(*test.motion, &test.factory, nullptr, true),
          first(*test.motion, &test.factory, nullptr, true),
          second(*test.motion, &test.factory, nullptr, true),
          stepper(test.factory.GetTolerance(), &base, &first, &second) {
      base.SetSurfaces(test.sphere, test.implicit.get(), VekMathTransformation());
      first.SetSurfaces(test.sphere, test.implicit.get(), VekMathTransformation());
      second.SetSurfaces(test.sphere, test.implicit.get(), VekMathTransformation());
    }
    NoxVswpSedeSystem base;
    NoxVswpVariationSedeSystem first;
    NoxVswpSecondVariationSedeSystem second;
    NoxVswpRkStepper stepper;
  };

  const double radius = 5;
  VekRef<VekBodyMotionImpl> motion;
  VekSphere* sphere = nullptr;
  std::unique_ptr<NoxVswpImplicitSurface> implicit;
};

TEST_F(SedeBallSystemsTest, AStepCarriesTheFrontAlongTheCharacteristicCircles) {
  BallSystems systems(*this);
  NoxVswpRkStepper& stepper = systems.stepper;

  const double t0 = 0.3, h = 0.05;
  auto front = std::make_unique<NoxVswpSolutionFront>(t0);
  for (const double a : {0.2, 1.4, 2.9, 4.4}) ASSERT_NE(front->InsertPoint(Leaf(t0, a), 1e-9), nullptr);
  NoxVswpSolutionFront* next = front->InsertNextFront(t0 + h, false, false);
  stepper.PrepareStep(front.get());
  ASSERT_TRUE(stepper.TakeStep(front.get(), h));
  for (NoxVswpSolutionPt* p = front->First(); p != nullptr; p = p->Next()) {
    const VekMathVector end = p->Stage(NoxVswpOrder::kBase)->end_value;
    EXPECT_LT(OffCircle(end, t0 + h), 1e-9) << "a = " << p->data.s;
    // The first variation stays tangent to the new circle.
    const VekMathVector x_s = p->Stage(NoxVswpOrder::kFirstVariation)->end_value;
    const Circle c = CircleAt(t0 + h);
    EXPECT_NEAR(x_s.Dot(c.velocity.Normalized()), 0, 1e-8);
    EXPECT_NEAR(x_s.Dot(end - c.centre.AsVector()), 0, 1e-7);
  }

  // Relax a perturbed copy of the end values onto the true circles.
  for (NoxVswpSolutionPt *p = front->First(), *q = next->First(); p != nullptr; p = p->Next(), q = q->Next()) {
    const VekMathVector end = p->Stage(NoxVswpOrder::kBase)->end_value;
    q->data.Order(NoxVswpOrder::kBase).value = end + VekMathVector(1e-4, -2e-4, 1e-4);
    q->data.Order(NoxVswpOrder::kFirstVariation).value = p->Stage(NoxVswpOrder::kFirstVariation)->end_value;
    q->data.Order(NoxVswpOrder::kSecondVariation).value = p->Stage(NoxVswpOrder::kSecondVariation)->end_value;
    q->data.has_surface_params = true;
    q->data.uv = p->data.uv;
  }
  ASSERT_TRUE(stepper.RemoveGeometricError(next));
  for (NoxVswpSolutionPt* q = next->First(); q != nullptr; q = q->Next()) {
    const auto& out = q->Relax(NoxVswpOrder::kBase)->output;
    EXPECT_LT(OffCircle(out.value, t0 + h), 1e-9);
    // X_t and X_tt of the relaxed point are those of the closed form's circle motion.
    const Circle c = CircleAt(t0 + h);
    EXPECT_NEAR(out.rate.Dot(out.value - c.centre.AsVector()) - c.velocity.Dot(out.value - c.centre.AsVector()), 0,
                1e-8);
  }
  NoxVswpSolutionFront::DeleteChain(std::move(front));
}

TEST_F(SedeBallSystemsTest, RelaxingALooseCurveGivesTheTrueLeafAndItsDerivatives) {
  NoxVswpSedeSystem base0(*motion, &factory, nullptr, true);
  NoxVswpVariationSedeSystem var0(*motion, &factory, nullptr, true);
  base0.SetSurfaces(sphere, implicit.get(), VekMathTransformation());
  var0.SetSurfaces(sphere, implicit.get(), VekMathTransformation());
  const double t = 0.6;
  const Circle c = CircleAt(t);
  for (const double a : {0.5, 2.5, 5.0}) {
    // A circle 1 % too large about the same centre: the plane normal to its tangent holds the true leaf.
    const double loose = 1.01 * radius;
    const VekMathVector radial = std::cos(a) * c.e1 + std::sin(a) * c.e2;
    const VekMathVector tangent = -std::sin(a) * c.e1 + std::cos(a) * c.e2;
    NoxVswpSolutionPtData leaf = Leaf(t, a + 0.05);  // a guess of the parameters nearby
    ASSERT_TRUE(base0.RelaxToTrueCharCurve(a, c.centre + loose * radial, loose * tangent, -loose * radial,
                                           -loose * tangent, leaf, false));
    EXPECT_LT(RelativeGap(leaf.X(), c.centre.AsVector() + radius * radial), 1e-9);
    ASSERT_TRUE(var0.RelaxToTrueCharCurve(a, c.centre + loose * radial, loose * tangent, -loose * radial,
                                          -loose * tangent, leaf, true));
    EXPECT_LT(RelativeGap(leaf.X_s(), radius * tangent), 1e-7);
    EXPECT_LT(RelativeGap(leaf.X_ss(), -radius * radial), 1e-6);
  }
}

TEST_F(SedeTest, TheNearPointStepFindsTheGrazingPointInThePlane) {
  // A torus under the turning motion: the point must lie in the plane, on the torus, with n . V = 0.
  const auto motion = GeneralMotion();
  VekTorus* torus = factory.CreateTorus(FrameAt(9), 4, 1);
  const auto implicit = Implicit(*torus);
  NoxVswpSedeSystem system(*motion, &factory, nullptr, true);
  system.SetSurfaces(torus, implicit.get(), VekMathTransformation());
  const double t = 0.35;
  const NoxVswpMotionCvec state = StateAt(*motion, t);
  const VekBodyMotionState m = motion->Evaluate(t, 1);
  int found = 0;
  for (const VekMathPoint2D guess : {VekMathPoint2D(1.0, 0.5), VekMathPoint2D(8.0, 2.0), VekMathPoint2D(15.0, 5.0)}) {
    const VekMathPoint start = state.ToSpace(torus->EvalPoint({guess.x, guess.y}).AsVector());
    const VekMathPlane plane(start, VekMathVector(0.2, 1, -0.4));
    VekMathPoint x;
    VekMathPoint2D uv;
    if (!system.TakeNearPointStep(state, plane, guess, x, uv)) continue;
    ++found;
    EXPECT_NEAR(plane.SignedDistanceTo(x), 0, 1e-9);
    EXPECT_LT(x.DistanceTo(state.ToSpace(torus->EvalPoint({uv.x, uv.y}).AsVector())), 1e-9);
    const VekMathVector normal = state.GetRotation() * torus->EvalNormal({uv.x, uv.y});
    EXPECT_NEAR(normal.Dot(m.VelocityAt(x)), 0, 1e-6 * m.VelocityAt(x).Norm());
  }
  EXPECT_GE(found, 2);
}

TEST_F(SedeTest, ABallAboutAnotherAxisIsRelaxedOntoItsGreatCircle) {
  // A ball whose tool axis is Z, its centre on a quarter circle in the XZ plane: the relaxation of a point near the
  // great circle across the velocity solves the two plane functions, whose frame is turned against the tool's. The
  // same at a hundred times the size.
  for (const double size : {1.0, 100.0}) {
    SCOPED_TRACE(size);
    const double radius = 5 * size;
    VekBodyMotionImpl motion;
    VekCircle& path = *factory.CreateCircle(VekMathPlane({-20 * size, 0, 0}, {1, 0, 0}, {0, 0, 1}), 20 * size);
    motion.AddCurveTranslation(path, {0, 20 * size * VekPI / 2});
    const VswpAxisOfRotation about_z(1e-3, {0, 0, 0}, VekMathK, VekMathI);
    VekSphere* sphere = factory.CreateSphere(VekMathAxis(), radius);
    const auto implicit = Implicit(*sphere, about_z);
    NoxVswpSedeSystem base(motion, &factory, nullptr, false);
    base.SetSurfaces(sphere, implicit.get(), VekMathTransformation());
    NoxVswpRkStepper stepper(factory.GetTolerance(), &base, nullptr, nullptr);
    for (const double t : {0.375, 0.8}) {
      const VekBodyMotionState m = motion.Evaluate(t, 1);
      const VekMathDirection v(m.linear_velocity);
      const VekMathPoint c(m.placement.GetVector());
      auto front = std::make_unique<NoxVswpSolutionFront>(t);
      for (const double a : {0.0, 1.0, 2.5}) {
        const VekMathVector radial = std::cos(a) * v.Orthogonal() + std::sin(a) * v.Cross(v.Orthogonal());
        NoxVswpSolutionPtData leaf(a, t, false);
        leaf.isolated = true;
        leaf.Order(NoxVswpOrder::kBase).value = (c + radius * radial).AsVector() + size * VekMathVector(1e-5, 0, 1e-5);
        leaf.has_surface_params = true;
        const auto feet = VekCreateProjection(VekMathPoint(radius * radial), *sphere, sphere->GetLimits());
        leaf.uv = {feet.front().param.u, feet.front().param.v};
        front->InsertPoint(leaf, 1e-9);
      }
      ASSERT_TRUE(stepper.RemoveGeometricError(front.get())) << t;
      for (const NoxVswpSolutionPt* p = front->First(); p != nullptr; p = p->Next()) {
        const VekMathVector r = p->Relax(NoxVswpOrder::kBase)->output.value - c.AsVector();
        EXPECT_NEAR(r.Norm(), radius, 1e-9 * size);
        EXPECT_NEAR(r.Dot(v), 0, 1e-9 * size);
      }
      NoxVswpSolutionFront::DeleteChain(std::move(front));
    }
  }
}

TEST_F(SedeTest, AFrontThatCannotBeRelaxedFailsTheRemoval) {
  // A cylinder of height 10 and a point far beyond its end: no grazing point within the progenitor.
  const auto motion = CurveTranslation();
  VekCylinder* cylinder = factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  const auto implicit = Implicit(*cylinder);
  NoxVswpSedeSystem system(*motion, &factory, nullptr, true);
  system.SetSurfaces(cylinder, implicit.get(), VekMathTransformation());
  NoxVswpRkStepper stepper(factory.GetTolerance(), &system, nullptr, nullptr);
  auto front = std::make_unique<NoxVswpSolutionFront>(0.5);
  NoxVswpSolutionPtData lone(true);
  lone.time = 0.5;
  lone.end_time = false;
  const NoxVswpMotionCvec state = StateAt(*motion, 0.5);
  lone.Order(NoxVswpOrder::kBase).value = state.ToSpace({60, 5, 0}).AsVector();
  lone.has_surface_params = true;
  lone.uv = {0, 60};
  front->InsertPoint(lone, 1e-9);
  EXPECT_FALSE(stepper.RemoveGeometricError(front.get()));
  NoxVswpSolutionFront::DeleteChain(std::move(front));
}

TEST_F(SedeBallSystemsTest, ErrorsMeasureTheStepAndTheInterpolants) {
  BallSystems systems(*this);
  NoxVswpSedeSystem& base0 = systems.base;
  NoxVswpRkStepper& stepper = systems.stepper;
  const NoxVswpErrorEstimator estimator(factory.GetTolerance(), 1e-3, 0, 1, 1);

  // The weighted error of one component: max |e_i - ehat_i| / 1e-3.
  EXPECT_DOUBLE_EQ(estimator.GetOdeError(-0.5, {1, 2, 3}, {4, 5, 6}, {1, 1, 1}, {1, 1.002, 0.9995}), 2.0);
  // A step whose end is not a number is rejected, not measured by its other components.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(estimator.GetOdeError(-0.5, {1, 2, 3}, {4, 5, 6}, {1, nan, 1}, {1, 1.002, 0.9995}),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(estimator.GetVariationError(0.5, {nan, 2, 3}, {4, 5, 6}, {1, 1, 1}, {1, 1, 1}),
            std::numeric_limits<double>::infinity());

  const double t0 = 0.3, h = 0.05;
  auto front = std::make_unique<NoxVswpSolutionFront>(t0);
  for (const double a : {0.2, 0.9, 1.6}) front->InsertPoint(Leaf(t0, a), 1e-9);
  NoxVswpSolutionFront* next = front->InsertNextFront(t0 + h, false, false);
  stepper.PrepareStep(front.get());
  ASSERT_TRUE(stepper.TakeStep(front.get(), h));
  const std::array<double, 3> errors = estimator.GetStepErrors(*front, h);
  for (const double e : errors) EXPECT_GE(e, 0);
  EXPECT_LT(estimator.GetAbsoluteStepError(*front), 1e-6);

  // Fill the next front with the stepped leaves, give both fronts their rates, and measure the leaf errors: small,
  // and a leaf moved across its path by d shows about (d / 2)^2 at the middle of the step.
  for (NoxVswpSolutionPt *p = front->First(), *q = next->First(); p != nullptr; p = p->Next(), q = q->Next())
    q->data.Order(NoxVswpOrder::kBase).value = p->Stage(NoxVswpOrder::kBase)->end_value;
  for (NoxVswpSolutionFront* f : {front.get(), next}) {
    for (NoxVswpSolutionPt* point = f->First(); point != nullptr; point = point->Next()) {
      const NoxVswpMotionCvec state = StateAt(*motion, point->data.time);
      VekMathVector x_t, x_tt;
      base0.EvaluateSede(VekMathPoint(point->data.X()), false, state, x_t, nullptr, &x_tt);
      point->data.Order(NoxVswpOrder::kBase).rate = x_t;
      point->data.Order(NoxVswpOrder::kBase).second_rate = x_tt;
    }
  }
  double largest = 0;
  ASSERT_TRUE(estimator.GetFrontLeafError(*front, *front, stepper, largest));
  EXPECT_GE(largest, 0);
  EXPECT_LT(largest, 1e-12);

  NoxVswpSolutionPt* moved = next->First();
  const VekMathVector x_t = moved->data.X_t();
  const VekMathVector across = x_t.Cross(VekMathVector(0.3, 0.1, 1)).Normalized();
  const double d = 1e-3;
  moved->data.Order(NoxVswpOrder::kBase).value = moved->data.X() + d * across;
  front->First()->data.leaf_error = -1;
  ASSERT_TRUE(estimator.ComputeLeafError(*front->First(), *front->First(), stepper));
  EXPECT_NEAR(std::sqrt(front->First()->data.leaf_error), d / 2, 0.1 * d);

  // The char error of a leaf: the squared distance of its midpoint from the Hermite curve in s through the leaves
  // on either side, against the least distance over dense samples of that curve.
  NoxVswpSolutionPt* left = front->First();
  NoxVswpSolutionFront::SetMidpoint(left->Next(), true);
  double char_error = 0;
  ASSERT_TRUE(estimator.GetFrontCharError(*front, stepper, char_error));
  const NoxVswpSolutionPt* right = left->Next()->Next();
  double nearest = 1e300;
  for (int i = 1; i < 20000; ++i) {
    const double s = left->data.s + (right->data.s - left->data.s) * i / 20000.0;
    NoxVswpSolutionPtData at(s, left->data.time, false);
    at.has_surface_params = true;
    ASSERT_TRUE(korvex::sweptvolume::InterpolateAlongFront(stepper, left->data, right->data, at));
    nearest = std::min(nearest, (at.X() - left->Next()->data.X()).SquareNorm());
  }
  EXPECT_GT(char_error, 0);
  EXPECT_NEAR(char_error, nearest, 1e-3 * nearest + 1e-20);

  // A midpoint beyond the right leaf along the curve: its foot lies outside the window, so no error is found (and
  // none of 0 is reported, which taking the target itself as the foot would give).
  NoxVswpSolutionPt* mid = left->Next();
  mid->data.Order(NoxVswpOrder::kBase).value = right->data.X() + right->data.X_s().Normalized();
  left->data.char_error = -1;
  EXPECT_FALSE(estimator.ComputeCharError(*left, stepper));
  EXPECT_EQ(left->data.char_error, -1);
  NoxVswpSolutionFront::DeleteChain(std::move(front));
}

}  // namespace
}  // namespace charcurve_sede_test
