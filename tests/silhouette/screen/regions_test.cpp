// Harder arrangements of wires on a screen: arcs whose extreme lies between samples, many wires at one vertex, nested
// and touching loops, loops across a seam.

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/hidden_line/screen_projection.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "kit/fixtures.h"
#include "kit/validity.h"
#include "silhouette/screen/disco_wire.h"
#include "silhouette/screen/loop_utilities.h"
#include "silhouette/screen/shadow_disconnection.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"
#include "silhouette/silhouette_test.h"

namespace {

using namespace korvex::silhouette;

/// The y of the k-th tooth's lower side.
double CombY(int k) { return -90 + 0.6 * k; }

/// A comb of 300 teeth 0.3 wide and 0.3 apart along y from -90, between x = 0 and 10, closed along x = -2: a polygon
/// of 1202 sides.
std::vector<VekMathPoint> Comb() {
  std::vector<VekMathPoint> comb{{-2, -90, 0}};
  const auto y = CombY;
  for (int k = 0; k < 300; ++k) {
    comb.push_back({0, y(k), 0});
    comb.push_back({10, y(k), 0});
    comb.push_back({10, y(k) + 0.3, 0});
    comb.push_back({0, y(k) + 0.3, 0});
  }
  comb.push_back({-2, y(299) + 0.3, 0});
  return comb;
}

/// The wires above the screen z = 0, projected onto it from above as an arrangement.
VekBody& ArrangedOn(VekGeoFactory& factory, VekSurface& screen,
                    const std::vector<std::reference_wrapper<const VekBody>>& wires) {
  std::vector<VekCell*> cells;
  for (const VekBody& wire : wires)
    for (VekEdge* edge : wire.GetEdges()) cells.push_back(edge);
  VekBody& together = *VekBody::Create(factory);
  VekCreateTopCreateDomains(together, cells);
  together.Complete();
  VekNoxJournalList journal;
  VekBody* arranged = VekCreateScreenArrangementProjection(factory, together, VekMathPlane(kOrigin, kZ),
                                                           VekReflectView::Along({0, 0, -1}), factory.GetResolution(),
                                                           journal, &screen);
  EXPECT_NE(arranged, nullptr);
  if (!arranged) throw std::runtime_error("no arrangement");
  return *arranged;
}

class ScreenRegions : public KernelTest {
 protected:
  VekSurface& screen = *factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{-100, 100}, {-100, 100}});
  const VekBody& screen_skin = Skin(screen);
  VekTopLoopUtilOper loops{top_data.GetSoftwareConfiguration(), factory, factory.GetTolerance()};

  VekBody& OnScreen(const VekBody& wires) {
    return Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(), wires, screen_skin));
  }
  /// The wires above the screen, projected onto it as an arrangement.
  VekBody& Arranged(const Bodies& wires) { return ArrangedOn(factory, screen, wires); }
  /// The areas of the faces that the domains bound, in increasing order, and how many wires hang in them.
  std::vector<double> DomainAreas(VekTopDiscoWireOper& op, std::size_t& hanging) {
    std::vector<double> areas;
    hanging = 0;
    int index = -1;
    while (op.NextDomain(index) == kVekOk) {
      VekTopDiscoWireOper::DomainWires boundary;
      EXPECT_EQ(op.GetDomainWires(true, boundary), kVekOk);
      while (!boundary.wires.empty() && boundary.wires.back().loop < 0) {
        ++hanging;
        boundary.wires.pop_back();
      }
      VekFace* face = nullptr;
      EXPECT_EQ(loops.MakeFace(screen, 1, boundary.AsLoops(), face), kVekOk);
      if (!face) continue;
      areas.push_back(Area(*face));
      factory.Remove(face);
    }
    std::sort(areas.begin(), areas.end());
    return areas;
  }
  /// A cylinder of radius 5 cut round by the plane z = 10 + x / 2: the faces see the ellipse's p-curves, which are no
  /// iso-lines, across the cylinder's period.
  const VekBody& CutByAnEllipse() {
    const VekBody& cylinder = Cylinder(kOrigin, {0, 0, 20}, 5);
    const VekBody& ellipse = Ellipse(VekMathPlane({0, 0, 10}, {1, 0, 0.5}, kY), 5 * std::sqrt(1.25), 5);
    return Run(VekCreateTopDisconnectShell(factory, top_data.WithoutJournal(), cylinder, ellipse));
  }
  int Locate(const VekSurParam& point, const std::vector<VekWire*>& wires, const std::vector<int>& orientations) {
    int result = 9;
    EXPECT_EQ(loops.PointInLoops(point, screen, wires, orientations, factory.GetResolution(), result), kVekOk);
    return result;
  }
};

class ShadowRegions : public ScreenCellsTest {
 protected:
  VekSurface& screen = ScreenPlane();
  const VekBody& screen_skin = Skin(screen);

