/*
 * Runs unions, intersections and removals on solids, skins and wires, and checks the results by
 * validity, volume, area and cell identity. Most tests go through the fixture's Boolean, which
 * runs one operation and holds its journal against the result; CommonVolume builds on it and ties
 * the three operations together by their volumes. The journal is shared by the calls of a test, so
 * it has to be read before the next operation. Further tests cover refused input, untouched
 * operands and repeatable output.
 */
#include <vek/base/stream.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"
#include "kit/validity.h"

namespace {

using enum VekDynBooleanType;

std::string Streamed(const VekBody& body) {
  VekNoxStream stream;
  WriteGeometryKa(stream, std::array<const VekGeometry*, 1>{&body});
  return stream.GetBytes();
}

class BooleanTest : public KernelTest {
 protected:
  // Clearing first leaves the journal with this run alone, so a test that traces cells must do so
  // before it calls Boolean again. The results of earlier calls stay usable.
  VekBody& Boolean(VekDynBooleanType type, const VekBody& first, const VekBody& second) {
    journal.Clear();
    VekBody& result = Run(VekNoxCreateDynBoolean(factory, top_data, type, first, second));
    EXPECT_TRUE(AccountsFor(journal, result, {&first, &second}));
    return result;
  }

  // The three results must be sound and share out the operands' volumes. Returns the common volume.
  double CommonVolume(const VekBody& a, const VekBody& b) {
    const VekBody &sum = Boolean(kUnion, a, b), &common = Boolean(kIntersection, a, b), &rest = Boolean(kRemoval, a, b);
    for (const VekBody* result : {&sum, &common, &rest}) EXPECT_THAT(result, IsValidSolid());
    // What both operands share is counted once in the union and once in the intersection, so these
    // two add up to both volumes. The tolerances scale with the size of the solids.
    EXPECT_NEAR(Volume(sum) + Volume(common), Volume(a) + Volume(b), 1e-5 * Volume(sum));
    EXPECT_NEAR(Volume(rest) + Volume(common), Volume(a), 1e-5 * Volume(a));
    return Volume(common);
  }
};

TEST_F(BooleanTest, BoxMinusCylinder) {
  const VekBody &box = Box(kOrigin, {10, 10, 5}), &drill = Cylinder({5, 5, -1}, 7 * kZ, 2);
  const VekBody& drilled = Boolean(kRemoval, box, drill);
  ASSERT_THAT(drilled, IsValidSolid(1e-9));
  // The drill runs from z = -1 to 6 and so passes right through the box of height 5, taking out 4π
  // * 5 = 20π.
  EXPECT_NEAR(Volume(drilled), 500 - 20 * kPi, 1e-9);

  for (VekFace* face : box.GetFaces()) {
    const std::vector<VekFace*> pieces = journal.FindLasts<VekFace>(*face);
    ASSERT_EQ(pieces.size(), 1);
    // Only the top and bottom are flat in z; the four sides are 5 high. The pierced two are
    // replaced by new faces on the same surface with a second loop for the hole, and the sides
    // stay the very same objects.
    const bool is_pierced = face->GetBoundingBox().GetSize().z < 1;
    EXPECT_TRUE(drilled.Contains(*pieces[0]));
    EXPECT_EQ(pieces[0] != face, is_pierced);
    EXPECT_EQ(pieces[0]->GetSurface(), face->GetSurface());
    EXPECT_EQ(pieces[0]->GetNbLoops(), is_pierced ? 2 : 1);
  }
  for (const VekEdge* edge : box.GetEdges()) EXPECT_TRUE(drilled.Contains(*edge));
  for (VekFace* face : drill.GetFaces()) {
    // The drill's end caps lie outside the box and leave no image; its wall faces live on as the
    // wall of the hole.
    EXPECT_EQ(journal.FindLasts<VekFace>(*face).size(), face->GetSurface()->As<VekCylinder>() ? 1 : 0);
  }
  // Six faces of the box and two of the cylinder's wall.
  EXPECT_EQ(drilled.GetFaces().size(), 8);
  EXPECT_EQ(std::ranges::count_if(drilled.GetFaces(),
                                  [](const VekFace* face) { return face->GetSurface()->As<VekCylinder>() != nullptr; }),
            2);
  for (const VekEdge* edge : drilled.GetEdges()) {
    if (edge->GetCurve()->AsCircle()) {
      // A rim of the hole arises where two faces meet, so the journal must trace it to both: one
      // of the box and one of the drill.
      EXPECT_EQ(journal.FindFirsts<VekFace>(*edge).size(), 2);
    }
  }
}

TEST_F(BooleanTest, RefusesABodyBeyondTheModelSpaceBeforeTheAlgorithmRuns) {
  // Its curves have short ranges, so the factory takes them; their place is what lies far out.
  const VekBody &far = Box({2e12, 0, 0}, {2e12 + 10, 10, 10}), &near = Box({0, 0, 0}, {2, 2, 2});
  // Counted once both operands exist, so that anything the refused run leaves in the factory shows
  // up below.
  const std::size_t objects = factory.GetObjectCount();
  const VekRef<VekError> error = VekCatch(
      [&] { VekNoxCreateDynBoolean(factory, top_data, VekDynBooleanType::kUnion, far, near)->RunForResult(); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetKey(), "TopOpIntAlgorithmFailed");
  EXPECT_THAT(error->GetMessage(), testing::HasSubstr("beyond the model space"));
  EXPECT_EQ(factory.GetObjectCount(), objects);
}

TEST_F(BooleanTest, CurvedSolids) {
  // The centres are 3 apart, so the lens is two caps of height 0.5, each π * 0.25 * (6 - 0.5) / 3,
  // which makes 11π / 12.
  EXPECT_NEAR(CommonVolume(Sphere(kOrigin, 2), Sphere({1, 2, 2}, 2)), 11 * kPi / 12, 1e-6);
  EXPECT_NEAR(CommonVolume(Sphere(kOrigin, 2), Box({-3, -3, 1}, {3, 3, 3})), 5 * kPi / 3, 1e-6);
  EXPECT_NEAR(CommonVolume(Sphere(kOrigin, 3), Box(kOrigin, {4, -4, 4})), 4.5 * kPi, 1e-6);
  EXPECT_NEAR(CommonVolume(Cylinder({-5, 0, 0}, 10 * kX, 2), Cylinder({0, -5, 0}, 10 * kY, 2)), 128.0 / 3, 1e-5);
  EXPECT_NEAR(CommonVolume(Cone(kOrigin, 4 * kZ, 2, 0), Box({-3, -3, 2}, {3, 3, 5})), 2 * kPi / 3, 1e-6);
  EXPECT_NEAR(CommonVolume(Torus(kOrigin, kZ, 10, 3), Box({-20, -20, 0}, {20, 20, 5})), 90 * kPi * kPi, 1e-5);
  // These last two have no simple closed volume; the checks inside CommonVolume do the work, and
  // the comparison only rules out an empty intersection.
  EXPECT_GT(CommonVolume(Torus(kOrigin, kZ, 10, 3), Cylinder({-20, 1, 0.5}, 40 * kX, 1)), 0);
  EXPECT_GT(CommonVolume(Cone(kOrigin, 4 * kZ, 2, 0), Sphere({0.3, 0.2, 3.5}, 1)), 0);
}

TEST_F(BooleanTest, FreeFormSolids) {
  const VekBody& hill =
      Extrude(HeightField(20, [](double x, double y) { return 2 * std::sin(x / 4) * std::cos(y / 5); }), 6 * kZ);
  // The hill is a surface swept 6 upwards, so it is 6 thick along z at every point, and a vertical
  // cylinder of radius 3 cuts out 9π * 6 whatever the relief.
  EXPECT_NEAR(CommonVolume(hill, Cylinder({9, 11, -10}, 30 * kZ, 3)), 54 * kPi, 1e-4);
  const VekBody& vase = Revolve(Face(
      Chain({Spline({{0, 0, 0}, {6, 0, 3}, {3, 0, 8}, {5, 0, 12}}), Polyline({{5, 0, 12}, {0, 0, 12}, {0, 0, 0}})})));
  EXPECT_GT(CommonVolume(vase, Moved(hill, {-9, -8, 2})), 0);
  EXPECT_GT(
      CommonVolume(Model("Pump_Nut.brep"), Sphere(Model("Pump_Nut.brep").GetVertices().front()->GetPosition() + kX, 9)),
      0);
}

// The algorithm loses the intersection of a free-form face that runs through both poles, and finds nothing left.
TEST_F(BooleanTest, AMissedIntersectionIsAnErrorAndNoWrongSolid) {
  const VekBody &ball = Sphere({30, 10, 25}, 8), &block = Extrude(SkinX(), 30 * kY);
  const VekRef<VekError> error =
      VekCatch([&] { EXPECT_NEAR(Volume(Boolean(kRemoval, ball, block)) / Volume(ball), 0.5, 0.1); });
  // Two outcomes pass: a removal that leaves about half the ball, or the algorithm's own error
  // with nothing in the journal. A wrong volume fails inside the lambda, although no error is
  // thrown.
  EXPECT_TRUE(!error || (error->GetKey() == "TopOpIntAlgorithmFailed" && journal.IsEmpty()));
}

TEST_F(BooleanTest, TouchingAndEqualSolids) {
  const VekBody &base = Box(kOrigin, {10, 10, 2}), &peg = Cylinder({5, 5, 2}, 3 * kZ, 1);
  const VekBody& joined = Boolean(kUnion, base, peg);
  EXPECT_THAT(joined, IsValidSolid());
  EXPECT_EQ(joined.GetNbDomains(), 1);
  // The box has an area of 280. The peg's top makes up for the disc it covers, so only its wall is
  // added, 2π * 3 = 6π.
  EXPECT_NEAR(Area(joined), 280 + 6 * kPi, 1e-9);
  EXPECT_NEAR(Volume(Boolean(kRemoval, base, Cylinder({5, 5, 0}, 2 * kZ, 1))), 200 - 2 * kPi, 1e-9);
  // The sphere's equator coincides with the peg's top rim, so half the ball adds 2π / 3 to the
  // peg's 3π.
  EXPECT_NEAR(Volume(Boolean(kUnion, peg, Sphere({5, 5, 5}, 1))), 11 * kPi / 3, 1e-9);
  // A gap of 0.0005 counts as contact, and the two boxes become one domain.
  EXPECT_EQ(Boolean(kUnion, base, Box({0, 0, 2.0005}, {10, 10, 4})).GetNbDomains(), 1);

  // The peg is combined with itself and then with the outcome of a move by the zero vector, so all
  // faces coincide.
  for (const VekBody* twin : {&peg, static_cast<const VekBody*>(&Moved(peg, VekMathVector()))}) {
    EXPECT_NEAR(Volume(Boolean(kUnion, peg, *twin)), 3 * kPi, 1e-9);
    EXPECT_TRUE(Boolean(kRemoval, peg, *twin).IsEmpty());
  }
}

TEST_F(BooleanTest, EmptyAndManyDomainOperands) {
  const VekBody &empty = *VekBody::Create(factory), &bar = Box(kOrigin, {10, 1, 1});
  EXPECT_EQ(Boolean(kUnion, empty, bar).GetFaces(), bar.GetFaces());
  EXPECT_EQ(Boolean(kRemoval, bar, empty).GetFaces(), bar.GetFaces());
  EXPECT_TRUE(Boolean(kRemoval, empty, bar).IsEmpty());
  EXPECT_TRUE(Boolean(kIntersection, bar, empty).IsEmpty());
  EXPECT_TRUE(Boolean(kIntersection, bar, Sphere({0, 9, 0}, 1)).IsEmpty());

  // The last two boxes overlap within one operand. Together the saws take x from 2 to 3 and from 6
  // to 8, leaving pieces of length 2, 3 and 2.
  const VekBody& saws =
      Group({Box({2, -1, -1}, {3, 2, 2}), Box({6, -1, -1}, {7, 2, 2}), Box({6.5, -2, -2}, {8, 3, 3})});
  const VekBody& sawn = Boolean(kRemoval, bar, saws);
  EXPECT_THAT(sawn, IsValidSolid());
  EXPECT_EQ(sawn.GetNbDomains(), 3);
  EXPECT_NEAR(Volume(sawn), 7, 1e-9);
  EXPECT_EQ(Boolean(kUnion, sawn, saws).GetNbDomains(), 1);

  const VekBody& hollow = Boolean(kRemoval, bar, Sphere({5, 0.5, 0.5}, 0.3));
  EXPECT_THAT(hollow, IsValidSolid());
  // The ball lies wholly inside the bar, so its surface becomes a second shell around a void of 4π
  // / 3 * 0.027 = 0.036π.
  EXPECT_EQ(hollow.GetShells().size(), 2);
  EXPECT_NEAR(Volume(hollow), 10 - 0.036 * kPi, 1e-9);
}

// Operands far apart cut nothing: each keeps its cells, and the result is made without intersecting them.
TEST_F(BooleanTest, OperandsApartKeepTheirCells) {
  const VekBody &bar = Box(kOrigin, {10, 1, 1}), &ball = Sphere({0, 9, 0}, 1),
                &plate = Face(Rectangle({0, 5, 0}, 3, 3));
  const VekBody& both = Boolean(kUnion, bar, ball);
  EXPECT_THAT(both, IsValidSolid());
  EXPECT_EQ(both.GetNbDomains(), 2);
  EXPECT_NEAR(Volume(both), 10 + 4 * kPi / 3, 1e-9);
  std::vector<VekFace*> faces = bar.GetFaces();
  std::ranges::copy(ball.GetFaces(), std::back_inserter(faces));
  EXPECT_THAT(both.GetFaces(), testing::UnorderedElementsAreArray(faces));
  EXPECT_EQ(Boolean(kRemoval, bar, ball).GetFaces(), bar.GetFaces());
  EXPECT_EQ(Boolean(kRemoval, plate, bar).GetFaces(), plate.GetFaces());
  EXPECT_TRUE(Boolean(kIntersection, ball, bar).IsEmpty());
  // The plate's corner (0, 8, 0) is exactly 1 from the ball's centre, so the two meet in a single
  // point, and the intersection still has to be empty.
  EXPECT_TRUE(Boolean(kIntersection, plate, ball).IsEmpty());
}

TEST_F(BooleanTest, SolidsCutSkinsAndWires) {
  const VekBody& wall = Box({4, -9, -9}, {6, 9, 9});
  const VekBody& strips = Boolean(kRemoval, Reversed(Face(Rectangle(kOrigin, 10, 3))), wall);
  EXPECT_THAT(strips, IsValidShell());
  EXPECT_EQ(strips.GetNbDomains(), 2);
  EXPECT_NEAR(Area(strips), 24, 1e-9);
  // The skin was reversed before the cut, and its strips must keep facing down.
  for (const FaceSample& sample : SampleFaces(strips, 1)) EXPECT_THAT(sample.normal, IsAt({0, 0, -1}));

  const VekBody& line = Line({10, 0, 0}, kOrigin);
  const VekBody& inside = Boolean(kIntersection, line, wall);
  ASSERT_THAT(inside, IsValidWire());
  // The line runs from x = 10 towards 0, so it enters the wall at 6; starting there shows that the
  // direction is kept.
  EXPECT_THAT(inside.GetSingleWire()->GetStartPoint(), IsAt({6, 0, 0}));
  EXPECT_EQ(inside.GetEdges().front()->GetCurve(), line.GetEdges().front()->GetCurve());

  EXPECT_TRUE(FailsCleanly([&] { Boolean(kUnion, line, wall); }, "TopOpInInvalidGeometry"));
  EXPECT_TRUE(FailsCleanly([&] { Boolean(kRemoval, wall, strips); }, "TopOpInInvalidGeometry"));
}

TEST_F(BooleanTest, LeavesItsOperandsAndTheFactoryAlone) {
  const VekBody &base = Box(kOrigin, {10, 10, 2}), &peg = Cone({5, 5, 2}, 3 * kZ, 1, 0);
  const std::string before = Streamed(base) + Streamed(peg);
  // Only the result is removed by hand, so anything else the operation created would still be
  // found.
  EXPECT_TRUE(LeavesNothingBehind([&] { factory.Remove(&Boolean(kUnion, base, peg)); }));
  EXPECT_TRUE(Streamed(base) + Streamed(peg) == before);
}

TEST(BooleanRepeatTest, TwoRunsGiveTheSameStream) {
  std::vector<std::unique_ptr<Modeler>> modelers;  // kept, so that each run gets other addresses
  std::vector<std::string> streams;
  for (int run = 0; run < 3; ++run) {
    Modeler& m = *modelers.emplace_back(std::make_unique<Modeler>());
    const VekBody* body = &m.Model("screw.step");
    const VekMathPoint center = Center(*body);
    // Each step works on the result of the one before, so a difference in order or numbering early
    // on carries through to the final stream. The tools are placed by the centre of the original
    // screw, not of the changing body.
    for (const auto& [type, tool] :
         {std::pair(kUnion, &m.Torus(center, kZ, 5, 2)),
          {kRemoval, &m.Cylinder(center - 20 * kX, 40 * kX, 1)},
          {kIntersection, &m.Box(center - VekMathVector(3, 9, 9), center + VekMathVector(9, 9, 30))}}) {
      body = &m.Result(VekNoxCreateDynBoolean(m.factory, m.top_data, type, *body, *tool));
    }
    streams.push_back(Streamed(*body));
    // The first run is compared with itself; the later two are the real test.
    EXPECT_TRUE(streams.back() == streams.front());
  }
}

}  // namespace
