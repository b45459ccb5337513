#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <korvex/unfold/unfolded_shell_tracking_attribute.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/scope_exit.h>
#include <vek/base/stream.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/replay/replay.h>
#include <vek/topology/tools/body_duplicator.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>
#include <vek/topology/vertex_domain.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "kit/replay.h"
#include "unfold/torn_tube.h"
#include "unfold/unfold_shapes.h"

namespace {

class UnfoldTransfer : public KernelTest {
 protected:
  using Unfold = std::unique_ptr<VekTopShellUnfold>;

  /// The tube of radius 10 and height 20 in two half faces, unfolded torn along its ruling at angle 0.
  Unfold UnfoldTube(VekCylinder*& cylinder) {
    cylinder = factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
    VekBody& tube = Skin(*cylinder);
    tube_ = &tube;
    VekListPtrVekEdge tear;
    for (VekEdge* edge : tube.GetEdges()) {
      if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) tear.Append(edge);
    }
    EXPECT_EQ(tear.Size(), 1);
    Unfold unfold(VekCreateTopShellUnfold(&factory, &top_data, &tube, static_cast<VekListPtrVekFace*>(nullptr), &tear));
    unfold->Run();
    return unfold;
  }

  VekBody& Transfer(VekTopShellUnfold& unfold, VekBody& wire, bool reverse) {
    VekBody* result = nullptr;
    EXPECT_EQ(unfold.RunTransfer(&wire, result, nullptr, reverse), 0);
    if (!result) throw std::runtime_error("no transfer");
    return *result;
  }

  VekBody* tube_ = nullptr;

  /// How far the samples of `wire` get from `reference`.
  static double Deviation(const VekBody& wire, const VekBody& reference) { return MaxDistance(wire, reference, 32); }
};

TEST_F(UnfoldTransfer, CarriesAHelixOfTheTubeToAStraightSegmentAndBack) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  // u is 10 x the angle on a cylinder of radius 10.
  VekPLine& helix_curve = *factory.CreatePLine(*cylinder, {2, 2}, {28, 18});
  VekBody& helix = *VekCreateWire(factory, VekTopData(), {VekSpanOf(helix_curve)});

  VekBody& flat = Transfer(*unfold, helix, false);
  EXPECT_NEAR(Length(flat), 30.52868, 1e-4);
  ASSERT_EQ(flat.GetWires().size(), 1u);
  const VekWire& wire = *flat.GetSingleWire();
  EXPECT_NEAR(wire.GetStartPoint().DistanceTo(wire.GetEndPoint()), 30.52868, 1e-4);  // straight
  EXPECT_LE(Deviation(flat, *unfold->GetResult()), 1e-3);

  VekBody& back = Transfer(*unfold, flat, true);
  EXPECT_LE(Deviation(back, helix), 1e-3);
  EXPECT_LE(Deviation(helix, back), 1e-3);
}

