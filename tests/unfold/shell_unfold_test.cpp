#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_utilities.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>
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

class ShellUnfold : public KernelTest {
 protected:
  using Unfold = std::unique_ptr<VekTopShellUnfold>;

  Unfold Create(VekBody& body, VekListPtrVekEdge* tear = nullptr) {
    return Unfold(VekCreateTopShellUnfold(&factory, &top_data, &body, static_cast<VekListPtrVekFace*>(nullptr), tear));
  }

  /// Every vertex of the body in the plane, within the resolution.
  static bool LiesIn(const VekBody& body, const VekMathPlane& plane) {
    for (const VekMathPoint& point : SamplePoints(body))
      if (plane.DistanceTo(point) > 1e-3) return false;
    return true;
  }

  /// The flat result's sides: the lengths of its free edges, longest first.
  static std::vector<double> FreeEdgeLengths(const VekBody& body) {
    std::vector<double> lengths;
    for (const VekEdge* edge : body.GetFreeEdges()) lengths.push_back(Length(*edge));
    std::ranges::sort(lengths, std::greater<>());
    return lengths;
  }

  static void ExpectValid(const VekBody& body) {
    const OcctVerdict verdict = CheckWithOcct(body);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
  }

  static double Diameter(const VekBody& body) {
    const std::vector<VekVertex*> vertices = body.GetVertices();
    double widest = 0;
    for (const VekVertex* a : vertices)
      for (const VekVertex* b : vertices) widest = std::max(widest, a->GetPosition().DistanceTo(b->GetPosition()));
    return widest;
  }
};

TEST_F(ShellUnfold, LaysTheExtrudedBezierFlatAsARectangle) {
  const VekMathPlane target({5, 5, 5}, VekMathVector{1, 1, 1});
  for (const bool rulings_in_u : {false, true}) {
    VekBody& sheet = Skin(*ExtrudedBezier(factory, 15, rulings_in_u));
    Unfold unfold = Create(sheet);
    VekPlane& plane = *factory.CreatePlane(target);
    unfold->SetUnfoldLocation(&plane, nullptr);
    VekBody& flat = Run(unfold);
    EXPECT_TRUE(LiesIn(flat, target));
    EXPECT_NEAR(Area(flat), kBezierLength * 15, 1e-4 * kBezierLength * 15);
    const std::vector<double> sides = FreeEdgeLengths(flat);
    ASSERT_EQ(sides.size(), 4u);
    EXPECT_NEAR(sides[0], kBezierLength, 1e-4);
    EXPECT_NEAR(sides[1], kBezierLength, 1e-4);
    EXPECT_NEAR(sides[2], 15, 1e-4);
    EXPECT_NEAR(sides[3], 15, 1e-4);
    EXPECT_NEAR(Diameter(flat), 36.01991, 1e-3);
    ExpectValid(flat);
  }
}

TEST_F(ShellUnfold, OpensATubeAlongTheRulingItTears) {
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  ASSERT_EQ(tube.GetFaces().size(), 2u);
  Unfold unfold = Create(tube);
  int still = -1;
  VekListPtrVekEdge tearable, rejected;
  EXPECT_EQ(unfold->SetEdgesToTear({}, still, tearable, rejected), 1);
  EXPECT_EQ(still, 1);
  ASSERT_EQ(tearable.Size(), 2);
  EXPECT_TRUE(unfold->GetEdgesMustToTear().IsEmpty());

  VekEdge* torn = tearable[1];
  VekEdge* kept = tearable[2];
  EXPECT_EQ(unfold->SetEdgesToTear({torn}, still, tearable, rejected), 1);
  EXPECT_EQ(still, 0);
  EXPECT_TRUE(tearable.IsEmpty());
  EXPECT_TRUE(rejected.IsEmpty());

  VekBody& flat = Run(unfold);
  const std::array<int, 4> counts = flat.GetCellCounts();
  EXPECT_EQ(counts[2], 2);
  EXPECT_EQ(counts[1], 7);
  EXPECT_NEAR(Area(flat), 2 * kPi * 10 * 20, 1e-4 * 2 * kPi * 10 * 20);
  EXPECT_NEAR(Diameter(flat), std::hypot(2 * kPi * 10, 20), 1e-4);
  VekListPtrVekCell images;
  EXPECT_EQ(unfold->GetCellImage(torn, images, 0), 0);
  EXPECT_EQ(images.Size(), 2);
  EXPECT_EQ(unfold->GetCellImage(kept, images, 0), 0);
  ASSERT_EQ(images.Size(), 1);
  VekListPtrVekCell back;
  EXPECT_EQ(unfold->GetCellImage(images[1], back, 1), 0);
  EXPECT_EQ(back, VekListPtrVekCell({kept}));
  ExpectValid(flat);
}

TEST_F(ShellUnfold, KeepsTheEdgesGivenToTheFactory) {
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  VekListPtrVekEdge tear;
  for (VekEdge* edge : tube.GetEdges()) {
    if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) tear.Append(edge);
  }
  ASSERT_EQ(tear.Size(), 1);
  VekBody& flat = Run(Create(tube, &tear));
  EXPECT_EQ(flat.GetCellCounts()[1], 7);
}

