#include <gmock/gmock.h>
#include <korvex/support/support_fillet.h>
#include <vek/base/output.h>
#include <vek/math/constants.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/welder.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"

extern "C" VekNoxOperator* VekLoadVekVolumeSupportFillet(VekNoxStream& stream, short level, short version);

#include "support/fillet/fillet_quad_classifier.h"
#include "support/fillet/fillet_ring_builder.h"

namespace {

constexpr double kPi = VekPI;

struct MeshFacts {
  double volume = 0;
  bool closed = true;
};

MeshFacts Measure(const VekIPolyMesh& mesh) {
  MeshFacts facts;
  std::map<std::pair<int, int>, int> uses;
  for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
    const auto [a, b, c] = mesh.GetTrianglePositions(t);
    facts.volume += a.AsVector().Dot(b.AsVector().Cross(c.AsVector())) / 6;
    const auto& v = mesh.GetTriangleVertices(t);
    for (int k = 0; k < 3; ++k) ++uses[{v[k], v[(k + 1) % 3]}];
  }
  for (const auto& [edge, count] : uses) {
    const auto back = uses.find({edge.second, edge.first});
    if (count != 1 || back == uses.end() || back->second != 1) facts.closed = false;
  }
  return facts;
}

// The volume that the foot adds to a straight wall of length L, radius r and height h: the quadratic arc leaves a
// section of a third of the triangle r h / 2. Around a loop the section moves out by r (1 - t)^2 along the foot
// normal at height t^2 h; integrating the grown area over z gives the closed forms below.
double SquareFootVolume(double side, double r, double h) {
  const double a = std::sqrt(2.0) * r;  // the side grows by 2 r / sqrt2 at the corners, which move along diagonals
  return 2 * h * (2 * side * a / 12 + a * a / 30);
}
double CircleFootVolume(double radius, double r, double h) { return kPi * 2 * h * (2 * radius * r / 12 + r * r / 30); }

/// A polygon's fan at the heights of its points about a centre, facing down.
VekRef<VekIPolyMesh> FanFacingDown(const std::vector<VekMathPoint>& points, const VekMathPoint& center) {
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  const int middle = mesh->AddVertex(center);
  for (const VekMathPoint& point : points) mesh->AddVertex(point);
  const int n = static_cast<int>(points.size());
  for (int j = 0; j < n; ++j) mesh->AddTriangle(middle, 2 + (j + 1) % n, 2 + j);
  return mesh;
}

/// The volume between a mesh facing down and the tray: its triangles' projected areas times their mean heights.
double VolumeUnder(const VekIPolyMesh& mesh) {
  double volume = 0;
  for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
    const auto [a, b, c] = mesh.GetTrianglePositions(t);
    const double area = -0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    volume += area * (a.z + b.z + c.z) / 3;
  }
  return volume;
}

// The top is a tent, apex (5, 5, 12), whose side towards +x holds a point slipped across its bar to the apex from
// (10, 0, 10): the thin triangle on that bar folds over the side towards -y, and the two beside it pass through that
// side.
VekRef<VekIPolyMesh> SlippedTent(const std::vector<VekMathPoint>& top) {
  VekRef<VekIPolyMesh> tent = FanFacingDown(top, {5, 5, 12});
  // Its side apex, (10, 0), (10, 10) is the second triangle: split it at the slipped point, facing down as it did.
  const double across = 0.05 / std::sqrt(2.0);
  const int slipped = tent->AddVertex({7.5 - across, 2.5 - across, 10 + 0.4 * (2.5 - across) + 0.01});
  VekRef<VekIPolyMesh> cap = VekPolyMeshImpl::New();
  for (const VekMathPoint& p : tent->GetPositions()) cap->AddVertex(p);
  for (int t = 1; t <= tent->GetNbTriangles(); ++t) {
    const auto [apex, c, b] = tent->GetTriangleVertices(t);
    if (t != 2) {
      cap->AddTriangle(apex, c, b);
      continue;
    }
    cap->AddTriangle(apex, slipped, b);
    cap->AddTriangle(b, slipped, c);
    cap->AddTriangle(c, slipped, apex);
  }
  return cap;
}

class VolumeSupportFilletTest : public KernelTest {
 protected:
  /// Bars 1 wide from z = 9 to above the tent's apex, along x, `count` of them 3 apart from y = `first`.
  void DrillBars(VekVolumeSupportFillet& volume, double first, int count) {
    volume.SetPerforationProfile(&Face(Polygon({{-0.5, 0, 9}, {0.5, 0, 9}, {0.5, 0, 13}, {-0.5, 0, 13}})));
    volume.SetOneAxisPerfo({1, 0, 0}, count);
    volume.SetPerforationStart({0, first, 0});
    volume.SetPerforationDepth(true, 0);
  }

