/*
 * Drives shell unfolding, flattening and wire transfer with input at the edge of what they accept:
 * many faces, a hole, sheets just short of and just past developable, tears that cut a sheet in
 * two, a huge tool value and damaged recordings. The fixture creates an unfold operator, places
 * it, runs it and measures the flat body against the folded one. A wire is carried after the run
 * that lays the sheet flat. Refusals are expected as kernel errors, raised on creation or on the
 * run. The recording tests capture a run as bytes, then damage or replay them.
 */
#include <korvex/unfold/shell_flattener.h>
#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/replay/replay.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"
#include "unfold/unfold_shapes.h"

namespace {

class UnfoldHostileInput : public KernelTest {
 protected:
  using Unfold = std::unique_ptr<VekTopShellUnfold>;

  // Creation can already throw: the sheets that are not developable are refused here, before any
  // run, so those tests wrap this call itself.
  Unfold Create(VekBody& body, VekListPtrVekEdge* tear = nullptr) {
    return Unfold(VekCreateTopShellUnfold(&factory, &top_data, &body, static_cast<VekListPtrVekFace*>(nullptr), tear));
  }

  // Judges by sample points alone, to 1e-6, so a body that yields no points would pass.
  static bool LiesIn(const VekBody& body, const VekMathPlane& plane) {
    for (const VekMathPoint& point : SamplePoints(body, 16))
      if (plane.DistanceTo(point) > 1e-6) return false;
    return true;
  }

  // The rim of a hole counts as free border too, while an edge shared by two faces does not.
  static double FreeBorderLength(const VekBody& body) {
    double length = 0;
    for (const VekEdge* edge : body.GetFreeEdges()) length += Length(*edge);
    return length;
  }

  // Compares all pairs of points, so the cost grows with the square of their number; hence the
  // coarser sampling of 4 where LiesIn takes 16.
  static double Diameter(const VekBody& body) {
    double widest = 0;
    const std::vector<VekMathPoint> points = SamplePoints(body, 4);
    for (const VekMathPoint& a : points)
      for (const VekMathPoint& b : points) widest = std::max(widest, a.DistanceTo(b));
    return widest;
  }

  static void ExpectValid(const VekBody& body) {
    const OcctVerdict verdict = CheckWithOcct(body);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
  }

