#include <vek/geometry/curves.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/implicit_form.h>
#include <vek/math/constants.h>

#include <cmath>

#include "envelope_surfaces_fixture.h"
#include "sweptvolume/envelope/surfaces/double_point_curve.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"
#include "sweptvolume/envelope/surfaces/opt_functions.h"

namespace {

using envelope_surfaces::FrameAt;
using korvex::sweptvolume::VekVswpDoublePoint;
using korvex::sweptvolume::VekVswpDoublePointCurve;
using korvex::sweptvolume::VekVswpDoublePointCurveSystem;
using korvex::sweptvolume::VekVswpDoublePointSystem;
using korvex::sweptvolume::VekVswpExpOptFunction;
using korvex::sweptvolume::VekVswpGenericEnvelopeXY;
using korvex::sweptvolume::VekVswpGOptFunction;

class DoublePointTest : public envelope_surfaces::EnvelopeSurfacesTest {};

TEST_F(DoublePointTest, ImplicitFormsVanishOnTheirSurfaces) {
  VekSurface* surfaces[] = {
      factory.CreatePlane(VekMathPlane({1, 2, 3}, VekMathDirection(0.2, -0.5, 0.8))),
      factory.CreateCylinder(FrameAt(0), 5, {0, 10}),
      factory.CreateCone(FrameAt(2), 5, -0.4, {0, 6}),
      factory.CreateSphere(FrameAt(25), 5),
      factory.CreateTorus(VekMathAxis({3, -1, 2}, VekMathDirection(0, 0.6, 0.8), VekMathDirection(0, -0.8, 0.6),
                                      VekMathDirection(1, 0, 0)),
                          4, 1),
  };
  for (const VekSurface* surface : surfaces) {
    const auto form = VekCreateImplicitForm(*surface);
    ASSERT_NE(form, nullptr);
    const VekSurLimits limits = surface->GetLimits();
    for (double a : {0.1, 0.45, 0.8}) {
      for (double b : {0.2, 0.7}) {
        const VekSurParam uv{limits.u.low + a * limits.u.Span(), limits.v.low + b * limits.v.Span()};
        const VekMathPoint p = surface->EvalPoint(uv);
        const auto value = form->Eval(p, 2);
        EXPECT_NEAR(value.value, 0, 1e-9);
        // The gradient is along the surface's normal, and the Hessian is the gradient's derivative.
        EXPECT_NEAR(std::abs(value.gradient.Normalized().Dot(surface->EvalNormal(uv))), 1, 1e-9);
        const double h = 1e-6;
        for (int c = 0; c < 3; ++c) {
          VekMathPoint plus = p;
          VekMathPoint minus = p;
          plus[c] += h;
          minus[c] -= h;
          const VekMathVector column = (form->Eval(plus, 1).gradient - form->Eval(minus, 1).gradient) / (2 * h);
          for (int r = 0; r < 3; ++r) EXPECT_NEAR(value.hessian[r][c], column[r], 1e-4 * (1 + std::abs(column[r])));
        }
      }
    }
  }
  EXPECT_EQ(VekCreateImplicitForm(*factory.CreateNurbsSurface(
                {VekKnotVector::Bezier(1), VekKnotVector::Bezier(1), {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}}})),
            nullptr);
}

TEST_F(DoublePointTest, OptimisationFunctions) {
  const VekVswpExpOptFunction spread;
  const std::array<double, 5> same = {0.4, 0.4, 1, 2, 3};
  EXPECT_DOUBLE_EQ(spread.Eval(same), 1);
  EXPECT_DOUBLE_EQ(spread.EvalFirstDeriv(same, 0), 0);
  EXPECT_DOUBLE_EQ(spread.EvalSecondDeriv(same, 0, 0), -2);
  EXPECT_DOUBLE_EQ(spread.EvalSecondDeriv(same, 0, 1), 2);

  // A torus moved along an oblique line, and a point that its envelope grazes at t = 0.3.
  VekTorus& torus = *factory.CreateTorus(FrameAt(9), 4, 1);
  const auto motion = Translation({0, 40, 10});
  const auto envelope = Envelope(torus, motion);
  const VekVswpGenericEnvelopeXY generic(*envelope, factory.GetTolerance(), 0, true, 0);
  const VekMathPoint p = generic.GetPoint(0.3, 1.1);
  const std::array<double, 5> x = {0.3, 0.8, p.x, p.y, p.z};
  for (int k = 0; k < 4; ++k) {
    const VekVswpGOptFunction g(*envelope, k);
    if (k < 2) {
      EXPECT_NEAR(g.Eval(x), 0, 1e-8) << k;  // on the tool and grazed at t1
    } else {
      EXPECT_GT(std::abs(g.Eval(x)), 1e-3) << k;  // not at t2
    }
    // Analytic first derivatives against differences; the other time does not count.
    for (int i = 0; i < 5; ++i) {
      std::array<double, 5> plus = x;
      std::array<double, 5> minus = x;
      const double h = 1e-6;
      plus[i] += h;
      minus[i] -= h;
      const double difference = (g.Eval(plus) - g.Eval(minus)) / (2 * h);
      EXPECT_NEAR(g.EvalFirstDeriv(x, i), difference, 1e-4 * (1 + std::abs(difference))) << k << " " << i;
    }
    EXPECT_EQ(g.EvalFirstDeriv(x, k < 2 ? 1 : 0), 0);
  }
  VekSurface& revolved = *factory.CreateRevolutionSurface(
      *factory.CreateNurbsCurve({VekKnotVector::Bezier(2), {{0, 4, 0}, {5, 8, 0}, {10, 4, 0}}}), VekMathPoint(0, 0, 0),
      VekMathVector(1, 0, 0), {0, Vek2PI});
  const auto free_form = Envelope(revolved, motion);
  EXPECT_THROW(VekVswpGOptFunction(*free_form, 0), VekException);
}