  std::unique_ptr<VekVolumeSupportFillet> Volume(const std::vector<VekMathPoint>& top,
                                                 const std::vector<VekMathPoint>& bottom, VekIPolyMesh& top_mesh,
                                                 VekIPolyMesh& bottom_mesh) {
    std::unique_ptr<VekVolumeSupportFillet> volume(
        VekCreateVolumeSupportFillet(&factory, top_data.GetSoftwareConfiguration()));
    volume->SetOutpuMeshSAG(0.001);
    volume->SetOuterLoop(static_cast<int>(top.size()), top.data(), bottom.data());
    volume->SetOuterFilletParam(2, 3);
    volume->SetTopBottomMesh(&top_mesh, &bottom_mesh);
    return volume;
  }

  /// A U on the tray: the square of side 10 less a notch 1 wide from y = 2 up.
  static std::vector<VekMathPoint> NotchedSquare() {
    return {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {6, 10, 0}, {6, 2, 0}, {5, 2, 0}, {5, 10, 0}, {0, 10, 0}};
  }
  /// A cap of six triangles facing down over the U's corners, at their height.
  static VekRef<VekIPolyMesh> NotchedCap(const std::vector<VekMathPoint>& points) {
    VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
    for (const VekMathPoint& p : points) mesh->AddVertex(p);
    for (const auto& [a, b, c] : {std::array{1, 6, 7}, {1, 7, 8}, {1, 2, 5}, {1, 5, 6}, {2, 3, 4}, {2, 4, 5}})
      mesh->AddTriangle(a, c, b);
    return mesh;
  }
  static std::vector<VekMathPoint> AtHeight(const std::vector<VekMathPoint>& points, double z) {
    std::vector<VekMathPoint> moved;
    moved.reserve(points.size());
    for (const VekMathPoint& p : points) moved.emplace_back(p.x, p.y, z);
    return moved;
  }

  const std::vector<VekMathPoint> square_ = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
};

