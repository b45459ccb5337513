/*
 * Compares the implicit function of a face of revolution with the face itself and with its own
 * derivatives. A fixture fixes a tilted tool axis and builds face frames along it; helpers then
 * check that the function is zero on the face and that each derivative agrees with central
 * differences of the order below. The Eval operations take local points, whose first coordinate
 * runs along the tool axis, and the Get operations take world points. Further tests cover
 * placement, orientation and the evaluation object.
 */
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>

#include <cmath>
#include <functional>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/implicit_surface.h"

namespace {

using korvex::sweptvolume::NoxVswpHessianRows;
using korvex::sweptvolume::NoxVswpImplicitEvaluation;
using korvex::sweptvolume::NoxVswpImplicitSurface;
using Kind = NoxVswpImplicitSurface::Kind;

// A tool axis through (1, 2, 3), tilted, and faces of revolution about it.
class ImplicitSurfaceTest : public KernelTest {
 protected:
  // The reference direction p has to be square to a, and is: 1 * 2 + 2 * (-1) + 2 * 0 = 0.
  ImplicitSurfaceTest() : a(VekMathDirection(1, 2, 2)), p(VekMathDirection(2, -1, 0)), axis(1e-3, c, a, p) {}

  // The frame of a face whose centre is x0 along the axis, third direction along (or against) the axis.
  VekMathAxis Frame(double x0, bool along = true) const {
    // Taking third x p as the second direction keeps the frame right-handed for either sign. The
    // centre is measured along a, not along the third direction, so x0 means the same position
    // when the frame is flipped.
    const VekMathDirection third = along ? a : -a;
    const VekMathDirection second = VekMathDirection::FromUnit(third.Cross(p));
    return VekMathAxis(c + x0 * a, p, second, third);
  }

  const VekMathPoint c{1, 2, 3};
  const VekMathDirection a;
  const VekMathDirection p;
  const VswpAxisOfRotation axis;
};

// Central differences of a function of the local point along axis i.
template <class F>
auto Difference(F&& f, const VekMathPoint& x, int i, double h = 1e-4) {
  // Both copies move in coordinate i alone, which leaves an error of order h^2. With h = 1e-4 that
  // is about 1e-8 times the third derivative, against tolerances of 1e-6.
  VekMathPoint plus = x;
  VekMathPoint minus = x;
  plus[i] += h;
  minus[i] -= h;
  return (f(plus) - f(minus)) / (2 * h);
}

double RowsAt(const NoxVswpHessianRows& rows, int r, int c) { return rows[r][c]; }

// Each order of derivatives against central differences of the order below, at a few points off the axis.
void ExpectConsistentDerivatives(const NoxVswpImplicitSurface& f) {
  // The points keep clear of the axis, at distances hypot(y, z) of about 3.2, 4.3 and 7, because
  // the torus derivatives divide by that distance.
  for (const VekMathPoint& x : {VekMathPoint(0.5, 3, 1), VekMathPoint(-2, -1.5, 4), VekMathPoint(1, 0.3, -7)}) {
    const double scale = 1 + std::abs(f.EvalValue(x));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(f.EvalGradient(x)[i], Difference([&](const VekMathPoint& y) { return f.EvalValue(y); }, x, i),
                  1e-6 * scale);
      for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(f.EvalHessian(x)[r][i],
                    Difference([&](const VekMathPoint& y) { return f.EvalGradient(y)[r]; }, x, i), 1e-6 * scale);
        for (int col = 0; col < 3; ++col) {
          EXPECT_NEAR(RowsAt(f.EvalThirdDerivative(x, i), r, col),
                      Difference([&](const VekMathPoint& y) { return f.EvalHessian(y)[r][col]; }, x, i), 1e-6);
          for (int j = 0; j < 3; ++j) {
            // Each order is compared with the analytic order below it, so differencing errors do
            // not build up. The last index is the direction of the new difference.
            EXPECT_NEAR(RowsAt(f.EvalFourthDerivative(x, i, j), r, col),
                        Difference([&](const VekMathPoint& y) { return f.EvalThirdDerivative(y, i)[r][col]; }, x, j),
                        1e-6);
            for (int k = 0; k < 3; ++k) {
              EXPECT_NEAR(
                  RowsAt(f.EvalFifthDerivative(x, i, j, k), r, col),
                  Difference([&](const VekMathPoint& y) { return f.EvalFourthDerivative(y, i, j)[r][col]; }, x, k),
                  1e-6);
            }
          }
        }
      }
    }
  }
}

