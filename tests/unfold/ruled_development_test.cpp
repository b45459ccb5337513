#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/axis.h>
#include <vek/modeling/unfold/ruled_development.h>

#include <cmath>

#include "kit/fixtures.h"
#include "unfold/unfold_shapes.h"

namespace {

class RuledDevelopment : public KernelTest {
 protected:
  /// Length of the image of the iso-curve through `param` along `running`, by sampling the development.
  static double ImageLength(const VekRuledSurfaceDevelopment& development, VekSurParam from, VekSurParam to) {
    double length = 0;
    VekMathPoint2D last = development.Develop(from);
    for (int i = 1; i <= 2000; ++i) {
      const VekMathPoint2D next = development.Develop(from + (to - from) * (i / 2000.0));
      length += next.DistanceTo(last);
      last = next;
    }
    return length;
  }
};

TEST_F(RuledDevelopment, RecognisesByGeometry) {
  VekSurface& plane = *factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{0, 10}, {0, 10}});
  VekSurface& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
  VekSurface& cone = *factory.CreateCone(VekMathAxis(kOrigin), 10, 0.3, {0, 10});
  VekSurface& sphere = *factory.CreateSphere(VekMathAxis(kOrigin), 10);
  VekSurface& bezier_v = *ExtrudedBezier(factory, 15);
  VekSurface& bezier_u = *ExtrudedBezier(factory, 15, true);
  // A hyperbolic paraboloid is ruled twice and still not developable.
  VekNurbsSurfaceData saddle{VekKnotVector::Bezier(1, {0, 10}),
                             VekKnotVector::Bezier(1, {0, 10}),
                             {{0, 0, 0}, {0, 10, 5}, {10, 0, 5}, {10, 10, 0}}};
  VekSurface& paraboloid = *factory.CreateNurbsSurface(saddle);
  const double tolerance = 1e-6;
  const auto direction = [&](VekSurface& surface) {
    return VekRecognizeDevelopable(surface, surface.GetLimits(), tolerance);
  };
  EXPECT_EQ(direction(plane), VekRulingDirection::kPlanar);
  EXPECT_EQ(direction(cylinder), VekRulingDirection::kConstantU);
  EXPECT_EQ(direction(cone), VekRulingDirection::kConstantU);
  EXPECT_EQ(direction(bezier_v), VekRulingDirection::kConstantU);
  EXPECT_EQ(direction(bezier_u), VekRulingDirection::kConstantV);
  EXPECT_EQ(direction(sphere), VekRulingDirection::kNone);
  // A narrow strip across the inflection looks straight both ways; its tangent plane still tells the rulings.
  VekSurLimits inflection = bezier_v.GetLimits();
  inflection.u = {16.2, 16.5};
  EXPECT_EQ(VekRecognizeDevelopable(bezier_v, inflection, tolerance), VekRulingDirection::kConstantU);
  EXPECT_EQ(direction(paraboloid), VekRulingDirection::kNone);
  const VekRef<VekError> error = VekCatch([&] { VekRuledSurfaceDevelopment(sphere, sphere.GetLimits(), tolerance); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "TopOpInSurfaceUnfoldImpossible_ERR_7664");
}

TEST_F(RuledDevelopment, LaysTheExtrudedBezierFlatAsARectangle) {
  for (const bool rulings_in_u : {false, true}) {
    VekNurbsSurface& surface = *ExtrudedBezier(factory, 15, rulings_in_u);
    const VekSurLimits limits = surface.GetLimits();
    const VekRuledSurfaceDevelopment development(surface, limits, 1e-6);
    const VekSurParam low{limits.u.low, limits.v.low}, high{limits.u.high, limits.v.high};
    const VekSurParam corner_u{limits.u.high, limits.v.low}, corner_v{limits.u.low, limits.v.high};
    const double bezier_side =
        rulings_in_u ? ImageLength(development, low, corner_v) : ImageLength(development, low, corner_u);
    EXPECT_NEAR(bezier_side, kBezierLength, 1e-4) << rulings_in_u;
    // The corners of a rectangle: its diagonal is that of 32.74804 x 15.
    EXPECT_NEAR(development.Develop(low).DistanceTo(development.Develop(high)), 36.01991, 1e-4);
    EXPECT_NEAR(development.Develop(corner_u).DistanceTo(development.Develop(corner_v)), 36.01991, 1e-4);
    // The image of the Bezier side is straight: its middle lies on the chord.
    const VekSurParam middle =
        rulings_in_u ? VekSurParam{limits.u.low, limits.v.Middle()} : VekSurParam{limits.u.Middle(), limits.v.low};
    const VekMathPoint2D a = development.Develop(low);
    const VekMathPoint2D b = development.Develop(rulings_in_u ? corner_v : corner_u);
    const VekMathVector2D chord = (b.AsVector() - a.AsVector()).Normalized();
    EXPECT_NEAR(chord.Cross(development.Develop(middle).AsVector() - a.AsVector()), 0, 1e-5);
  }
}

TEST_F(RuledDevelopment, WrapsBackWhatItDevelops) {
  VekSurface& cone = *factory.CreateCone(VekMathAxis(kOrigin), 10, -std::atan(5.0 / 12), {0, 13});
  VekSurface& bezier = *ExtrudedBezier(factory, 15);
  for (VekSurface* surface : {&cone, &bezier}) {
    VekSurLimits limits = surface->GetLimits();
    if (surface == &cone) limits.u = {0, 10 * kPi};  // half a turn
    const VekRuledSurfaceDevelopment development(*surface, limits, 1e-6);
    for (const double fu : {0.0, 0.3, 0.77, 1.0}) {
      for (const double fv : {0.0, 0.5, 1.0}) {
        const VekSurParam uv{limits.u.At(fu), limits.v.At(fv)};
        const std::optional<VekSurParam> back = development.Wrap(development.Develop(uv));
        ASSERT_TRUE(back);
        EXPECT_THAT(surface->EvalPoint(*back), IsAt(surface->EvalPoint(uv), 1e-6));
      }
    }
    EXPECT_FALSE(development.Wrap({1e4, 1e4}));
  }
}

TEST_F(RuledDevelopment, ConeBecomesASector) {
  // Half a frustum of radii 10 and 5, height 12: slant 13, so the sector has radii 26 and 13.
  VekSurface& cone = *factory.CreateCone(VekMathAxis(kOrigin), 10, -std::atan(5.0 / 12), {0, 13});
  VekSurLimits limits = cone.GetLimits();
  limits.u = {0, 10 * kPi};
  const VekRuledSurfaceDevelopment development(cone, limits, 1e-6);
  const VekMathPoint2D a = development.Develop({limits.u.low, limits.v.low});
  const VekMathPoint2D b = development.Develop({limits.u.high, limits.v.low});
  const VekMathPoint2D c = development.Develop({limits.u.low, limits.v.high});
  const VekMathPoint2D d = development.Develop({limits.u.high, limits.v.high});
  // The two straight sides meet at the apex's image, 26 from the wide border and 13 from the narrow one.
  const VekMathVector2D ab = a.AsVector() - c.AsVector(), cd = b.AsVector() - d.AsVector();
  const double angle = std::abs(ab.GetAngleTo(cd));
  EXPECT_NEAR(angle, 1.208305, 1e-5);
  EXPECT_NEAR(a.DistanceTo(b), 2 * 26 * std::sin(angle / 2), 1e-4);
  EXPECT_NEAR(c.DistanceTo(d), 2 * 13 * std::sin(angle / 2), 1e-4);
}

}  // namespace
