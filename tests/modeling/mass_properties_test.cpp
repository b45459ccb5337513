/*
 * Compares computed lengths, areas, volumes and centres with values known from formulas: first for
 * simple solids, then for tilted planar faces, bodies of mixed dimension, reversed skins and a
 * surface of many spans. The last has no formula, so its area is integrated a second time,
 * independently. The tests share no state beyond the kernel fixture.
 */
#include <vek/geometry/surfaces.h>
#include <vek/math/quadrature.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "kit/measures.h"

namespace {

using MassPropertiesTest = KernelTest;

// Where a vector gives the axis, its length is the height: (0, 3, 4) makes a cylinder of height 5,
// with area 20 pi + 8 pi and its centre halfway, at (1, 2.5, 3). The cone has a slant height of 5
// and its centre a quarter of the way up.
TEST_F(MassPropertiesTest, SolidsHaveTheirTextbookMeasures) {
  struct Case {
    const VekBody& solid;
    double area, volume;
    VekMathPoint center;
  };
  for (const auto& [solid, area, volume, center] : {
           Case{Box({1000, 0, 0}, {1002, 3, 4}), 52, 24, {1001, 1.5, 2}},
           Case{Cylinder({1, 1, 1}, {0, 3, 4}, 2), 28 * kPi, 20 * kPi, {1, 2.5, 3}},
           Case{Cone(kOrigin, 4 * kZ, 3, 0), 24 * kPi, 12 * kPi, {0, 0, 1}},
           Case{Sphere({1, 2, 3}, 3), 36 * kPi, 36 * kPi, {1, 2, 3}},
           Case{Torus({5, 0, 0}, {1, 2, 3}, 10, 3), 120 * kPi * kPi, 180 * kPi * kPi, {5, 0, 0}},
       }) {
    const VekDynMassProperties3D mass = VekDynCreateMassProperties3D(solid);
    // Area and volume are held to a relative error, as they range from 24 to above 1700; the
    // centre is held to an absolute one.
    EXPECT_NEAR(mass.area, area, 1e-10 * area);
    EXPECT_NEAR(mass.volume, volume, 1e-10 * volume);
    EXPECT_THAT(mass.center, IsAt(center, 1e-9));
  }
}

// Planes in general position, far from the origin, with a curved outline: the measures of planar faces come from a
// closed form along one parameter, which must agree with the textbook for any frame.
TEST_F(MassPropertiesTest, TiltedPlanarFacesKeepTheirMeasures) {
  // A rotation leaves area and volume alone and carries the centre along, so the expected values
  // are those of the untilted box.
  const VekMathTransformation tilt =
      VekMathTransformation::Rotation({VekMathPoint{5, -3, 2}, VekMathVector{1, 2, -2}}, 1.1);
  const VekBody& box = Moved(Box({1000, 0, 0}, {1002, 3, 4}), tilt);
  const VekDynMassProperties3D mass = VekDynCreateMassProperties3D(box);
  EXPECT_NEAR(mass.area, 52, 1e-10 * 52);
  EXPECT_NEAR(mass.volume, 24, 1e-10 * 24);
  EXPECT_THAT(mass.center, IsAt(tilt * VekMathPoint{1001, 1.5, 2}, 1e-9));
  EXPECT_NEAR(Volume(Reversed(SkinOf(box))), -24, 1e-9);

  // Taking the hole of area pi at x = 8 from the plate of 40 centred at x = 5 gives (40 * 5 - 8
  // pi) / (40 - pi), about 4.74. The outline is reversed, yet the area must stay positive.
  const VekBody& plate = Moved(Face(Reversed(Rectangle(kOrigin, 10, 4)), {Circle({8, 2, 0}, kZ, 1)}), tilt);
  EXPECT_NEAR(Area(*plate.GetFaces().front()), 40 - kPi, 1e-10);
  EXPECT_THAT(Center(plate), IsAt(tilt * VekMathPoint{(200 - 8 * kPi) / (40 - kPi), 2, 0}, 1e-9));
}

TEST_F(MassPropertiesTest, TheCentreIsThatOfTheHighestDimension) {
  EXPECT_THAT(Center(PointSet({{0, 0, 0}, {2, 4, 6}})), IsAt({1, 2, 3}));
  const VekBody& arc = Arc(kOrigin, 5, 180_deg);
  EXPECT_NEAR(Length(arc), 5 * kPi, 1e-10);
  EXPECT_THAT(Center(arc), IsAt({0, 10 / kPi, 0}));

  const VekBody& plate = Face(Reversed(Rectangle(kOrigin, 10, 4)), {Circle({8, 2, 0}, kZ, 1)});
  EXPECT_NEAR(Area(*plate.GetFaces().front()), 40 - kPi, 1e-10);
  // The arc is ignored beside the plate: only cells of the highest dimension count, so the result
  // is the plate's own centre.
  EXPECT_THAT(Center(Group({plate, arc})), IsAt({(200 - 8 * kPi) / (40 - kPi), 2, 0}));
  // The comparison is exact: a lone face has to give zero and not a rounding residue.
  EXPECT_EQ(Volume(plate), 0);
}

TEST_F(MassPropertiesTest, AClosedSkinHasASignedVolume) {
  const VekBody& skin = SkinOf(Box(kOrigin, {1, 2, 3}));
  EXPECT_NEAR(Volume(skin), 6, 1e-12);
  // Reversing turns the normals inward and changes only the sign.
  EXPECT_NEAR(Volume(Reversed(skin)), -6, 1e-12);
}

TEST_F(MassPropertiesTest, ManySpansLoseNoAccuracy) {
  std::vector<Points> rows(40);
  for (int i = 0; i < 40; ++i) {
    // The shift of 0.2 * i in the phase keeps the surface from being a plain product of a function
    // of i and one of j.
    for (int j = 0; j < 30; ++j) rows[i].push_back({1.0 * i, 1.0 * j, std::sin(1.3 * i) * std::cos(0.9 * j + 0.2 * i)});
  }
  const VekBody& waves = NurbsFace(rows);
  const VekSurface& surface = *waves.GetFaces().front()->GetSurface();
  const std::vector<double> us = surface.GetKnots(VekSurDirection::kU), vs = surface.GetKnots(VekSurDirection::kV);
  double expected = 0;
  // The integrand is smooth only between knots, so Gauss quadrature is applied span by span; one
  // rule across several spans would lose the accuracy this reference needs.
  for (size_t i = 1; i < us.size(); ++i) {
    for (size_t j = 1; j < vs.size(); ++j) {
      const auto strip = [&](double u) {
        // The length of du x dv is the area that a unit step in u and v covers on the surface.
        const auto element = [&](double v) { return surface.Eval({u, v}).du.Cross(surface.Eval({u, v}).dv).Norm(); };
        return VekIntegrateGauss(element, {vs[j - 1], vs[j]}, 20);
      };
      expected += VekIntegrateGauss(strip, {us[i - 1], us[i]}, 20);
    }
  }
  EXPECT_NEAR(Area(waves), expected, 1e-8 * expected);
}

}  // namespace