// Two squares side by side whose common border is cut in two: the two edges make one smooth chain, torn as one.
TEST_F(ShellUnfold, TearsAClusterAsOneAndCountsItAlike) {
  VekBody& low = Face(Polygon({{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}, {0, 10, 0}}));
  VekBody& high = Face(Polygon({{0, 10, 0}, {10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {0, 20, 0}}));
  VekBody& sheet = Sew({low, high});
  ASSERT_EQ(sheet.GetFaces().size(), 2u);
  const std::vector<VekEdge*> common = sheet.GetFaces()[0]->GetCommonEdges(*sheet.GetFaces()[1]);
  ASSERT_EQ(common.size(), 2u);
  Unfold unfold = Create(sheet);
  int still = -1;
  VekListPtrVekEdge tearable, rejected;
  // The two edges are one joint: nothing is missing, so nothing may be torn; naming one names both.
  EXPECT_EQ(unfold->SetEdgesToTear({}, still, tearable, rejected), 1);
  EXPECT_EQ(still, 0);
  EXPECT_TRUE(tearable.IsEmpty());
  for (int round = 0; round < 2; ++round) {
    rejected.RemoveAll();
    EXPECT_EQ(unfold->SetEdgesToTear({common[0]}, still, tearable, rejected), 1);
    EXPECT_EQ(still, 1) << "round " << round;  // the same answer each time
    EXPECT_EQ(rejected, VekListPtrVekEdge({common[0], common[1]}));
  }
  // Edge by edge, the two joints close a chain that one tear opens.
  unfold->TreatEdgesToTearAsCluster(0);
  EXPECT_EQ(unfold->SetEdgesToTear({}, still, tearable, rejected), 1);
  EXPECT_EQ(still, 1);
  EXPECT_EQ(tearable.Size(), 2);
  EXPECT_EQ(unfold->SetEdgesToTear({common[0]}, still, tearable, rejected), 1);
  EXPECT_EQ(still, 0);
  VekBody& flat = Run(unfold);
  EXPECT_NEAR(Area(flat), 400, 1e-6);
}

// An open box: five squares whose four walls close a ring, and whose walls each close a chain with the bottom.
TEST_F(ShellUnfold, OpensABoxIntoACross) {
  VekBody& box = SkinOf(Box(kOrigin, {10, 10, 10}));
  VekListPtrVekFace walls;
  for (VekFace* face : box.GetFaces()) {
    if (face->GetBoundingBox().GetLow().z < 9.99) walls.Append(face);
  }
  ASSERT_EQ(walls.Size(), 5);
  Unfold unfold(VekCreateTopShellUnfold(&factory, &top_data, &box, &walls, static_cast<VekListPtrVekEdge*>(nullptr)));
  int still = 0;
  VekListPtrVekEdge tearable, rejected, torn;
  ASSERT_EQ(unfold->SetEdgesToTear({}, still, tearable, rejected), 1);
  EXPECT_EQ(still, 4);  // 8 joints, 5 faces
  // The vertical edges, one after the other.
  for (VekEdge* edge : box.GetEdges()) {
    const VekMathVector along = edge->GetEndPoint() - edge->GetStartPoint();
    if (std::abs(along.z) > 9.99) torn.Append(edge);
  }
  ASSERT_EQ(torn.Size(), 4);
  ASSERT_EQ(unfold->SetEdgesToTear(torn, still, tearable, rejected), 1);
  EXPECT_EQ(still, 0);
  VekBody& flat = Run(unfold);
  EXPECT_EQ(flat.GetFaces().size(), 5u);
  EXPECT_NEAR(Area(flat), 500, 1e-6);
  // A cross of five squares: 30 across both ways, its free border 12 sides of 10.
  EXPECT_NEAR(Diameter(flat), std::hypot(30.0, 10.0), 1e-6);
  EXPECT_EQ(flat.GetFreeEdges().size(), 12u);
  ExpectValid(flat);
}

// Each face's plane transformation carries its boundary p-curves onto its flat face, where they are the flat edges.
TEST_F(ShellUnfold, CarriesEachFacesBorderThroughItsPlaneTransformation) {
  VekBody& box = SkinOf(Box(kOrigin, {10, 10, 10}));
  VekListPtrVekFace walls;
  for (VekFace* face : box.GetFaces()) {
    if (face->GetBoundingBox().GetLow().z < 9.99) walls.Append(face);
  }
  VekListPtrVekEdge torn;
  for (VekEdge* edge : box.GetEdges()) {
    if (std::abs((edge->GetEndPoint() - edge->GetStartPoint()).z) > 9.99) torn.Append(edge);
  }
  Unfold unfold(VekCreateTopShellUnfold(&factory, &top_data, &box, &walls, &torn));
  Run(unfold);
  VekListPtrVekFace folded, flat;
  unfold->GetFacesInAssembleOrder(folded, flat);
  ASSERT_EQ(folded.Size(), 5);
  for (int i = 1; i <= folded.Size(); ++i) {
    VekMathTransformation2D transformation;
    ASSERT_EQ(unfold->GetTransformation2D(folded[i], transformation), flat[i]);
    VekListPtrVekPCurve borders, moved;
    std::vector<VekCrvLimits> ranges;
    for (const VekEdge* edge : folded[i]->GetEdges()) {
      const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(*folded[i]);
      ASSERT_TRUE(span);
      borders.Append(span->curve);
      ranges.push_back(span->GetLimits());
    }
    VekListPtrVekCrvLimits limits;
    for (VekCrvLimits& range : ranges) limits.Append(&range);
    ASSERT_EQ(VekTopShellUnfoldUtilities::TransferPCurves(nullptr, moved, borders, limits, flat[i]->GetSurface(),
                                                          &transformation, -1.0),
              0);
    ASSERT_EQ(moved.Size(), 4);
    for (const VekPCurve* curve : moved) {
      const VekMathPoint start = curve->GetStartPoint(), middle = curve->EvalPoint(curve->GetLimits().Middle()),
                         end = curve->GetEndPoint();
      const auto matches = [&](const VekEdge* edge) {
        const bool ends =
            (edge->GetStartPoint().DistanceTo(start) < 1e-6 && edge->GetEndPoint().DistanceTo(end) < 1e-6) ||
            (edge->GetStartPoint().DistanceTo(end) < 1e-6 && edge->GetEndPoint().DistanceTo(start) < 1e-6);
        return ends && edge->GetMidPoint().DistanceTo(middle) < 1e-6;
      };
      EXPECT_TRUE(std::ranges::any_of(flat[i]->GetEdges(), matches)) << "face " << i;
    }
  }
}

/// The journal of an unfold of the open box into a cross, item after item, each cell named by its kind and its place
/// in its body. The heap is first broken up by `scatter` boxes made and every other one dropped, so that the box's
/// cells take other addresses in another order.
std::vector<std::string> CrossJournal(Modeler& modeler, int scatter) {
  std::vector<VekBody*> litter;
  litter.reserve(static_cast<std::size_t>(scatter));
  for (int i = 0; i < scatter; ++i) litter.push_back(&modeler.SkinOf(modeler.Box(kOrigin, {1.0 + i, 1, 1})));
  for (std::size_t i = 0; i < litter.size(); i += 2) modeler.factory.Remove(litter[i], VekRemoveMode::kWithDependants);
  VekBody& box = modeler.SkinOf(modeler.Box(kOrigin, {10, 10, 10}));
  VekListPtrVekFace walls;
  for (VekFace* face : box.GetFaces()) {
    if (face->GetBoundingBox().GetLow().z < 9.99) walls.Append(face);
  }
  VekListPtrVekEdge torn;
  for (VekEdge* edge : box.GetEdges()) {
    if (std::abs((edge->GetEndPoint() - edge->GetStartPoint()).z) > 9.99) torn.Append(edge);
  }
  std::unique_ptr<VekTopShellUnfold> unfold(
      VekCreateTopShellUnfold(&modeler.factory, &modeler.top_data, &box, &walls, &torn));
  unfold->SetJournalOptions(1, VekJournalItemType::kCreation);
  const VekBody& flat = unfold->RunForResult();
  const auto name = [&](const VekGeometry* object) {
    for (const VekBody* body : {static_cast<const VekBody*>(&box), &flat}) {
      const std::string side = body == &box ? "folded " : "flat ";
      const auto place = [&](const auto& cells, const char* kind) -> std::string {
        const auto found = std::ranges::find(cells, object);
        return found == cells.end() ? "" : side + kind + std::to_string(found - cells.begin());
      };
      for (const std::string& named :
           {place(body->GetFaces(), "face "), place(body->GetEdges(), "edge "), place(body->GetVertices(), "vertex ")})
        if (!named.empty()) return named;
    }
    return std::string("other");
  };
  std::vector<std::string> items;
  for (const VekNoxJournalItem* item : modeler.journal.GetItems()) {
    std::string text = std::to_string(static_cast<int>(item->GetType())) + ":";
    for (const VekGeometry* origin : item->GetFirstObjects()) text += " " + name(origin);
    text += " ->";
    for (const VekGeometry* result : item->GetLastObjects()) text += " " + name(result);
    items.push_back(text);
  }
  return items;
}

// The journal lists the cells in the order of the layout, wherever the cells lie in memory.
TEST_F(ShellUnfold, JournalsInTheSameOrderWhereverTheCellsLie) {
  const std::vector<std::string> first = CrossJournal(*this, 0);
  Modeler other;
  const std::vector<std::string> second = CrossJournal(other, 301);
  // Five faces; the 12 edges, with two copies of each of the 4 torn ones; the cross's 12 corners.
  EXPECT_EQ(first.size(), 5u + 16u + 12u);
  EXPECT_EQ(first, second);
}

// A tool value stretches a face across its rulings and keeps it along them, as a bend laid by its neutral fibre.
TEST_F(ShellUnfold, StretchesFacesAcrossTheirRulingsByTheirToolValues) {
  // Half of the tube stretched by 1.5: its arcs of 10 pi come out 15 pi long, the other half's stay 10 pi.
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  VekEdge* torn = nullptr;
  for (VekEdge* edge : tube.GetEdges()) {
    if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) torn = edge;
  }
  VekListPtrVekEdge tear = {torn};
  Unfold unfold = Create(tube, &tear);
  const VekListPtrVekFace half = {tube.GetFaces().front()};
  const double by_half[2] = {1, 1.5};
  unfold->SetToolData(&half, by_half);
  EXPECT_TRUE(RunsAndReplays(*unfold));
  VekBody& flat = *unfold->GetResult();
  EXPECT_NEAR(Area(flat), 20 * 25 * kPi, 1e-4 * 20 * 25 * kPi);
  const std::vector<double> sides = FreeEdgeLengths(flat);
  const std::vector<double> expected = {15 * kPi, 15 * kPi, 10 * kPi, 10 * kPi, 20, 20};
  ASSERT_EQ(sides.size(), expected.size());
  for (std::size_t i = 0; i < sides.size(); ++i) EXPECT_NEAR(sides[i], expected[i], 1e-4);
  EXPECT_NEAR(Diameter(flat), std::hypot(25 * kPi, 20), 1e-4);
  ExpectValid(flat);
  VekBody& ruling = Line({10, 0, 1}, {10, 0, 2});
  VekBody* carried = nullptr;
  EXPECT_TRUE(
      FailsCleanly([&] { unfold->RunTransfer(&ruling, carried, nullptr, 0); }, "TopOpInTooComplexOperation_ERR_6139"));

  // Half the frustum stretched by 2: a sector of twice the angle, with the same radii 26 and 13.
  VekCone& cone = *factory.CreateCone(VekMathAxis(kOrigin), 10, -std::atan(5.0 / 12), {0, 13});
  VekSurLimits box = cone.GetLimits();
  box.u = {0, 10 * kPi};
  cone.SetLimits(box);
  VekBody& frustum = Skin(cone);
  Unfold sector = Create(frustum);
  const VekListPtrVekFace all = {frustum.GetFaces().front()};
  const double doubled[2] = {1.7, 2};  // the kind is the whole part of the first value
  sector->SetToolData(&all, doubled);
  VekBody& fan = Run(sector);
  EXPECT_NEAR(Area(fan), 2 * 306.3053, 2 * 306.3053e-4);
  const std::vector<double> fan_sides = FreeEdgeLengths(fan);
  ASSERT_EQ(fan_sides.size(), 4u);
  EXPECT_NEAR(fan_sides[0], 26 * 2 * 1.208305, 1e-4);
  EXPECT_NEAR(fan_sides[1], 13 * 2 * 1.208305, 1e-4);
  EXPECT_NEAR(fan_sides[2], 13, 1e-4);
  EXPECT_NEAR(fan_sides[3], 13, 1e-4);
}

