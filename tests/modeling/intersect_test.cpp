/*
 * Intersects wires, skins and closed surfaces in pairs and checks the bodies that come out. Most
 * tests go through the fixture's Intersect, which runs the operator and applies the checks that
 * hold for any section, then compare the number of domains, the dimension or the length with
 * values worked out by hand. One test looks inside the curves of the edges. Where the outcome may
 * be an error or no body at all, the tests drive the operator themselves.
 */
#include <vek/geometry/curves.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"
#include "kit/validity.h"

namespace {

class IntersectTest : public KernelTest {
 protected:
  // Returns the section after checking that it is valid, that the journal accounts for it from
  // both inputs, and that it lies on both. It needs a result body, so it does not suit inputs that
  // are apart.
  VekBody& Intersect(const VekBody& first, const VekBody& second) {
    VekBody& result = Run(VekCreateTopIntersect(factory, top_data, first, second));
    EXPECT_THAT(result, IsValidBody());
    EXPECT_TRUE(AccountsFor(journal, result, {&first, &second}));
    for (const VekBody* support : {&first, &second}) {
      EXPECT_EQ(result.GetRelationTo(*support), VekBodyRelation::kLyingOn);
      // The relation is the kernel's own answer; the measured distance checks it separately.
      EXPECT_LT(MaxDistance(result, *support), 1e-3);
      for (const VekEdge* edge : result.GetEdges()) {
        // An edge must have a p-curve on each face that supports it, in either body.
        for (const VekFace* face : edge->GetSupportFaces(*support)) EXPECT_TRUE(edge->GetPCurveOn(*face));
      }
    }
    return result;
  }

