#include <korvex/unfold/shell_flattener.h>
#include <korvex/unfold/shell_unfold.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>

#include "kit/fixtures.h"
#include "kit/replay.h"
#include "unfold/unfold_shapes.h"

namespace {

class ShellFlattener : public KernelTest {
 protected:
  using Flattener = std::unique_ptr<VekTopShellFlattener>;

  /// The edge of the body whose middle is at `middle`.
  static VekEdge& EdgeAt(const VekBody& body, const VekMathPoint& middle) {
    for (VekEdge* edge : body.GetEdges()) {
      if (edge->GetMidPoint().DistanceTo(middle) < 1e-6) return *edge;
    }
    throw std::runtime_error("no such edge");
  }

  Flattener Create(VekBody& sheet, VekEdge& reference) {
    return Flattener(VekCreateTopShellFlattener(&factory, &top_data, &sheet, nullptr, &reference, nullptr));
  }

  /// A sheet of 30 x 20 in z = 0 from x = 0, bent up sharply along x = 30 into a face of 15 x 20.
  VekBody& SharpL() { return Extrude(Polyline({{0, 0, 0}, {30, 0, 0}, {30, 0, 15}}), {0, 20, 0}); }

  /// The extent of a flat body along two directions of its plane.
  static std::pair<double, double> Extent(const VekBody& body, const VekMathVector& x, const VekMathVector& y) {
    double low_x = 1e9, high_x = -1e9, low_y = 1e9, high_y = -1e9;
    for (const VekMathPoint& point : SamplePoints(body, 16)) {
      low_x = std::min(low_x, (point - kOrigin).Dot(x)), high_x = std::max(high_x, (point - kOrigin).Dot(x));
      low_y = std::min(low_y, (point - kOrigin).Dot(y)), high_y = std::max(high_y, (point - kOrigin).Dot(y));
    }
    return {high_x - low_x, high_y - low_y};
  }

  static bool InPlaneZ0(const VekBody& body) {
    for (const VekMathPoint& point : SamplePoints(body, 16))
      if (std::abs(point.z) > 1e-3) return false;
    return true;
  }
};

// The journal names for each flat face exactly the folded face it comes from, which has the same area.
void ExpectFacesJournalled(const VekNoxJournalList& journal, const VekBody& folded, const VekBody& flat,
                           int strips = 0) {
  int from_faces = 0, from_edges = 0;
  for (const VekFace* face : flat.GetFaces()) {
    const std::vector<VekGeometry*> firsts = journal.FindFirsts(*face);
    ASSERT_EQ(firsts.size(), 1u);
    if (const VekFace* origin = firsts.front()->As<VekFace>()) {
      EXPECT_TRUE(folded.Contains(*origin));
      EXPECT_NEAR(Area(*origin), Area(*face), 1e-4 * Area(*face));
      ++from_faces;
    } else {
      ASSERT_TRUE(firsts.front()->As<VekEdge>());
      EXPECT_TRUE(folded.Contains(*firsts.front()->As<VekEdge>()));
      ++from_edges;
    }
  }
  EXPECT_EQ(from_faces, static_cast<int>(folded.GetFaces().size()));
  EXPECT_EQ(from_edges, strips);
}

TEST_F(ShellFlattener, LaysPlaneCylinderPlaneFlatFromTheFirstPlane) {
  VekBody& profile =
      Chain({Line(kOrigin, {30, 0, 0}),
             Arc(VekMathPlane({30, 0, 5}, VekMathVector{0, 0, -1}, VekMathVector{1, 0, 0}), 5, 0, kPi / 2),
             Line({35, 0, 5}, {35, 0, 20})});
  VekBody& sheet = Extrude(profile, {0, 20, 0});
  ASSERT_EQ(sheet.GetFaces().size(), 3u);
  VekBody& flat = Run(Create(sheet, EdgeAt(sheet, {0, 10, 0})));
  EXPECT_TRUE(InPlaneZ0(flat));
  const auto [length, width] = Extent(flat, kX, kY);
  EXPECT_NEAR(length, 30 + 2.5 * kPi + 15, 1e-4);
  EXPECT_NEAR(width, 20, 1e-4);
  EXPECT_NEAR(Area(flat), 52.85398 * 20, 1e-4 * 52.85398 * 20);
  // The first face is unmoved: its four corners are vertices of the flat result.
  for (const VekMathPoint& corner :
       {VekMathPoint(0, 0, 0), VekMathPoint(30, 0, 0), VekMathPoint(0, 20, 0), VekMathPoint(30, 20, 0)}) {
    EXPECT_TRUE(std::ranges::any_of(flat.GetVertices(),
                                    [&](const VekVertex* v) { return v->GetPosition().DistanceTo(corner) < 1e-6; }));
  }
  ExpectFacesJournalled(journal, sheet, flat);
}

TEST_F(ShellFlattener, OpensASharpBendIntoAStrip) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  VekEdge& bend = EdgeAt(sheet, {30, 10, 0});
  flattener->SetZeroBendRadiusEdges({&bend}, {4}, {0.5});
  VekBody& flat = Run(flattener);
  EXPECT_EQ(flat.GetFaces().size(), 3u);
  EXPECT_TRUE(InPlaneZ0(flat));
  const auto [length, width] = Extent(flat, kX, kY);
  EXPECT_NEAR(length, 47, 1e-4);
  EXPECT_NEAR(width, 20, 1e-4);
  EXPECT_NEAR(Area(flat), 47 * 20, 1e-4 * 47 * 20);
  ExpectFacesJournalled(journal, sheet, flat, 1);
  for (const VekFace* face : flat.GetFaces()) {
    const std::vector<VekGeometry*> firsts = journal.FindFirsts(*face);
    if (firsts.size() == 1 && firsts.front() == &bend) {
      EXPECT_NEAR(Area(*face), 2 * 20, 1e-6);
    }
  }
}