TEST_F(UnfoldTransfer, CarriesTheFlatDiagonalOntoTheBezierSheet) {
  VekBody& sheet = Skin(*ExtrudedBezier(factory, 15));
  Unfold unfold(
      VekCreateTopShellUnfold(&factory, &top_data, &sheet, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
  VekBody& flat = unfold->RunForResult();
  // The two corners farthest apart.
  const std::vector<VekVertex*> corners = flat.GetVertices();
  VekMathPoint a, b;
  for (const VekVertex* p : corners)
    for (const VekVertex* q : corners)
      if (p->GetPosition().DistanceTo(q->GetPosition()) > a.DistanceTo(b)) {
        a = p->GetPosition();
        b = q->GetPosition();
      }
  VekBody& diagonal = Line(a, b);
  VekBody& carried = Transfer(*unfold, diagonal, true);
  EXPECT_NEAR(Length(carried), 36.01991, 1e-3);
  EXPECT_LE(Deviation(carried, sheet), 1e-3);
}

TEST_F(UnfoldTransfer, CarriesWiresOverSheetsWhoseRulingsCrossTheirIsoCurves) {
  for (const SkewShape shape : {SkewShape::kShearedBezier, SkewShape::kTangent}) {
    SCOPED_TRACE(static_cast<int>(shape));
    VekNurbsSurface& surface = *SkewSheet(factory, shape);
    VekBody& sheet = Skin(surface);
    Unfold unfold(
        VekCreateTopShellUnfold(&factory, &top_data, &sheet, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
    VekBody& flat = unfold->RunForResult();
    // A curve across the sheet keeps its length on the pattern, and comes back onto itself.
    VekPLine& across = *factory.CreatePLine(surface, {0.1, 0.2}, {0.9, 0.8});
    VekBody& curve = *VekCreateWire(factory, VekTopData(), {VekSpanOf(across)});
    VekBody& laid = Transfer(*unfold, curve, false);
    EXPECT_NEAR(Length(laid), Length(curve), 1e-4);
    EXPECT_LE(Deviation(laid, flat), 1e-3);
    VekBody& back = Transfer(*unfold, laid, true);
    EXPECT_LE(Deviation(back, curve), 1e-3);
    EXPECT_LE(Deviation(curve, back), 1e-3);
    // The straight segment between its ends goes onto the sheet as a curve of the same length.
    const VekWire& wire = *laid.GetSingleWire();
    VekBody& segment = Line(wire.GetStartPoint(), wire.GetEndPoint());
    VekBody& geodesic = Transfer(*unfold, segment, true);
    EXPECT_NEAR(Length(geodesic), Length(segment), 1e-4);
    EXPECT_LE(Deviation(geodesic, sheet), 1e-3);
  }
}

// A closed wire across the tear opens there and starts there; an open one that would fall in two pieces is refused.
TEST_F(UnfoldTransfer, OpensAClosedWireAtTheTearAndRefusesAnOpenOneAcrossIt) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  const VekMathPlane level({0, 0, 10}, kX, kY);
  VekBody& ring = Chain({Arc(level, 10, 1, 1 + kPi), Arc(level, 10, 1 + kPi, 1 + 2 * kPi)});
  VekBody& flat = Transfer(*unfold, ring, false);
  ASSERT_EQ(flat.GetWires().size(), 1u);
  const VekWire& line = *flat.GetSingleWire();
  EXPECT_FALSE(line.IsClosed());
  EXPECT_NEAR(line.GetLength(), 20 * kPi, 1e-4);
  EXPECT_NEAR(line.GetStartPoint().DistanceTo(line.GetEndPoint()), 20 * kPi, 1e-4);

  VekPLine& across = *factory.CreatePLine(*cylinder, {-5, 2}, {5, 18});
  VekBody& helix = *VekCreateWire(factory, VekTopData(), {VekSpanOf(across)});
  VekBody* result = nullptr;
  EXPECT_TRUE(FailsCleanly([&] { unfold->RunTransfer(&helix, result, nullptr, 0); }, "TopOpIntInvalidInput"));
}

// Narrow rectangles fit their flat images turned half a turn as well as straight; the service built from the bodies
// alone must still carry the wire whole.
TEST_F(UnfoldTransfer, CarriesAWireAcrossManySymmetricFacesOfAServiceMadeFromTheBodies) {
  const Points bezier = {{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}};
  VekBody& sheet = Extrude(Cut(Bezier(bezier), 12), {0, 0, 15});
  Unfold unfold(
      VekCreateTopShellUnfold(&factory, &top_data, &sheet, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
  VekBody& flat = unfold->RunForResult();
  VekBody& section = Cut(Moved(Bezier(bezier), VekMathVector(0, 0, 7.5)), 55);
  VekBody& carried = Transfer(*unfold, section, false);
  EXPECT_EQ(carried.GetWires().size(), 1u);
  EXPECT_NEAR(Length(carried), kBezierLength, 1e-3);

  const std::unique_ptr<VekTopShellUnfoldTransfer> service(
      VekCreateTopShellUnfoldTransfer(&factory, &top_data, &sheet, &flat, {}, {}));
  VekBody* again = nullptr;
  ASSERT_EQ(service->RunTransfer(&section, again, nullptr, 0), 0);
  EXPECT_LE(MaxDistance(*again, carried, 16), 1e-3);

  // Uncleaned, the carried wire keeps a piece for each edge on each face, and its journal follows the wire: each
  // piece from its input edge, the folded face it lay on and that face's flat image; the ends from the input's ends.
  service->SetClean(0);
  VekNoxJournalList log;
  VekBody* pieces = nullptr;
  ASSERT_EQ(service->RunTransfer(&section, pieces, &log, 0), 0);
  const std::vector<VekEdge*> given = section.GetEdges(), made = pieces->GetEdges();
  const std::vector<VekFace*> folded_faces = sheet.GetFaces(), flat_faces = flat.GetFaces();
  ASSERT_GE(made.size(), given.size());
  std::vector<std::pair<long, long>> steps;
  for (const VekNoxJournalItem* item : log.GetItems()) {
    ASSERT_EQ(item->GetLastObjects().size(), 1u);
    const std::vector<VekGeometry*> from = item->GetFirstObjects();
    if (item->GetLastObjects().front()->As<VekVertex>()) {
      EXPECT_EQ(item->GetType(), VekJournalItemType::kModification);
      continue;
    }
    ASSERT_EQ(from.size(), 3u);
    const auto* folded_face = from[1]->As<VekFace>();
    const auto* flat_face = from[2]->As<VekFace>();
    ASSERT_TRUE(folded_face && flat_face);
    const long at = std::ranges::find(folded_faces, folded_face) - folded_faces.begin();
    ASSERT_LT(at, static_cast<long>(folded_faces.size()));
    VekListPtrVekCell images;
    EXPECT_EQ(unfold->GetCellImage(folded_faces[at], images, 0), 0);
    EXPECT_EQ(images, VekListPtrVekCell({const_cast<VekFace*>(flat_face)}));
    steps.emplace_back(std::ranges::find(given, from.front()) - given.begin(),
                       std::ranges::find(made, item->GetLastObjects().front()) - made.begin());
  }
  const VekWire& input = *section.GetSingleWire();
  EXPECT_EQ(log.FindFirsts<VekVertex>(*pieces->GetSingleWire()->GetStartVertex()),
            std::vector<VekVertex*>{input.GetStartVertex()});
  EXPECT_EQ(log.FindFirsts<VekVertex>(*pieces->GetSingleWire()->GetEndVertex()),
            std::vector<VekVertex*>{input.GetEndVertex()});
  ASSERT_EQ(steps.size(), made.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].second, static_cast<long>(i));
    if (i > 0) {
      EXPECT_GE(steps[i].first, steps[i - 1].first);
    }
  }
  EXPECT_EQ(steps.back().first, static_cast<long>(given.size()) - 1);
}

// A wire drawn along the tube's bottom circle, over the border between its halves, lands on the pattern's own bottom
// edges: its edges run on their curves, 10 x the angle long.
TEST_F(UnfoldTransfer, CarriesThroughThePlaneTransformationTable) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  VekListPtrVekFace folded, flat_faces;
  unfold->GetFacesInAssembleOrder(folded, flat_faces);
  const VekMathTransformation2D* table = unfold->GetTransformation2DTable();
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < folded.Size(); ++i) {
    VekMathTransformation2D entry;
    ASSERT_EQ(unfold->GetFaceTransformation2D(i + 1, entry), 1);
    EXPECT_EQ(table[i], entry);
    // u is the arc length round the tube and v the height: both are lengths on the flat face too.
    EXPECT_TRUE(entry.IsIsometry(1e-9));
  }
  VekBody& helix =
      *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePLine(*cylinder, {2, 2}, {28, 18}))});
  VekBody& flat = *unfold->GetResult();
  const std::unique_ptr<VekTopShellUnfoldTransfer> service(
      VekCreateTopShellUnfoldTransfer(&factory, &top_data, tube_, &flat, folded, flat_faces));
  const auto carry = [&](const VekMathTransformation2D* by) {
    service->SetTransformation2DTable(by);
    VekBody* result = nullptr;
    EXPECT_EQ(service->RunTransfer(&helix, result, nullptr, 0), 0);
    if (!result || !result->GetSingleWire()) throw std::runtime_error("no single wire");
    return result->GetSingleWire();
  };
  const VekWire& straight = *carry(table);
  EXPECT_NEAR(straight.GetStartPoint().DistanceTo(straight.GetEndPoint()), 30.52868, 1e-4);

  // The table is what places the images: shifted by 3 along the flat faces' first parameter, so is the segment.
  std::vector<VekMathTransformation2D> shifted(table, table + folded.Size());
  for (VekMathTransformation2D& entry : shifted) entry = VekMathTransformation2D::Translation({3, 0}) * entry;
  const VekWire& moved = *carry(shifted.data());
  EXPECT_NEAR(moved.GetStartPoint().DistanceTo(straight.GetStartPoint()), 3, 1e-4);
  EXPECT_NEAR(moved.GetEndPoint().DistanceTo(straight.GetEndPoint()), 3, 1e-4);
  EXPECT_NEAR(moved.GetStartPoint().DistanceTo(moved.GetEndPoint()), 30.52868, 1e-4);

  // A table that stretches the parameters is no development of the faces.
  std::vector<VekMathTransformation2D> stretched(table, table + folded.Size());
  for (VekMathTransformation2D& entry : stretched) entry = VekMathTransformation2D::Scaling({0, 0}, 2) * entry;
  EXPECT_TRUE(FailsCleanly([&] { carry(stretched.data()); }, "TopOpIntInvalidInput"));

  // The recording keeps the table: the rerun lays the shifted segment again.
  service->SetTransformation2DTable(shifted.data());
  std::string bytes;
  {
    const VekNoxReplayRecord recording;
    VekBody* result = nullptr;
    service->RunTransfer(&helix, result, nullptr, 0);
    bytes = recording.GetBytes();
  }
  EXPECT_TRUE(ReplaysEqual(bytes));
  EXPECT_NE(VekReplay(bytes).log.find("Transfo2D table associated to each couple of faces"), std::string::npos);
  const std::unique_ptr<VekNoxOperator> loaded = VekLoadRecording(bytes);
  auto& again = dynamic_cast<VekTopOperator&>(*loaded);
  ASSERT_EQ(again.Run(), 0);
  const VekWire& rerun = *again.GetResult()->GetSingleWire();
  EXPECT_NEAR(rerun.GetStartPoint().DistanceTo(moved.GetStartPoint()), 0, 1e-6);
  EXPECT_NEAR(rerun.GetEndPoint().DistanceTo(moved.GetEndPoint()), 0, 1e-6);
}