TEST_F(ShellUnfold, SetsToolValuesOnlyFromGoodData) {
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  VekEdge* torn = nullptr;
  for (VekEdge* edge : tube.GetEdges()) {
    if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) torn = edge;
  }
  VekListPtrVekEdge tear = {torn};
  VekBody& plate = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{0, 10}, {0, 5}}));
  const VekListPtrVekFace half = {tube.GetFaces().front()};
  const double wrong_kind[2] = {2, 1.5}, none_at_all[2] = {1, 0}, doubled[2] = {1, 2};
  const double no_number[2] = {1, std::nan("")}, endless[2] = {1, HUGE_VAL};
  // Data of another kind, a null list, a value that is not positive or no finite number, and a face of another body:
  // the tube stays as it is, or as much of it as the good faces say.
  for (const auto& [faces, data] : {std::pair<const VekListPtrVekFace*, const double*>{&half, wrong_kind},
                                    {nullptr, doubled},
                                    {&half, nullptr},
                                    {&half, none_at_all},
                                    {&half, no_number},
                                    {&half, endless}}) {
    Unfold unfold = Create(tube, &tear);
    unfold->SetToolData(faces, data);
    EXPECT_NEAR(Area(Run(unfold)), 400 * kPi, 1e-4 * 400 * kPi);
  }
  Unfold unfold = Create(tube, &tear);
  const VekListPtrVekFace mixed = {plate.GetFaces().front(), tube.GetFaces().back()};
  unfold->SetToolData(&mixed, doubled);
  EXPECT_NEAR(Area(Run(unfold)), 600 * kPi, 1e-4 * 600 * kPi);
  // A plate has no rulings to be stretched across.
  Unfold flat_plate = Create(plate);
  const VekListPtrVekFace plates = {plate.GetFaces().front()};
  flat_plate->SetToolData(&plates, doubled);
  EXPECT_TRUE(FailsCleanly([&] { flat_plate->Run(); }, "TopOpInTooComplexOperation_ERR_6139"));
}