TEST_F(VolumeSupportFilletTest, SquareGetsAClosedMeshWithItsFoot) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, {5, 5, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  const int top_triangles = top_mesh->GetNbTriangles();
  const VekMathPoint first_corner = top_mesh->GetTrianglePositions(1)[1];
  auto volume = Volume(top, square_, *top_mesh, *bottom_mesh);
  const double expected = 1000 + SquareFootVolume(10, 2, 3);
  EXPECT_NEAR(expected, 1029.884, 1e-3);
  for (int run = 0; run < 2; ++run) {  // a second run starts again and leaves the caller's mesh alone
    ASSERT_EQ(volume->Run(), 0);
    const MeshFacts mesh = Measure(*volume->GetMeshResult());
    EXPECT_TRUE(mesh.closed);
    EXPECT_NEAR(mesh.volume, expected, 0.2);
    EXPECT_EQ(volume->CheckLoopFillets(), 0);
    EXPECT_EQ(top_mesh->GetNbTriangles(), top_triangles);
    EXPECT_EQ(top_mesh->GetTrianglePositions(1)[1].DistanceTo(first_corner), 0);
  }
  ASSERT_NE(volume->GetExactResult(), nullptr);
  EXPECT_TRUE(volume->GetExactResult()->IsPolyhedral());
  // The foot reaches 2 along the diagonals at the corners.
  const VekMathBox box = volume->GetMeshResult()->GetBoundingBox();
  EXPECT_NEAR(box.GetLow().x, -std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(box.GetHigh().y, 10 + std::sqrt(2.0), 1e-9);
}

// A square hole in the square: its loop runs clockwise, so that its foot reaches into the hole.
TEST_F(VolumeSupportFilletTest, InnerLoopGetsAFootInsideTheHole) {
  const std::vector<VekMathPoint> hole = {{3, 3, 0}, {3, 7, 0}, {7, 7, 0}, {7, 3, 0}};
  // The annulus between the squares, facing down: clockwise seen from above.
  const auto annulus = [&](double z) {
    VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
    const std::vector<VekMathPoint> outer = AtHeight(square_, z), inner = AtHeight(hole, z);
    for (const VekMathPoint& p : outer) mesh->AddVertex(p);
    for (int j = 0; j < 4; ++j) mesh->AddVertex(inner[3 - j]);  // the hole's corners beside the square's
    for (int j = 0; j < 4; ++j) {
      const int k = (j + 1) % 4;
      mesh->AddTriangle(1 + j, 5 + k, 1 + k);
      mesh->AddTriangle(1 + j, 5 + j, 5 + k);
    }
    return mesh;
  };
  VekRef<VekIPolyMesh> top_mesh = annulus(10), bottom_mesh = annulus(0);
  const auto top = AtHeight(square_, 10);
  auto volume = Volume(top, square_, *top_mesh, *bottom_mesh);
  const auto hole_top = AtHeight(hole, 10);
  const int index = volume->AddInnerLoop(4, hole_top.data(), hole.data());
  EXPECT_EQ(index, 1);
  volume->SetInnerFilletParam(index, 1, 2);
  ASSERT_EQ(volume->Run(), 0);
  // In the hole the ring shrinks by sqrt2 r (1 - t)^2 at height t^2 h.
  const double c = std::sqrt(2.0) * 1, h = 2;
  const double hole_foot = 2 * h * (2 * 4 * c / 12 - c * c / 30);
  const MeshFacts mesh = Measure(*volume->GetMeshResult());
  EXPECT_TRUE(mesh.closed);
  EXPECT_NEAR(mesh.volume, 840 + SquareFootVolume(10, 2, 3) + hole_foot, 0.2);
  EXPECT_EQ(volume->CheckLoopFillets(), 0);
}

TEST_F(VolumeSupportFilletTest, WavyCircleAddsItsFootToTheVolumeUnderItsTop) {
  std::vector<VekMathPoint> bottom, top;
  for (int j = 0; j < 360; ++j) {
    const double phi = 2 * kPi * j / 360;
    bottom.emplace_back(10 * std::cos(phi), 10 * std::sin(phi), 0);
    top.emplace_back(10 * std::cos(phi), 10 * std::sin(phi), 10 + std::sin(3 * phi));
  }
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, {0, 0, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(bottom, {0, 0, 0});
  auto volume = Volume(top, bottom, *top_mesh, *bottom_mesh);
  ASSERT_EQ(volume->Run(), 0);
  EXPECT_NEAR(CircleFootVolume(10, 2, 3), 65.345, 1e-3);
  const MeshFacts mesh = Measure(*volume->GetMeshResult());
  EXPECT_TRUE(mesh.closed);
  EXPECT_NEAR(mesh.volume, VolumeUnder(*top_mesh) + 65.345, 0.4);
  EXPECT_EQ(volume->CheckLoopFillets(), 0);
}

TEST_F(VolumeSupportFilletTest, ProfileWithoutPatternGivesStatusTwo) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, {5, 5, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  auto volume = Volume(top, square_, *top_mesh, *bottom_mesh);
  volume->SetPerforationProfile(&Face(Polygon({{-0.5, 0, 3}, {0.5, 0, 3}, {0.5, 0, 4}, {-0.5, 0, 4}})));
  EXPECT_EQ(volume->Run(), 2);
  EXPECT_EQ(volume->GetExactResult(), nullptr);
}

TEST_F(VolumeSupportFilletTest, PerforationsCrossTheWalls) {
  // Square bars 1 x 1 at z 3 to 4, above the foot, along x every 3 from y = 0: the first row is half inside the square,
  // the rows at y = 3, 6 and 9 cross all of its 10.
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, {5, 5, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  auto volume = Volume(top, square_, *top_mesh, *bottom_mesh);
  volume->SetPerforationProfile(&Face(Polygon({{-0.5, 0, 3}, {0.5, 0, 3}, {0.5, 0, 4}, {-0.5, 0, 4}})));
  volume->SetOneAxisPerfo({1, 0, 0}, 3);
  volume->SetPerforationDepth(true, 0);
  const VekTraceCapture trace;
  ASSERT_EQ(volume->Run(), 0) << trace.GetText();
  ASSERT_NE(volume->GetExactResult(), nullptr);
  const MeshFacts mesh = Measure(*volume->GetMeshResult());
  EXPECT_TRUE(mesh.closed);
  EXPECT_NEAR(mesh.volume, 1000 + SquareFootVolume(10, 2, 3) - 35, 0.2);
}

// The slipped tent with holes that run through the fold: the first removal fails; the second runs on the top without
// the sliver, which is the tent again.
TEST_F(VolumeSupportFilletTest, IntersectingSliversOfTheTopAreRemovedForTheSecondTry) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> cap = SlippedTent(top);
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  auto volume = Volume(top, square_, *cap, *bottom_mesh);
  // Bars 1 wide from z = 9 to above the apex, along x at y = 2.5, 5.5 and 8.5: the first passes through the fold.
  DrillBars(*volume, 2.5, 3);
  const VekTraceCapture trace;
  ASSERT_EQ(volume->Run(), 0) << trace.GetText();
  const std::string text = trace.GetText();
  EXPECT_THAT(text, testing::HasSubstr("The substract operation between fillet and perforation failed."));
  const std::string second = "Second try, tentative remove interesecting slivers\n";
  ASSERT_NE(text.find(second), std::string::npos);
  EXPECT_EQ(text.find(second, text.find(second) + 1), std::string::npos);
  EXPECT_THAT(text, testing::HasSubstr("BodyRemoveIntersectingSlivers OK"));

  // The walls, the tent's pyramid of height 2 and the foot, less what the bars take of the matter above z = 9: there
  // the tent stands 1 + 0.4 d above it, d the distance to the square's border (midpoint sums over fine cells).
  double drilled = 0;
  constexpr int kCells = 400;  // along x, over the length 10
  constexpr int kAcross = 40;  // along y, over the width 1
  for (const double row : {2.5, 5.5, 8.5}) {
    for (int i = 0; i < kCells; ++i) {
      for (int j = 0; j < kAcross; ++j) {
        const double x = 10.0 * (i + 0.5) / kCells, y = row - 0.5 + (j + 0.5) / kAcross;
        drilled += (1 + 0.4 * std::min({x, y, 10 - x, 10 - y})) * (10.0 / kCells) * (1.0 / kAcross);
      }
    }
  }
  ASSERT_NE(volume->GetExactResult(), nullptr);
  EXPECT_TRUE(CheckWithOcct(*volume->GetExactResult()).valid) << CheckWithOcct(*volume->GetExactResult()).faults;
  const MeshFacts mesh = Measure(*volume->GetMeshResult());
  EXPECT_TRUE(mesh.closed);
  EXPECT_NEAR(mesh.volume, 1000 + 200.0 / 3 + SquareFootVolume(10, 2, 3) - drilled, 0.2);
  EXPECT_EQ(cap->GetNbTriangles(), 6);  // the caller's cap keeps its sliver
}

// Without perforations no second try follows, so the slipped tent's fold is a support that crosses itself: refused,
// its place named, nothing left as a result.
TEST_F(VolumeSupportFilletTest, ACapThatCrossesItselfIsRefusedWhenNoSecondTryFollows) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> cap = SlippedTent(top);
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  auto volume = Volume(top, square_, *cap, *bottom_mesh);
  const VekTraceCapture trace;
  EXPECT_EQ(volume->Run(), 1) << trace.GetText();
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("the top crosses the top"));
  EXPECT_EQ(volume->GetExactResult(), nullptr);
  EXPECT_EQ(volume->GetMeshResult(), nullptr);
}

