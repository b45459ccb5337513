/*
 * Checks how points and wires are laid on faces, solids and wires, along the support's normals or
 * a given direction, and then two related wire operations: cutting by a sphere and continuing
 * along references. The fixture's helper runs a projection and applies the checks common to the
 * results; tests that need the operator itself, its smart variant or a failure run it directly.
 * Expected lengths come from plain geometry, so each can be worked out by hand.
 */
#include <vek/geometry/curves.h>
#include <vek/modeling/projection/project.h>
#include <vek/modeling/wires/sphere_relimitation.h>
#include <vek/modeling/wires/tangent_smoothing.h>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"
#include "kit/validity.h"

namespace {

class ProjectionTest : public KernelTest {
 protected:
  /// Projects, and checks what holds for every result.
  VekBody& Project(const VekBody& body, const VekBody& support, const VekMathDirection* direction = nullptr) {
    // Emptied so that the accounting below rests on this projection alone, even when a test
    // projects several times.
    journal.Clear();
    VekBody& image = Run(VekCreateTopProject(factory, top_data, body, support, direction));
    EXPECT_THAT(image, IsValidBody());
    EXPECT_EQ(image.GetRelationTo(support), VekBodyRelation::kLyingOn);
    EXPECT_LT(MaxDistance(image, support), 1e-3);
    EXPECT_TRUE(AccountsFor(journal, image, {&body, &support}));
    return image;
  }
};

TEST_F(ProjectionTest, ASplineAlongZKeepsXAndY) {
  const VekBody& spline = SplineS();
  const VekBody& image = Project(spline, Face(Rectangle({-10, -50, 0}, 200, 100)), &VekMathK);
  ASSERT_TRUE(image.GetSingleWire());
  EXPECT_THAT(image.GetSingleWire()->GetEndPoint(), IsAt({100, 0, 0}));
  for (const VekMathPoint& point : SampleEdges(spline)) EXPECT_LT(Distance({point.x, point.y, 0}, image), 1e-3);
}

TEST_F(ProjectionTest, AWireIsCutToTheFacesThatItsImageIsOn) {
  const VekBody& plate = Face(Rectangle({-20, -20, 0}, 40, 40), {Circle(kOrigin, kZ, 5)});
  // The first segment is over the plate from x = -20 to -5 and, past the hole, from 5 to 10. The
  // second is vertical and shrinks to a point; the third adds 8.
  const VekBody& image = Project(Polyline({{-30, 0, 4}, {10, 0, 9}, {10, 0, 2}, {10, 8, 2}}), plate);
  EXPECT_EQ(image.GetNbDomains(), 2);
  EXPECT_NEAR(Length(image), 15 + 5 + 8, 1e-3);
}

TEST_F(ProjectionTest, NormalImagesRunOnAcrossTheFacesOfAClosedSkin) {
  const VekBody& tube = Extrude(Circle(kOrigin, kZ, 10), kZ * 40);
  // Off the axis but still round it, so the radial images make the whole turn at radius 10.
  const VekBody& ring = Project(Circle({2, 1, 20}, kZ, 25), tube);
  ASSERT_TRUE(ring.GetSingleWire());
  EXPECT_TRUE(ring.GetSingleWire()->IsClosed());
  EXPECT_NEAR(Length(ring), 20 * kPi, 1e-3);

  // The ends are at -45 and 45 degrees, a quarter turn.
  EXPECT_NEAR(Length(Project(Line({20, -20, 5}, {20, 20, 5}), tube)), 5 * kPi, 1e-3);
  EXPECT_NEAR(Length(Project(Line({20, 0, -5}, {20, 0, 15}), tube)), 15, 1e-3);  // Along an edge of both faces.
  // Seen from the centre, the ends are 60 degrees apart: the cosine is 400 / 800.
  EXPECT_NEAR(Length(Project(Line({20, -20, 0}, {20, 0, 20}), Sphere(kOrigin, 10))), 10 * kPi / 3, 1e-3);
}

TEST_F(ProjectionTest, RaysMeetBothSidesOfASolidAndGoRoundItsFolds) {
  const VekBody& ball = Sphere(kOrigin, 10);
  // At most 7 from the axis, within the ball's 10, so each ray meets the top and the bottom. The
  // smart variant keeps the top image only.
  const VekBody& ring = Circle({1, 0, 30}, kZ, 6);
  EXPECT_EQ(Project(ring, ball, &VekMathK).GetNbDomains(), 2);
  const VekBody& near = Run(VekCreateTopSmartProject(factory, top_data, ring, ball, &VekMathK));
  EXPECT_EQ(near.GetNbDomains(), 1);
  EXPECT_GT(near.GetBoundingBox().GetLow().z, 0);

  // The plane x = 6 cuts the ball in a circle of radius 8. The upper and lower images join at y =
  // -8 and 8, where the rays graze the ball.
  const VekBody& section = Project(Line({6, -20, 30}, {6, 20, 30}), ball, &VekMathK);
  EXPECT_EQ(section.GetNbDomains(), 1);
  EXPECT_NEAR(Length(section), 16 * kPi, 1e-3);
}

TEST_F(ProjectionTest, OnAFreeFormFaceImagesAreAlongTheNormalsOrTheDirection) {
  const VekBody& hills = HeightField(100, [](double x, double y) { return 8 * std::sin(x / 20) * std::cos(y / 25); });
  const VekBody& spline = Spline({{10, 20, 15}, {40, 60, 18}, {90, 50, 14}});
  const VekBody& normal = Project(spline, hills);
  for (const VekMathPoint& point : SampleEdges(spline))
    EXPECT_NEAR(Distance(point, normal), Distance(point, hills), 1e-3);
  const VekBody& floor = Face(Rectangle(kOrigin, 100, 100));
  // Moving along z keeps x and y, so the way over the hills must end on the same curve.
  EXPECT_LT(ShapeDistance(Project(Project(spline, hills, &VekMathK), floor), Project(spline, floor)), 1e-3);
}

TEST_F(ProjectionTest, PointsHaveADistanceAndALineForEachImage) {
  const auto projection =
      VekCreateTopProject(factory, top_data, Point({2, 3, 14}), Box(kOrigin, {10, 10, 10}), &VekMathK);
  // The images are at z = 10 and z = 0, 4 and 14 away, so a limit of 5 leaves one.
  const VekBody& both = Run(projection);
  ASSERT_EQ(both.GetNbDomains(), 2);
  EXPECT_NEAR(projection->GetDistance(), 4, 1e-9);
  EXPECT_NEAR(Length(*projection->GetLine(both.GetDomain(2))), 14, 1e-9);
  projection->SetMaxDistance(5);
  EXPECT_EQ(Run(projection).GetNbDomains(), 1);

  const VekBody& corner = Polyline({kOrigin, {10, 0, 0}, {10, 10, 0}});
  EXPECT_EQ(Project(Point({7, 2, 0}), corner).GetNbDomains(), 2);
  // Beyond the ends of both edges, so the vertex between them takes the image. A free end of the
  // wire does not, and the next point gets none.
  EXPECT_THAT(Project(Point({12, -2, 0}), corner).GetVertices().front()->GetPosition(), IsAt({10, 0, 0}));
  const VekBody& beyond = Point({-3, -1, 0});
  EXPECT_TRUE(
      FailsCleanly([&] { Run(VekCreateTopProject(factory, top_data, beyond, corner)); }, "TopOpIntEmptyResult"));
}

TEST_F(ProjectionTest, ASphereKeepsThePartsOfAWireInsideIt) {
  // The legs pass 3 and 4 from the centre, so a radius of 5 gives half chords of 4 and 3, and a
  // radius of 2 gives null.
  const VekBody& hairpin = Polyline({{-500, 3, 0}, {500, 3, 0}, {500, -4, 0}, {-500, -4, 0}});
  const VekBody* parts = RelimitWireBySphere(factory, top_data, Point({17, 0, 0}), hairpin, 5);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->GetNbDomains(), 2);
  EXPECT_NEAR(Length(*parts), 8 + 6, 1e-6);
  EXPECT_FALSE(RelimitWireBySphere(factory, top_data, Point(kOrigin), hairpin, 2));
}