// The world operations are the derivatives along the world axes, whatever way the tool axis points.
void ExpectConsistentWorldDerivatives(const NoxVswpImplicitSurface& f, const VekMathPoint& x) {
  for (int w = 0; w < 3; ++w) {
    EXPECT_NEAR(f.GetGradient(x)[w], Difference([&](const VekMathPoint& y) { return f.GetValue(y); }, x, w), 1e-6);
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(f.GetHessian(x)(r, w), Difference([&](const VekMathPoint& y) { return f.GetGradient(y)[r]; }, x, w),
                  1e-6);
      for (int col = 0; col < 3; ++col) {
        EXPECT_NEAR(f.GetThirdDerivative(x, w)(r, col),
                    Difference([&](const VekMathPoint& y) { return f.GetHessian(y)(r, col); }, x, w), 1e-6);
        for (int v = 0; v < 3; ++v) {
          EXPECT_NEAR(f.GetFourthDerivative(x, w, v)(r, col),
                      Difference([&](const VekMathPoint& y) { return f.GetThirdDerivative(y, w)(r, col); }, x, v),
                      1e-6);
          // The last direction is fixed at world z, so the fifth order is sampled here rather than
          // covered in full.
          EXPECT_NEAR(f.GetFifthDerivative(x, w, v, 2)(r, col),
                      Difference([&](const VekMathPoint& y) { return f.GetFourthDerivative(y, w, v)(r, col); }, x, 2),
                      1e-6);
        }
      }
    }
  }
}

// Every point of the surface is a zero of the function, and the world gradient is along the surface's normal.
void ExpectZeroOnSurface(const NoxVswpImplicitSurface& f, const VekSurface& surface) {
  const VekSurLimits limits = surface.GetLimits();
  for (double fu : {0.1, 0.45, 0.8}) {
    for (double fv : {0.15, 0.5, 0.9}) {
      const VekSurParam uv = {limits.u.At(fu), limits.v.At(fv)};
      const VekMathPoint x = surface.EvalPoint(uv);
      EXPECT_NEAR(f.GetValue(x), 0, 1e-9);
      const VekMathVector gradient = f.GetGradient(x);
      // For unit vectors this is the sine of the angle between them, so a gradient opposite to the
      // normal passes as well.
      EXPECT_NEAR(gradient.Normalized().Cross(surface.EvalNormal(uv)).Norm(), 0, 1e-9);
    }
  }
}

TEST_F(ImplicitSurfaceTest, FacesOfRevolutionAreZerosOfTheirFunctions) {
  VekPlane& plane = *factory.CreatePlane(Frame(4).GetPlane());
  VekCylinder& cylinder = *factory.CreateCylinder(Frame(-1), 2.5, {-3, 5});
  VekSphere& sphere = *factory.CreateSphere(Frame(2), 3);
  VekCone& cone = *factory.CreateCone(Frame(1), 2, 0.4, {0, 4});
  VekTorus& torus = *factory.CreateTorus(Frame(-2, false), 5, 1.5);
  struct Case {
    const VekSurface* surface;
    Kind kind;
    double x0;
  };
  // The reference of the cone is its apex. With radius 2 at x = 1 and half angle 0.4 it lies 2 /
  // tan(0.4) = 4.73 further back, at about -3.73. The torus frame points against the axis, yet its
  // centre stays at -2.
  for (const Case& face :
       {Case{&plane, Kind::kPlane, 4}, Case{&cylinder, Kind::kCylinder, -1}, Case{&sphere, Kind::kSphere, 2},
        Case{&cone, Kind::kCone, 1 - 2 / std::tan(0.4)}, Case{&torus, Kind::kTorus, -2}}) {
    const NoxVswpImplicitSurface f(axis, *face.surface, {}, 1e-6);
    EXPECT_EQ(f.GetKind(), face.kind);
    if (face.kind != Kind::kCylinder) {
      EXPECT_NEAR(f.GetReferenceAxial(), face.x0, 1e-9);
    }
    ExpectZeroOnSurface(f, *face.surface);
    ExpectConsistentDerivatives(f);
    ExpectConsistentWorldDerivatives(f, c + 1.5 * a + 4 * VekMathVector(p) + VekMathVector(0.3, -0.2, 0.1));
  }
}

TEST_F(ImplicitSurfaceTest, PlacementMovesTheFaceOntoTheAxis) {
  // A sphere centred at the origin, placed by a translation onto the axis.
  VekSphere& sphere =
      *factory.CreateSphere(VekMathAxis(VekMathPoint(0, 0, 0), p, VekMathDirection::FromUnit(a.Cross(p)), a), 2);
  const VekMathTransformation placement = VekMathTransformation::Translation(c + 3 * a - VekMathPoint(0, 0, 0));
  const NoxVswpImplicitSurface f(axis, sphere, placement, 1e-6);
  ASSERT_EQ(f.GetKind(), Kind::kSphere);
  EXPECT_NEAR(f.GetReferenceAxial(), 3, 1e-12);
  EXPECT_NEAR(f.GetValue(c + 5 * a), 0, 1e-12);
  // Unplaced, the sphere is off the axis: no function, after a null report.
  EXPECT_EQ(NoxVswpImplicitSurface(axis, sphere, {}, 1e-6).GetKind(), Kind::kNotSet);
}