TEST_F(UnfoldTransfer, HasNoTableWhenAFacesDevelopmentBendsItsParameterLines) {
  VekBody& sheet = Skin(*ExtrudedBezier(factory, 15));
  Unfold unfold(
      VekCreateTopShellUnfold(&factory, &top_data, &sheet, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
  EXPECT_EQ(unfold->GetTransformation2DTable(), nullptr);  // before the run
  unfold->Run();
  EXPECT_EQ(unfold->GetTransformation2DTable(), nullptr);
}

/// An untorn strip: a quarter of the tube of radius 10 and height 20, from angle 0 to pi / 2, and the plane 20 x 20
/// that goes on from it along y = 10, laid flat without a tear.
class AlongShellEdges : public UnfoldTransfer {
 protected:
  AlongShellEdges() {
    strip = &Sew({Extrude(Arc(kOrigin, 10, kPi / 2), {0, 0, 20}), Extrude(Line({0, 10, 0}, {-20, 10, 0}), {0, 0, 20})});
    for (VekFace* face : strip->GetFaces()) (face->GetSurface()->As<VekPlane>() ? plane : curved) = face;
    unfold.reset(
        VekCreateTopShellUnfold(&factory, &top_data, strip, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
    flat = &unfold->RunForResult();
  }

  /// The service between the strip and its pattern at a kernel level, without cleaning.
  std::unique_ptr<VekTopShellUnfoldTransfer> ServiceAt(short level = kVekNewestLevel) {
    VekTopData data = top_data;
    data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    std::unique_ptr<VekTopShellUnfoldTransfer> service(
        VekCreateTopShellUnfoldTransfer(&factory, &data, strip, flat, {}, {}));
    service->SetClean(0);
    return service;
  }

  /// The one flat image of a cell of the strip.
  VekCell* ImageOf(VekCell& cell) {
    VekListPtrVekCell images;
    EXPECT_EQ(unfold->GetCellImage(&cell, images, 0), 0);
    EXPECT_EQ(images.Size(), 1);
    return images.IsEmpty() ? nullptr : images[1];
  }
  VekEdge& EdgeAt(const VekMathPoint& middle) { return *EdgesAt(*strip, {middle})[1]; }
  VekVertex& VertexAt(const VekMathPoint& position) {
    for (VekVertex* vertex : strip->GetVertices())
      if (vertex->GetPosition().DistanceTo(position) < 1e-9) return *vertex;
    throw std::runtime_error("no such vertex");
  }

  VekBody* strip = nullptr;
  VekFace* curved = nullptr;
  VekFace* plane = nullptr;
  Unfold unfold;
  VekBody* flat = nullptr;
};

// A wire along the strip's edges, over part of the bottom arc, up the edge between the faces and over part of the
// top of the plane, lies on the pattern's own edges, at the same stretches of them.
TEST_F(AlongShellEdges, CarriesAWireAlongTheShellsEdgesOntoThePatternsEdges) {
  const double s = std::sqrt(0.5);
  VekBody& wire = Chain({Arc(VekMathPlane(kOrigin, kX, kY), 10, 0.25, kPi / 2), Line({0, 10, 0}, {0, 10, 20}),
                         Line({0, 10, 20}, {-12, 10, 20})});
  ASSERT_EQ(wire.GetEdges().size(), 3u);
  VekEdge& bottom_arc = EdgeAt({10 * s, 10 * s, 0});
  VekEdge& between = EdgeAt({0, 10, 10});
  VekEdge& top_line = EdgeAt({-10, 10, 20});
  ASSERT_EQ(between.GetFaces(*strip).size(), 2u);
  VekNoxJournalList log;
  VekBody* carried = nullptr;
  ASSERT_EQ(ServiceAt()->RunTransfer(&wire, carried, &log, 0), 0);
  ASSERT_NE(carried, nullptr);
  ASSERT_NE(carried->GetSingleWire(), nullptr);
  const double length = 10 * (kPi / 2 - 0.25) + 20 + 12;
  EXPECT_NEAR(Length(*carried), length, 1e-9);
  EXPECT_LE(Deviation(*carried, *flat), 1e-9);
  const std::vector<VekEdge*> edges = carried->GetSingleWire()->GetEdges();
  ASSERT_EQ(edges.size(), 3u);
  // Each lies on the curve of the pattern's image of its shell edge, and names its input edge and one face: the face
  // of a border, the second face of the edge between two.
  const std::vector<VekEdge*> inputs = wire.GetSingleWire()->GetEdges();
  const std::array<VekEdge*, 3> along = {&bottom_arc, &between, &top_line};
  const std::array<VekFace*, 3> named = {curved, between.GetFaces(*strip)[1], plane};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(edges[i]->GetRefSpan().curve, ImageOf(*along[i])->As<VekEdge>()->GetRefSpan().curve);
    EXPECT_EQ(log.FindFirsts<VekEdge>(*edges[i]), std::vector<VekEdge*>{inputs[i]});
    EXPECT_EQ(log.FindFirsts<VekFace>(*edges[i]), std::vector<VekFace*>{named[i]});
    // Uncleaned, it lies on the flat face whose edge it runs along: of a border, the image of its face; of the edge
    // between the faces, the image of its first face, which shares that edge with the other image.
    VekFace* face = i == 1 ? between.GetFaces(*strip)[0] : named[i];
    EXPECT_EQ(edges[i]->GetSupports(), std::vector<VekCell*>{ImageOf(*face)});
  }
  // The stretches start 2.5 along the bottom from the image of its corner at angle 0, and end 12 along the top from
  // the image of the corner between the faces.
  const VekWire& laid = *carried->GetSingleWire();
  const auto image_of = [&](const VekMathPoint& corner) {
    return ImageOf(VertexAt(corner))->As<VekVertex>()->GetPosition();
  };
  EXPECT_NEAR(laid.GetStartPoint().DistanceTo(image_of({10, 0, 0})), 2.5, 1e-9);
  EXPECT_NEAR(laid.GetEndPoint().DistanceTo(image_of({0, 10, 20})), 12, 1e-9);
  EXPECT_NEAR(laid.GetEndPoint().DistanceTo(image_of({-20, 10, 20})), 8, 1e-9);

  // Reversed, the wire takes the same stretches the other way.
  VekBody* back_way = nullptr;
  ASSERT_EQ(ServiceAt()->RunTransfer(&Reversed(wire), back_way, nullptr, 0), 0);
  EXPECT_NEAR(back_way->GetSingleWire()->GetStartPoint().DistanceTo(laid.GetEndPoint()), 0, 1e-9);
  EXPECT_NEAR(back_way->GetSingleWire()->GetEndPoint().DistanceTo(laid.GetStartPoint()), 0, 1e-9);
  for (const VekEdge* edge : back_way->GetEdges()) {
    const VekCurve* curve = edge->GetRefSpan().curve;
    EXPECT_TRUE(std::ranges::any_of(
        along, [&](VekEdge* e) { return ImageOf(*e)->As<VekEdge>()->GetRefSpan().curve == curve; }));
  }

  // Older levels carry each piece as a curve of its face, except within the service windows that had the change.
  for (const short level :
       {short(VekNoxVersionLevel_ShellUnfoldWireTransfer_ZELK_IR210117 - 1), short(VekNoxVersionLevel_NoxR21SP5HF1)}) {
    SCOPED_TRACE(level);
    VekBody* again = nullptr;
    ASSERT_EQ(ServiceAt(level)->RunTransfer(&wire, again, nullptr, 0), 0);
    EXPECT_NEAR(Length(*again), length, 1e-6);
    EXPECT_LE(Deviation(*again, *flat), 1e-6);
    const bool in_window = level == VekNoxVersionLevel_NoxR21SP5HF1;
    for (const VekEdge* edge : again->GetEdges()) {
      const VekCurve* curve = edge->GetRefSpan().curve;
      EXPECT_EQ(std::ranges::any_of(flat->GetEdges(), [&](const VekEdge* e) { return e->GetRefSpan().curve == curve; }),
                in_window);
    }
  }
}

// A closed wire round the strip's border comes out closed round the pattern's border, each edge on the curve of the
// image of its shell edge and journalled from its own input edge.
TEST_F(AlongShellEdges, CarriesAClosedWireRoundTheBorderOntoThePatternsBorder) {
  const VekMathPlane bottom(kOrigin, kX, kY), top({0, 0, 20}, kX, kY);
  VekBody& loop =
      Chain({Arc(bottom, 10, 0, kPi / 2), Line({0, 10, 0}, {-20, 10, 0}), Line({-20, 10, 0}, {-20, 10, 20}),
             Line({-20, 10, 20}, {0, 10, 20}), Reversed(Arc(top, 10, 0, kPi / 2)), Line({10, 0, 20}, {10, 0, 0})});
  ASSERT_TRUE(loop.GetSingleWire()->IsClosed());
  const std::array<VekMathPoint, 6> middles = {VekMathPoint(10 * std::sqrt(0.5), 10 * std::sqrt(0.5), 0),
                                               VekMathPoint(-10, 10, 0),
                                               VekMathPoint(-20, 10, 10),
                                               VekMathPoint(-10, 10, 20),
                                               VekMathPoint(10 * std::sqrt(0.5), 10 * std::sqrt(0.5), 20),
                                               VekMathPoint(10, 0, 10)};
  VekNoxJournalList log;
  VekBody* carried = nullptr;
  ASSERT_EQ(ServiceAt()->RunTransfer(&loop, carried, &log, 0), 0);
  ASSERT_NE(carried->GetSingleWire(), nullptr);
  EXPECT_TRUE(carried->GetSingleWire()->IsClosed());
  EXPECT_NEAR(Length(*carried), 2 * (5 * kPi + 20) + 40, 1e-9);
  const std::vector<VekEdge*> edges = carried->GetSingleWire()->GetEdges(), inputs = loop.GetSingleWire()->GetEdges();
  ASSERT_EQ(edges.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(edges[i]->GetRefSpan().curve, ImageOf(EdgeAt(middles[i]))->As<VekEdge>()->GetRefSpan().curve);
    EXPECT_EQ(log.FindFirsts<VekEdge>(*edges[i]), std::vector<VekEdge*>{inputs[i]});
  }
}

// The unfold's own transfer hands a wire over as it was carried, uncleaned: along the strip's edges it lies on the
// pattern's own edge curves.
TEST_F(AlongShellEdges, CarriesAWireAlongTheShellsEdgesUncleanedThroughTheUnfold) {
  VekBody& wire = Chain({Line({0, 10, 3}, {0, 10, 20}), Line({0, 10, 20}, {-12, 10, 20})});
  VekBody* carried = nullptr;
  ASSERT_EQ(unfold->RunTransfer(&wire, carried, nullptr, 0), 0);
  ASSERT_NE(carried->GetSingleWire(), nullptr);
  EXPECT_NEAR(Length(*carried), 17 + 12, 1e-9);
  const std::vector<VekEdge*> edges = carried->GetSingleWire()->GetEdges();
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0]->GetRefSpan().curve, ImageOf(EdgeAt({0, 10, 10}))->As<VekEdge>()->GetRefSpan().curve);
  EXPECT_EQ(edges[1]->GetRefSpan().curve, ImageOf(EdgeAt({-10, 10, 20}))->As<VekEdge>()->GetRefSpan().curve);
}

// When only some of its edges run along the shell's edges, the whole wire goes face by face: on curves of its own,
// each edge journalled from its input edge, the folded face and its flat image.
TEST_F(AlongShellEdges, CarriesAWirePartlyInsideAFaceFaceByFace) {
  VekBody& wire = Chain({Arc(VekMathPlane(kOrigin, kX, kY), 10, 0.25, kPi / 2), Line({0, 10, 0}, {-15, 10, 12})});
  VekNoxJournalList log;
  VekBody* carried = nullptr;
  ASSERT_EQ(ServiceAt()->RunTransfer(&wire, carried, &log, 0), 0);
  ASSERT_NE(carried->GetSingleWire(), nullptr);
  EXPECT_NEAR(Length(*carried), 10 * (kPi / 2 - 0.25) + std::hypot(15.0, 12.0), 1e-6);
  EXPECT_LE(Deviation(*carried, *flat), 1e-6);
  const std::vector<VekEdge*> edges = carried->GetSingleWire()->GetEdges();
  ASSERT_EQ(edges.size(), 2u);
  const std::vector<VekEdge*> inputs = wire.GetSingleWire()->GetEdges();
  const std::array<VekFace*, 2> faces = {curved, plane};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const VekCurve* curve = edges[i]->GetRefSpan().curve;
    EXPECT_FALSE(
        std::ranges::any_of(flat->GetEdges(), [&](const VekEdge* e) { return e->GetRefSpan().curve == curve; }));
    EXPECT_EQ(log.FindFirsts<VekEdge>(*edges[i]), std::vector<VekEdge*>{inputs[i]});
    std::vector<VekFace*> named = log.FindFirsts<VekFace>(*edges[i]);
    std::vector<VekFace*> expected = {faces[i], ImageOf(*faces[i])->As<VekFace>()};
    std::ranges::sort(named);
    std::ranges::sort(expected);
    EXPECT_EQ(named, expected);
  }
}