TEST_F(ProjectionTest, AWireIsContinuedByThePartsOfItsReferencesThatGoOn) {
  const VekBody& arc = Arc(kOrigin, 10, kPi);
  // The arc leaves both ends towards negative y, where the lines have 3 and 7 to offer. With -1
  // and 0 the total holds one upper part of 20 and nothing of the other line.
  const VekBody &right = Line({10, -3, 0}, {10, 20, 0}), &left = Line({-10, -7, 0}, {-10, 20, 0});
  const VekBody &start = Point({10, 0, 0}), &end = Point({-10, 0, 0});
  const VekBody& joined = *VekDoSmoothTgts(factory, top_data, arc, &right, &start, &left, &end);
  EXPECT_THAT(joined, IsValidWire());
  EXPECT_NEAR(Length(joined), 3 + 10 * kPi + 7, 1e-6);
  EXPECT_TRUE(AccountsFor(journal, joined, {&arc, &right, &left, &start, &end}));
  EXPECT_NEAR(Length(*VekDoSmoothTgts(factory, top_data, arc, &right, &start, &left, &end, -1, 0)), 20 + 10 * kPi,
              1e-6);

  // From one end of the arc to the other by the low side: 5 + 20 + 5.
  const VekBody& track = Rectangle({-10, -5, 0}, 20, 30);
  const VekBody& closed = *VekDoSmoothTgts(factory, top_data, arc, &track, &start, &track, &end);
  EXPECT_TRUE(closed.GetSingleWire()->IsClosed());
  EXPECT_NEAR(Length(closed), 30 + 10 * kPi, 1e-6);
}

}  // namespace