  /// Laid on the screen, each wire's edges with the shadow on the given side.
  VekBody& Projected(const VekBody& wires, const std::vector<int>& sides) {
    return LaidOnScreen(wires, screen_skin, sides);
  }
  std::unique_ptr<VekSilhShadowDisconnector> Disconnector(const ViewSetup& view,
                                                          const std::vector<const VekBody*>& bodies) {
    auto disconnector = std::make_unique<VekSilhShadowDisconnector>(
        VekSilhShadowView{view, bodies, top_data.GetSoftwareConfiguration(), &factory}, factory.GetTolerance());
    disconnector->SetViewLineHalfLength(1000);
    return disconnector;
  }
  static int TypesOf(const VekWire& wire) { return VekSilhTypedEdgeAttrib::Next(*wire.GetEdge(1), nullptr)->types; }
};

TEST_F(ShadowRegions, ADomainWhoseSightLineCannotBeAskedFailsTheWalk) {
  // The hole of a ring must be asked whether matter covers it; without a view mode there is no answer, and the hole
  // must not pass for open.
  const VekBody& frame = Box({0, 0, 5}, {20, 20, 6});
  const VekBody& wires = Projected(Group({Rectangle({0, 0, 0}, 20, 20), Rectangle({5, 5, 0}, 10, 10)}), {1, -1});
  EXPECT_EQ(Disconnector(ViewSetup{}, {&frame})->DisconnectWires(wires, false, screen, 1, kKnownSilhTypes), kVekFail);
  EXPECT_EQ(
      Disconnector(ViewSetup::Along({0, 0, -1}), {&frame})->DisconnectWires(wires, false, screen, 1, kKnownSilhTypes),
      kVekOk);
  EXPECT_EQ(TypesOf(*wires.GetWires()[1]), VekInnerSilhType);
}