// On a flat shell turned over, a border edge is matched with the edge at the mirrored place of its flat face's
// boundary. Turning the shell over keeps each face's boundary walk, so that place holds another edge, which the wire
// does not land on: the wire goes face by face, as long and on the pattern. Below the orientation fix the same place
// is taken, which is the image here.
TEST_F(AlongShellEdges, GoesFaceByFaceWhereTheMirroredPlaceOfATurnedOverFaceIsNoImage) {
  VekBody& turned = *VekSmartBodyDuplicator::Duplicate(*flat);
  turned.Unfreeze();
  turned.GetShells().front()->Reverse();
  turned.Complete();
  const std::vector<VekFace*> flat_faces = flat->GetFaces(), turned_faces = turned.GetFaces();
  VekListPtrVekFace folded_list, turned_list;
  for (VekFace* face : {curved, plane}) {
    const auto at = std::ranges::find(flat_faces, ImageOf(*face)->As<VekFace>()) - flat_faces.begin();
    folded_list.Append(face);
    turned_list.Append(turned_faces[static_cast<std::size_t>(at)]);
    EXPECT_NE(face->GetOrientationIn(*strip), turned_list[turned_list.Size()]->GetOrientationIn(turned));
  }
  VekBody& wire = Arc(VekMathPlane(kOrigin, kX, kY), 10, 0.25, kPi / 2);
  for (const short level :
       {short(kVekNewestLevel), short(VekNoxVersionLevel_ShellUnfold_WireTransfer_OrientationFix - 1)}) {
    SCOPED_TRACE(level);
    VekTopData data = top_data;
    data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    const std::unique_ptr<VekTopShellUnfoldTransfer> service(
        VekCreateTopShellUnfoldTransfer(&factory, &data, strip, &turned, folded_list, turned_list));
    service->SetClean(0);
    VekBody* carried = nullptr;
    ASSERT_EQ(service->RunTransfer(&wire, carried, nullptr, 0), 0);
    EXPECT_NEAR(Length(*carried), 10 * (kPi / 2 - 0.25), 1e-6);
    EXPECT_LE(Deviation(*carried, turned), 1e-6);
    ASSERT_EQ(carried->GetEdges().size(), 1u);
    const VekCurve* curve = carried->GetEdges().front()->GetRefSpan().curve;
    EXPECT_EQ(std::ranges::any_of(turned.GetEdges(), [&](const VekEdge* e) { return e->GetRefSpan().curve == curve; }),
              level != kVekNewestLevel);
  }
}

