/*
 * Provides a test fixture that holds one factory and, built from it, curves and surfaces of many
 * kinds, together with distance checks for vectors and points. Members are initialised in
 * declaration order: the factory and the slanted frame come first, then the named specimens, then
 * the two lists that gather these and add more variants. Moving a member above one it uses would
 * make it read an uninitialised value. GoogleTest constructs a fresh fixture for each test, so
 * changes to a specimen do not reach other tests.
 */
#pragma once

#include <gtest/gtest.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>

#include <vector>

inline constexpr VekSurDirection kAlongU = VekSurDirection::kU;
inline constexpr VekSurDirection kAlongV = VekSurDirection::kV;

/// Fractions of a range that avoid the specimens' knots.
inline constexpr double kFractions[] = {0.07, 0.31, 0.58, 0.93};

// The tolerance is an absolute distance, and a distance equal to it passes. A NaN coordinate makes
// the comparison false, so it fails.
inline testing::AssertionResult AreNear(const VekMathVector& a, const VekMathVector& b, double tolerance = 1e-10) {
  if ((a - b).Norm() <= tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is " << (a - b).Norm()
                                     << " from (" << b.x << ", " << b.y << ", " << b.z << ")";
}

inline testing::AssertionResult AreNear(const VekMathPoint& a, const VekMathPoint& b, double tolerance = 1e-10) {
  return AreNear(a.AsVector(), b.AsVector(), tolerance);
}

/// A factory with a curve and a surface of every kind, in general position.
class Specimens : public testing::Test {
 protected:
  VekGeoFactory factory;
  // The two directions are neither of unit length nor perpendicular: their dot product is -1 + 2 +
  // 0 = 1.
  const VekMathPlane slanted{{1, 2, 3}, {1, 1, 0}, {-1, 2, 2}};
  const VekMathAxis frame{slanted};

  // Degree 3 with one inner knot, at 4, takes 3 + 1 + 1 = 5 poles and as many weights. The unequal
  // weights make the curve rational.
  VekNurbsCurve* spline = factory.CreateNurbsCurve({VekKnotVector::Clamped(3, {0, 4, 10}),
                                                    {{3, 0, 0}, {4, 0, 2}, {6, 1, 5}, {4, 0, 8}, {5, 0, 10}},
                                                    {1, 2, 0.7, 1, 1}});
  VekPlane* plane = factory.CreatePlane(slanted, {{-5, 9}, {-4, 6}});
  VekCylinder* cylinder = factory.CreateCylinder(frame, 3, {-1, 6});
  VekCone* cone = factory.CreateCone(frame, 2, 0.4, {-1, 6});
  VekSphere* sphere = factory.CreateSphere(frame, 4);
  VekTorus* torus = factory.CreateTorus(frame, 7, 2);
  VekNurbsSurface* patch = factory.CreateNurbsSurface(Bumps());
  VekTabulatedCylinder* tabulated = factory.CreateTabulatedCylinder(*spline, {0, 2, 0.3}, {0, 5});
  VekRevolutionSurface* revolution = factory.CreateRevolutionSurface(*spline, {0, 1, 0}, {0, 0.1, 1}, {0, 4});

  std::vector<VekSurface*> surfaces = {
      plane,
      cylinder,
      cone,
      sphere,
      torus,
      patch,
      tabulated,
      revolution,
      factory.CreateCone(frame, 5, -0.3, {0, 6}),
      factory.CreateCone(frame, -1, 0.5, {3, 8}),
      factory.CreateOffsetSurface(*patch, 0.3),
      factory.CreateOffsetSurface(*revolution, -0.2),
      factory.CreateTabulatedCylinder(*factory.CreatePCircle(*cylinder, {2, 3}, 1), frame.GetFirstDirection(), {0, 3}),
      factory.CreateTabulatedCylinder(*factory.CreateEllipse(slanted, 2, 3), {0, 0, 1}, {0, 3}),
  };

  std::vector<VekCurve*> curves = {
      spline,
      factory.CreateLine(VekMathPoint(1, 2, 3), VekMathPoint(4, 0, 9)),
      factory.CreateCircle(slanted, 3, 5, 9),
      factory.CreateEllipse(slanted, 2, 5),
      factory.CreateHyperbola(slanted, 2, 3, {-1, 1.5}),
      factory.CreateParabola(slanted, 1.5, {-4, 3}),
      factory.CreateNurbsCurve(
          {{3, {0, 2, 4, 6, 8}, {1, 1, 1, 1, 1}, true}, {{0, 0, 0}, {4, 0, 1}, {4, 4, 0}, {0, 4, 2}}}),
      factory.CreatePLine(*plane, {0, 0}, {3, 4}),
      factory.CreatePLine(*cylinder, {0, 0}, {50, 5}),
      factory.CreatePLine(*patch, {9, 2}, {1, 2}),
      factory.CreatePLine(*patch, {1, 1}, {9, 7}),
      factory.CreatePLine(*revolution, {9, 2}, {1, 2}),
      factory.CreateIsoPLine(*cone, kAlongV, 2),
      factory.CreateIsoPLine(*torus, kAlongU, 3),
      factory.CreatePCircle(*plane, {1, 1}, 2),
      factory.CreatePCircle(*torus, {1, 1}, 2),
      factory.CreatePEllipse(*plane, {1, 1}, 1, 3, 0.4),
      factory.CreatePNurbs(*plane, Wiggle()),
      factory.CreatePNurbs(*sphere, Wiggle()),
      Bundle(),
  };

  static VekNurbsSurfaceData Bumps() {
    // Degree 4 with one inner knot takes 6 poles along u, and degree 3 with one takes 5 along v.
    // The loop bounds below must follow these counts.
    VekNurbsSurfaceData data{VekKnotVector::Clamped(4, {0, 5, 10}), VekKnotVector::Clamped(3, {0, 4, 8}), {}};
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 5; ++j) {
        // The index along v runs fastest, and the weights are pushed in the same order.
        data.points.emplace_back(2 * i, 2 * j, std::sin(i + 0.7 * j));
        data.weights.push_back(1 + 0.1 * ((i + j) % 3));
      }
    }
    return data;
  }

  static VekPNurbsData Wiggle() {
    return {VekKnotVector::Bezier(3, {0, 5}), {{0, 0}, {1, 2}, {3, -1}, {4, 1}}, {1, 2, 1, 1}};
  }

  /// The quarter of the unit circle from (0, 1) to (1, 0), whose parameter is not its angle.
  VekNurbsCurve* BackwardQuarter() {
    // The middle weight is cos(45°), which makes the quadratic an exact circular arc.
    return factory.CreateNurbsCurve(
        {VekKnotVector::Bezier(2), {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {1, std::sqrt(0.5), 1}});
  }

  VekEdgeCurve* Bundle() {
    VekSimCurve* simple = factory.CreateSimCurve(*factory.CreateCircle(VekMathOIJ, 1, 0, VekPIBY2));
    // The circle runs from (1, 0) to (0, 1) and the quarter runs back, hence the negative
    // orientation. The facing curve is added before the merged curve is made from the bundle.
    simple->AddFacingCurve(*BackwardQuarter(), simple->GetLimits(), kVekNegative);
    return factory.CreateMergedCurve(*simple);
  }
};