TEST_F(ShellUnfold, RefusesATubeLeftClosed) {
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  Unfold unfold = Create(tube);
  EXPECT_TRUE(FailsCleanly([&] { unfold->Run(); }, "TopOpInTearingLeadsToNonConnexResult_ERR_7660"));
}

TEST_F(ShellUnfold, LaysHalfAFrustumAsASector) {
  VekCone& cone = *factory.CreateCone(VekMathAxis(kOrigin), 10, -std::atan(5.0 / 12), {0, 13});
  VekSurLimits half = cone.GetLimits();
  half.u = {0, 10 * kPi};
  cone.SetLimits(half);
  VekBody& flat = Run(Create(Skin(cone)));
  EXPECT_NEAR(Area(flat), 306.3053, 306.3053e-4);
  const std::vector<double> sides = FreeEdgeLengths(flat);
  ASSERT_EQ(sides.size(), 4u);
  EXPECT_NEAR(sides[0], 26 * 1.208305, 1e-4);
  EXPECT_NEAR(sides[1], 13 * 1.208305, 1e-4);
  EXPECT_NEAR(sides[2], 13, 1e-4);
  EXPECT_NEAR(sides[3], 13, 1e-4);
}

TEST_F(ShellUnfold, TouchesTheFoldedSheetAtTheInitialLocation) {
  VekBody& sheet = Skin(*ExtrudedBezier(factory, 15));
  VekVertex* corner = nullptr;
  VekEdge* ruling = nullptr;
  for (VekVertex* vertex : sheet.GetVertices())
    if (vertex->GetPosition().DistanceTo(kOrigin) < 1e-9) corner = vertex;
  for (VekEdge* edge : sheet.GetEdges())
    if (edge->GetMidPoint().DistanceTo({0, 0, 7.5}) < 1e-9) ruling = edge;
  ASSERT_TRUE(corner && ruling);
  const auto has_vertex_at = [](const VekBody& body, const VekMathPoint& point) {
    return std::ranges::any_of(body.GetVertices(),
                               [&](const VekVertex* v) { return v->GetPosition().DistanceTo(point) < 1e-4; });
  };

  // The pattern lies in the tangent plane at the corner, the Bezier's start tangent (1, 1, 0) leading away.
  Unfold unfold = Create(sheet);
  EXPECT_EQ(unfold->SetInitialLocation(corner, ruling, nullptr), 0);
  const VekBody& touching = Run(unfold);
  const double along = kBezierLength / std::sqrt(2.0);
  for (const VekMathPoint& point :
       {VekMathPoint(0, 0, 0), VekMathPoint(0, 0, 15), VekMathPoint(along, along, 0), VekMathPoint(along, along, 15)}) {
    EXPECT_TRUE(has_vertex_at(touching, point)) << point.x << " " << point.y << " " << point.z;
  }

  // With a target, the corner goes to its origin, and the ruling's tangent leading away from it along the first
  // direction: the ruling itself lies the other way.
  Unfold placed = Create(sheet);
  ASSERT_EQ(placed->SetInitialLocation(corner, ruling, sheet.GetFaces().front()), 0);
  const VekMathPlane target({100, 0, 0}, kX, kY);
  placed->SetTargetLocation(&target);
  EXPECT_TRUE(RunsAndReplays(*placed));
  const VekBody& moved = *placed->GetResult();
  EXPECT_TRUE(has_vertex_at(moved, {100, 0, 0}));
  EXPECT_TRUE(has_vertex_at(moved, {85, 0, 0}));
  EXPECT_TRUE(std::ranges::all_of(SamplePoints(moved), [](const VekMathPoint& p) { return std::abs(p.z) < 1e-4; }));

  // At the start of a wire along the ruling: the same place as the corner's, the ruling's image leading away from it
  // along the plane's first direction this time.
  Unfold by_wire = Create(sheet);
  by_wire->SetInitialLocation(&Line(kOrigin, {0, 0, 10}));
  by_wire->SetTargetLocation(&target);
  EXPECT_TRUE(RunsAndReplays(*by_wire));
  EXPECT_TRUE(has_vertex_at(*by_wire->GetResult(), {100, 0, 0}));
  EXPECT_TRUE(has_vertex_at(*by_wire->GetResult(), {115, 0, 0}));
  Unfold both = Create(sheet);
  both->SetInitialLocation(&Line(kOrigin, {0, 0, 10}));
  ASSERT_EQ(both->SetInitialLocation(corner, ruling, nullptr), 0);
  EXPECT_TRUE(FailsCleanly([&] { both->Run(); }, "TopOpInAmbiguousSituation_ERR_7663"));

  // A vertex off the edge, or an edge that is no border of the face, is no location.
  Unfold refused = Create(sheet);
  VekVertex* far = nullptr;
  for (VekVertex* vertex : sheet.GetVertices())
    if (ruling->GetSideOf(*vertex) == kVekUnknownOrientation) far = vertex;
  EXPECT_EQ(refused->SetInitialLocation(far, ruling, nullptr), 1);
}

