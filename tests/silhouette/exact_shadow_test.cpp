#include <korvex/silhouette/top_silhouette.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <numbers>

#include "support/errors.h"
#include "support/fixtures.h"
#include "support/measures.h"
#include "support/validity.h"

namespace {

constexpr double kPi = std::numbers::pi;

class ExactShadow : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTopSilhouette>;

  Operator Silhouette(const std::vector<const VekBody*>& bodies) {
    return Operator(VekCreateTopSilhouette(&factory, &top_data, bodies));
  }
  /// The shadow on the plane through the origin with this normal, seen along it.
  Operator OnPlane(const std::vector<const VekBody*>& bodies, const VekMathVector& normal, bool external_only = false) {
    Operator op = Silhouette(bodies);
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, normal), 0, external_only);
    return op;
  }
};

TEST_F(ExactShadow, OfASphereIsAGreatDisc) {
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  const Operator op = OnPlane({&sphere}, {1, 2, 3});
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
  EXPECT_NEAR(Area(shadow), kPi * 100, 1e-6 * kPi * 100);
}

TEST_F(ExactShadow, OfABoxIsHalfItsProjectedFaces) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const Operator op = OnPlane({&box}, {1, 1, 1});
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
  EXPECT_NEAR(Area(shadow), 1100 / std::sqrt(3.0), 1e-6 * 635);
}

}  // namespace

namespace {

TEST_F(ExactShadow, OfATorusAlongItsAxisHasOneHole) {
  const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
  {
    const Operator op = OnPlane({&torus}, kZ);
    VekBody& shadow = Run(op);
    ASSERT_THAT(shadow, IsValidBody());
    ASSERT_EQ(shadow.GetFaces().size(), 1u);
    EXPECT_EQ(shadow.GetFaces().front()->GetLoops().size(), 2u);
    EXPECT_NEAR(Area(shadow), kPi * (40 * 40 - 20 * 20), 1e-6 * 3769.911);
  }
  {
    const Operator op = OnPlane({&torus}, kZ, true);
    EXPECT_NEAR(Area(Run(op)), kPi * 40 * 40, 1e-6 * 5026.548);
  }
}

TEST_F(ExactShadow, OfTwoOverlappingSpheresIsTheUnionOfTheirDiscs) {
  const VekBody& left = Sphere({-6, 0, 0}, 10);
  const VekBody& right = Sphere({6, 0, 0}, 10);
  const Operator op = OnPlane({&left, &right}, kZ);
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
  // Two discs less the lens between them, whose half-angle is acos(6 / 10).
  const double lens = 2 * 100 * std::acos(0.6) - 6 * 16;
  EXPECT_NEAR(Area(shadow), 2 * kPi * 100 - lens, 1e-6 * 538.8595);
}

}  // namespace

namespace {

TEST_F(ExactShadow, OfSampleModels) {
  struct Case {
    const char* name;
    VekMathVector normal;
    double area;
  };
  for (const Case& c : {Case{"screw.step", kZ, 301.595}, Case{"screw.step", {1, 2, 3}, 434.578},
                        Case{"Pump_Nut.brep", kZ, 795.02}, Case{"Pump_Nut.brep", {1, 2, 3}, 1864.41}}) {
    SCOPED_TRACE(std::string(c.name) + " along " + std::to_string(c.normal.x));
    const Operator op = OnPlane({&Model(c.name)}, c.normal);
    try {
      VekBody& shadow = Run(op);
      EXPECT_THAT(shadow, IsValidBody());
      EXPECT_NEAR(Area(shadow), c.area, 1e-3 * c.area);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

}  // namespace

namespace {

// Half of the ellipsoid with semi-axes 30, 20, 10 on the side y >= 0 or y <= 0, as an exact rational surface: the
// product of two circle arcs, stretched.
VekSurface& HalfEllipsoid(VekGeoFactory& factory, double side) {
  const double w = std::sqrt(0.5);
  const double around[5][3] = {{1, 0, 1}, {1, side, w}, {0, side, 1}, {-1, side, w}, {-1, 0, 1}};  // x, y, weight
  const double meridian[5][3] = {{0, -1, 1}, {1, -1, w}, {1, 0, 1}, {1, 1, w}, {0, 1, 1}};         // r, z, weight
  VekNurbsSurfaceData data{VekKnotVector::Clamped(2, {0, 0.5, 1}, 2), VekKnotVector::Clamped(2, {0, 0.5, 1}, 2), {}, {}};
  for (const auto& u : around) {
    for (const auto& v : meridian) {
      data.points.push_back({30 * u[0] * v[0], 20 * u[1] * v[0], 10 * v[1]});
      data.weights.push_back(u[2] * v[2]);
    }
  }
  return *factory.CreateNurbsSurface(data);
}

TEST_F(ExactShadow, OfANurbsEllipsoidIsItsProjectedEllipse) {
  const VekBody& ellipsoid = Sew({Skin(HalfEllipsoid(factory, 1)), Skin(HalfEllipsoid(factory, -1))});
  const Operator op = OnPlane({&ellipsoid}, {1, 1, 1});
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
  // The projected area of an ellipsoid is pi a b c |n / (a, b, c)| for a unit normal n.
  const double expected = kPi * 6000 * std::sqrt((1.0 / 900 + 1.0 / 400 + 1.0 / 100) / 3);
  EXPECT_NEAR(Area(shadow), expected, 1e-4 * expected);
}

}  // namespace
