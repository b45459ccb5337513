/*
 * Sweeps points, wires and faces along a direction or round an axis and checks the resulting
 * lines, skins and solids by validity, kind of surface, area or volume, and often by the journal
 * that ties new cells to the profile. Expected sizes come from elementary geometry, and Pappus's
 * theorem covers the revolved faces. Profiles and motions that sweep nothing proper have to fail
 * without leaving anything in the factory. Revolve and Extrude are shorthands of the test kit;
 * other cases call the creators directly to choose limits or filling.
 */
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/solid_cuboid.h>
#include <vek/modeling/builders/top_prism.h>
#include <vek/modeling/builders/top_revol.h>

#include "kit/fixtures.h"
#include "kit/journal.h"

namespace {

class PrismAndRevolTest : public KernelTest {
 protected:
  // Lists surface class names in the order of the body's faces, so callers can check the order as
  // well as the kinds.
  static std::vector<std::string> Kinds(const VekBody& body) {
    std::vector<std::string> kinds;
    for (const VekFace* face : body.GetFaces()) kinds.push_back(face->GetSurface()->GetClassName());
    return kinds;
  }
};

TEST_F(PrismAndRevolTest, BoxesOfEitherHand) {
  // The three edges span 2 * 3 * 4 = 24. For hand -1 they form a left-handed frame, and the solid
  // must still have its material inside and a positive volume.
  for (const double hand : {1, -1}) {
    const VekBody& box =
        Run(VekTopCreateSolidCuboid(factory, top_data, kOrigin, {2, 0, 0}, {0, 3 * hand, 0}, {1, 0, 4}));
    EXPECT_THAT(box, IsValidSolid());
    // The counts are vertices, edges, faces and volumes.
    EXPECT_EQ(box.GetCellCounts(), (std::array{8, 12, 6, 1}));
    EXPECT_NEAR(Volume(box), 24, 1e-9);
    EXPECT_TRUE(AccountsFor(journal, box, {}));
  }
  // The third edge is the sum of the other two, so the box would be flat.
  EXPECT_TRUE(FailsCleanly([&] {
    Run(VekTopCreateSolidCuboid(factory, {}, kOrigin, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}));
  }));
}

TEST_F(PrismAndRevolTest, PrismOfAWireFacesTangentCrossMotion) {
  const VekBody& profile = Chain(
      {Reversed(Line({5, 0, 0}, {5, -4, 0})), Arc(kOrigin, 5, 90_deg), Spline({{0, 5, 0}, {-3, 4, 0}, {-6, 0, 0}})});
  for (const int sign : {1, -1}) {
    const VekBody& wire = sign > 0 ? profile : Reversed(profile);
    // The limits are lengths along the direction, not multiples of the vector: from -1 to 2 the
    // skin is 3 high although the vector has length 2.
    const VekBody& skin = Run(VekCreateTopPrism(factory, top_data, wire, 2 * kZ, -1, 2));
    EXPECT_THAT(skin, IsValidShell());
    EXPECT_THAT(Kinds(skin), testing::UnorderedElementsAre("VekPlane", "VekCylinder", "VekTabulatedCylinder"));
    EXPECT_NEAR(Area(skin), 3 * Length(wire), 1e-6);
    EXPECT_NEAR(skin.GetBoundingBox().GetLow().z, -1, 0.1);
    // The normal is the tangent crossed with the motion. At the line, +y crossed with +z gives +x,
    // away from the origin; the reversed wire has it the other way round.
    for (const auto& [point, normal] : SampleFaces(skin)) EXPECT_GT(sign * normal.Dot(point.AsVector()), 0);
    EXPECT_TRUE(AccountsFor(journal, skin, {&wire}));
  }
}

TEST_F(PrismAndRevolTest, PrismOfAFilledProfileIsASolid) {
  const VekBody& contours = Group({Rectangle(kOrigin, 10, 10), Circle({5, 5, 0}, kZ, 2)});
  for (const VekMathVector& direction : {kZ, -kZ, VekMathVector(3, 0, 4)}) {
    // The solid is removed at the end of the lambda, since the number of things in the factory
    // must be the same before and after.
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const auto prism = VekCreateTopPrism(factory, top_data, contours, direction, 0, 5);
      prism->SetProfileFilling(true);
      VekBody& solid = Run(prism);
      EXPECT_THAT(solid, IsValidSolid());
      // For (3, 0, 4) the sweep of 5 rises only 5 * 0.8 = 4, and the volume is the profile's area
      // times that height. The absolute value covers the downward direction.
      EXPECT_NEAR(Volume(solid), (100 - 4 * kPi) * 5 * std::abs(direction.Normalized().z), 1e-6);
      EXPECT_TRUE(AccountsFor(journal, solid, {&contours}));
      factory.Remove(&solid);
    }));
  }
  const VekBody& face = Face(contours);
  // A motion within the plane of the profile encloses nothing.
  EXPECT_TRUE(FailsCleanly([&] { Extrude(face, kX); }));
  EXPECT_TRUE(FailsCleanly([&] { Extrude(contours, kX); }));
  EXPECT_NEAR(Length(Extrude(Point(kOrigin), 3 * kY)), 3, 1e-12);
}