// A plate of 30 x 20 in z = 0, bent round a radius of 5 into a flange of 15 x 20.
TEST_F(ShellUnfold, StoresTheInitialLocationUncheckedAtOlderLevels) {
  VekBody& sheet = Skin(*ExtrudedBezier(factory, 15));
  VekVertex* corner = nullptr;
  VekEdge* ruling = nullptr;
  for (VekVertex* vertex : sheet.GetVertices())
    if (vertex->GetPosition().DistanceTo(kOrigin) < 1e-9) corner = vertex;
  for (VekEdge* edge : sheet.GetEdges())
    if (edge->GetMidPoint().DistanceTo({0, 0, 7.5}) < 1e-9) ruling = edge;
  ASSERT_TRUE(corner && ruling);
  VekTopData older = top_data;
  older.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Unfold_PositioningDirection - 1));
  const auto create = [&] {
    return Unfold(VekCreateTopShellUnfold(&factory, &older, &sheet, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
  };
  // Without a face nothing places the result: it lies as with no initial location, touching the sheet's middle.
  Unfold partial = create();
  EXPECT_EQ(partial->SetInitialLocation(nullptr, ruling, sheet.GetFaces().front()), 0);
  EXPECT_EQ(partial->SetInitialLocation(corner, ruling, nullptr), 0);
  VekMathTransformation applied = VekMathTransformation::Translation({1, 2, 3});
  Run(partial);
  partial->GetApplied3DTransformation(applied);
  EXPECT_EQ(applied, VekMathTransformation());
  // A location that does not hold is refused at the run, not taken.
  Unfold wrong = create();
  VekEdge* other = nullptr;
  for (VekEdge* edge : sheet.GetEdges())
    if (edge->GetMidPoint().DistanceTo({30, 0, 7.5}) < 1e-9) other = edge;
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(wrong->SetInitialLocation(corner, other, sheet.GetFaces().front()), 0);
  EXPECT_TRUE(FailsCleanly([&] { wrong->Run(); }, "TopOpIntInvalidInput"));
}

TEST_F(ShellUnfold, KeepsThePlateUnderTheInitialPlaneInPlace) {
  VekBody& profile =
      Chain({Line(kOrigin, {30, 0, 0}),
             Arc(VekMathPlane({30, 0, 5}, VekMathVector{0, 0, -1}, VekMathVector{1, 0, 0}), 5, 0, kPi / 2),
             Line({35, 0, 5}, {35, 0, 20})});
  VekBody& sheet = Extrude(profile, {0, 20, 0});
  Unfold unfold = Create(sheet);
  EXPECT_EQ(unfold->SetInitialLocation(VekMathPlane({15, 10, 0}, kX, kY), nullptr), 0);
  EXPECT_TRUE(RunsAndReplays(*unfold));
  const VekBody& flat = *unfold->GetResult();
  for (const VekMathPoint& corner :
       {VekMathPoint(0, 0, 0), VekMathPoint(30, 20, 0), VekMathPoint(30 + 2.5 * kPi + 15, 20, 0)}) {
    EXPECT_TRUE(std::ranges::any_of(flat.GetVertices(), [&](const VekVertex* v) {
      return v->GetPosition().DistanceTo(corner) < 1e-4;
    })) << corner.x;
  }

  const auto fails = [&](const VekMathPlane& plane, const std::string& key) {
    Unfold refused = Create(sheet);
    refused->SetInitialLocation(plane, nullptr);
    return FailsCleanly([&] { refused->Run(); }, key);
  };
  const VekMathVector tilted{0, std::sin(1.0_deg), std::cos(1.0_deg)};
  EXPECT_TRUE(fails(VekMathPlane({15, 10, 0}, tilted), "TopOpInSurfaceUnfoldIniPlaneSkinNotParallel_ERR_7667"));
  EXPECT_TRUE(fails(VekMathPlane({15, 10, 50}, kZ), "TopOpInSurfaceUnfoldIniPlaneOffSkin_ERR_7666"));
  const VekMathVector slightly{0, std::sin(0.4_deg), std::cos(0.4_deg)};
  Unfold accepted = Create(sheet);
  accepted->SetInitialLocation(VekMathPlane({15, 10, 0}, slightly), nullptr);
  EXPECT_NO_THROW(accepted->Run());
}

// Runs leave only their results in the factory, also when they lay the faces out twice.
TEST_F(ShellUnfold, LeavesOnlyItsResult) {
  VekBody& sheet = Skin(*ExtrudedBezier(factory, 15));
  VekBody& wire = Line({0, 0, 2}, {0, 0, 10});  // along the first ruling
  EXPECT_TRUE(LeavesNothingBehind([&] { factory.Remove(&Run(Create(sheet))); }));
  EXPECT_TRUE(LeavesNothingBehind([&] {
    Unfold unfold = Create(sheet);
    unfold->SetInitialLocation(&wire);
    factory.Remove(&unfold->RunForResult());
  }));
}

TEST_F(ShellUnfold, JournalsByItsOptions) {
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  VekEdge* torn = nullptr;
  for (VekEdge* edge : tube.GetEdges()) {
    if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) torn = edge;
  }
  ASSERT_NE(torn, nullptr);
  VekListPtrVekEdge tear = {torn};
  Unfold unfold = Create(tube, &tear);
  unfold->SetJournalOptions(1, VekJournalItemType::kModification);
  const VekBody& flat = Run(unfold);
  VekListPtrVekCell copies;
  ASSERT_EQ(unfold->GetCellImage(torn, copies, 0), 0);
  ASSERT_EQ(copies.Size(), 2);
  int torn_items = 0;
  for (const VekNoxJournalItem* item : journal.GetItems()) {
    const std::vector<VekGeometry*> results = item->GetLastObjects();
    ASSERT_EQ(results.size(), 1u);
    const auto is_copy = std::ranges::find(copies, results.front()) != copies.end();
    if (!is_copy) {
      EXPECT_EQ(item->GetType(), VekJournalItemType::kModification);
      continue;
    }
    // Each copy is created from the torn edge and the one folded face whose flat face it bounds.
    ++torn_items;
    EXPECT_EQ(item->GetType(), VekJournalItemType::kCreation);
    const std::vector<VekGeometry*> origins = item->GetFirstObjects();
    ASSERT_EQ(origins.size(), 2u);
    EXPECT_EQ(origins[0], torn);
    const std::vector<VekFace*> sides = results.front()->As<VekEdge>()->GetFaces(flat);
    ASSERT_EQ(sides.size(), 1u);
    VekListPtrVekCell folded_side;
    ASSERT_EQ(unfold->GetCellImage(sides.front(), folded_side, 1), 0);
    EXPECT_EQ(folded_side, VekListPtrVekCell({origins[1]->As<VekCell>()}));
  }
  EXPECT_EQ(torn_items, 2);
  EXPECT_TRUE(RunsAndReplays(*unfold));
}