TEST_F(ImplicitSurfaceTest, TorusDerivativesAcrossTheAxis) {
  const double major = 5;
  VekTorus& torus = *factory.CreateTorus(Frame(0), major, 1);
  const NoxVswpImplicitSurface f(axis, torus, {}, 1e-6);
  const VekMathPoint x(0.7, 2, -3);
  const double rho = std::hypot(x.y, x.z);
  const double yh = x.y / rho;
  const double zh = x.z / rho;
  // In (rho - major)^2 + x^2 the term -2 * major * rho is the one that is not quadratic, so it
  // alone gives third derivatives. Here rho^2 = 13 and yh^2 = 4 / 13, which makes the first value
  // about 0.886 and the second about -0.049.
  EXPECT_NEAR(f.EvalThirdDerivative(x, 1)[1][1], 6 * major * yh * (1 - yh * yh) / (rho * rho), 1e-12);
  EXPECT_NEAR(f.EvalThirdDerivative(x, 2)[1][1], 2 * major * zh * (1 - 3 * yh * yh) / (rho * rho), 1e-12);
  // Since rho does not depend on the axial coordinate, a third or higher derivative with an index
  // 0 vanishes. A sphere is quadratic, so its fourth derivatives vanish in every direction.
  EXPECT_TRUE(f.IsThirdDerivativeZero(0));
  EXPECT_FALSE(f.IsThirdDerivativeZero(1));
  EXPECT_FALSE(f.IsFourthDerivativeZero(1, 2));
  EXPECT_TRUE(f.IsFifthDerivativeZero(1, 0, 2));
  const NoxVswpImplicitSurface ball(axis, *factory.CreateSphere(Frame(0), 2), {}, 1e-6);
  EXPECT_TRUE(ball.IsFourthDerivativeZero(1, 2));
}

TEST_F(ImplicitSurfaceTest, PlaneAgainstTheAxisNegatesItsWorldDerivatives) {
  VekPlane& against = *factory.CreatePlane(Frame(4, false).GetPlane());
  const NoxVswpImplicitSurface f(axis, against, {}, 1e-6);
  EXPECT_FALSE(f.GetOrientation());
  // Axial position 6 against the plane at 4 gives the value 2; the offset along p does not count.
  // The gradient follows the orientation of the face, so its sign is opposite to the slope of that
  // value.
  const VekMathPoint x = c + 6 * a + 2 * VekMathVector(p);
  EXPECT_NEAR(f.GetValue(x), 2, 1e-12);  // the value is still x - x0
  EXPECT_THAT(f.GetGradient(x), IsAt(VekMathPoint(-VekMathVector(a)), 1e-12));
  EXPECT_THAT(f.GetAxisDirection(), IsAt(VekMathPoint(VekMathVector(a)), 1e-12));
}

TEST_F(ImplicitSurfaceTest, ConeKeepsOnlyTheSquaresOfItsAngle) {
  const NoxVswpImplicitSurface wide(axis, *factory.CreateCone(Frame(0), 2, 0.5, {0, 3}), {}, 1e-6);
  const NoxVswpImplicitSurface reversed(axis, *factory.CreateCone(Frame(0), 2, -0.5, {0, 3}), {}, 1e-6);
  EXPECT_DOUBLE_EQ(wide.GetCos2(), reversed.GetCos2());
  EXPECT_DOUBLE_EQ(wide.GetSin2(), reversed.GetSin2());
}

TEST_F(ImplicitSurfaceTest, EvaluationReachesTheThirdOrderAtMost) {
  const NoxVswpImplicitSurface f(axis, *factory.CreateTorus(Frame(0), 5, 1), {}, 1e-6);
  NoxVswpImplicitEvaluation evaluation(f);
  // With no point set there is nothing to evaluate, and -1 says so. After SetPoint the return
  // value is the order reached, so a request for 5 gives 3.
  EXPECT_EQ(evaluation.Evaluate(2), -1);
  const VekMathPoint x = c + 2 * a + 5.5 * VekMathVector(p);
  evaluation.SetPoint(x);
  EXPECT_EQ(evaluation.Evaluate(5), 3);
  EXPECT_NEAR(evaluation.GetValue(), f.GetValue(x), 0);
  EXPECT_THAT(evaluation.GetGradient(), IsAt(VekMathPoint(f.GetGradient(x)), 0));
}

}  // namespace