// Holes that miss the fold: the removal still fails on the folded solid, the second try mends the top, and the mesh
// handed back crosses nowhere, every pair of triangles that share no vertex compared.
TEST_F(VolumeSupportFilletTest, APerforatedSupportWithAFoldElsewhereComesBackUncrossed) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> cap = SlippedTent(top);
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  auto volume = Volume(top, square_, *cap, *bottom_mesh);
  DrillBars(*volume, 5.5, 2);
  const VekTraceCapture trace;
  ASSERT_EQ(volume->Run(), 0) << trace.GetText();
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("Second try"));
  const VekIPolyMesh& mesh = *volume->GetMeshResult();
  int crossings = 0;
  for (int a = 1; a <= mesh.GetNbTriangles(); ++a) {
    for (int b = a + 1; b <= mesh.GetNbTriangles(); ++b) {
      const auto& va = mesh.GetTriangleVertices(a);
      if (std::ranges::any_of(mesh.GetTriangleVertices(b), [&](int v) { return std::ranges::count(va, v) > 0; }))
        continue;
      if (VekPolyTrianglesCross(mesh.GetTrianglePositions(a), mesh.GetTrianglePositions(b), 1e-3)) ++crossings;
    }
  }
  EXPECT_EQ(crossings, 0);
  EXPECT_TRUE(Measure(mesh).closed);
}