  /// Laid onto `target`: every point in it, the area and the free border kept, valid.
  Unfold UnfoldOnto(VekBody& sheet, const VekMathPlane& target, VekListPtrVekEdge* tear = nullptr) {
    Unfold unfold = Create(sheet, tear);
    // The location has to be set before the run, which lays the sheet down there.
    unfold->SetUnfoldLocation(factory.CreatePlane(target), nullptr);
    VekBody& flat = Run(unfold);
    EXPECT_TRUE(LiesIn(flat, target));
    // The area may differ by a ten-thousandth of itself, but the free border by 1e-4 in length
    // whatever the size of the sheet.
    EXPECT_NEAR(Area(flat), Area(sheet), 1e-4 * Area(sheet));
    EXPECT_NEAR(FreeBorderLength(flat), FreeBorderLength(sheet), 1e-4);
    ExpectValid(flat);
    // Hands back the operator, not the flat body, so that a test can go on to carry wires with it
    // and read its result.
    return unfold;
  }
};

// The vector (1, 2, 2) runs along no coordinate axis, so a sheet left where it was modelled would
// not pass for one laid in this plane.
const VekMathPlane kTilted({5, -3, 7}, VekMathVector{1, 2, 2});

TEST_F(UnfoldHostileInput, LaysALongStripOfManyFacesFlat) {
  // 30 straight and the Bezier, each cut in 20, extruded by 15: 40 faces, a rectangle of 62.74804 x 15.
  VekBody& profile =
      Cut(Chain({Line({-30, 0, 0}, kOrigin), Bezier({{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}})}), 20);
  // Each of the 2 x 20 profile edges sweeps out one face.
  VekBody& strip = Extrude(profile, {0, 0, 15});
  ASSERT_EQ(strip.GetFaces().size(), 40u);
  const Unfold unfold = UnfoldOnto(strip, kTilted);
  const VekBody& flat = *unfold->GetResult();
  EXPECT_EQ(flat.GetFaces().size(), 40u);
  EXPECT_NEAR(Area(flat), (30 + kBezierLength) * 15, 1e-4 * (30 + kBezierLength) * 15);
  // Area alone would not notice a strip laid out bent. The diagonal, hypot(62.74804, 15) = 64.516,
  // is reached only when the faces line up in one straight rectangle.
  EXPECT_NEAR(Diameter(flat), std::hypot(30 + kBezierLength, 15), 1e-3);
  // The section at mid-height crosses 39 borders; the bottom border runs through every vertex of its side. Both come
  // out straight.
  for (const double height : {7.5, 0.0}) {
    SCOPED_TRACE(height);
    VekBody* carried = nullptr;
    ASSERT_EQ(unfold->RunTransfer(&Moved(profile, VekMathVector{0, 0, height}), carried, nullptr, 0), 0);
    ASSERT_EQ(carried->GetWires().size(), 1u);
    const VekWire& wire = *carried->GetSingleWire();
    EXPECT_NEAR(wire.GetLength(), 30 + kBezierLength, 1e-3);
    // The distance between the ends equals the length, 62.748, only for a straight wire, so this
    // and the line before it together prove straightness.
    EXPECT_NEAR(wire.GetStartPoint().DistanceTo(wire.GetEndPoint()), 30 + kBezierLength, 1e-3);
    EXPECT_TRUE(LiesIn(*carried, kTilted));
  }
}

TEST_F(UnfoldHostileInput, KeepsTheHoleOfASheet) {
  VekBody& plate = Face(Rectangle(kOrigin, 30, 20), {Circle({10, 10, 0}, kZ, 3)});
  VekBody& wall = Extrude(Line({30, 0, 0}, {30, 20, 0}), {0, 0, 15});
  // The plate and the wall meet along x = 30; sewn there, they unfold into one outline of 45 x 20.
  VekBody& sheet = Sew({plate, wall});
  ASSERT_EQ(sheet.GetFaces().size(), 2u);
  const VekBody& flat = *UnfoldOnto(sheet, kTilted)->GetResult();
  // 30 x 20 for the plate and 20 x 15 for the wall make 900, less the disc of radius 3: 871.73.
  EXPECT_NEAR(Area(flat), 900 - 9 * kPi, 1e-4 * 900);
  // The outline gives 130 and the rim of the hole 18.85. A hole filled in or a seam left open
  // would change the sum.
  EXPECT_NEAR(FreeBorderLength(flat), 2 * (45 + 20) + 6 * kPi, 1e-4);
}

TEST_F(UnfoldHostileInput, RefusesRuledSheetsThatAreNotDevelopable) {
  // Straight both ways but twisted: a hyperbolic paraboloid, from clearly to barely beyond any tolerance.
  // The defect of a development, |K| D^3, against a tenth of the resolution: for z = t (2u - 1)(2v - 1) over
  // 30 x 20, |K| = (t / 150)^2 and D^3 = 46656, so the limit lies at t = 6.94e-3.
  for (const double twist : {10.0, 8e-3}) {
    // With the formula above, a twist of 8e-3 gives a defect of 1.33e-4, just past the limit of
    // 1e-4.
    SCOPED_TRACE(twist);
    VekBody& saddle = Skin(*PolynomialPatch(
        factory, [&](double u, double v) { return VekMathPoint(30 * u, 20 * v, twist * (2 * u - 1) * (2 * v - 1)); }, 1,
        1));
    EXPECT_TRUE(FailsCleanly([&] { Create(saddle); }, "TopOpInSurfaceUnfoldImpossible_ERR_7664"));
  }
  // A twist of 6e-3 gives 7.46e-5, under the limit, so this sheet must go through the whole
  // unfolding and keep its area and border. It guards against a check that refuses too much.
  VekBody& barely = Skin(*PolynomialPatch(
      factory, [&](double u, double v) { return VekMathPoint(30 * u, 20 * v, 6e-3 * (2 * u - 1) * (2 * v - 1)); }, 1,
      1));
  UnfoldOnto(barely, kTilted);
  // A tube bent ever so slightly along its axis: curved both ways.
  VekBody& bent = Skin(*PolynomialPatch(
      factory,
      [](double u, double v) {
        // The angle runs over half a turn, and the shift in x is 1e-3 at both ends and 0 at z =
        // 10. Its second derivative, 2e-5, times the tube's curvature of 1/10 gives |K| = 2e-6 at
        // the sides; with D about 28 the defect is near 0.045, far past 1e-4.
        const double a = kPi * (u - 0.5), z = 20 * v;
        return VekMathPoint(10 * std::sin(a) + 1e-3 * (z - 10) * (z - 10) / 100, 10 * std::cos(a), z);
      },
      5, 3));
  EXPECT_TRUE(FailsCleanly([&] { Create(bent); }, "TopOpInSurfaceUnfoldImpossible_ERR_7664"));
}

TEST_F(UnfoldHostileInput, RefusesTearsThatSplitTheSheet) {
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  // Two opposite rulings: torn along both, the tube falls into two halves.
  VekListPtrVekEdge both = EdgesAt(tube, {{10, 0, 10}, {-10, 0, 10}});
  ASSERT_EQ(both.Size(), 2);
  Unfold unfold = Create(tube);
  // This and the later start value differ, so the comparison below fails if the calls leave their
  // output untouched.
  int still = -1;
  VekListPtrVekEdge tearable, rejected;
  // The call itself succeeds with 0; the refusal shows in the rejected list, which takes both
  // edges.
  EXPECT_EQ(unfold->SetEdgesToTear(both, still, tearable, rejected), 0);
  EXPECT_EQ(rejected.Size(), 2);
  // The same selection again gets the same answer.
  int again = -2;
  EXPECT_EQ(unfold->SetEdgesToTear(both, again, tearable, rejected), 0);
  EXPECT_EQ(again, still);
  // Given at creation, the same tears end in an error instead of a list of rejected edges.
  EXPECT_TRUE(FailsCleanly([&] { Create(tube, &both)->Run(); }, "TopOpInTearingLeadsToNonConnexResult_ERR_7660"));
}

TEST_F(UnfoldHostileInput, FailsCleanlyOnAStretchBeyondAnyNumber) {
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  VekListPtrVekEdge tear = EdgesAt(tube, {{10, 0, 10}});
  Unfold unfold = Create(tube, &tear);
  const VekListPtrVekFace first = {tube.GetFaces().front()};
  // 1e300 is still a finite double, but its square already overflows to infinity.
  const double data[2] = {1, 1e300};
  // Stands outside the check below: the value is accepted here, and the failure has to come from
  // the run. No error key is asked for.
  unfold->SetToolData(&first, data);
  EXPECT_TRUE(FailsCleanly([&] { unfold->Run(); }));
}

TEST_F(UnfoldHostileInput, CarriesAReversedWireTheOtherWay) {
  VekCylinder* cylinder = factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
  VekBody& tube = Skin(*cylinder);
  VekListPtrVekEdge tear = EdgesAt(tube, {{10, 0, 10}});
  Unfold unfold = Create(tube, &tear);
  VekBody& flat = Run(unfold);
  // A straight line in the cylinder's parameters, which are lengths here: hypot(26, 16) =
  // 30.52868, the length expected below. From 2 to 28 along a circumference of 62.83 it stays
  // clear of the tear at 0.
  VekBody& helix =
      *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePLine(*cylinder, {2, 2}, {28, 18}))});
  VekBody* forward = nullptr;
  VekBody* backward = nullptr;
  ASSERT_EQ(unfold->RunTransfer(&helix, forward, nullptr, 0), 0);
  ASSERT_EQ(unfold->RunTransfer(&Reversed(helix), backward, nullptr, 0), 0);
  const VekWire& a = *forward->GetSingleWire();
  const VekWire& b = *backward->GetSingleWire();
  EXPECT_NEAR(b.GetLength(), 30.52868, 1e-4);
  // Start meets end and end meets start: the carried wire keeps the direction of its input.
  EXPECT_LE(a.GetStartPoint().DistanceTo(b.GetEndPoint()), 1e-6);
  EXPECT_LE(a.GetEndPoint().DistanceTo(b.GetStartPoint()), 1e-6);
  EXPECT_LE(MaxDistance(*backward, flat, 32), 1e-6);
}