TEST_F(PrismAndRevolTest, RevolvedLinesAndArcsStayAnalytic) {
  // The profile starts and ends on the axis, at z = 0 and z = 11, so a full turn closes into a
  // skin with a volume.
  const VekBody& profile = Chain({Polyline({{0, 0, 0}, {4, 0, 0}, {6, 0, 2}, {6, 0, 5}}),
                                  Arc({{5, 0, 5}, kX, kZ}, 1, 0, 90_deg), Arc({{0, 0, 6}, kX, kZ}, 5, 0, 90_deg)});
  const VekBody& quarter = Run(VekCreateTopRevol(factory, top_data, profile, VekMathAxis(), 30, 120));
  EXPECT_THAT(quarter, IsValidShell());
  EXPECT_THAT(Kinds(quarter), testing::ElementsAre("VekPlane", "VekCone", "VekCylinder", "VekTorus", "VekSphere"));
  EXPECT_TRUE(AccountsFor(journal, quarter, {&profile}));

  // The terms are the full disc, cone, cylinder, torus part and half sphere. The angles from 30 to
  // 120 degrees make a quarter of that.
  const double area = kPi * (16 + 10 * std::sqrt(8) + 36 + (5 * kPi + 2) + 50);
  EXPECT_NEAR(Area(quarter), area / 4, 1e-6);
  const VekBody& full = Revolve(Reversed(profile));
  EXPECT_THAT(full, IsValidShell());
  // A full turn makes two faces of each of the five profile edges.
  EXPECT_EQ(full.GetFaces().size(), 10u);
  EXPECT_NEAR(Area(full), area, 1e-6);
  EXPECT_GT(Volume(full), 0);
  EXPECT_NEAR(Volume(Revolve(profile)), -Volume(full), 1e-6);
}

TEST_F(PrismAndRevolTest, RevolvedFacesObeyPappus) {
  // The faces meet the axis in different ways: along an edge, in a single point, or not at all.
  // The third has a hole, which leaves a hollow ring inside the solid after a full turn.
  const VekBody* const faces[] = {
      &Face(Polygon({{0, 0, 0}, {3, 0, 0}, {0, 0, 4}})),
      &Face(Polygon({{0, 0, 0}, {3, 0, 2}, {3, 0, -2}})),
      &Face(Circle({8, 0, 0}, kY, 3), {Circle({8, 0, 1}, kY, 1)}),
      &Face(Chain({Spline({{0, 0, 0}, {4, 0, 2}, {2, 0, 6}, {0, 0, 9}}), Line({0, 0, 9}, {0, 0, 0})})),
      &Face(Chain({ArcThrough({0, 0, 0}, {1, 0, 4}, {0, 0, 8}), Line({0, 0, 8}, {0, 0, 0})})),
  };
  for (const VekBody* face : faces) {
    for (const double degrees : {360, 270, -40}) {
      SCOPED_TRACE(testing::Message() << "face " << std::ranges::find(faces, face) - faces << ", " << degrees);
      const VekBody& solid = Run(VekCreateTopRevol(factory, top_data, *face, VekMathAxis(), 0, degrees));
      EXPECT_THAT(solid, IsValidSolid());
      // Pappus: the volume is the area times the path of its centre. The faces lie in the plane y
      // = 0, so x is the distance from the axis. A negative angle sweeps the same volume.
      EXPECT_NEAR(Volume(solid), Area(*face) * Center(*face).x * VekDegreesToRadians(std::abs(degrees)), 1e-5);
      EXPECT_TRUE(AccountsFor(journal, solid, {face}));
    }
  }
}

TEST_F(PrismAndRevolTest, RevolutionRefusesWhatItCannotBuild) {
  // The first line crosses the axis, the second lies on it and sweeps no area, and the arc about
  // the axis only slides along itself.
  const VekBody& across = Line({-1, 0, 0}, {2.3, 0, 1});
  const VekBody& on_axis = Line({0, 0, 0}, {0, 0, 1});
  const VekBody& parallel = Arc(kOrigin, 2, 1);
  for (const VekBody* profile : {&across, &on_axis, &parallel}) EXPECT_TRUE(FailsCleanly([&] { Revolve(*profile); }));
  const VekBody& skew = Line({2, -1, 0}, {2, 1, 3});
  // More than a full turn would overlap itself. The same line is accepted for one turn, so the
  // angle alone is the cause.
  EXPECT_TRUE(FailsCleanly([&] { Revolve(skew, kOrigin, kZ, 400_deg); }));
  EXPECT_THAT(Revolve(skew), IsValidShell());
}

TEST_F(PrismAndRevolTest, TheStandardSolidsHaveTheirVolumes) {
  // The vector has length 3, which is the height of the cylinder and the cones. The cone from 1 to
  // 2 has pi / 3 * 3 * (1 + 2 + 4) = 7 pi. The torus takes only the direction.
  const VekMathVector axis(1, 2, 2);
  const std::pair<const VekBody*, double> solids[] = {
      {&Cylinder({1, 1, 1}, axis, 2), 12 * kPi},       {&Cone({1, 1, 1}, axis, 2, 0), 4 * kPi},
      {&Cone({1, 1, 1}, axis, 1, 2), 7 * kPi},         {&Sphere({1, 1, 1}, 3), 36 * kPi},
      {&Torus({1, 1, 1}, axis, 5, 1), 10 * kPi * kPi},
  };
  for (const auto& [solid, volume] : solids) {
    EXPECT_THAT(solid, IsValidSolid());
    EXPECT_NEAR(Volume(*solid), volume, 1e-6);
  }
}

}  // namespace