TEST_F(VolumeSupportFilletTest, LoopsAwayFromTheCapsGiveStatusOne) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(AtHeight(square_, 9), {5, 5, 9});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  auto volume = Volume(top, square_, *top_mesh, *bottom_mesh);
  EXPECT_EQ(volume->Run(), 1);
  EXPECT_EQ(volume->GetExactResult(), nullptr);
}

// A clockwise outer loop with caps that face down closes, but inside out: it used to come back as a success with a
// negative volume.
TEST_F(VolumeSupportFilletTest, InsideOutLoopIsRefused) {
  const std::vector<VekMathPoint> clockwise(square_.rbegin(), square_.rend());
  const auto top = AtHeight(clockwise, 10);
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, {5, 5, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(clockwise, {5, 5, 0});
  auto volume = Volume(top, clockwise, *top_mesh, *bottom_mesh);
  EXPECT_EQ(volume->Run(), 1);
  EXPECT_EQ(volume->GetExactResult(), nullptr);
}

// A negative radius or height used to give no foot at all, as a success.
TEST_F(VolumeSupportFilletTest, NonFiniteOrNegativeLoopsAreBadInput) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, {5, 5, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  const double nan = std::nan("");
  for (const auto& [r, h] : {std::pair{nan, 3.0}, {-1.0, 3.0}, {2.0, -1.0}}) {
    auto fillet = Volume(top, square_, *top_mesh, *bottom_mesh);
    fillet->SetOuterFilletParam(r, h);
    EXPECT_EQ(fillet->Run(), 2) << r << " " << h;
    EXPECT_EQ(fillet->GetExactResult(), nullptr);
  }
  std::vector<VekMathPoint> bottom = square_;
  bottom[2].x = std::numeric_limits<double>::infinity();
  auto point = Volume(top, bottom, *top_mesh, *bottom_mesh);
  EXPECT_EQ(point->Run(), 2);
  EXPECT_EQ(point->GetExactResult(), nullptr);
}

// A cap with a point that is not finite, or beyond the model space, is refused with no result, not even an empty mesh.
TEST_F(VolumeSupportFilletTest, CapsOutOfTheModelSpaceLeaveNoResult) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  const double inf = std::numeric_limits<double>::infinity();
  for (const VekMathPoint& centre : {VekMathPoint(5, 5, inf), VekMathPoint(5, 5, std::nan("")), VekMathPoint(inf, 5, 9),
                                     VekMathPoint(5, 5, 1e300)}) {
    VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, centre);
    auto volume = Volume(top, square_, *top_mesh, *bottom_mesh);
    EXPECT_EQ(volume->Run(), 1) << centre.z;
    EXPECT_EQ(volume->GetExactResult(), nullptr) << centre.z;
    EXPECT_EQ(volume->GetMeshResult(), nullptr) << centre.z;
  }
}

TEST_F(VolumeSupportFilletTest, PerforationsWithoutALoopGiveStatusOne) {
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(AtHeight(square_, 10), {5, 5, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  std::unique_ptr<VekVolumeSupportFillet> volume(
      VekCreateVolumeSupportFillet(&factory, top_data.GetSoftwareConfiguration()));
  volume->SetTopBottomMesh(top_mesh.Get(), bottom_mesh.Get());
  volume->SetOneAxisPerfo({1, 0, 0}, 3);
  EXPECT_EQ(volume->Run(), 1);
  EXPECT_EQ(volume->GetExactResult(), nullptr);
}

TEST_F(VolumeSupportFilletTest, BadLoopIndexIsIgnored) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, {5, 5, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  auto volume = Volume(top, square_, *top_mesh, *bottom_mesh);
  const VekTraceCapture trace;
  volume->SetInnerFilletParam(3, 1, 1);
  volume->SetInnerFilletParam(-1, 1, 1);
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("ignored"));
  ASSERT_EQ(volume->Run(), 0);
  EXPECT_NEAR(Measure(*volume->GetMeshResult()).volume, 1029.884, 0.2);
}

// A loop that crosses itself used to come back as a success: a mesh through itself.
TEST_F(VolumeSupportFilletTest, WallsThatCrossOnTheTrayAreRefused) {
  // A U with caps facing down, and loops that cross themselves.
  const std::vector<VekMathPoint> u = NotchedSquare();
  const auto top = AtHeight(u, 10);
  VekRef<VekIPolyMesh> top_mesh = NotchedCap(top);
  VekRef<VekIPolyMesh> bottom_mesh = NotchedCap(u);
  struct Case {
    std::vector<VekMathPoint> bottom;
    double radius;
    int status;
  };
  // Feet 0.3 out leave the notch open; a loop shaped as an 8 crosses itself, with a foot or without.
  const std::vector<VekMathPoint> eight = {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}};
  for (const Case& c : {Case{u, 0.3, 0}, Case{eight, 0.3, 1}, Case{eight, 0, 1}}) {
    const auto loop_top = AtHeight(c.bottom, 10);
    auto volume = Volume(loop_top, c.bottom, *top_mesh, *bottom_mesh);
    volume->SetOuterFilletParam(c.radius, 3);
    const VekTraceCapture trace;
    ASSERT_EQ(volume->Run(), c.status) << c.radius << "\n" << trace.GetText();
    if (c.status == 0) {
      EXPECT_TRUE(Measure(*volume->GetMeshResult()).closed);
      continue;
    }
    EXPECT_THAT(trace.GetText(), testing::HasSubstr("The walls cross on the tray"));
    EXPECT_EQ(volume->GetExactResult(), nullptr);
  }
}