TEST_F(ShellFlattener, LaysAPlaneAndAnExtrudedBezierFlat) {
  VekBody& profile = Chain({Line({-30, 0, 0}, kOrigin), Bezier({{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}})});
  VekBody& sheet = Extrude(profile, {0, 0, 20});
  VekBody& flat = Run(Create(sheet, EdgeAt(sheet, {-30, 0, 10})));
  EXPECT_TRUE(std::ranges::all_of(SamplePoints(flat, 16), [](const VekMathPoint& p) { return std::abs(p.y) < 1e-3; }));
  const auto [length, height] = Extent(flat, kX, kZ);
  EXPECT_NEAR(length, 30 + kBezierLength, 1e-3);
  EXPECT_NEAR(height, 20, 1e-4);

  // From the far end of the curved face: it is laid into its tangent plane along that edge, the plate follows.
  VekBody& from_curve = Run(Create(sheet, EdgeAt(sheet, {30, 0, 10})));
  EXPECT_NEAR(Area(from_curve), (30 + kBezierLength) * 20, 1e-3 * 20);
  const VekMathVector along = VekMathVector(10, 10, 0).Normalized();  // the Bezier's tangent at its end is (1, 1, 0)
  const auto [curve_length, curve_height] = Extent(from_curve, along, kZ);
  EXPECT_NEAR(curve_length, 30 + kBezierLength, 1e-3);
  EXPECT_NEAR(curve_height, 20, 1e-4);
  EXPECT_TRUE(std::ranges::any_of(from_curve.GetVertices(), [](const VekVertex* v) {
    return v->GetPosition().DistanceTo({30, 0, 0}) < 1e-6;
  }));
}

// The flattener cuts the pattern along the outlines only; the unfold keeps the hole.
TEST_F(ShellFlattener, LeavesHolesOutOfThePattern) {
  VekBody& plate = Face(Rectangle(kOrigin, 30, 20), {Rectangle({10, 5, 0}, 10, 10)});
  VekBody& flat = Run(Create(plate, EdgeAt(plate, {15, 0, 0})));
  ASSERT_EQ(flat.GetFaces().size(), 1u);
  EXPECT_EQ(flat.GetFaces().front()->GetNbLoops(), 1);
  EXPECT_NEAR(Area(flat), 600, 1e-6);
  VekBody& unfolded =
      Run(VekCreateTopShellUnfold(&factory, &top_data, &plate, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
  EXPECT_NEAR(Area(unfolded), 500, 1e-6);
}

TEST_F(ShellFlattener, RefusesABendOnTheBorder) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  flattener->SetZeroBendRadiusEdges({&EdgeAt(sheet, {15, 0, 0})}, {4}, {0.5});
  EXPECT_TRUE(FailsCleanly([&] { flattener->Run(); }, "TopOpInInvalidGeometry"));
}

// A quarter of a torus, as a flange bent round a circular edge would be: it is not developable, and is refused.
TEST_F(ShellFlattener, RefusesATorusFace) {
  VekTorus& torus = *factory.CreateTorus(VekMathAxis(kOrigin), 30, 5);
  VekSurLimits quarter = torus.GetLimits();
  quarter.u = {quarter.u.low, quarter.u.At(0.25)};
  quarter.v = {quarter.v.low, quarter.v.At(0.25)};
  torus.SetLimits(quarter);
  VekBody& flange = Skin(torus);
  Flattener flattener = Create(flange, *flange.GetEdges().front());
  EXPECT_TRUE(FailsCleanly([&] { flattener->Run(); }, "TopOpInSurfaceUnfoldImpossible_ERR_7664"));
}

TEST_F(ShellFlattener, CarriesAWireAcrossTheStrip) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  flattener->SetZeroBendRadiusEdges({&EdgeAt(sheet, {30, 10, 0})}, {4}, {0.5});
  Run(flattener);
  // Two edges of 10, square to the bend, meeting on it.
  VekBody& wire = Polyline({{20, 10, 0}, {30, 10, 0}, {30, 10, 10}});
  VekBody* carried = nullptr;
  ASSERT_EQ(flattener->TransferWire(&wire, carried, &journal, 0), 0);
  ASSERT_NE(carried, nullptr);
  ASSERT_EQ(carried->GetWires().size(), 1u);
  const VekWire& flat = *carried->GetSingleWire();
  EXPECT_EQ(flat.GetNbEdges(), 3);
  EXPECT_NEAR(flat.GetLength(), 22, 1e-4);
  EXPECT_NEAR(flat.GetStartPoint().DistanceTo(flat.GetEndPoint()), 22, 1e-4);  // straight

  // Without the run's journal the faces cannot be paired: nothing comes out.
  VekBody* unpaired = nullptr;
  EXPECT_EQ(flattener->TransferWire(&wire, unpaired, nullptr, 0), 1);
  EXPECT_EQ(unpaired, nullptr);
}

