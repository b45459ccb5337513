#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/axis.h>
#include <vek/modeling/unfold/ruled_development.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

/// Measures of a patch over [0, 1] x [0, 1] taken on the surface itself, to hold its development against.
class SkewDevelopment : public KernelTest {
 protected:
  static constexpr int kSteps = 4000;

  /// The length of the curve (u, v) = from + (to - from) t on the surface, and of its image.
  static std::pair<double, double> Lengths(const VekSurface& surface, const VekRuledSurfaceDevelopment& development,
                                           VekSurParam from, VekSurParam to) {
    double folded = 0, flat = 0;
    VekMathPoint last = surface.EvalPoint(from);
    VekMathPoint2D last_image = development.Develop(from);
    for (int i = 1; i <= kSteps; ++i) {
      const VekSurParam uv = from + (to - from) * (static_cast<double>(i) / kSteps);
      const VekMathPoint next = surface.EvalPoint(uv);
      const VekMathPoint2D next_image = development.Develop(uv);
      folded += next.DistanceTo(last);
      flat += next_image.DistanceTo(last_image);
      last = next;
      last_image = next_image;
    }
    return {folded, flat};
  }

  /// The area of the surface by Gauss-Legendre quadrature of |Su x Sv|.
  static double SurfaceArea(const VekSurface& surface) {
    const double nodes[3] = {-std::sqrt(0.6), 0, std::sqrt(0.6)}, weights[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
    constexpr int kCells = 64;
    double area = 0;
    for (int i = 0; i < kCells; ++i)
      for (int j = 0; j < kCells; ++j)
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) {
            const VekSurParam uv{(i + 0.5 + nodes[a] / 2) / kCells, (j + 0.5 + nodes[b] / 2) / kCells};
            const VekSurEvalResult at = surface.Eval(uv, 1);
            area += weights[a] * weights[b] / 4 * at.du.Cross(at.dv).Norm() / (kCells * kCells);
          }
    return area;
  }