// Feet of 2 on both sides of a notch 1 wide meet face to face above the tray, where the outlines on the tray show
// nothing; feet of 0.3 leave the notch open. The crossing is searched in the test by comparing every pair of
// triangles that share no vertex, so that the operator's own search is not its oracle.
TEST_F(VolumeSupportFilletTest, FeetThatMeetInANotchAreRefused) {
  const std::vector<VekMathPoint> u = NotchedSquare();
  const auto top = AtHeight(u, 10);
  VekRef<VekIPolyMesh> top_mesh = NotchedCap(top);
  VekRef<VekIPolyMesh> bottom_mesh = NotchedCap(u);
  // Whether two triangles of the walls that share no vertex cross, every pair compared.
  const auto walls_cross = [&](double radius) {
    VekFilletRingBuilder walls(0.05);
    walls.SetLoop(static_cast<int>(u.size()), top.data(), u.data());
    walls.SetFilletParam(radius, 3);
    walls.Build();
    const VekIPolyMesh& mesh = *walls.GetMesh();
    for (int a = 1; a <= mesh.GetNbTriangles(); ++a) {
      for (int b = a + 1; b <= mesh.GetNbTriangles(); ++b) {
        const auto& va = mesh.GetTriangleVertices(a);
        const auto& vb = mesh.GetTriangleVertices(b);
        if (std::ranges::any_of(va, [&](int v) { return std::ranges::count(vb, v) > 0; })) continue;
        if (VekPolyTrianglesCross(mesh.GetTrianglePositions(a), mesh.GetTrianglePositions(b), 1e-3)) return true;
      }
    }
    return false;
  };
  for (const double radius : {0.3, 2.0}) {
    ASSERT_EQ(walls_cross(radius), radius > 1);
    auto volume = Volume(top, u, *top_mesh, *bottom_mesh);
    volume->SetOutpuMeshSAG(0.05);
    volume->SetOuterFilletParam(radius, 3);
    const VekTraceCapture trace;
    const int status = volume->Run();
    if (radius < 1) {
      ASSERT_EQ(status, 0) << trace.GetText();
      EXPECT_TRUE(Measure(*volume->GetMeshResult()).closed);
      continue;
    }
    EXPECT_EQ(status, 1) << trace.GetText();
    EXPECT_THAT(trace.GetText(), testing::HasSubstr("The support crosses itself near (7.2"));
    EXPECT_THAT(trace.GetText(), testing::Not(testing::HasSubstr("The walls cross on the tray")));
    EXPECT_EQ(volume->GetExactResult(), nullptr);
    EXPECT_EQ(volume->GetMeshResult(), nullptr);
  }
}

