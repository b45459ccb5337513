#include <vek/geometry/surfaces/nurbs_extension.h>

#include <cmath>
#include <limits>

#include "geometry/specimens.h"
#include "kit/errors.h"

namespace {

class NurbsExtensionTest : public testing::Test {
 protected:
  VekGeoFactory factory;

  /// x = u, y = u^3 and z = v on [0, 1] x [0, 2]: a Bezier arc of degree 3 along u, straight along v.
  VekNurbsSurface* CubicSheet() {
    VekNurbsSurfaceData data{VekKnotVector::Bezier(3), VekKnotVector::Bezier(1, {0, 2}), {}};
    for (const VekMathPoint2D& along : {VekMathPoint2D{0, 0}, {1.0 / 3, 0}, {2.0 / 3, 0}, {1, 1}}) {
      for (const double z : {0.0, 2.0}) data.points.emplace_back(along.x, along.y, z);
    }
    return factory.CreateNurbsSurface(data);
  }

  /// Half of the cylinder of radius 2 about z, as two rational quarter arcs along u on [0, 2], and 3 high along v.
  VekNurbsSurface* HalfCylinder() {
    VekNurbsSurfaceData data{{2, {0, 1, 2}, {3, 2, 3}}, VekKnotVector::Bezier(1, {0, 3}), {}};
    const double w = std::sqrt(0.5);
    const VekMathPoint2D arc[] = {{2, 0}, {2, 2}, {0, 2}, {-2, 2}, {-2, 0}};
    const double weights[] = {1, w, 1, w, 1};
    for (int i = 0; i < 5; ++i) {
      for (const double z : {0.0, 3.0}) {
        data.points.emplace_back(arc[i].x, arc[i].y, z);
        data.weights.push_back(weights[i]);
      }
    }
    return factory.CreateNurbsSurface(data);
  }
};

// The extension is the same surface on the same parameters, and past the old ends it carries on the end spans: the
// cubic past both ends of its only span, the circle past both quarter arcs.
TEST_F(NurbsExtensionTest, RunsOnTheEndSpansByTheirOwnPolynomials) {
  const VekNurbsSurface& cubic = *CubicSheet();
  const VekNurbsSurface* longer = VekExtendNurbsSurface(cubic, kAlongU, 0.5);
  ASSERT_NE(longer, nullptr);
  EXPECT_EQ(longer->GetKnotVector(kAlongU).GetLimits(), (VekCrvLimits{-0.5, 1.5}));
  EXPECT_EQ(longer->GetKnotVector(kAlongV).GetLimits(), (VekCrvLimits{0, 2}));
  for (const double u : {-0.5, -0.2, 0.0, 0.31, 0.93, 1.0, 1.25, 1.5}) {
    for (const double v : {0.0, 0.58, 2.0}) {
      EXPECT_TRUE(AreNear(longer->EvalPoint({u, v}), {u, u * u * u, v}, 1e-12)) << u << ", " << v;
      if (u >= 0 && u <= 1) {
        EXPECT_TRUE(AreNear(longer->EvalPoint({u, v}), cubic.EvalPoint({u, v}), 1e-12));
      }
    }
  }

  const VekNurbsSurface& half = *HalfCylinder();
  const VekNurbsSurface* wider = VekExtendNurbsSurface(half, kAlongU, 0.25);
  ASSERT_NE(wider, nullptr);
  EXPECT_EQ(wider->GetKnotVector(kAlongU).GetLimits(), (VekCrvLimits{-0.5, 2.5}));
  for (const double u : {-0.5, -0.1, 0.0, 0.7, 1.0, 1.4, 2.0, 2.3, 2.5}) {
    for (const double v : {0.0, 1.7}) {
      const VekMathPoint point = wider->EvalPoint({u, v});
      EXPECT_NEAR(std::hypot(point.x, point.y), 2, 1e-12) << u;
      EXPECT_NEAR(point.z, v, 1e-12);
      if (u >= 0 && u <= 2) {
        EXPECT_TRUE(AreNear(point, half.EvalPoint({u, v}), 1e-12));
      }
    }
  }
  // Past the ends, the arcs run on round the circle: below y = 0 on both sides.
  EXPECT_LT(wider->EvalPoint({-0.5, 0}).y, 0);
  EXPECT_LT(wider->EvalPoint({2.5, 0}).y, 0);
}

TEST_F(NurbsExtensionTest, RefusesAShareThatIsNegativeOrNotFinite) {
  const VekNurbsSurface& cubic = *CubicSheet();
  for (const double fraction : {-0.1, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_THAT([&] { VekExtendNurbsSurface(cubic, kAlongV, fraction); }, ThrowsKey("GeoInBadExtension")) << fraction;
  }
}

}  // namespace