// A free-form border laid straight keeps its lengths but not its parameter: a stretch of it lands on the flat edge's
// own curve as far along it as it lies along the folded edge.
TEST_F(UnfoldTransfer, CarriesAStretchOfAFreeFormBorderOntoTheSameLengthsOfItsFlatEdge) {
  for (const bool rulings_in_u : {false, true}) {
    SCOPED_TRACE(rulings_in_u);
    VekBody& sheet = Skin(*ExtrudedBezier(factory, 15, rulings_in_u));
    Unfold unfold(
        VekCreateTopShellUnfold(&factory, &top_data, &sheet, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
    VekBody& flat = unfold->RunForResult();
    const auto image_of = [&](VekCell& cell) {
      VekListPtrVekCell images;
      EXPECT_EQ(unfold->GetCellImage(&cell, images, 0), 0);
      EXPECT_EQ(images.Size(), 1);
      return images[1];
    };
    VekEdge& bottom = *EdgesAt(sheet, {VekMathPoint(15, 0, 0)})[1];
    const VekCurveSpan span = bottom.GetRefSpan();
    const VekCrvLimits limits = span.GetLimits();
    const VekMathPoint low_end = span.curve->EvalPoint(limits.low);
    VekVertex* corner = bottom.GetStartVertex();
    if (corner->GetPosition().DistanceTo(low_end) > 1e-9) corner = bottom.GetEndVertex();
    const VekMathPoint flat_corner = image_of(*corner)->As<VekVertex>()->GetPosition();
    VekNoxJournalList log;
    for (const auto& [from, to] : {std::pair(0.2, 0.7), std::pair(0.02, 0.95)}) {
      SCOPED_TRACE(from);
      const double a = limits.At(from), b = limits.At(to);
      VekBody& stretch = *VekCreateWire(factory, VekTopData(), {VekCurveSpan{span.curve, a, b, 1}});
      const std::unique_ptr<VekTopShellUnfoldTransfer> service(
          VekCreateTopShellUnfoldTransfer(&factory, &top_data, &sheet, &flat, {}, {}));
      service->SetClean(0);
      VekBody* carried = nullptr;
      ASSERT_EQ(service->RunTransfer(&stretch, carried, &log, 0), 0);
      ASSERT_EQ(carried->GetEdges().size(), 1u);
      const VekEdge& edge = *carried->GetEdges().front();
      EXPECT_EQ(edge.GetRefSpan().curve, image_of(bottom)->As<VekEdge>()->GetRefSpan().curve);
      EXPECT_EQ(log.FindFirsts<VekEdge>(edge), stretch.GetEdges());
      EXPECT_EQ(log.FindFirsts<VekFace>(edge), sheet.GetFaces());
      // The border lies straight on the pattern, so each end is as far from the corner's image as along the border.
      const double start_length = VekCrvLength(*span.curve, {limits.low, a});
      const double end_length = VekCrvLength(*span.curve, {limits.low, b});
      EXPECT_NEAR(carried->GetSingleWire()->GetStartPoint().DistanceTo(flat_corner), start_length, 1e-9);
      EXPECT_NEAR(carried->GetSingleWire()->GetEndPoint().DistanceTo(flat_corner), end_length, 1e-9);
      EXPECT_NEAR(Length(*carried), end_length - start_length, 1e-9);
    }
  }
}

// On a torn shell a torn edge has two flat images, so a wire along the tube's edges goes face by face: the same
// geometry within the resolution, on curves of its own, journalled from the folded face and its flat image.
TEST_F(UnfoldTransfer, CarriesAWireAlongTheEdgesOfATornShellFaceByFace) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  const VekBody& flat = *unfold->GetResult();
  VekBody& arc = Arc(VekMathPlane(kOrigin, kX, kY), 10, 2.5, 4);
  const std::unique_ptr<VekTopShellUnfoldTransfer> service(
      VekCreateTopShellUnfoldTransfer(&factory, &top_data, tube_, const_cast<VekBody*>(&flat), {}, {}));
  service->SetClean(0);
  VekNoxJournalList log;
  VekBody* carried = nullptr;
  ASSERT_EQ(service->RunTransfer(&arc, carried, &log, 0), 0);
  ASSERT_NE(carried, nullptr);
  EXPECT_NEAR(Length(*carried), 15, 1e-6);
  ASSERT_EQ(carried->GetWires().size(), 1u);
  const std::vector<VekEdge*> edges = carried->GetSingleWire()->GetEdges();
  ASSERT_EQ(edges.size(), 2u);  // one on each half
  EXPECT_LE(Deviation(*carried, flat), 1e-6);
  // The half over angles 0 to pi has y >= 0: the arc starts on it.
  VekFace* upper = nullptr;
  VekFace* lower = nullptr;
  for (VekFace* face : tube_->GetFaces()) (face->GetBoundingBox().GetLow().y > -1e-6 ? upper : lower) = face;
  const std::array<VekFace*, 2> faces = {upper, lower};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const VekCurve* curve = edges[i]->GetRefSpan().curve;
    EXPECT_FALSE(
        std::ranges::any_of(flat.GetEdges(), [&](const VekEdge* e) { return e->GetRefSpan().curve == curve; }));
    EXPECT_EQ(log.FindFirsts<VekEdge>(*edges[i]), std::vector<VekEdge*>{arc.GetEdges().front()});
    VekListPtrVekCell images;
    ASSERT_EQ(unfold->GetCellImage(faces[i], images, 0), 0);
    std::vector<VekFace*> named = log.FindFirsts<VekFace>(*edges[i]);
    std::vector<VekFace*> expected = {faces[i], images[1]->As<VekFace>()};
    std::ranges::sort(named);
    std::ranges::sort(expected);
    EXPECT_EQ(named, expected);
  }
}

class AlongTear : public TornTube {};

// A piece along the tear has an image on each copy of it. The wire keeps the one on the side of the face it goes
// into or comes from, wherever the piece stands in it: first, last, or first of a closed wire.
TEST_F(AlongTear, CarriesAPieceAlongTheTearOntoTheCopyOfTheFaceBesideIt) {
  for (const bool into_lower : {false, true}) {
    // The tear is at u = 0 on the upper half and at u = 20 pi on the lower one.
    const double at = into_lower ? 20 * kPi : 0, inward = into_lower ? -5 : 5;
    VekFace* face = into_lower ? lower : upper;
    const VekCurveSpan along = VekSpanOf(*factory.CreatePLine(*cylinder, {at, 2}, {at, 10}));
    const VekCurveSpan into = VekSpanOf(*factory.CreatePLine(*cylinder, {at, 10}, {at + inward, 15}));
    const VekCurveSpan back = VekSpanOf(*factory.CreatePLine(*cylinder, {at + inward, 15}, {at, 2}));
    VekBody& open = *VekCreateWire(factory, VekTopData(), {along, into});
    VekBody& closed = *VekCreateWire(factory, VekTopData(), {along, into, back});
    const double open_length = 8 + std::hypot(5.0, 5.0);
    const struct {
      VekBody* wire;
      double length;
    } cases[] = {{&open, open_length}, {&Reversed(open), open_length}, {&closed, open_length + std::hypot(5.0, 13.0)}};
    for (const auto& [wire, length] : cases) {
      SCOPED_TRACE(testing::Message() << (into_lower ? "lower " : "upper ") << length << " "
                                      << (wire == &open ? "forwards" : "backwards or closed"));
      VekNoxJournalList log;
      VekBody* carried = nullptr;
      ASSERT_EQ(ServiceAt(kVekNewestLevel, false)->RunTransfer(wire, carried, &log, 0), 0);
      ASSERT_EQ(carried->GetWires().size(), 1u);
      EXPECT_EQ(carried->GetSingleWire()->IsClosed(), wire == &closed);
      EXPECT_NEAR(Length(*carried), length, 1e-9);
      EXPECT_LE(MaxDistance(*carried, *flat, 32), 1e-9);
      // Every piece, the one along the tear included, is carried from the face beside it onto that face's image.
      std::vector<VekFace*> expected = {face, ImageOf(face)};
      std::ranges::sort(expected);
      for (const VekEdge* edge : carried->GetEdges()) {
        std::vector<VekFace*> named = log.FindFirsts<VekFace>(*edge);
        std::ranges::sort(named);
        EXPECT_EQ(named, expected);
      }
    }
  }
}