TEST_F(ScreenRegions, APointNearTheExtremeOfAnArcIsInside) {
  // Circles of radius 10 whose arcs start so that their leftmost point lies far from the arcs' ends: a point 5
  // resolutions inside the leftmost point, and one 5 resolutions outside it.
  struct Case {
    const char* name;
    const VekBody& circle;
  };
  const VekMathPlane plane(kOrigin, kZ);
  const Case cases[] = {
      {"one edge from 5.625 degrees", Arc(plane, 10, 5.625_deg, 365.625_deg)},
      {"two edges from 2.8125 degrees",
       Moved(Circle(kOrigin, kZ, 10), VekMathTransformation::Rotation({kOrigin, kZ}, 2.8125_deg))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekWire* wire = OnScreen(c.circle).GetSingleWire();
    ASSERT_NE(wire, nullptr);
    const double r = factory.GetResolution();
    EXPECT_EQ(Locate({-10 + 5 * r, 0}, {wire}, {1}), 1);
    EXPECT_EQ(Locate({-10 - 5 * r, 0}, {wire}, {1}), -1);
    EXPECT_EQ(Locate({0, 10 - 5 * r}, {wire}, {1}), 1);
    EXPECT_EQ(Locate({0, -10 + 5 * r}, {wire}, {1}), 1);
  }
}

TEST_F(ScreenRegions, SplitsArrangementsIntoTheRegionsTheyBound) {
  // Each region's face against its area worked out by hand; wires end where more than two edges meet.
  const double disc = kPi * 25;
  struct Case {
    const char* name;
    Bodies wires;
    std::vector<double> areas;
    std::size_t hanging = 0;
  };
  const Case cases[] = {
      {"two squares crossing", {Rectangle({0, 0, 5}, 10, 10), Rectangle({5, 5, 5}, 10, 10)}, {25, 75, 75}},
      {"a square and its diagonals, crossing at a vertex",
       {Rectangle({0, 0, 5}, 10, 10), Line({0, 0, 5}, {10, 10, 5}), Line({10, 0, 5}, {0, 10, 5})},
       {25, 25, 25, 25}},
      {"a grid of three by three",
       {Rectangle({0, 0, 5}, 30, 30), Line({10, 0, 5}, {10, 30, 5}), Line({20, 0, 5}, {20, 30, 5}),
        Line({0, 10, 5}, {30, 10, 5}), Line({0, 20, 5}, {30, 20, 5})},
       {100, 100, 100, 100, 100, 100, 100, 100, 100}},
      {"circles tangent inside", {Circle({0, 0, 5}, kZ, 10), Circle({5, 0, 5}, kZ, 5)}, {disc, 3 * disc}},
      {"circles tangent outside", {Circle({0, 0, 5}, kZ, 5), Circle({10, 0, 5}, kZ, 5)}, {disc, disc}},
      {"a side partly shared", {Rectangle({0, 0, 5}, 10, 10), Rectangle({10, 2, 5}, 10, 6)}, {60, 100}},
      {"a square twice", {Rectangle({0, 0, 5}, 10, 10), Rectangle({0, 0, 5}, 10, 10)}, {100}},
      {"a side wholly shared", {Rectangle({0, 0, 5}, 10, 10), Rectangle({10, 0, 5}, 10, 10)}, {100, 100}},
      {"three nested squares",
       {Rectangle({0, 0, 5}, 30, 30), Rectangle({5, 5, 5}, 20, 20), Rectangle({10, 10, 5}, 10, 10)},
       {100, 300, 500}},
      {"a triangle inside a square, touching its corner",
       {Rectangle({0, 0, 5}, 20, 20), Polygon({{0, 0, 5}, {10, 5, 5}, {5, 10, 5}})},
       {37.5, 362.5}},
      {"a square in a square, joined by a bridge",
       {Rectangle({0, 0, 5}, 20, 20), Rectangle({5, 5, 5}, 10, 10), Line({0, 10, 5}, {5, 10, 5})},
       {100, 300},
       1},
      {"two squares meeting at a corner", {Rectangle({0, 0, 5}, 10, 10), Rectangle({10, 10, 5}, 5, 5)}, {25, 100}},
      {"a circle in a square, touching its four sides",
       {Rectangle({-10, -10, 5}, 20, 20), Circle({0, 0, 5}, kZ, 10)},
       {100 - disc, 100 - disc, 100 - disc, 100 - disc, 4 * disc}},
      {"a circle across a square's corner",
       {Rectangle({0, 0, 5}, 10, 10), Circle({0, 0, 5}, kZ, 5)},
       {disc / 4, 3 * disc / 4, 100 - disc / 4}},
      {"a bridge in the hole of a ring",
       {Rectangle({0, 0, 5}, 30, 30), Rectangle({5, 5, 5}, 20, 20), Rectangle({10, 10, 5}, 10, 10),
        Line({5, 15, 5}, {10, 15, 5})},
       {100, 300, 500},
       1},
      {"a closed curve of one edge", {Arc(VekMathPlane({0, 0, 5}, kZ), 5, 0, 2 * kPi)}, {disc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VekBody& wires = Arranged(c.wires);
    const VekRef<VekTopDiscoWireOper> op = VekTopDiscoWireOper::Create(
        &wires, nullptr, nullptr, &screen, 1, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
    ASSERT_EQ(op->Run(), kVekOk);
    std::size_t hanging = 0;
    const std::vector<double> areas = DomainAreas(*op, hanging);
    ASSERT_EQ(areas.size(), c.areas.size());
    for (std::size_t k = 0; k < areas.size(); ++k) EXPECT_NEAR(areas[k], c.areas[k], 1e-6 * c.areas[k]) << k;
    EXPECT_EQ(hanging, c.hanging);
  }
}

TEST_F(ScreenRegions, CountsPastTwoHundredAndFiftyFive) {
  // 128 thin petals and one spoke round one vertex: 257 wire ends there. The petals bound a domain each, the spoke
  // hangs with one free end, and the shared vertex is no free one.
  VekVertex& centre = *VekVertex::Create(factory, kOrigin);
  const auto edge = [&](VekVertex& from, VekVertex& to) {
    VekPLine& line = *factory.CreatePLine(screen, {from.GetPosition().x, from.GetPosition().y},
                                          {to.GetPosition().x, to.GetPosition().y});
    return VekEdge::Create(line, 0, 1, &from, &to);
  };
  const auto at = [&](double angle) {
    return VekVertex::Create(factory, {20 * std::cos(angle), 20 * std::sin(angle), 0});
  };
  VekBody& arranged = *VekBody::Create(factory);
  const int petals = 128;
  for (int k = 0; k < petals; ++k) {
    const double a = 2 * kPi * k / (petals + 1), b = a + 0.6 * 2 * kPi / (petals + 1);
    VekVertex* first = at(a);
    VekVertex* second = at(b);
    VekCreateTopCreateDomains(
        arranged, std::vector<VekCell*>{edge(centre, *first), edge(*first, *second), edge(*second, centre)});
  }
  VekCreateTopCreateDomains(arranged,
                            std::vector<VekCell*>{edge(centre, *at(2 * kPi * (petals + 0.8) / (petals + 1)))});
  arranged.Complete();
  for (const VekWire* wire : arranged.GetWires()) {
    std::array<VekVertex*, 2> ends{};
    ASSERT_EQ(VekTopLoopUtilOper::GetWireExtremities(*wire, ends), kVekOk);
    ASSERT_EQ(ends[0], &centre);
  }
  const VekRef<VekTopDiscoWireOper> op = VekTopDiscoWireOper::Create(
      &arranged, nullptr, nullptr, &screen, 1, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
  ASSERT_EQ(op->Run(), kVekOk);
  EXPECT_EQ(op->GetNumberOfDomains(), petals);
  EXPECT_EQ(op->GetHangingWires().size(), 1u);
  EXPECT_EQ(op->GetFreeVertices().size(), 1u);
  std::vector<VekWire*> free;
  std::vector<int> codes;
  ASSERT_EQ(op->GetFreeWires(free, codes, true), kVekOk);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_NE(codes.front(), 3);

  // A comb of 300 teeth 0.3 wide and 0.3 apart, across the strip of a point test: 600 passages through it.
  const Points comb = Comb();
  const auto y = CombY;
  VekWire* teeth = OnScreen(Polygon(comb)).GetSingleWire();
  ASSERT_NE(teeth, nullptr);
  for (const int k : {0, 1, 150, 254, 255, 256, 298, 299}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Locate({5, y(k) + 0.15}, {teeth}, {1}), 1);
    if (k < 299) {
      EXPECT_EQ(Locate({5, y(k) + 0.45}, {teeth}, {1}), -1);
    }
  }
  EXPECT_EQ(Locate({-1, 0}, {teeth}, {1}), 1);
  EXPECT_EQ(Locate({11, 0}, {teeth}, {1}), -1);
}

TEST_F(ScreenRegions, AskingForFreeWiresKeepsTheCurrentDomain) {
  const VekBody& wires = OnScreen(Group({Rectangle({0, 0, 0}, 10, 10), Line({12, 0, 0}, {20, -5, 0})}));
  const VekRef<VekTopDiscoWireOper> op = VekTopDiscoWireOper::Create(
      &wires, nullptr, nullptr, &screen, 1, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
  ASSERT_EQ(op->Run(), kVekOk);
  ASSERT_EQ(op->SetCurrentDomain(0), kVekOk);
  std::vector<VekWire*> free;
  std::vector<int> codes;
  ASSERT_EQ(op->GetFreeWires(free, codes, true), kVekOk);
  EXPECT_EQ(free.size(), 1u);
  // Still the square's inside, whose loops count from 0, not the outside, whose loops count from 1.
  VekTopDiscoWireOper::DomainWires boundary;
  ASSERT_EQ(op->GetDomainWires(false, boundary), kVekOk);
  EXPECT_EQ(boundary.AsLoops().loop_numbers, std::vector<int>{0});
}

TEST_F(ScreenRegions, ALoopBelowTheSquareOfTheResolutionHasNoOrientation) {
  // Counter-clockwise slivers 10 resolutions long, of half and of twice the smallest area that is oriented.
  const double r = factory.GetResolution();
  for (const auto& [height, expected] : {std::pair{0.1 * r, -1}, std::pair{0.4 * r, 1}}) {
    SCOPED_TRACE(height);
    VekWire* sliver = OnScreen(Polygon({{1, 1, 0}, {1 + 10 * r, 1, 0}, {1 + 5 * r, 1 + height, 0}})).GetSingleWire();
    int orientation = 0;
    ASSERT_EQ(loops.ComputeLoopOrientation(screen, {sliver}, {1}, orientation), kVekOk);
    EXPECT_EQ(orientation, expected);
  }
}

TEST_F(ScreenRegions, FindsAPointInsideFacesAcrossSeamsAndPoles) {
  // Faces of closed surfaces, which see some of their edges' p-curves a period away, faces whose loops meet a pole,
  // faces of a cylinder cut round by an ellipse, and the faces of two real models: the point found lies inside the
  // face, as the kernel's own classifier tells.
  const Bodies bodies = {Sphere(kOrigin, 10),
                         Cylinder(kOrigin, {0, 0, 20}, 5),
                         Cone(kOrigin, {0, 0, 10}, 5, 0),
                         Torus(kOrigin, kZ, 10, 3),
                         Revolve(Polygon({{5, 0, 0}, {8, 0, 0}, {8, 0, 4}}), kOrigin, kZ, 1.5 * kPi),
                         Model("Pump_Nut.brep"),
                         Model("screw.step")};
  for (const VekBody& body : bodies) {
    for (const VekFace* face : body.GetFaces()) {
      VekSurParam point;
      const VekSurLimits box = face->Get2DBoundingBox();
      SCOPED_TRACE(testing::Message() << face->GetSurface()->GetMetaClass().GetName() << " over [" << box.u.low << ", "
                                      << box.u.high << "] x [" << box.v.low << ", " << box.v.high << "], "
                                      << face->GetLoops().size() << " loops");
      // As the shadow's tests ask: a coarse step first, then the resolution.
      const VekTolerance& tolerance = factory.GetTolerance();
      if (loops.FindInnerPoint(*face, false, tolerance.CoarseLength(), point) != kVekOk &&
          loops.FindInnerPoint(*face, false, tolerance.Resolution(), point) != kVekOk) {
        ADD_FAILURE() << "no point";
        continue;
      }
      EXPECT_EQ(VekFaceClassifier(*face).Locate(point).position, VekFacePosition::kInside)
          << point.u << ", " << point.v;
    }
  }
}

TEST_F(ScreenRegions, ACountOfATypedAttributeGoesPast255) {
  VekEdge& edge = *Line(kOrigin, {1, 0, 0}).GetEdges().front();
  VekSilhTypedEdgeAttrib& older = VekSilhTypedEdgeAttrib::Create(edge, {}, 1, nullptr);
  VekSilhTypedEdgeAttrib& newer = VekSilhTypedEdgeAttrib::Create(edge, {}, 1, &older);
  for (int k = 0; k < 300; ++k) newer.IncrementCount();
  EXPECT_EQ(newer.count, 300);
  EXPECT_EQ(older.count, 300);
  VekSilhEdgeBasicAttrib::Remove(edge);
}

}  // namespace

namespace {

/// An engine whose geometry answers "no" to every containment question.
class Blind : public VekDisconnectEngine {
 protected:
  bool IsContainedCB(void*, const std::vector<void*>&) override { return false; }
  bool IsSetEnclosingSkinCellsCB(const std::vector<void*>&, const std::vector<int>&,
                                 const std::vector<void*>&) override {
    return false;
  }
  bool IsMatterInsideCB(const std::vector<void*>&, const std::vector<int>&) override { return true; }
};

TEST(DisconnectEngine, FailsWhereTheCellsCannotLieFlat) {
  // The complete graphs on 4 and on 5 vertices. The first lies flat: 3 regions and the outside, every cell on a loop.
  // The second cannot, whatever the call-backs answer: some of its cells would be left over as hanging.
  for (const int order : {4, 5}) {
    SCOPED_TRACE(order);
    std::vector<std::array<int, 2>> pairs;
    for (int a = 0; a < order; ++a)
      for (int b = a + 1; b < order; ++b) pairs.push_back({a, b});
    Blind engine;
    std::vector<VekDisconnectEngine::SkinCell*> cells;
    std::vector<int> clients(pairs.size());
    for (int& client : clients) cells.push_back(engine.AddSkinCell(&client));
    for (int vertex = 0; vertex < order; ++vertex) {
      std::vector<VekDisconnectEngine::SkinCell*> at;
      std::vector<int> ends;
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        for (int end = 0; end < 2; ++end) {
          if (pairs[k][end] != vertex) continue;
          at.push_back(cells[k]);
          ends.push_back(end);
        }
      }
      engine.AddConnection(static_cast<int>(at.size()), at.data(), ends.data());
    }
    const int found = engine.Disconnect();
    if (order == 5) {
      EXPECT_EQ(found, -1);
      continue;
    }
    ASSERT_EQ(found, 3);
    std::size_t on_loops = 0;
    for (const VekDisconnectEngine::BoundaryCell& cell : engine.GetOuterBoundary()) {
      EXPECT_GE(cell.loop, 0);
      ++on_loops;
    }
    EXPECT_EQ(on_loops, 3u);
  }
}

}  // namespace

namespace {

class ShadowsThatMeet : public SilhouetteTest {};

TEST_F(ShadowsThatMeet, CastTheUnionOfTheirOutlines) {
  // Seen along z onto z = 0: outlines that share edges wholly or in part, touch at a point or a tangent, or lie in one
  // another. The areas are worked out by hand.
  const double disc = kPi * 25;
  struct Case {
    const char* name;
    Bodies bodies;
    double area;
    std::size_t faces;  ///< 0: not told
  };
  const Case cases[] = {
      {"boxes sharing a face", {Box({0, 0, 1}, {10, 10, 5}), Box({10, 0, 1}, {20, 10, 5})}, 200, 1},
      {"boxes stacked on one footprint", {Box({0, 0, 1}, {10, 10, 5}), Box({0, 0, 8}, {10, 10, 9})}, 100, 1},
      {"footprints sharing part of a side", {Box({0, 0, 1}, {10, 10, 5}), Box({10, 2, 8}, {20, 8, 9})}, 160, 1},
      {"footprints crossing", {Box({0, 0, 1}, {10, 10, 5}), Box({5, 5, 8}, {15, 15, 9})}, 175, 1},
      {"one footprint inside another", {Box({0, 0, 1}, {20, 20, 5}), Box({5, 5, 8}, {10, 10, 9})}, 400, 1},
      {"one footprint inside another, sharing a corner",
       {Box({0, 0, 1}, {20, 20, 5}), Box({0, 0, 8}, {10, 10, 9})},
       400,
       1},
      {"footprints meeting at a corner", {Box({0, 0, 1}, {10, 10, 5}), Box({10, 10, 8}, {15, 15, 9})}, 125, 2},
      {"a frame of four bars round a hole",
       {Box({0, 0, 1}, {20, 5, 2}), Box({0, 15, 1}, {20, 20, 2}), Box({0, 5, 3}, {5, 15, 4}),
        Box({15, 5, 3}, {20, 15, 4})},
       300,
       1},
      // Near the point where they touch, the outlines lie within the resolution of each other and are fused: one
      // face or two, by how far the fusing reaches.
      {"spheres touching", {Sphere({0, 0, 10}, 5), Sphere({10, 0, 10}, 5)}, 2 * disc, 0},
      {"a sphere under a box, tangent to its four sides",
       {Sphere({0, 0, 10}, 5), Box({-5, -5, 20}, {5, 5, 21})},
       100,
       1},
      {"a sphere inside a ring", {Torus({0, 0, 10}, kZ, 30, 10), Sphere({0, 0, 40}, 5)}, kPi * 1200 + disc, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const VekBody*> bodies;
    for (const VekBody& body : c.bodies) bodies.push_back(&body);
    const Operator op = Silhouette(bodies);
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, false);
    VekBody& shadow = Run(op);
    EXPECT_THAT(shadow, IsValidBody());
    if (c.faces > 0) {
      EXPECT_EQ(shadow.GetFaces().size(), c.faces);
    }
    EXPECT_NEAR(Area(shadow), c.area, 1e-6 * c.area);
  }
}

}  // namespace

namespace {

TEST_F(ShadowRegions, FailuresLeaveTheFactoryAsItWas) {
  // Wires not laid on the screen cannot be located there; two nested outlines both typed external make a hole of the
  // shadow's outline, which no shadow face can have.
  const VekBody& loose = Group({Rectangle({0, 0, 0}, 20, 20), Rectangle({5, 5, 0}, 10, 10)});
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const VekRef<VekTopDiscoWireOper> op = VekTopDiscoWireOper::Create(
        &loose, nullptr, nullptr, &screen, 1, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
    EXPECT_EQ(op->Run(), kVekFail);
  }));
  const VekBody& nested = Projected(Group({Rectangle({0, 0, 0}, 20, 20), Rectangle({5, 5, 0}, 10, 10)}), {1, 1});
  for (const VekWire* wire : nested.GetWires())
    for (const VekEdge* edge : wire->GetEdges()) VekSilhTypedEdgeAttrib::Next(*edge, nullptr)->types = 1;
  EXPECT_TRUE(LeavesNothingBehind([&] {
    VekSilhShadowFaceMaker maker(nested, screen, 1, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
    EXPECT_EQ(maker.MakeShadowFaces(), kVekFail);
    EXPECT_EQ(maker.TakeResult(), nullptr);
  }));
}

}  // namespace

namespace {

class ShadowWalk : public ScreenCellsTest {
 protected:
  VekSurface& screen = ScreenPlane();

  /// Onto the screen as an arrangement, each edge with a typed attribute of no side.
  VekBody& Arranged(const Bodies& wires) {
    VekBody& arranged = ArrangedOn(factory, screen, wires);
    for (VekEdge* edge : arranged.GetEdges()) VekSilhTypedEdgeAttrib::Create(*edge, {}, 0, nullptr);
    return arranged;
  }
  /// The typed attribute of the edge whose middle is there.
  static VekSilhTypedEdgeAttrib& At(const VekBody& body, const VekMathPoint& middle) {
    for (VekEdge* edge : body.GetEdges())
      if (edge->GetPoint(edge->GetLimits().Middle()).DistanceTo(middle) < 1e-6)
        return *VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
    throw std::runtime_error(VekText("no edge at ", middle.x, ", ", middle.y));
  }
};

TEST_F(ShadowWalk, OpennessSpreadsAndTheLockedWiresNeedNoSightLine) {
  // A strip of three squares A | B | C with boxes over A and C, and a stroke hanging in B with a side. B is open and
  // touches the outside, so the sides it shares with A and C are external; locked, every domain with a wire that has
  // it on its left is covered without a look, and the shared sides bound two covered domains: inner.
  const VekBody& boxes = Group({Box({0, 0, 5}, {10, 10, 6}), Box({20, 0, 5}, {30, 10, 6})});
  struct Case {
    bool locked;
    int selection;
    int shared;   // the types of the sides between the squares
    int stroke;   // and of the hanging stroke
    int side_ab;  // the side of the one between A and B, upward
  };
  const Case cases[] = {
      {false, kKnownSilhTypes, VekExternalSilhType, VekInnerSilhType, 1},
      {false, VekExternalSilhType | VekInternalSilhType, VekExternalSilhType, VekUnknownSilhType, 1},
      {true, kKnownSilhTypes, VekInnerSilhType, VekInnerSilhType, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.locked ? "locked" : "free") << ", selection " << c.selection);
    const VekBody& wires = Arranged({Rectangle({0, 0, 0}, 30, 10), Line({10, 0, 0}, {10, 10, 0}),
                                     Line({20, 0, 0}, {20, 10, 0}), Line({13, 5, 0}, {17, 5, 0})});
    At(wires, {15, 5, 0}).SetSideAll(1);
    const auto disconnector = std::make_unique<VekSilhShadowDisconnector>(
        VekSilhShadowView{ViewSetup::Along({0, 0, -1}), {&boxes}, top_data.GetSoftwareConfiguration(), &factory},
        factory.GetTolerance());
    disconnector->SetViewLineHalfLength(1000);
    ASSERT_EQ(disconnector->DisconnectWires(wires, c.locked, screen, 1, c.selection), kVekOk);
    EXPECT_EQ(At(wires, {10, 5, 0}).types, c.shared);
    EXPECT_EQ(At(wires, {20, 5, 0}).types, c.shared);
    EXPECT_EQ(At(wires, {15, 5, 0}).types, c.stroke);
    EXPECT_EQ(At(wires, {5, 0, 0}).types, VekExternalSilhType);
    // A lies on the left of the upward side it shares with B, C on the right of the one it shares with B.
    EXPECT_EQ(At(wires, {10, 5, 0}).GetSide(), c.side_ab);
    EXPECT_EQ(At(wires, {20, 5, 0}).GetSide(), -c.side_ab);
  }
}

}  // namespace

namespace {

TEST_F(ShadowRegions, GivesTheFreeSidedWiresAndTheVerticesARescueMayJoin) {
  // A square beside a sided stroke of two edges, both of whose ends are free. The stroke's inner vertex may be joined;
  // so may each corner of the outer loop, unless both edges there have the shadow on their right as the loop runs:
  // under a box the square is covered and its edges get the shadow inside, without one they keep no side.
  const VekBody& box = Box({0, 0, 5}, {10, 10, 6});
  for (const auto& [covered, joinable] : {std::pair{true, 1u}, std::pair{false, 5u}}) {
    SCOPED_TRACE(covered);
    const VekBody& wires =
        Projected(Group({Rectangle({0, 0, 0}, 10, 10), Polyline({{20, 0, 0}, {25, 0, 0}, {25, 5, 0}})}), {0, 1});
    const auto disconnector = Disconnector(ViewSetup::Along({0, 0, -1}),
                                           covered ? std::vector<const VekBody*>{&box} : std::vector<const VekBody*>{});
    ASSERT_EQ(disconnector->DisconnectWires(wires, false, screen, 1, kKnownSilhTypes), kVekOk);
    std::vector<VekWire*> free;
    std::vector<int> codes;
    std::vector<VekVertex*> vertices;
    ASSERT_EQ(disconnector->GetFreeSidedWires(free, codes, vertices), kVekOk);
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(codes, std::vector<int>{3});
    ASSERT_EQ(vertices.size(), joinable);
    EXPECT_EQ(std::count_if(vertices.begin(), vertices.end(),
                            [](const VekVertex* v) {
                              return v->GetPosition().DistanceTo({25, 0, 0}) < 1e-9;
                            }),
              1);
  }
}

}  // namespace

namespace {

TEST_F(ScreenRegions, LocatesPointsWhoseStripRunsThroughVerticesOrAlongEdges) {
  // The strips of these points pass through the loops' corners, or run along their sides.
  VekWire* diamond = OnScreen(Polygon({{0, -10, 0}, {10, 0, 0}, {0, 10, 0}, {-10, 0, 0}})).GetSingleWire();
  VekWire* steps =
      OnScreen(Polygon({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {20, 5, 0}, {20, 10, 0}, {0, 10, 0}})).GetSingleWire();
  struct Case {
    VekWire* wire;
    VekSurParam point;
    int expected;
  };
  const Case cases[] = {
      {diamond, {0, 0}, 1},   {diamond, {0, 9}, 1},   {diamond, {0, -9}, 1},   {diamond, {9, 0}, 1},
      {diamond, {0, 11}, -1}, {diamond, {11, 0}, -1}, {diamond, {-11, 0}, -1}, {diamond, {6, 6}, -1},
      {steps, {10, 2}, 0},    {steps, {10, 7}, 1},    {steps, {15, 5}, 0},     {steps, {5, 5}, 1},
      {steps, {15, 2}, -1},   {steps, {15, 7}, 1},    {steps, {20, 2}, -1},    {steps, {25, 7}, -1},
      {steps, {15, 11}, -1},  {steps, {5, -1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.wire == diamond ? "diamond" : "steps") << " at " << c.point.u << ", "
                                    << c.point.v);
    EXPECT_EQ(Locate(c.point, {c.wire}, {1}), c.expected);
    EXPECT_EQ(Locate(c.point, {c.wire}, {-1}), c.expected);
  }
}

}  // namespace

namespace {

TEST_F(ScreenRegions, AnArcAlongASideLineCoversTheWholeOverlap) {
  // A polyline arc of one edge comes up to the low side line of the strip u in [10, 12], runs along it from y = -5 to
  // y = 5 and turns back: one passage below the strip over the whole stretch that it runs along the line.
  VekPNurbs& arc =
      *factory.CreatePNurbs(screen, {VekKnotVector::Clamped(1, {0, 1, 2, 3}), {{5, -10}, {10, -5}, {10, 5}, {5, 10}}});
  VekPLine& back = *factory.CreatePLine(screen, {5, 10}, {5, -10});
  VekVertex& low = *VekVertex::Create(factory, {5, -10, 0});
  VekVertex& high = *VekVertex::Create(factory, {5, 10, 0});
  VekBody& body = *VekBody::Create(factory);
  VekCreateTopCreateDomains(
      body, std::vector<VekCell*>{VekEdge::Create(arc, 0, 3, &low, &high), VekEdge::Create(back, 0, 1, &high, &low)});
  body.Complete();
  VekWire* wire = body.GetSingleWire();
  ASSERT_NE(wire, nullptr);
  int direction = 0;
  ASSERT_EQ(loops.BuildPCurveLoop({wire}, {1}, screen, direction), kVekOk);
  const VekSurLimits strip{{10, 12}, {-100, 100}};
  loops.ClearCrossings();
  loops.PlaceStripLines(screen, strip, VekSilhStripMode::kNarrowU);
  ASSERT_EQ(loops.ComputeStripCrossings(strip, VekSilhStripMode::kNarrowU, 1), kVekOk);
  const std::vector<VekSilhStripCrossing>& found = loops.GetCrossings();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, VekSilhCrossingKind::kBelow);
  EXPECT_NEAR(found[0].low, -5, 1e-6);
  EXPECT_NEAR(found[0].high, 5, 1e-6);
  // On the stretch along the line, and just inside it.
  EXPECT_EQ(Locate({10, 3}, {wire}, {1}), 0);
  EXPECT_EQ(Locate({9.9, 3}, {wire}, {1}), 1);
}

}  // namespace