TEST_F(UnfoldHostileInput, CarriesAWireThroughACornerOfTheBox) {
  // Over the open box's floor and two walls, passing through the corner (10, 0, 0) where three faces meet.
  VekBody& box = SkinOf(Box(kOrigin, {10, 10, 10}));
  VekListPtrVekFace walls;
  // The lid lies wholly at z = 10 and is left out; the floor and the four walls reach down to 0.
  for (VekFace* face : box.GetFaces())
    if (face->GetBoundingBox().GetLow().z < 9.99) walls.Append(face);
  VekListPtrVekEdge torn;
  // Picks the four upright edges, whose ends differ by 10 in z. Torn there, the walls stay joined
  // to the floor and open into a cross.
  for (VekEdge* edge : box.GetEdges())
    if (std::abs((edge->GetEndPoint() - edge->GetStartPoint()).z) > 9.99) torn.Append(edge);
  Unfold unfold(VekCreateTopShellUnfold(&factory, &top_data, &box, &walls, &torn));
  VekBody& flat = Run(unfold);
  // The first edge lies on the wall y = 0 and the second on the floor, so they meet exactly at the
  // corner.
  VekBody& wire = Polyline({{4, 0, 6}, {10, 0, 0}, {4, 6, 0}});
  VekBody* carried = nullptr;
  ASSERT_EQ(unfold->RunTransfer(&wire, carried, nullptr, 0), 0);
  EXPECT_NEAR(Length(*carried), std::hypot(6, 6) * 2, 1e-6);
  EXPECT_LE(MaxDistance(*carried, flat, 32), 1e-6);
  // In the cross the wall turns down about y = 0, so the wire's ends lie at (4, -6) and (4, 6) of the floor's plane.
  const VekWire& laid = *carried->GetSingleWire();
  // In space the ends are 8.49 apart; 12 is reached only once the wall is laid down.
  EXPECT_NEAR(laid.GetStartPoint().DistanceTo(laid.GetEndPoint()), 12, 1e-6);
}