// Before the transfer service, the unfold carried each laid edge through the plane transformation of its face.
TEST_F(UnfoldTransfer, CarriesThroughThePlaneTransformationsAtOlderLevels) {
  VekTopData older = top_data;
  older.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_UnfoldTransfer_EdgeOnTear - 1));
  VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
  VekBody& tube = Skin(cylinder);
  VekListPtrVekEdge tear;
  for (VekEdge* edge : tube.GetEdges()) {
    if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) tear.Append(edge);
  }
  Unfold unfold(VekCreateTopShellUnfold(&factory, &older, &tube, static_cast<VekListPtrVekFace*>(nullptr), &tear));
  VekBody& flat = unfold->RunForResult();
  // The helix over both halves of the tube is carried straight, 30.52868 long, and back onto itself.
  VekBody& helix = *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePLine(cylinder, {2, 2}, {58, 18}))});
  VekNoxJournalList log;
  VekBody* laid = nullptr;
  {
    const VekTraceCapture capture;
    ASSERT_EQ(unfold->RunTransfer(&helix, laid, &log, 0), 0);
    EXPECT_NE(capture.GetText().find("Cleaning not done, operator fails"), std::string::npos);
  }
  const double length = std::hypot(56.0, 16.0);
  EXPECT_NEAR(Length(*laid), length, 1e-4);
  ASSERT_EQ(laid->GetWires().size(), 1u);
  // Left as laid, uncleaned: cut where the helix passes from one half of the tube to the other.
  EXPECT_EQ(laid->GetEdges().size(), 2u);
  EXPECT_NEAR(laid->GetSingleWire()->GetStartPoint().DistanceTo(laid->GetSingleWire()->GetEndPoint()), length, 1e-4);
  EXPECT_LE(Deviation(*laid, flat), 1e-6);
  for (const VekEdge* edge : laid->GetEdges())
    EXPECT_EQ(log.FindFirsts<VekEdge>(*edge), std::vector<VekEdge*>{helix.GetEdges().front()});
  VekBody* back = nullptr;
  ASSERT_EQ(unfold->RunTransfer(laid, back, nullptr, 1), 0);
  EXPECT_LE(Deviation(*back, helix), 1e-3);
  EXPECT_LE(Deviation(helix, *back), 1e-3);

  // A free-form face has no plane transformation, so no wire crosses it at those levels.
  VekBody& sheet = Skin(*ExtrudedBezier(factory, 15));
  Unfold bezier(VekCreateTopShellUnfold(&factory, &older, &sheet, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
  bezier->Run();
  VekBody& section = Moved(Bezier({{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}}), VekMathVector(0, 0, 7.5));
  VekBody* none = nullptr;
  EXPECT_TRUE(
      FailsCleanly([&] { bezier->RunTransfer(&section, none, nullptr, 0); }, "TopOpInTooComplexOperation_ERR_6139"));
  VekBody& far = Line({60, 0, 5}, {60, 10, 5});
  EXPECT_TRUE(FailsCleanly([&] { unfold->RunTransfer(&far, none, nullptr, 0); }, "TopOpInLayDownNotOnSkin_ERR_6450"));
  // A list that fails on its second wire keeps nothing of the first.
  VekListPtrVekBody results;
  EXPECT_TRUE(FailsCleanly(
      [&] {
        unfold->RunTransfer({&helix, &far}, results, nullptr, 0);
      },
      "TopOpInLayDownNotOnSkin_ERR_6450"));
  EXPECT_TRUE(results.IsEmpty());
}

// Isolated vertices and wires that share vertices, at the levels before the transfer service.
class OlderTransfer : public UnfoldTransfer {
 protected:
  OlderTransfer() {
    older.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_UnfoldTransfer_EdgeOnTear - 1));
  }

  // The tube r 10, h 20 torn at angle 0; its parameters are the arc length round it and the height.
  Unfold UnfoldTubeAt(const VekTopData& data) {
    VekBody& tube = Skin(*cylinder);
    VekListPtrVekEdge tear;
    for (VekEdge* edge : tube.GetEdges()) {
      if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) tear.Append(edge);
    }
    Unfold unfold(VekCreateTopShellUnfold(&factory, &data, &tube, static_cast<VekListPtrVekFace*>(nullptr), &tear));
    unfold->Run();
    return unfold;
  }
  VekBody& Segment(const VekSurParam& from, const VekSurParam& to) {
    return ParameterSegment(factory, *cylinder, from, to);
  }

  VekTopData older = top_data;
  VekCylinder* cylinder = factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
};

TEST_F(OlderTransfer, CarriesIsolatedVerticesAndOnlyThere) {
  Unfold unfold = UnfoldTubeAt(older);
  const VekBody& flat = *unfold->GetResult();
  // Two spots and the helix between them: the flat spots lie hypot(56, 16) apart, at the helix's flat ends.
  VekVertex& a = *VekVertex::Create(factory, cylinder->EvalPoint({2, 2}));
  VekVertex& b = *VekVertex::Create(factory, cylinder->EvalPoint({58, 18}));
  VekBody& helix = Segment({2, 2}, {58, 18});
  VekBody& marks = *VekBody::Create(
      factory, std::vector<VekDomain*>{VekVertexDomain::Create(a), helix.GetDomain(1), VekVertexDomain::Create(b)});
  VekNoxJournalList log;
  VekBody* laid = nullptr;
  ASSERT_EQ(unfold->RunTransfer(&marks, laid, &log, 0), 0);
  ASSERT_EQ(laid->GetNbDomains(), 3);
  const auto* first = laid->GetDomain(1)->As<VekVertexDomain>();
  const auto* line = laid->GetDomain(2)->As<VekWire>();
  const auto* last = laid->GetDomain(3)->As<VekVertexDomain>();
  ASSERT_TRUE(first && line && last);
  const double length = std::hypot(56.0, 16.0);
  EXPECT_NEAR(first->GetVertex()->GetPosition().DistanceTo(last->GetVertex()->GetPosition()), length, 1e-6);
  EXPECT_NEAR(first->GetVertex()->GetPosition().DistanceTo(line->GetStartPoint()), 0, 1e-6);
  EXPECT_NEAR(last->GetVertex()->GetPosition().DistanceTo(line->GetEndPoint()), 0, 1e-6);
  EXPECT_LE(Deviation(*laid, flat), 1e-6);
  EXPECT_EQ(log.FindFirsts<VekVertex>(*first->GetVertex()), std::vector<VekVertex*>{&a});
  EXPECT_EQ(log.FindFirsts<VekVertex>(*last->GetVertex()), std::vector<VekVertex*>{&b});
  // Back onto the tube, where they came from.
  VekBody* back = nullptr;
  ASSERT_EQ(unfold->RunTransfer(laid, back, nullptr, 1), 0);
  ASSERT_EQ(back->GetNbDomains(), 3);
  EXPECT_NEAR(back->GetDomain(1)->As<VekVertexDomain>()->GetVertex()->GetPosition().DistanceTo(a.GetPosition()), 0,
              1e-6);
  EXPECT_NEAR(back->GetDomain(3)->As<VekVertexDomain>()->GetVertex()->GetPosition().DistanceTo(b.GetPosition()), 0,
              1e-6);
  // A spot alone, and one off the shell.
  VekBody& alone = *VekBody::Create(*VekVertex::Create(factory, cylinder->EvalPoint({31.4, 10})));
  VekBody* spot = nullptr;
  ASSERT_EQ(unfold->RunTransfer(&alone, spot, nullptr, 0), 0);
  ASSERT_EQ(spot->GetNbDomains(), 1);
  EXPECT_LE(Deviation(*spot, flat), 1e-6);
  VekBody& off = *VekBody::Create(*VekVertex::Create(factory, {50, 0, 5}));
  VekBody* none = nullptr;
  EXPECT_TRUE(FailsCleanly([&] { unfold->RunTransfer(&off, none, nullptr, 0); }, "TopOpInLayDownNotOnSkin_ERR_6450"));

  // The transfer service carries them too, onto its own pattern, hypot(56, 16) apart at the helix's ends.
  Unfold recent = UnfoldTubeAt(top_data);
  VekBody* again = nullptr;
  ASSERT_EQ(recent->RunTransfer(&marks, again, nullptr, 0), 0);
  ASSERT_EQ(again->GetNbDomains(), 3);
  const auto* start = again->GetDomain(1)->As<VekVertexDomain>();
  const auto* end = again->GetDomain(3)->As<VekVertexDomain>();
  ASSERT_TRUE(start && end && again->GetDomain(2)->As<VekWire>());
  EXPECT_NEAR(start->GetVertex()->GetPosition().DistanceTo(end->GetVertex()->GetPosition()), length, 1e-6);
  EXPECT_NEAR(start->GetVertex()->GetPosition().DistanceTo(again->GetDomain(2)->As<VekWire>()->GetStartPoint()), 0,
              1e-6);
  EXPECT_LE(Deviation(*again, *recent->GetResult()), 1e-6);
}