// The turned-over method lays the mirror image: the turn from the Bezier side to the straight side changes sense.
TEST_F(ShellUnfold, TurnsThePatternOverByItsMethod) {
  VekBody& sheet = Skin(*ExtrudedBezier(factory, 15));
  const auto corner = [&](const VekMathPoint& at) -> VekVertex* {
    for (VekVertex* vertex : sheet.GetVertices())
      if (vertex->GetPosition().DistanceTo(at) < 1e-6) return vertex;
    return nullptr;
  };
  VekVertex* a = corner({0, 0, 0});
  VekVertex* b = corner({30, 0, 0});
  VekVertex* c = corner({0, 0, 15});
  ASSERT_TRUE(a && b && c);
  const VekMathPlane target({5, 5, 5}, VekMathVector{1, 1, 1});
  // The signed area of the images of the three corners, seen from the plane's normal.
  const auto turn = [&](int method, std::string* trace) {
    Unfold unfold = Create(sheet);
    const VekTraceCapture capture;
    unfold->SetUnfoldMethod(static_cast<VekShellUnfoldMethod>(method));
    if (trace) *trace = capture.GetText();
    unfold->SetUnfoldLocation(factory.CreatePlane(target), nullptr);
    VekBody& flat = Run(unfold);
    EXPECT_TRUE(LiesIn(flat, target));
    EXPECT_NEAR(Area(flat), kBezierLength * 15, 1e-4 * kBezierLength * 15);
    const auto image = [&](VekVertex* vertex) {
      VekListPtrVekCell images;
      EXPECT_EQ(unfold->GetCellImage(vertex, images, 0), 0);
      return images.IsEmpty() ? VekMathPoint() : images[1]->As<VekVertex>()->GetPosition();
    };
    const VekMathPoint ia = image(a), ib = image(b), ic = image(c);
    EXPECT_NEAR(ia.DistanceTo(ib), kBezierLength, 1e-4);
    EXPECT_NEAR(ia.DistanceTo(ic), 15, 1e-4);
    return (ib - ia).Cross(ic - ia).Dot(target.GetNormal());
  };
  const double rolled = turn(VekShellUnfoldIsometric, nullptr);
  EXPECT_NEAR(std::abs(rolled), kBezierLength * 15, 1e-3);
  EXPECT_NEAR(turn(VekShellUnfoldIsometricTurnedOver, nullptr), -rolled, 1e-3);
  EXPECT_NEAR(turn(3, nullptr), -rolled, 1e-3);
  EXPECT_NEAR(turn(2, nullptr), rolled, 1e-3);
  std::string trace;
  EXPECT_NEAR(turn(7, &trace), rolled, 1e-3);
  EXPECT_NE(trace.find("Invalid option for develop method, Rotation assumed"), std::string::npos);

  // Turned over, it still carries wires both ways and replays; it cannot touch the shell at an initial location.
  Unfold over = Create(sheet);
  over->SetUnfoldMethod(VekShellUnfoldIsometricTurnedOver);
  EXPECT_TRUE(RunsAndReplays(*over));
  VekBody& section = Moved(Bezier({{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}}), VekMathVector(0, 0, 7.5));
  VekBody* laid = nullptr;
  ASSERT_EQ(over->RunTransfer(&section, laid, nullptr, 0), 0);
  EXPECT_NEAR(Length(*laid), kBezierLength, 1e-3);
  const VekWire& straight = *laid->GetWires().front();
  EXPECT_NEAR(straight.GetStartPoint().DistanceTo(straight.GetEndPoint()), kBezierLength, 1e-3);
  EXPECT_LE(MaxDistance(*laid, *over->GetResult(), 8), 1e-6);
  VekBody* back = nullptr;
  ASSERT_EQ(over->RunTransfer(laid, back, nullptr, 1), 0);
  EXPECT_LE(MaxDistance(*back, section, 16), 1e-3);
  Unfold placed = Create(sheet);
  placed->SetUnfoldMethod(VekShellUnfoldIsometricTurnedOver);
  placed->SetInitialLocation(VekMathPlane({0, 0, 0}, kX, kZ), sheet.GetFaces().front());
  EXPECT_TRUE(FailsCleanly([&] { placed->Run(); }, "TopOpInTooComplexOperation_ERR_6139"));
}