/// Each byte of the recording damaged in turn: the load gives the recorded operator or a kernel error, never another
/// operator, and what loads can be dumped and run without crashing.
void ExpectDamageIsHarmless(const std::string& recording, const std::string& operator_id) {
  int loaded_count = 0;
  for (std::size_t i = 0; i < recording.size(); ++i) {
    std::string damaged = recording;
    // Flips the low seven bits, so the byte always changes: 0x41 becomes 0x3e.
    damaged[i] = static_cast<char>(damaged[i] ^ '\x7f');
    std::unique_ptr<VekNoxOperator> loaded;
    // A kernel error or an empty result is an accepted outcome, and the next byte is tried.
    if (VekCatch([&] { loaded = VekLoadRecording(damaged); }) || !loaded) continue;
    // Counted before the test below, so the 1st, 9th, 17th and so on that load are run.
    ++loaded_count;
    EXPECT_EQ(*loaded->GetOperatorId(), operator_id) << "byte " << i;
    std::string text;
    VekNoxOutput output(text);
    // An error while dumping or running is tolerated; what counts is that the process survives.
    VekCatch([&] { loaded->Dump(output); });
    // Running every damaged recording takes long; every eighth that loads still runs values the load let pass.
    if (auto* top = dynamic_cast<VekTopOperator*>(loaded.get()); top && loaded_count % 8 == 1)
      VekCatch([&] { top->Run(); });
  }
  // Without this, a loader that refused everything would pass with nothing checked.
  EXPECT_GT(loaded_count, 0);
}

TEST_F(UnfoldHostileInput, DamagedRecordingsLoadTheirOwnOperatorOrNothing) {
  // The tube torn at angle 0, placed on a target plane, with a tool value; then a helix carried over it.
  VekCylinder* cylinder = factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
  VekBody& tube = Skin(*cylinder);
  VekListPtrVekEdge tear = EdgesAt(tube, {{10, 0, 10}});
  Unfold unfold = Create(tube, &tear);
  const VekMathPlane target({1, 2, 3}, VekMathVector{0, 1, 1});
  unfold->SetTargetLocation(&target);
  const VekListPtrVekFace first = {tube.GetFaces().front()};
  const double data[2] = {1, 1.25};
  unfold->SetToolData(&first, data);
  // The target and the tool value are set before this, so that they are part of the recorded bytes
  // that get damaged.
  const std::string unfolding = RecordRun(*unfold);
  ASSERT_NE(unfold->GetResult(), nullptr);
  ExpectDamageIsHarmless(unfolding, "VekTopShellUnfold");

  Unfold plain = Create(tube, &tear);
  Run(plain);
  VekBody& helix =
      *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePLine(*cylinder, {2, 2}, {28, 18}))});
  const std::unique_ptr<VekTopShellUnfoldTransfer> service(
      VekCreateTopShellUnfoldTransfer(&factory, &top_data, &tube, plain->GetResult(), {}, {}));
  std::string transferring;
  {
    // Opened just before the call it is to capture; the bytes are copied to the outer string
    // before the scope closes.
    const VekNoxReplayRecord recording;
    VekBody* result = nullptr;
    ASSERT_EQ(service->RunTransfer(&helix, result, nullptr, 0), 0);
    transferring = recording.GetBytes();
  }
  ExpectDamageIsHarmless(transferring, "VekTopShellUnfoldTransfer");
}