  /// The area inside the image of the patch's border.
  static double ImageArea(const VekRuledSurfaceDevelopment& development) {
    const VekSurParam corners[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    double twice = 0;
    for (int side = 0; side < 4; ++side) {
      for (int i = 0; i < kSteps; ++i) {
        const VekSurParam a = corners[side] + (corners[side + 1] - corners[side]) * (static_cast<double>(i) / kSteps);
        const VekSurParam b =
            corners[side] + (corners[side + 1] - corners[side]) * (static_cast<double>(i + 1) / kSteps);
        twice += development.Develop(a).AsVector().Cross(development.Develop(b).AsVector());
      }
    }
    return std::abs(twice) / 2;
  }

  /// The arc length of the Bezier from 0 to t: |B'| = 30 sqrt(1 + (1 - 6t + 6t^2)^2).
  static double BezierArc(double t) {
    const double nodes[3] = {-std::sqrt(0.6), 0, std::sqrt(0.6)}, weights[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
    constexpr int kPanels = 2000;
    double length = 0;
    for (int i = 0; i < kPanels; ++i)
      for (int k = 0; k < 3; ++k) {
        const double x = t * (i + 0.5 + nodes[k] / 2) / kPanels;
        const double slope = 1 - 6 * x + 6 * x * x;
        length += weights[k] / 2 * 30 * std::sqrt(1 + slope * slope) * t / kPanels;
      }
    return length;
  }
};

TEST_F(SkewDevelopment, RecognisesRulingsAcrossTheIsoCurvesByGeometry) {
  const struct {
    SkewShape shape;
    VekRulingDirection expected;
  } cases[] = {{SkewShape::kShearedBezier, VekRulingDirection::kSkew},
               {SkewShape::kTangent, VekRulingDirection::kSkew},
               {SkewShape::kCone, VekRulingDirection::kSkew},
               {SkewShape::kWarpedPlane, VekRulingDirection::kPlanar},
               {SkewShape::kParaboloid, VekRulingDirection::kNone}};
  for (const auto& c : cases) {
    VekSurface& surface = *SkewSheet(factory, c.shape);
    EXPECT_EQ(VekRecognizeDevelopable(surface, surface.GetLimits(), 1e-7), c.expected) << static_cast<int>(c.shape);
  }
  VekSurface& paraboloid = *SkewSheet(factory, SkewShape::kParaboloid);
  const VekRef<VekError> error =
      VekCatch([&] { VekRuledSurfaceDevelopment(paraboloid, paraboloid.GetLimits(), 1e-7); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "TopOpInSurfaceUnfoldImpossible_ERR_7664");
}

TEST_F(SkewDevelopment, KeepsLengthsAnglesAndArea) {
  for (const SkewShape shape :
       {SkewShape::kShearedBezier, SkewShape::kTangent, SkewShape::kCone, SkewShape::kWarpedPlane}) {
    SCOPED_TRACE(static_cast<int>(shape));
    VekSurface& surface = *SkewSheet(factory, shape);
    const VekRuledSurfaceDevelopment development(surface, surface.GetLimits(), 1e-7);
    // The borders, the diagonals and lines through the inside, each as long on the plane as on the surface.
    const VekSurParam paths[][2] = {{{0, 0}, {1, 0}},         {{1, 0}, {1, 1}},     {{1, 1}, {0, 1}},
                                    {{0, 1}, {0, 0}},         {{0, 0}, {1, 1}},     {{1, 0}, {0, 1}},
                                    {{0.2, 0.9}, {0.7, 0.1}}, {{0.5, 0}, {0.5, 1}}, {{0, 0.37}, {1, 0.61}}};
    for (const auto& path : paths) {
      const auto [folded, flat] = Lengths(surface, development, path[0], path[1]);
      EXPECT_NEAR(flat, folded, 1e-5) << path[0].u << " " << path[0].v << " " << path[1].u << " " << path[1].v;
    }
    // The angle between the iso-curves, and their speeds.
    for (const double u : {0.0, 0.25, 0.6, 1.0}) {
      for (const double v : {0.0, 0.5, 0.9}) {
        const double h = 1e-5;
        const VekSurEvalResult at = surface.Eval({u, v}, 1);
        const VekMathVector2D image_u = (development.Develop({u + h, v}) - development.Develop({u - h, v})) / (2 * h);
        const VekMathVector2D image_v = (development.Develop({u, v + h}) - development.Develop({u, v - h})) / (2 * h);
        EXPECT_NEAR(image_u.Norm(), at.du.Norm(), 1e-5 * at.du.Norm());
        EXPECT_NEAR(image_v.Norm(), at.dv.Norm(), 1e-5 * at.dv.Norm());
        const double angle = std::atan2(at.du.Cross(at.dv).Norm(), at.du.Dot(at.dv));
        // The surface's normal goes to +z, so the turn from Su to Sv is positive on the plane too.
        EXPECT_NEAR(std::atan2(image_u.Cross(image_v), image_u.Dot(image_v)), angle, 1e-5) << u << " " << v;
      }
    }
    const double area = SurfaceArea(surface);
    EXPECT_NEAR(ImageArea(development), area, 1e-4 * area);
    // And back: every point wraps onto itself.
    for (const double u : {0.0, 0.3, 0.77, 1.0}) {
      for (const double v : {0.0, 0.5, 1.0}) {
        const std::optional<VekSurParam> back = development.Wrap(development.Develop({u, v}));
        ASSERT_TRUE(back) << u << " " << v;
        EXPECT_THAT(surface.EvalPoint(*back), IsAt(surface.EvalPoint({u, v}), 1e-7));
      }
    }
    EXPECT_FALSE(development.Wrap({1e4, 1e4}));
  }
}

TEST_F(SkewDevelopment, LaysTheShearedBezierAndTheWarpedPlaneAsTheyMustLie) {
  // The sheared Bezier lies flat as the rectangle of the Bezier's arc length by the height; a plane lies as it is.
  VekSurface& sheared = *SkewSheet(factory, SkewShape::kShearedBezier);
  VekSurface& plane = *SkewSheet(factory, SkewShape::kWarpedPlane);
  const VekRuledSurfaceDevelopment sheared_flat(sheared, sheared.GetLimits(), 1e-7);
  const VekRuledSurfaceDevelopment plane_flat(plane, plane.GetLimits(), 1e-7);
  EXPECT_NEAR(BezierArc(1), kBezierLength, 1e-5);
  const VekSurParam points[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.31, 0.62}, {0.9, 0.05}, {0.5, 0.5}};
  for (const VekSurParam& a : points) {
    for (const VekSurParam& b : points) {
      const double along = BezierArc(b.u + 0.3 * b.v - 0.15) - BezierArc(a.u + 0.3 * a.v - 0.15);
      EXPECT_NEAR(sheared_flat.Develop(a).DistanceTo(sheared_flat.Develop(b)), std::hypot(along, 15 * (b.v - a.v)),
                  1e-6);
      EXPECT_NEAR(plane_flat.Develop(a).DistanceTo(plane_flat.Develop(b)),
                  plane.EvalPoint(a).DistanceTo(plane.EvalPoint(b)), 1e-7);
    }
  }
}

// A quarter of a flange bend, torus R 30, r 5, u over a quarter turn, v from 0 to a quarter turn, laid along its edge
// v = 0 (radius 35) bent with curvature c towards the band or away from it. Along that edge lengths are kept; the
// arcs across become straight segments of the width w; the far side is an arc (1 - c w) times as long; the area is
// that of an annulus sector, 35 (pi / 2) w (1 - c w / 2).
TEST_F(RuledDevelopment, LaysATorusBendAsABand) {
  VekTorus& torus = *factory.CreateTorus(VekMathAxis(kOrigin), 30, 5);
  VekSurLimits limits = torus.GetLimits();
  limits.u = {limits.u.low, limits.u.At(0.25)};
  limits.v = {limits.v.low, limits.v.At(0.25)};
  const double w = 5 * kPi / 2, laid = 35 * kPi / 2;
  for (const double c : {0.0, 1 / 40.0, -1 / 35.0}) {
    const VekRuledSurfaceDevelopment band(torus, limits, VekTorusBand{VekSurDirection::kU, false, w, c});
    const VekSurParam a{limits.u.low, limits.v.low}, b{limits.u.high, limits.v.low};
    const VekSurParam d{limits.u.low, limits.v.high}, e{limits.u.high, limits.v.high};
    // 2000 chords of an arc of radius 40 over 1.4 rad fall short of it by 1e-6.
    EXPECT_NEAR(ImageLength(band, a, b), laid, 1e-5);
    EXPECT_NEAR(ImageLength(band, d, e), laid * (1 - c * w), 1e-5);
    EXPECT_NEAR(band.Develop(a).DistanceTo(band.Develop(d)), w, 1e-9);
    EXPECT_NEAR(ImageLength(band, a, d), w, 1e-6);
    EXPECT_NEAR(band.BandLength(d, e), laid * (1 - c * w), 1e-9);
    EXPECT_NEAR(band.BandLength(b, e), w, 1e-9);
    // Signed area inside the image of the border, by the shoelace formula: positive, as Su x Sv is kept up.
    std::vector<VekSurParam> border;
    border.reserve(1600);
    for (int i = 0; i < 400; ++i) border.push_back(limits.At(i / 400.0, 0));
    for (int i = 0; i < 400; ++i) border.push_back(limits.At(1, i / 400.0));
    for (int i = 0; i < 400; ++i) border.push_back(limits.At(1 - i / 400.0, 1));
    for (int i = 0; i < 400; ++i) border.push_back(limits.At(0, 1 - i / 400.0));
    double area = 0;
    for (std::size_t i = 0; i < border.size(); ++i) {
      const VekMathPoint2D p = band.Develop(border[i]), q = band.Develop(border[(i + 1) % border.size()]);
      area += (p.x * q.y - q.x * p.y) / 2;
    }
    EXPECT_NEAR(area, laid * w * (1 - c * w / 2), 1e-3 * laid * w);
    for (const VekSurParam& uv : {limits.At(0.3, 0.7), limits.At(0.9, 0.1), limits.At(0.5, 0.5)}) {
      const std::optional<VekSurParam> back = band.Wrap(band.Develop(uv));
      ASSERT_TRUE(back);
      EXPECT_NEAR(back->u, uv.u, 1e-9);
      EXPECT_NEAR(back->v, uv.v, 1e-9);
    }
  }
}

TEST_F(RuledDevelopment, RefusesABandThatCannotBeLaid) {
  VekTorus& torus = *factory.CreateTorus(VekMathAxis(kOrigin), 30, 5);
  VekSurLimits ring = torus.GetLimits();
  ring.v = {ring.v.low, ring.v.At(0.25)};
  VekSurLimits quarter = ring;
  quarter.u = {quarter.u.low, quarter.u.At(0.25)};
  VekSurface& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
  const auto key = [](const std::function<void()>& make) {
    const VekRef<VekError> error = VekCatch(make);
    return error ? error->GetKey() : std::string("none");
  };
  const std::string refused = "TopOpInSurfaceUnfoldImpossible_ERR_7664";
  const VekTorusBand fine{VekSurDirection::kU, false, 5, 0};
  EXPECT_EQ(key([&] { VekRuledSurfaceDevelopment(torus, quarter, fine); }), "none");
  EXPECT_EQ(key([&] { VekRuledSurfaceDevelopment(torus, ring, fine); }), refused);  // a whole ring
  EXPECT_EQ(key([&] { VekRuledSurfaceDevelopment(cylinder, cylinder.GetLimits(), fine); }), refused);
  for (const double width : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    EXPECT_EQ(key([&] {
                VekRuledSurfaceDevelopment(torus, quarter, {VekSurDirection::kU, false, width, 0});
              }),
              refused);
  }
  for (const double curvature : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(key([&] {
                VekRuledSurfaceDevelopment(torus, quarter, {VekSurDirection::kU, false, 5, curvature});
              }),
              refused);
  }
  // Wider than the radius of the arc it turns towards: it would fold over itself.
  EXPECT_EQ(key([&] { VekRuledSurfaceDevelopment(torus, quarter, {VekSurDirection::kU, false, 5, 0.2}); }), refused);
}

// A band laid along an arc that turns by more than a half turn, either way: every point still wraps back onto itself,
// and one beyond the band does not.
TEST_F(RuledDevelopment, WrapsABandThatTurnsByMoreThanAHalfTurn) {
  VekTorus& torus = *factory.CreateTorus(VekMathAxis(kOrigin), 30, 5);
  VekSurLimits limits = torus.GetLimits();
  limits.u = {limits.u.low, limits.u.At(0.25)};
  limits.v = {limits.v.low, limits.v.At(0.25)};
  const double w = 5 * kPi / 2, laid = 35 * kPi / 2;
  for (const double c : {1 / 15.0, -1 / 15.0, 1 / 12.0, -1 / 12.0}) {
    ASSERT_GT(std::abs(c) * laid, kPi);
    const VekRuledSurfaceDevelopment band(torus, limits, VekTorusBand{VekSurDirection::kU, false, w, c});
    for (const VekSurParam& uv : {limits.At(0.95, 0.7), limits.At(0.99, 0.1), limits.At(1, 1), limits.At(0.6, 0),
                                  limits.At(0, 0.5), limits.At(0.5, 0.5)}) {
      const std::optional<VekSurParam> back = band.Wrap(band.Develop(uv));
      ASSERT_TRUE(back) << c;
      EXPECT_NEAR(back->u, uv.u, 1e-9);
      EXPECT_NEAR(back->v, uv.v, 1e-9);
    }
    // The image of the laid edge's circle a tenth of the band beyond its far end.
    const VekSurParam beyond{limits.u.low + 1.1 * limits.u.Span(), limits.v.low};
    EXPECT_FALSE(band.Wrap(band.Develop(beyond))) << c;
  }
}

}  // namespace