// The caps are the caller's and are taken as they are, but the check covers them against the walls, the feet and
// each other. The square's top is a fan about a centre that stays inside (sound), dips through the bottom, or leaves
// the square through a wall; the answer is held to every pair of the welded mesh compared, built here from the same
// pieces: the walls of a ring builder, the top turned over and the bottom.
TEST_F(VolumeSupportFilletTest, CapsThatCrossAWallOrEachOtherAreRefused) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  // The kinds of the pieces that cross, every pair compared: 0 the walls and feet, 1 the top, 2 the bottom.
  const auto crossing_parts = [&](const VekIPolyMesh& top_mesh) {
    VekFilletRingBuilder walls(0.001);
    walls.SetLoop(4, top.data(), square_.data());
    walls.SetFilletParam(2, 3);
    walls.Build();
    VekRef<VekIPolyMesh> all = VekPolyMeshImpl::New();
    VekPolyMeshCopier::Copy(*walls.GetMesh(), *all);
    const int wall_triangles = all->GetNbTriangles();
    VekPolyMeshCopier::Copy(top_mesh, *all);
    for (int t = wall_triangles + 1; t <= all->GetNbTriangles(); ++t) all->ReverseTriangle(t);
    const int top_end = all->GetNbTriangles();
    VekPolyMeshCopier::Copy(*bottom_mesh, *all);
    std::vector<int> origins;
    const VekRef<VekIPolyMesh> joined = VekPolyWeld(*all, 1e-3, origins);
    const auto part = [&](int t) {
      const int origin = origins[t - 1];
      return origin <= wall_triangles ? 0 : origin <= top_end ? 1 : 2;
    };
    std::set<std::pair<int, int>> parts;
    for (int a = 1; a <= joined->GetNbTriangles(); ++a) {
      for (int b = a + 1; b <= joined->GetNbTriangles(); ++b) {
        if (part(a) != 0 && part(a) == part(b)) continue;  // a cap against itself is taken as it is
        const auto& u = joined->GetTriangleVertices(a);
        const auto shared =
            std::ranges::count_if(joined->GetTriangleVertices(b), [&](int v) { return std::ranges::count(u, v) > 0; });
        if (shared < 2 && VekPolyTrianglesCross(joined->GetTrianglePositions(a), joined->GetTrianglePositions(b), 1e-3))
          parts.insert(std::minmax(part(a), part(b)));
      }
    }
    return parts;
  };
  struct Case {
    VekMathPoint centre;
    std::pair<int, int> crossing;  // The pieces that cross, or (-1, -1).
    const char* named;
  };
  for (const Case& c : {Case{{5, 5, 10}, {-1, -1}, ""}, Case{{5, 5, 9}, {-1, -1}, ""},
                        Case{{5, 5, -2}, {1, 2}, "the top crosses the bottom"},
                        Case{{14, 5, 8}, {0, 1}, "a wall or foot crosses the top"}}) {
    VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, c.centre);
    const std::set<std::pair<int, int>> expected = crossing_parts(*top_mesh);
    if (c.crossing.first < 0) {
      ASSERT_TRUE(expected.empty()) << c.centre.x;
    } else {
      ASSERT_EQ(expected, std::set{c.crossing}) << c.centre.x;
    }
    auto volume = Volume(top, square_, *top_mesh, *bottom_mesh);
    const VekTraceCapture trace;
    const int status = volume->Run();
    if (expected.empty()) {
      EXPECT_EQ(status, 0) << trace.GetText();
      continue;
    }
    EXPECT_EQ(status, 1) << trace.GetText();
    EXPECT_THAT(trace.GetText(), testing::HasSubstr(c.named));
    EXPECT_EQ(volume->GetExactResult(), nullptr);
  }
}

// A sag far below the model's size asked for millions of rings before the mesh's tessellation refused it.
TEST_F(VolumeSupportFilletTest, SagTooFineForTheFootIsRefused) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, {5, 5, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  std::unique_ptr<VekVolumeSupportFillet> volume(
      VekCreateVolumeSupportFillet(&factory, top_data.GetSoftwareConfiguration()));
  volume->SetOutpuMeshSAG(1e-13);
  volume->SetOuterLoop(4, top.data(), square_.data());
  volume->SetOuterFilletParam(2, 3);
  volume->SetTopBottomMesh(top_mesh.Get(), bottom_mesh.Get());
  const VekTraceCapture trace;
  EXPECT_EQ(volume->Run(), 1);
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("too fine for a fillet arc"));
  EXPECT_EQ(volume->GetExactResult(), nullptr);
}