TEST_F(OlderTransfer, JoinsAgainTheVerticesThatTwoWiresShare) {
  Unfold unfold = UnfoldTubeAt(older);
  const VekBody& flat = *unfold->GetResult();
  // The L whose far end touches the rectangle's corner, over the tube.
  SharedCornerMarks shared(factory, *cylinder);
  VekBody &across = shared.across, &up = shared.up, &marks = shared.marks;
  ASSERT_EQ(marks.GetVertices().size(), 6u);
  for (const bool journalled : {false, true}) {
    SCOPED_TRACE(journalled);
    VekNoxJournalList log;
    VekBody* laid = nullptr;
    ASSERT_EQ(unfold->RunTransfer(&marks, laid, journalled ? &log : nullptr, 0), 0);
    ASSERT_EQ(laid->GetNbDomains(), 3);
    // Shared as on the tube, whether or not a journal is asked: 2 + 1 + 4 vertices, less the two shared.
    EXPECT_EQ(laid->GetVertices().size(), 6u);
    const VekWire& t1 = *laid->GetDomain(1)->As<VekWire>();
    const VekWire& t2 = *laid->GetDomain(2)->As<VekWire>();
    const VekWire& t3 = *laid->GetDomain(3)->As<VekWire>();
    EXPECT_EQ(t1.GetEndVertex(), t2.GetStartVertex());
    const std::vector<VekVertex*> corners = t3.GetVertices();
    EXPECT_TRUE(std::ranges::find(corners, t2.GetEndVertex()) != corners.end());
    EXPECT_NEAR(Length(*laid), 10 + 10 + 26, 1e-4);
    EXPECT_NEAR(t1.GetStartPoint().DistanceTo(t2.GetEndPoint()), std::hypot(10.0, 10.0), 1e-6);
    EXPECT_LE(Deviation(*laid, flat), 1e-6);
    if (journalled) {
      // Each side comes from its own wire.
      for (const VekEdge* edge : t1.GetEdges())
        EXPECT_EQ(log.FindFirsts<VekEdge>(*edge), std::vector<VekEdge*>{across.GetEdges().front()});
      for (const VekEdge* edge : t2.GetEdges())
        EXPECT_EQ(log.FindFirsts<VekEdge>(*edge), std::vector<VekEdge*>{up.GetEdges().front()});
    }
  }
}

TEST_F(UnfoldTransfer, RefusesAPolyhedralBody) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  VekBody& mesh = *VekBody::Create(
      *VekPolyDomain::Create(factory, *VekPolyBodyFromMeshBuilder::Run(*BoxMesh(0, 1, 0, 1, 0, 1)), 3));
  VekBody* result = nullptr;
  EXPECT_TRUE(
      FailsCleanly([&] { unfold->RunTransfer(&mesh, result, nullptr, 0); }, "TopOpInPolyhedralInputNotAllowed"));
  EXPECT_EQ(result, nullptr);
}

TEST_F(UnfoldTransfer, RefusesAWireOffTheShell) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  VekBody& far = Line({60, 0, 5}, {60, 10, 5});
  VekBody* result = nullptr;
  EXPECT_TRUE(FailsCleanly([&] { unfold->RunTransfer(&far, result, nullptr, 0); }, "TopOpInLayDownNotOnSkin_ERR_6450"));
  EXPECT_EQ(result, nullptr);
}

TEST_F(UnfoldTransfer, TellsByTheTrackingAttributeWhetherTheFlatBodyIsTheFoldedOnes) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  VekBody& flat = *unfold->GetResult();
  const std::unique_ptr<VekTopShellUnfoldTransfer> transfer(
      VekCreateTopShellUnfoldTransfer(&factory, &top_data, tube_, &flat, {}, {}));
  EXPECT_EQ(transfer->IsInputShellFlattenedInputBody(), -1);
  const VekRef<VekUnfoldedShellTrackingAttribute> tracking = VekCreateUnfoldedShellTrackingAttribute();
  EXPECT_EQ(tracking->GetUnfoldedShellTag(), 0);
  tracking->SetUnfoldedShellTag(static_cast<int>(tube_->GetPersistentTag()) + 1);
  flat.PutAttribute(tracking);
  EXPECT_EQ(transfer->IsInputShellFlattenedInputBody(), 0);
  tracking->SetUnfoldedShellTag(static_cast<int>(tube_->GetPersistentTag()));
  EXPECT_EQ(transfer->IsInputShellFlattenedInputBody(), 1);

  // The tag goes with the body through a stream.
  tracking->SetUnfoldedShellTag(-5);
  VekNoxStream out;
  const VekGeometry* objects[] = {&flat};
  WriteGeometryKa(out, objects);
  VekGeoFactory other;
  VekNoxStream in(out.GetBytes());
  const std::vector<VekGeometry*> read = ReadGeometryKa(in, other);
  ASSERT_EQ(read.size(), 1u);
  const auto* copy = static_cast<const VekUnfoldedShellTrackingAttribute*>(
      read.front()->GetAttribute(VekUnfoldedShellTrackingAttribute::GetId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetUnfoldedShellTag(), -5);
}

// A transfer made while a record is open is recorded, whether the unfold's own service (which knows the placements)
// or one made from the bodies runs it, and whether it succeeds or fails; each replays equal in a new factory.
TEST_F(UnfoldTransfer, RecordsEachTransferForReplay) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  VekBody& flat = *unfold->GetResult();
  VekBody& helix =
      *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePLine(*cylinder, {2, 2}, {28, 18}))});

  const std::unique_ptr<VekTopShellUnfoldTransfer> service(
      VekCreateTopShellUnfoldTransfer(&factory, &top_data, tube_, &flat, {}, {}));
  service->SetAssemblyTolerance(1e-4);
  service->SetClean(0);
  const auto record = [&](VekTopShellUnfoldTransfer* by, VekBody& wire, bool reverse) {
    const VekNoxReplayRecord recording;
    VekBody* result = nullptr;
    const VekRef<VekError> error = VekCatch([&] {
      if (by)
        by->RunTransfer(&wire, result, nullptr, reverse);
      else
        unfold->RunTransfer(&wire, result, nullptr, reverse);
    });
    EXPECT_EQ(result != nullptr, !error);
    KeepAsSeed("VekTopShellUnfoldTransfer", recording.GetBytes());
    return recording.GetBytes();
  };

  const std::string by_service = record(service.get(), helix, false);
  EXPECT_TRUE(ReplaysEqual(by_service));
  // The dump names the two face lists pair by pair.
  const std::string log = VekReplay(by_service).log;
  EXPECT_NE(log.find("Right Unfold Mapping of faces"), std::string::npos) << log;
  EXPECT_NE(log.find("couple[  2] - 3DFace support ="), std::string::npos) << log;
  EXPECT_NE(log.find("DoClean: 0"), std::string::npos) << log;
  // The rebuilt transfer computes the straight segment afresh.
  const std::unique_ptr<VekNoxOperator> loaded = VekLoadRecording(by_service);
  EXPECT_EQ(*loaded->GetOperatorId(), "VekTopShellUnfoldTransfer");
  auto& again = dynamic_cast<VekTopOperator&>(*loaded);
  ASSERT_EQ(again.Run(), 0);
  ASSERT_NE(again.GetResult(), nullptr);
  EXPECT_NEAR(Length(*again.GetResult()), 30.52868, 1e-4);

  EXPECT_TRUE(ReplaysEqual(record(nullptr, helix, false)));
  VekBody& segment = Transfer(*unfold, helix, false);
  EXPECT_TRUE(ReplaysEqual(record(nullptr, segment, true)));
  VekBody& far = Line({60, 0, 5}, {60, 10, 5});
  const std::string failed = record(service.get(), far, false);
  EXPECT_TRUE(ReplaysEqual(failed));
  EXPECT_EQ(VekReplay(failed).message.find("ERR_6450") != std::string::npos ||
                VekReplay(failed).log.find("ERR_6450") != std::string::npos,
            true);
}