TEST_F(ShellUnfold, Replays) {
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  Unfold torn = Create(tube);
  int still = 0;
  VekListPtrVekEdge tearable, rejected;
  ASSERT_EQ(torn->SetEdgesToTear({}, still, tearable, rejected), 1);
  ASSERT_EQ(torn->SetEdgesToTear({tearable[2]}, still, tearable, rejected), 1);
  torn->SetUnfoldLocation(factory.CreatePlane(VekMathPlane({0, 0, 5}, kZ)), nullptr);
  EXPECT_TRUE(RunsAndReplays(*torn));

  Unfold sheet = Create(Skin(*ExtrudedBezier(factory, 15, true)));
  EXPECT_TRUE(RunsAndReplays(*sheet));
}

// The plane transformation of each face sends the parameters of every point of its border to the parameters of that
// point's image: each folded corner's (u, v) lands on a corner of the flat face.
TEST_F(ShellUnfold, GivesThePlaneTransformationOfEachFaceWhoseDevelopmentIsAffine) {
  VekBody& box = SkinOf(Box(kOrigin, {10, 10, 10}));
  VekListPtrVekFace walls;
  for (VekFace* face : box.GetFaces())
    if (face->GetBoundingBox().GetLow().z < 9.99) walls.Append(face);
  VekListPtrVekEdge vertical;
  for (VekEdge* edge : box.GetEdges())
    if (std::abs((edge->GetEndPoint() - edge->GetStartPoint()).z) > 9.99) vertical.Append(edge);
  Unfold cross(VekCreateTopShellUnfold(&factory, &top_data, &box, &walls, &vertical));
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  VekListPtrVekEdge ruling;
  for (VekEdge* edge : tube.GetEdges())
    if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) ruling.Append(edge);
  Unfold opened = Create(tube, &ruling);

  for (VekTopShellUnfold* unfold : {cross.get(), opened.get()}) {
    VekListPtrVekFace folded, flat;
    unfold->GetFacesInAssembleOrder(folded, flat);
    EXPECT_TRUE(folded.IsEmpty() && flat.IsEmpty());
    VekMathTransformation2D untouched = VekMathTransformation2D::Translation({7, 7});
    EXPECT_EQ(unfold->GetFaceTransformation2D(1, untouched), 0);  // before the run

    const VekBody& result = Run(*unfold);
    unfold->GetFacesInAssembleOrder(folded, flat);
    ASSERT_EQ(folded.Size(), static_cast<int>(unfold == cross.get() ? 5 : 2));
    ASSERT_EQ(flat.Size(), folded.Size());
    for (int i = 1; i <= folded.Size(); ++i) {
      EXPECT_TRUE(result.Contains(*flat[i]));
      EXPECT_NEAR(Area(*flat[i]), Area(*folded[i]), 1e-6 * Area(*folded[i]));
      VekMathTransformation2D by_position, by_face;
      ASSERT_EQ(unfold->GetFaceTransformation2D(i, by_position), 1);
      ASSERT_EQ(unfold->GetTransformation2D(folded[i], by_face), flat[i]);
      EXPECT_EQ(by_position, by_face);
      EXPECT_TRUE(by_position.IsIsometry(1e-9));  // planes and the cylinder run by length
      const VekSurface& flat_surface = *flat[i]->GetSurface();
      for (const VekEdge* edge : folded[i]->GetEdges()) {
        const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(*folded[i]);
        ASSERT_TRUE(span);
        // On the tube, the torn ruling's p-curve may sit a period away from the face it bounds.
        const VekSurParam uv = folded[i]->GetSurface()->NearestPeriodic(span->curve->EvalUV(span->start),
                                                                        folded[i]->Get2DBoundingBox().Middle());
        const VekMathPoint2D image = by_position * VekMathPoint2D(uv.u, uv.v);
        const VekMathPoint point = flat_surface.EvalPoint({image.x, image.y});
        EXPECT_TRUE(std::ranges::any_of(flat[i]->GetVertices(),
                                        [&](const VekVertex* v) { return v->GetPosition().DistanceTo(point) < 1e-6; }))
            << "face " << i << " of " << folded.Size() << " at " << uv.u << " " << uv.v;
      }
    }
    EXPECT_EQ(unfold->GetFaceTransformation2D(0, untouched), 0);
    EXPECT_EQ(unfold->GetFaceTransformation2D(folded.Size() + 1, untouched), 0);
    EXPECT_EQ(untouched, VekMathTransformation2D::Translation({7, 7}));
  }
  VekMathTransformation2D untouched = VekMathTransformation2D::Translation({7, 7});
  EXPECT_EQ(cross->GetTransformation2D(nullptr, untouched), nullptr);
  EXPECT_EQ(cross->GetTransformation2D(tube.GetFaces().front(), untouched), nullptr);
  EXPECT_EQ(untouched, VekMathTransformation2D::Translation({7, 7}));
}