  // Joins both numbers in one array so that a single comparison reports them together: {2, 0}
  // means two separate points, {2, 1} two separate curves.
  static std::array<int, 2> DomainsAndDimension(const VekBody& body) {
    return {body.GetNbDomains(), body.GetDimension()};
  }
};

TEST_F(IntersectTest, WiresMeetInPointsAndStretches) {
  const VekBody& circle = Circle(kOrigin, kZ, 5);
  // The line y = 3 cuts the circle at x = -4 and x = 4; y = 5 below just touches it, and that
  // contact must count as one point, not two.
  EXPECT_EQ(DomainsAndDimension(Intersect(circle, Line({-9, 3, 0}, {9, 3, 0}))), (std::array{2, 0}));
  EXPECT_EQ(DomainsAndDimension(Intersect(circle, Line({-9, 0, 0}, {9, 0, 0}))), (std::array{2, 0}));
  EXPECT_EQ(DomainsAndDimension(Intersect(circle, Line({-9, 5, 0}, {9, 5, 0}))), (std::array{1, 0}));
  EXPECT_THAT(Center(Intersect(SplineS(), Line({30, 10, -9}, {30, 10, 9}))), IsAt({30, 10, 5}, 1e-3));
  // The line covers x from 0 to 6 and the polyline from 2 to 9, so they share 4, with the
  // polyline's vertex at x = 4 inside the shared stretch.
  EXPECT_NEAR(Length(Intersect(Line(kOrigin, {6, 0, 0}), Polyline({{2, 0, 0}, {4, 0, 0}, {9, 0, 0}}))), 4, 1e-9);
}

TEST_F(IntersectTest, AWirePiercesASkinOrRunsInIt) {
  const VekBody& plate = Face(Rectangle({-9, -9, 0}, 18, 18));
  EXPECT_EQ(DomainsAndDimension(Intersect(Circle(kOrigin, {1, 1, 0}, 3), plate)), (std::array{2, 0}));
  // At z = 1 the torus has the radii 5 - sqrt(3) and 5 + sqrt(3). The line crosses each of these
  // circles twice, near x = 3.11 and x = 6.66 and their opposites.
  EXPECT_EQ(DomainsAndDimension(Intersect(Line({-9, 1, 1}, {9, 1, 1}), Torus(kOrigin, kZ, 5, 2))), (std::array{4, 0}));
  // The line lies in the plate's plane and leaves the plate at its border x = 9.
  EXPECT_NEAR(Length(Intersect(Line(kOrigin, {20, 0, 0}), plate)), 9, 1e-9);
}

TEST_F(IntersectTest, SkinsMeetInOneWireForEachChain) {
  const VekBody& plate = Face(Rectangle({-20, -20, 0}, 40, 40));
  // The cone ends on the plate, so the section is the cone's own border of radius 3, not a
  // crossing through the inside of both.
  const VekBody& rim = Intersect(plate, Revolve(Line({3, 0, 0}, {1, 0, 5})));
  ASSERT_NE(rim.GetSingleWire(), nullptr);
  EXPECT_TRUE(rim.GetSingleWire()->IsClosed());
  EXPECT_EQ(rim.GetEdges().size(), 2);
  EXPECT_TRUE(rim.GetEdges().front()->GetCurve()->AsCircle());

  const VekBody& rings = Intersect(Torus({0, 0, 1}, kZ, 10, 2), plate);
  EXPECT_EQ(DomainsAndDimension(rings), (std::array{2, 1}));
  // The plane cuts the tube 1 below its centre, giving circles of radius 10 - sqrt(3) and 10 +
  // sqrt(3). The roots cancel in the sum: 2 * pi * 20.
  EXPECT_NEAR(Length(rings), 40 * kPi, 1e-5);
  // The centres are 6 apart, so the common circle lies 3 from each and has the radius sqrt(25 - 9)
  // = 4.
  EXPECT_NEAR(Length(Intersect(Sphere(kOrigin, 5), Sphere({6, 0, 0}, 5))), 8 * kPi, 1e-5);
}

// Each edge where a face of one body crosses a face of the other carries their intersection curve: the p-curves on
// both surfaces, then the curve in space, all along the same points.
TEST_F(IntersectTest, CrossingFacesMeetAlongIntersectionCurves) {
  const VekBody& plate = Face(Rectangle({-20, -20, 0}, 40, 40));
  const std::pair<const VekBody*, const VekBody*> pairs[] = {{&plate, &Cylinder({0, 0, -5}, 10 * kZ, 4)},
                                                             {&Sphere(kOrigin, 5), &Sphere({6, 0, 0}, 5)},
                                                             {&SkinX(), &Sphere({30, 10, 25}, 8)},
                                                             {&Torus({0, 0, 1}, kZ, 10, 2), &plate}};
  for (const auto& [first, second] : pairs) {
    const VekBody& section = Intersect(*first, *second);
    ASSERT_FALSE(section.GetEdges().empty());
    for (const VekEdge* edge : section.GetEdges()) {
      const auto* crossing = edge->GetCurve()->As<VekIntCurve>();
      ASSERT_NE(crossing, nullptr);
      // The order matters: member 0 belongs to the first body, member 1 to the second, and member
      // 2 is the curve in space.
      const std::span<const VekEdgeCurve::Representation> members = crossing->GetRepresentations();
      ASSERT_GE(members.size(), 3u);
      std::array<const VekFace*, 2> faces{};
      for (int side = 0; side < 2; ++side) {
        const std::vector<VekFace*> on = edge->GetSupportFaces(side == 0 ? *first : *second);
        ASSERT_EQ(on.size(), 1u);
        faces[side] = on.front();
        const auto* pcurve = members[side].curve->As<VekPCurve>();
        ASSERT_NE(pcurve, nullptr);
        // Compares addresses: the p-curve must refer to the face's own surface object, not to an
        // equal one.
        EXPECT_EQ(&pcurve->GetSurface(), faces[side]->GetSurface());
      }
      EXPECT_FALSE(members[2].curve->As<VekPCurve>());
      for (const double fraction : {0.0, 0.3, 0.5, 0.9, 1.0}) {
        // The fractions include 0 and 1, so the members must agree at the ends of the edge too.
        const VekCrvParam t = edge->GetSpan().At(fraction);
        const VekMathPoint point = edge->GetPoint(t);
        for (int side = 0; side < 2; ++side) {
          EXPECT_LT(Distance(point, side == 0 ? *first : *second), 1e-3);
          const VekCurve& member = *members[side].curve;
          // Members may have parameters of their own, so t has to go through ToMember before a
          // member is evaluated.
          EXPECT_THAT(member.EvalPoint(crossing->ToMember(member, t)), IsAt(point, 1e-3));
        }
        const VekCurve& in_space = *members[2].curve;
        EXPECT_THAT(in_space.EvalPoint(crossing->ToMember(in_space, t)), IsAt(point, 1e-3));
      }
    }
  }
}

// Open CASCADE's section of the wing and a ball at its middle takes in edges of the wing that lie well outside the
// ball. The operator answers with a section that lies on both bodies, or with an error that leaves nothing.
TEST_F(IntersectTest, GivesNoSectionThatLeavesEitherBody) {
  const VekBody& wing = Model("wing.brep");
  const VekBody& ball = Sphere(wing.GetBoundingBox().GetCenter(), wing.GetBoundingBox().Diagonal() / 8);
  const auto intersect = VekCreateTopIntersect(factory, top_data, wing, ball);
  VekRef<VekError> error;
  // The inner VekCatch turns a thrown error into a value, so the outer check can look at what
  // remains after the run. Its verdict counts only if there was an error, since a successful run
  // rightly leaves a body.
  const testing::AssertionResult clean = LeavesNothingBehind([&] { error = VekCatch([&] { intersect->Run(); }); });
  if (error) {
    EXPECT_TRUE(clean);
    EXPECT_EQ(error->GetKey(), "TopOpIntAlgorithmFailed");
    return;
  }
  ASSERT_NE(intersect->GetResult(), nullptr);
  // Measures from the section to each body, which is what exposes an edge that strays from one of
  // them.
  for (const VekBody* body : {&wing, &ball}) EXPECT_LT(MaxDistance(*intersect->GetResult(), *body), 1e-3);
}

TEST_F(IntersectTest, NoBranchIsLostAtAPole) {
  const VekBody& loop = Intersect(SkinX(), Sphere({30, 10, 25}, 8));
  // A lost branch would leave the loop open or in several wires; one closed wire rules out both.
  ASSERT_NE(loop.GetSingleWire(), nullptr);
  EXPECT_TRUE(loop.GetSingleWire()->IsClosed());
}

TEST_F(IntersectTest, BodiesThatAreApartGiveNoResult) {
  const auto intersect = VekCreateTopIntersect(factory, top_data, SkinX(), Line({0, 50, 0}, {9, 50, 0}));
  // Finding nothing in common is not an error: Run returns 0, the result stays null, and nothing
  // may remain behind.
  EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_EQ(intersect->Run(), 0); }));
  EXPECT_EQ(intersect->GetResult(), nullptr);
}

}  // namespace