// A recording of version 2, made before the plane transformation table was recorded: its own block held the settings,
// the two sizes of the face lists, then the placement frames. A recording is a signature line and the fields operator,
// library, level, version, input, outcome and output; the input is the operator's stream, whose fields are laid one
// after the other, each a mark and its value, and whose headers are '{', the length of what follows in 8 bytes, then a
// version. So today's recording becomes the old one by taking the table's flag out of the input, writing 2 for the
// block's version and the recorded version, and shortening the headers that held the flag.
TEST_F(UnfoldTransfer, ReadsARecordingOfTheOldLayout) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  VekBody& helix =
      *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePLine(*cylinder, {2, 2}, {28, 18}))});
  std::string recorded;
  {
    const VekNoxReplayRecord recording;
    VekBody* result = nullptr;
    ASSERT_EQ(unfold->RunTransfer(&helix, result, nullptr, 0), 0);
    recorded = recording.GetBytes();
  }
  const std::string signature = recorded.substr(0, recorded.find('\n') + 1);
  VekNoxStream in(recorded.substr(signature.size()));
  const std::string operator_id = in.ReadString(), library = in.ReadString();
  const short level = in.ReadShort(), version = in.ReadShort();
  std::string input = in.ReadString();
  const bool threw = in.ReadBoolean();
  const std::string error_key = in.ReadString();
  const std::int32_t status = in.ReadLong();
  const std::string output = in.ReadString();
  ASSERT_TRUE(in.IsAtEnd());
  ASSERT_EQ(operator_id, "VekTopShellUnfoldTransfer");
  ASSERT_EQ(version, 3);

  const auto field = [](char mark, auto value) {
    std::string text(1, mark);
    text.append(reinterpret_cast<const char*>(&value), sizeof value);
    return text;
  };
  const std::string sizes = field('l', std::int32_t{2}) + field('l', std::int32_t{2});
  const std::string flags = sizes + field('?', false) + field('?', true) + "D";
  const std::size_t found = input.find(flags);
  ASSERT_NE(found, std::string::npos);
  ASSERT_EQ(input.find(flags, found + 1), std::string::npos);
  const std::size_t flag = found + sizes.size(), flag_size = field('?', false).size();
  const std::string opening = field('s', short{1}) + field('s', short{3}) + "d";
  const std::size_t block = input.rfind(opening, flag);
  ASSERT_NE(block, std::string::npos);
  const std::string old_version = field('s', short{2});
  input.replace(block + field('s', short{1}).size(), old_version.size(), old_version);
  int shortened = 0;
  for (std::size_t at = 0; at + 9 < flag; ++at) {
    if (input[at] != '{' || input[at + 9] != 's') continue;
    std::uint64_t length = 0;
    std::memcpy(&length, &input[at + 1], sizeof length);
    if (flag >= at + 9 + length || at + 9 + length > input.size()) continue;
    length -= flag_size;
    std::memcpy(&input[at + 1], &length, sizeof length);
    ++shortened;
  }
  EXPECT_GE(shortened, 1);
  input.erase(flag, flag_size);

  VekNoxStream out;
  out.WriteString(operator_id);
  out.WriteString(library);
  out.WriteShort(level);
  out.WriteShort(2);
  out.WriteString(input);
  out.WriteBoolean(threw);
  out.WriteString(error_key);
  out.WriteLong(status);
  out.WriteString(output);
  const std::string old = signature + out.GetBytes();

  EXPECT_TRUE(ReplaysEqual(old));
  const std::unique_ptr<VekNoxOperator> loaded = VekLoadRecording(old);
  ASSERT_NE(loaded, nullptr);
  auto& again = dynamic_cast<VekTopOperator&>(*loaded);
  ASSERT_EQ(again.Run(), 0);
  ASSERT_NE(again.GetResult(), nullptr);
  const VekWire& segment = *again.GetResult()->GetSingleWire();
  EXPECT_NEAR(segment.GetLength(), 30.52868, 1e-4);
  EXPECT_NEAR(segment.GetStartPoint().DistanceTo(segment.GetEndPoint()), 30.52868, 1e-4);
  EXPECT_NE(VekReplay(old).log.find("Placement frame associated to each couple of faces"), std::string::npos);
}

TEST_F(UnfoldTransfer, ChecksTheWavinessOfAReplayedTransferWhenAskedTo) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  VekBody& helix =
      *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePLine(*cylinder, {2, 2}, {28, 18}))});
  // A quadratic spline whose control points zigzag 1.5 above and below mid-height, 2.5 apart round the tube.
  VekPNurbsData zigzag;
  std::vector<double> knots(22);
  for (int i = 0; i < 22; ++i) knots[i] = i;
  zigzag.knots = VekKnotVector::Clamped(2, knots);
  for (int i = 0; i <= 22; ++i) zigzag.points.push_back({2 + 2.5 * i, i % 2 ? 11.5 : 8.5});
  VekBody& wavy = *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePNurbs(*cylinder, zigzag))});
  const auto recorded = [&](VekBody& wire) {
    const VekNoxReplayRecord recording;
    VekBody* result = nullptr;
    unfold->RunTransfer(&wire, result, nullptr, 0);
    return recording.GetBytes();
  };
  const std::string straight = recorded(helix), waves = recorded(wavy);

  // The switch is read once a process: set, it is seen in a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto checks = [&] {
    setenv("VekTopShellUnfoldTransfer_Waviness_Check", "1", 1);
    int wrong = 0;
    const VekReplayReport calm = VekReplay(straight);
    if (calm.verdict != VekReplayVerdict::kEqual || !calm.checks_passed ||
        calm.log.find("CheckWaviness : OK (Value= 0 )") == std::string::npos ||
        calm.log.find("ValidateWaviness : OK") == std::string::npos) {
      std::fprintf(stderr, "calm: %s\n%s\n", calm.message.c_str(), calm.log.c_str());
      ++wrong;
    }
    const VekReplayReport rough = VekReplay(waves);
    // As wavy as recorded, which the check refuses.
    if (rough.verdict != VekReplayVerdict::kEqual || rough.checks_passed ||
        rough.log.find("CheckWaviness : KO") == std::string::npos) {
      std::fprintf(stderr, "rough: %s\n%s\n", rough.message.c_str(), rough.log.c_str());
      ++wrong;
    }
    // The child ends here with the fixture's factory still alive: leave without the exit handlers.
    std::_Exit(wrong);
  };
  EXPECT_EXIT(checks(), testing::ExitedWithCode(0), "");
  // Off by default: the replays check nothing of it.
  EXPECT_EQ(VekReplay(straight).log.find("Waviness"), std::string::npos);
  // Unset when this process first read it, the switch stays off here whatever the environment says now.
  setenv("VekTopShellUnfoldTransfer_Waviness_Check", "1", 1);
  const VekScopeExit off([] { unsetenv("VekTopShellUnfoldTransfer_Waviness_Check"); });
  EXPECT_EQ(VekReplay(waves).log.find("Waviness"), std::string::npos);
}

TEST_F(UnfoldTransfer, RefusesFaceListsOfDifferentSizes) {
  VekCylinder* cylinder = nullptr;
  Unfold unfold = UnfoldTube(cylinder);
  VekBody& tube = *tube_;
  const std::vector<VekFace*> faces = tube.GetFaces();
  const VekListPtrVekFace three({faces[0], faces[1], faces[0]});
  const VekListPtrVekFace four({faces[0], faces[1], faces[0], faces[1]});
  EXPECT_TRUE(
      FailsCleanly([&] { delete VekCreateTopShellUnfoldTransfer(&factory, &top_data, &tube, &tube, three, four); },
                   "TopOpIntInvalidInput"));
}

}  // namespace