// The Bezier runs by its own parameter, not by length: no affine map of the parameters describes its development.
TEST_F(ShellUnfold, RefusesThePlaneTransformationOfAFreeFormFace) {
  VekBody& sheet = Skin(*ExtrudedBezier(factory, 15));
  Unfold unfold = Create(sheet);
  Run(*unfold);
  VekMathTransformation2D transformation;
  EXPECT_TRUE(
      FailsCleanly([&] { unfold->GetFaceTransformation2D(1, transformation); }, "TopOpInTooComplexOperation_ERR_6139"));
  EXPECT_EQ(transformation, VekMathTransformation2D());
}

// The applied motion takes the pattern that the development lays down onto the one placed at the initial location.
TEST_F(ShellUnfold, TellsTheMotionOntoTheInitialLocation) {
  VekBody& sheet = Skin(*ExtrudedBezier(factory, 15));
  Unfold free = Create(sheet);
  const VekBody& laid = Run(*free);
  VekMathTransformation motion = VekMathTransformation::Translation({1, 2, 3});
  free->GetApplied3DTransformation(motion);
  EXPECT_TRUE(motion.IsIdentity());

  VekVertex* corner = nullptr;
  VekEdge* ruling = nullptr;
  for (VekVertex* vertex : sheet.GetVertices())
    if (vertex->GetPosition().DistanceTo(kOrigin) < 1e-9) corner = vertex;
  for (VekEdge* edge : sheet.GetEdges())
    if (edge->GetMidPoint().DistanceTo({0, 0, 7.5}) < 1e-9) ruling = edge;
  ASSERT_TRUE(corner && ruling);
  Unfold placed = Create(sheet);
  ASSERT_EQ(placed->SetInitialLocation(corner, ruling, nullptr), 0);
  const VekMathPlane target({100, 0, 0}, kY, kZ);
  placed->SetTargetLocation(&target);
  const VekBody& moved = Run(*placed);
  placed->GetApplied3DTransformation(motion);
  EXPECT_FALSE(motion.IsIdentity());
  for (const VekVertex* vertex : laid.GetVertices()) {
    const VekMathPoint image = motion * vertex->GetPosition();
    EXPECT_TRUE(std::ranges::any_of(moved.GetVertices(),
                                    [&](const VekVertex* v) { return v->GetPosition().DistanceTo(image) < 1e-6; }))
        << image.x << " " << image.y << " " << image.z;
  }
}

TEST_F(ShellUnfold, LaysSheetsWhoseRulingsCrossTheirIsoCurvesFlat) {
  const VekMathPlane target({5, 5, 5}, VekMathVector{1, 1, 1});
  for (const SkewShape shape :
       {SkewShape::kShearedBezier, SkewShape::kTangent, SkewShape::kCone, SkewShape::kWarpedPlane}) {
    SCOPED_TRACE(static_cast<int>(shape));
    VekBody& sheet = Skin(*SkewSheet(factory, shape));
    const std::vector<double> folded_sides = FreeEdgeLengths(sheet);
    Unfold unfold = Create(sheet);
    unfold->SetUnfoldLocation(factory.CreatePlane(target), nullptr);
    VekBody& flat = Run(unfold);
    EXPECT_TRUE(LiesIn(flat, target));
    EXPECT_NEAR(Area(flat), Area(sheet), 1e-4 * Area(sheet));
    const std::vector<double> sides = FreeEdgeLengths(flat);
    ASSERT_EQ(sides.size(), folded_sides.size());
    for (std::size_t i = 0; i < sides.size(); ++i) EXPECT_NEAR(sides[i], folded_sides[i], 1e-4);
    ExpectValid(flat);
  }
}

TEST_F(ShellUnfold, RefusesASphere) {
  VekBody& ball = Skin(*factory.CreateSphere(VekMathAxis(kOrigin), 10));
  EXPECT_TRUE(FailsCleanly([&] { Create(ball); }, "TopOpInSurfaceUnfoldImpossible_ERR_7664"));
  VekBody& bowl = Skin(*SkewSheet(factory, SkewShape::kParaboloid));
  EXPECT_TRUE(FailsCleanly([&] { Create(bowl); }, "TopOpInSurfaceUnfoldImpossible_ERR_7664"));
}

}  // namespace