TEST_F(DoublePointTest, SystemsAgreeWithTheirDifferences) {
  VekTorus& torus = *factory.CreateTorus(FrameAt(9), 4, 1);
  const auto motion = Rotation(VekMathLine({0, 0, 0}, VekMathDirection(0, 0, 1), 1), 1.2);
  const auto envelope = Envelope(torus, motion);
  const VekVswpDoublePointCurveSystem curve(*envelope, *envelope, factory.GetTolerance());
  const std::array<double, 6> z = {0.3, 0.7, 0.2, -1.1, 2.0, 0.6};
  std::array<double, 30> jacobian{};
  curve.EvalJacobian(z, jacobian);
  const VekVswpDoublePointSystem fixed(*envelope, z[2]);
  const std::array<double, 5> y = {z[0], z[1], z[3], z[4], z[5]};
  std::array<double, 25> fixed_jacobian{};
  fixed.EvalJacobian(y, fixed_jacobian);
  const double h = 1e-6;
  for (int c = 0; c < 6; ++c) {
    std::array<double, 6> plus = z;
    std::array<double, 6> minus = z;
    plus[c] += h;
    minus[c] -= h;
    std::array<double, 5> fp{};
    std::array<double, 5> fm{};
    curve.Eval(plus, fp);
    curve.Eval(minus, fm);
    for (int r = 0; r < 5; ++r) {
      const double difference = (fp[r] - fm[r]) / (2 * h);
      EXPECT_NEAR(jacobian[r * 6 + c], difference, 1e-4 * (1 + std::abs(difference))) << r << " " << c;
      // The fixed-time system has the same columns, without t1's.
      if (c != 2) {
        EXPECT_DOUBLE_EQ(fixed_jacobian[r * 5 + (c < 2 ? c : c - 1)], jacobian[r * 6 + c]) << r << " " << c;
      }
    }
  }
}

TEST_F(DoublePointTest, PlacesAPointOnTheTorusAtEveryAngle) {
  // The tool frame's first two directions are Y and Z: theta = +-pi/2 puts the point straight above or below the axis,
  // where the radial distance cannot be had from the first coordinate alone.
  VekTorus& torus = *factory.CreateTorus(FrameAt(9), 4, 1);
  const VekMathVector u(0, 40, 10);
  const auto envelope = Envelope(torus, Translation(u));
  const VekVswpDoublePointCurve curve(*envelope, {0, 0, 0.5}, {-VekPI, VekPI}, {0, 1}, factory, top_data);
  for (double theta : {VekPI / 2, -VekPI / 2, 0.3, 3.0}) {
    for (double phi : {0.4, -2.0}) {
      // The point of space that the tool point (theta, phi) takes at 0.25; at 0.75 the same point of space lies on
      // the tool half a motion back.
      const VekMathVector p = envelope->EvalSurfacePoint(theta, phi, 0.25, 0, 0);
      const std::array<double, 5> optimum = {0.25, 0.75, p.x, p.y, p.z};
      VekVswpDoublePoint z{};
      ASSERT_EQ(curve.DoublePointFromOptimum(optimum, z), kVekOk);
      EXPECT_NEAR(z[0], theta, 1e-9) << theta;
      EXPECT_NEAR(z[1], phi, 1e-9) << theta;
      EXPECT_EQ(z[2], 0.25);
      EXPECT_EQ(z[5], 0.75);
      // At 0.75 the point is in the tool frame at p - 0.75 u: its angle about the axis, by the same hypot.
      const VekMathVector local = p - 0.75 * u - VekMathVector(9, 0, 0);
      EXPECT_NEAR(z[3], std::atan2(local.z, local.y), 1e-9);
    }
  }
}

TEST_F(DoublePointTest, NeedsATorusAndTwoTimes) {
  // A cylinder has no tube angle: its double points are not searched.
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  const auto envelope = Envelope(cylinder, Translation({0, 40, 0}));
  VekVswpDoublePointCurve on_cylinder(*envelope, {0.1, 2, 0.5}, {0, 10}, {0, 1}, factory, top_data);
  VekVswpDoublePoint z{};
  EXPECT_EQ(on_cylinder.FindFirstDoublePoint({0, 1}, z), kVekFail);
  EXPECT_EQ(on_cylinder.ComputeDoublePointCurve({0, 1}), kVekFail);
  EXPECT_EQ(on_cylinder.GetWire(), nullptr);
  EXPECT_EQ(on_cylinder.DoublePointFromOptimum(std::array<double, 5>{0.2, 0.7, 3, 5, 0}, z), kVekFail);
}

}  // namespace