// A closed wire that crosses the bend twice comes out closed, bridged across the strip at both crossings, with its
// edges in their order.
TEST_F(ShellFlattener, CarriesAClosedWireAcrossTheStripTwice) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  flattener->SetZeroBendRadiusEdges({&EdgeAt(sheet, {30, 10, 0})}, {4}, {0.5});
  Run(flattener);
  VekBody& loop = Polygon({{20, 5, 0}, {30, 5, 0}, {30, 5, 10}, {30, 15, 10}, {30, 15, 0}, {20, 15, 0}});
  VekBody* carried = nullptr;
  ASSERT_EQ(flattener->TransferWire(&loop, carried, &journal, 0), 0);
  ASSERT_NE(carried, nullptr);
  ASSERT_EQ(carried->GetWires().size(), 1u);
  const VekWire& flat = *carried->GetSingleWire();
  EXPECT_TRUE(flat.IsClosed());
  EXPECT_EQ(flat.GetNbEdges(), 8);
  EXPECT_NEAR(flat.GetLength(), 10 + 2 + 10 + 10 + 10 + 2 + 10 + 10, 1e-4);
  EXPECT_NEAR(Area(Face(*carried)), 10 * 22, 1e-4 * 220);
  EXPECT_TRUE(InPlaneZ0(*carried));
}

TEST_F(ShellFlattener, CarriesTheMidHeightSectionOfTheBezierFaceStraight) {
  VekBody& profile = Chain({Line({-30, 0, 0}, kOrigin), Bezier({{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}})});
  VekBody& sheet = Extrude(profile, {0, 0, 20});
  Flattener flattener = Create(sheet, EdgeAt(sheet, {-30, 0, 10}));
  Run(flattener);
  VekBody& section = Moved(Bezier({{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}}), VekMathVector{0, 0, 10});
  VekBody* carried = nullptr;
  ASSERT_EQ(flattener->TransferWire(&section, carried, &journal, 0), 0);
  ASSERT_NE(carried, nullptr);
  EXPECT_NEAR(Length(*carried), kBezierLength, 1e-3);
  const VekWire& flat = *carried->GetSingleWire();
  EXPECT_NEAR(flat.GetStartPoint().DistanceTo(flat.GetEndPoint()), kBezierLength, 1e-3);
}

TEST_F(ShellFlattener, ReplaysTheFlatteningAndTheWireTransfer) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  flattener->SetZeroBendRadiusEdges({&EdgeAt(sheet, {30, 10, 0})}, {4}, {0.5});
  EXPECT_TRUE(RunsAndReplays(*flattener));

  VekBody& flat = *flattener->GetResult();
  VekListPtrVekFace inputs, results, strips;
  VekListPtrVekEdge bends;
  for (VekFace* face : flat.GetFaces()) {
    VekGeometry* origin = journal.FindFirsts(*face).front();
    if (VekFace* folded = origin->As<VekFace>()) {
      inputs.Append(folded);
      results.Append(face);
    } else {
      bends.Append(origin->As<VekEdge>());
      strips.Append(face);
    }
  }
  VekBody& wire = Polyline({{20, 10, 0}, {30, 10, 0}, {30, 10, 10}});
  const std::unique_ptr<VekTopShellFlattenerWireTransfer> transfer(VekCreateTopShellFlattenerWireTransfer(
      &factory, &top_data, &sheet, &flat, &wire, inputs, results, bends, strips, 0));
  EXPECT_TRUE(RunsAndReplays(*transfer));
  EXPECT_NEAR(Length(*transfer->GetResult()), 22, 1e-4);
}

TEST_F(ShellFlattener, RefusesAShellAsTheWire) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  VekBody& flat = Run(flattener);
  const VekListPtrVekFace faces(sheet.GetFaces()), images(flat.GetFaces());
  EXPECT_TRUE(FailsCleanly(
      [&] {
        delete VekCreateTopShellFlattenerWireTransfer(&factory, &top_data, &sheet, &flat, &sheet, faces, images, {}, {},
                                                      0);
      },
      "TopOpInInvalidBodySize"));
}

}  // namespace