namespace {

TEST_F(ShadowRegions, ANegativeSignReadsAScreenSeenFromBehind) {
  // The same ring, its wires running with the ring on their left, on the screen z = 0 seen from above (sign 1) and on
  // a screen whose normal points down, so that the wires turn the other way in its parameters (sign -1): the ring lies
  // on the left of both its wires in both, and a covered ring gives the same face.
  VekSurface& below = *factory.CreatePlane(VekMathPlane(kOrigin, -kZ), {{-100, 100}, {-100, 100}});
  const VekBody& below_skin = Skin(below);
  const VekBody& frame = Group({Box({0, 0, 5}, {20, 5, 6}), Box({0, 15, 5}, {20, 20, 6}), Box({0, 5, 5}, {5, 15, 6}),
                                Box({15, 5, 5}, {20, 15, 6})});
  for (const int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    VekSurface& support = sign > 0 ? screen : below;
    const VekBody& laid =
        Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(),
                                Group({Rectangle({0, 0, 0}, 20, 20), Reversed(Rectangle({5, 5, 0}, 10, 10))}),
                                sign > 0 ? screen_skin : below_skin));
    const VekRef<VekTopDiscoWireOper> op = VekTopDiscoWireOper::Create(
        &laid, nullptr, nullptr, &support, sign, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
    ASSERT_EQ(op->Run(), kVekOk);
    int index = -1;
    bool ring = false;
    while (op->NextDomain(index) == kVekOk) {
      VekTopDiscoWireOper::DomainWires boundary;
      ASSERT_EQ(op->GetDomainWires(false, boundary), kVekOk);
      if (boundary.wires.size() != 2) continue;
      ring = true;
      EXPECT_EQ(boundary.AsLoops().orientations, (std::vector<int>{1, 1}));
    }
    EXPECT_TRUE(ring);

    for (const VekWire* wire : laid.GetWires())
      for (VekEdge* edge : wire->GetEdges()) VekSilhTypedEdgeAttrib::Create(*edge, {}, 0, nullptr);
    ASSERT_EQ(Disconnector(ViewSetup::Along({0, 0, -1}), {&frame})
                  ->DisconnectWires(laid, false, support, sign, kKnownSilhTypes),
              kVekOk);
    VekSilhShadowFaceMaker maker(laid, support, sign, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
    ASSERT_EQ(maker.MakeShadowFaces(), kVekOk);
    VekBody* faces = maker.TakeResult();
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->GetFaces().size(), 1u);
    EXPECT_NEAR(Area(*faces), 300, 1e-9);
  }
}

}  // namespace

namespace {

TEST_F(ShadowRegions, AnOutlineOfMoreThan255EdgesGivesItsFace) {
  // A comb of 300 teeth as one wire of 1202 edges, under matter: one covered domain, typed external, and its face.
  const Points comb = Comb();
  const auto y = CombY;
  const VekBody& outline = Projected(Polygon(comb), {1});
  ASSERT_EQ(outline.GetSingleWire()->GetNbEdges(), 1202);
  const VekBody& slab = Box({-5, -95, 5}, {15, 95, 6});
  ASSERT_EQ(
      Disconnector(ViewSetup::Along({0, 0, -1}), {&slab})->DisconnectWires(outline, false, screen, 1, kKnownSilhTypes),
      kVekOk);
  EXPECT_EQ(TypesOf(*outline.GetSingleWire()), VekExternalSilhType);
  VekSilhShadowFaceMaker maker(outline, screen, 1, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
  ASSERT_EQ(maker.MakeShadowFaces(), kVekOk);
  VekBody* faces = maker.TakeResult();
  ASSERT_NE(faces, nullptr);
  const double area = 300 * 10 * 0.3 + 2 * (y(299) + 0.3 + 90);
  EXPECT_NEAR(Area(*faces), area, 1e-9 * area);
}

}  // namespace