TEST_F(UnfoldHostileInput, DamagedFlattenerRecordingsLoadTheirOwnOperatorOrNothing) {
  VekBody& sheet = Extrude(Polyline({{0, 0, 0}, {30, 0, 0}, {30, 0, 15}}), {0, 20, 0});
  const VekListPtrVekEdge reference = EdgesAt(sheet, {{0, 10, 0}});
  // The list counts from 1, so this is its first and only edge, the one at x = 0.
  const std::unique_ptr<VekTopShellFlattener> flattener(
      VekCreateTopShellFlattener(&factory, &top_data, &sheet, nullptr, reference[1], nullptr));
  flattener->SetZeroBendRadiusEdges(EdgesAt(sheet, {{30, 10, 0}}), {4}, {0.5});
  const std::string flattening = RecordRun(*flattener);
  ASSERT_NE(flattener->GetResult(), nullptr);
  ExpectDamageIsHarmless(flattening, "VekTopShellFlattener");

  VekBody& flat = *flattener->GetResult();
  // Relies on the journal of the flattening just run to trace each flat face back to a folded face
  // or to the bend edge.
  const FlatCells cells = SplitFlatCells(journal, flat);
  // Runs along the floor to the bend at x = 30 and up the wall, so the transfer has to cross the
  // bend.
  VekBody& wire = Polyline({{20, 10, 0}, {30, 10, 0}, {30, 10, 10}});
  const std::unique_ptr<VekTopShellFlattenerWireTransfer> transfer(VekCreateTopShellFlattenerWireTransfer(
      &factory, &top_data, &sheet, &flat, &wire, cells.inputs, cells.results, cells.bends, cells.strips, 0));
  ExpectDamageIsHarmless(RecordRun(*transfer), "VekTopShellFlattenerWireTransfer");
}

// The recordings of shells of many faces: the counts of the faces and edges they name are checked against the
// objects recorded, not against the few bytes of settings that follow them.
TEST_F(UnfoldHostileInput, ReplaysOperatorsOverManyFaces) {
  VekBody& profile =
      Cut(Chain({Line({-30, 0, 0}, kOrigin), Bezier({{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}})}), 15);
  VekBody& strip = Extrude(profile, {0, 0, 15});
  ASSERT_EQ(strip.GetFaces().size(), 30u);
  const Unfold unfold = Create(strip);
  EXPECT_TRUE(RunsAndReplays(*unfold));

  const VekListPtrVekEdge reference = EdgesAt(strip, {{-30, 0, 7.5}});
  ASSERT_EQ(reference.Size(), 1);
  const std::unique_ptr<VekTopShellFlattener> flattener(
      VekCreateTopShellFlattener(&factory, &top_data, &strip, nullptr, reference[1], nullptr));
  EXPECT_TRUE(RunsAndReplays(*flattener));
  VekBody& flat = *flattener->GetResult();
  const FlatCells cells = SplitFlatCells(journal, flat);
  // One flat face for each of the 2 x 15 folded ones. Inputs and results are appended in pairs, so
  // the same position in both lists names a face and its image.
  ASSERT_EQ(cells.inputs.Size(), 30);
  VekBody& section = Moved(profile, VekMathVector{0, 0, 7.5});
  const std::unique_ptr<VekTopShellFlattenerWireTransfer> transfer(VekCreateTopShellFlattenerWireTransfer(
      &factory, &top_data, &strip, &flat, &section, cells.inputs, cells.results, cells.bends, cells.strips, 0));
  EXPECT_TRUE(RunsAndReplays(*transfer));
  EXPECT_NEAR(Length(*transfer->GetResult()), 30 + kBezierLength, 1e-3);

  // Carries the same section by the other operator, over the flattener's result and the same
  // paired faces, and expects the same length.
  const std::unique_ptr<VekTopShellUnfoldTransfer> service(
      VekCreateTopShellUnfoldTransfer(&factory, &top_data, &strip, &flat, cells.inputs, cells.results));
  std::string carrying;
  {
    const VekNoxReplayRecord recording;
    VekBody* result = nullptr;
    ASSERT_EQ(service->RunTransfer(&section, result, nullptr, 0), 0);
    EXPECT_NEAR(Length(*result), 30 + kBezierLength, 1e-3);
    carrying = recording.GetBytes();
  }
  EXPECT_TRUE(ReplaysEqual(carrying));
}

}  // namespace