// The record counts a loop's points in a short: a longer loop is not recorded, rather than recorded as another one.
TEST_F(VolumeSupportFilletTest, LoopsTooLongForTheRecordAreNotRecorded) {
  constexpr int kPoints = 33000;
  std::vector<VekMathPoint> bottom;
  bottom.reserve(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    bottom.emplace_back(10 * std::cos(2 * kPi * i / kPoints), 10 * std::sin(2 * kPi * i / kPoints), 0);
  }
  const auto top = AtHeight(bottom, 10);
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, {0, 0, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(bottom, {0, 0, 0});
  auto volume = Volume(top, bottom, *top_mesh, *bottom_mesh);
  volume->SetOuterFilletParam(0, 0);  // no foot: the walls alone
  const VekNoxReplayRecord record(*volume);
  EXPECT_EQ(volume->Run(), 0);
  EXPECT_THAT([&] { record.GetBytes(); }, ThrowsKey("TopOpInInvalidValue"));
}

TEST_F(VolumeSupportFilletTest, RecordedRunReplaysToTheSameMesh) {
  const auto top = AtHeight(square_, 10);
  VekRef<VekIPolyMesh> top_mesh = FanFacingDown(top, {5, 5, 10});
  VekRef<VekIPolyMesh> bottom_mesh = FanFacingDown(square_, {5, 5, 0});
  auto volume = Volume(top, square_, *top_mesh, *bottom_mesh);
  EXPECT_TRUE(RunsAndReplays(*volume));
  ExpectLoadsOnlyWhole(*volume, VekLoadVekVolumeSupportFillet, 1, 1);
}

TEST(FilletQuadClassifierTest, PatternsCodesAndLabels) {
  struct Case {
    VekMathPoint a, b, c, d;
    int code;
    std::string label;
  };
  const VekMathVector up(0, 0, 1);
  const Case cases[] = {
      {{0, -1, 1}, {1, -1, 1}, {0, 0, 0}, {1, 0, 0}, 0, "+++- OK"},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, 0, ".... OK (Flat) "},
      // The other ring crosses over: the quad is flipped.
      {{0, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, 1, "---+ KO (Flipped)"},
  };
  for (const Case& c : cases) {
    VekFilletQuadClassifier classifier(0.5, &c.a, &c.b, &c.c, &c.d, &up, &up);
    EXPECT_EQ(classifier.Classify(), c.code) << c.label;
    EXPECT_EQ(classifier.GetLabel(), c.label);
  }
  // Points are read anew: A moved onto B.
  VekMathPoint a(0, -1, 1), b(1, -1, 1), c(0, 0, 0), d(1, 0, 0);
  VekFilletQuadClassifier classifier(0.5, &a, &b, &c, &d, &up, &up);
  EXPECT_EQ(classifier.Classify(), 0);
  a = b;
  classifier.Classify();
  EXPECT_NE(classifier.GetLabel(), "+++- OK");
  EXPECT_TRUE(VekFilletQuadClassifier::IsAcceptable(17));
  EXPECT_FALSE(VekFilletQuadClassifier::IsAcceptable(1));
  EXPECT_FALSE(VekFilletQuadClassifier::IsAcceptable(18));
}

TEST(FilletRingBuilderTest, FootNormalsArcsAndMeshSize) {
  const std::vector<VekMathPoint> bottom = {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  std::vector<VekMathPoint> top;
  top.reserve(bottom.size());
  for (const VekMathPoint& p : bottom) top.emplace_back(p.x, p.y, 10);
  VekFilletRingBuilder builder(0.01);
  builder.SetLoop(5, top.data(), bottom.data());
  builder.SetFilletParam(2, 3);
  const double s = 1 / std::sqrt(2.0);
  // Outward along the diagonals; the two coincident points share the normal of their corner.
  EXPECT_THAT(builder.GetFootNormals()[0], IsAt({-s, -s, 0}));
  EXPECT_THAT(builder.GetFootNormals()[1], IsAt({s, -s, 0}));
  EXPECT_THAT(builder.GetFootNormals()[2], IsAt({s, -s, 0}));
  // The arc starts 2 out on the tray, ends on the wall at height 3, and goes on past it.
  EXPECT_THAT(builder.EvaluateArcPoint(0, 0), IsAt({-2 * s, -2 * s, 0}));
  EXPECT_THAT(builder.EvaluateArcPoint(0, 3), IsAt({0, 0, 3}));
  EXPECT_GT(builder.EvaluateArcPoint(0, 5).z, 3);
  ASSERT_EQ(builder.Build(), 0);
  const int m = static_cast<int>(builder.GetRings().size()) - 2;
  EXPECT_EQ(builder.GetMesh()->GetNbVertices(), (m + 3) * 5);
  EXPECT_EQ(builder.GetMesh()->GetNbTriangles(), 2 * 5 * (m + 2));
  EXPECT_EQ(builder.Check(false), 0);

  // A top point on the tray climbs no wall: its arc is the point itself.
  std::vector<VekMathPoint> flat_top = top;
  flat_top[0].z = 0;
  VekFilletRingBuilder flat(0.01);
  flat.SetLoop(5, flat_top.data(), bottom.data());
  flat.SetFilletParam(2, 3);
  EXPECT_THAT(flat.EvaluateArcPoint(0, 1), IsAt(bottom[0]));
}

}  // namespace
