#include <korvex/nesting/nesting_part.h>
#include <vek/math/constants.h>
#include <vek/math/exact_arithmetic.h>
#include <vek/math/nearest.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/mesh_files.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "printing/placement_check.h"
#include "printing/placements.h"
#include "printing/print_setup_cx2.h"

namespace {

constexpr double kResolution = 0.001;
constexpr const char* kKey = "TopOpIntNestingResultCheck";

VekNestingPolygonSet Outline(std::vector<VekMathPoint> points) {
  VekNestingPolygonSet set;
  set.AddPolygon(1, true, VekNestingPolygon(std::move(points)));
  return set;
}

VekNestingPolygonSet Square(double side) { return Outline({{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}}); }

// An L of arms 10 long and 4 wide, its corner at the origin.
VekNestingPolygonSet Ell() { return Outline({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {4, 4, 0}, {4, 10, 0}, {0, 10, 0}}); }

using Corners = std::array<VekMathPoint, 3>;

// The distance between two triangles: nought where a side of one passes through the other, else the least of the
// corner-to-triangle and side-to-side distances.
double TriangleDistance(const Corners& x, const Corners& y) {
  const auto pierces = [](const Corners& sides, const Corners& t) {
    const VekMathVector n = (t[1] - t[0]).Cross(t[2] - t[0]);
    for (int k = 0; k < 3; ++k) {
      const double hp = (sides[k] - t[0]).Dot(n), hq = (sides[(k + 1) % 3] - t[0]).Dot(n);
      if (hp * hq > 0 || hp == hq) continue;
      const VekMathPoint m = sides[k] + (sides[(k + 1) % 3] - sides[k]) * (hp / (hp - hq));
      bool inside = true;
      for (int j = 0; j < 3 && inside; ++j) inside = (t[(j + 1) % 3] - t[j]).Cross(m - t[j]).Dot(n) >= 0;
      if (inside) return true;
    }
    return false;
  };
  if (pierces(x, y) || pierces(y, x)) return 0;
  double least = std::numeric_limits<double>::infinity();
  for (const VekMathPoint& p : x) least = std::min(least, p.DistanceTo(VekMathNearestOnTriangle(p, y[0], y[1], y[2])));
  for (const VekMathPoint& p : y) least = std::min(least, p.DistanceTo(VekMathNearestOnTriangle(p, x[0], x[1], x[2])));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      least = std::min(least, VekMathSegmentDistance(x[i], x[(i + 1) % 3], y[j], y[(j + 1) % 3]));
  }
  return least;
}

// The least distance between two placed copies of a mesh, by exact triangle distances, or a value below `floor` as
// soon as one pair is found nearer than it. Pairs whose boxes lie `floor` apart are not measured.
double PlacedDistance(const VekIPolyMesh& mesh, const VekMathTransformation& first, const VekMathTransformation& second,
                      double floor) {
  const auto place = [&](const VekMathTransformation& motion) {
    std::vector<Corners> placed;
    for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
      Corners corners = mesh.GetTrianglePositions(t);
      for (VekMathPoint& corner : corners) corner = motion * corner;
      placed.push_back(corners);
    }
    return placed;
  };
  const std::vector<Corners> a = place(first), b = place(second);
  const auto box = [](const Corners& t) {
    VekMathBox result(t[0], t[1]);
    result.AddInside(t[2]);
    return result;
  };
  // The second copy's triangles by cells of a grid as wide as the floor.
  const double cell = std::max(floor, 1e-3);
  std::map<std::array<long, 3>, std::vector<int>> cells;
  const auto key = [&](const VekMathPoint& p) {
    return std::array<long, 3>{std::lround(std::floor(p.x / cell)), std::lround(std::floor(p.y / cell)),
                               std::lround(std::floor(p.z / cell))};
  };
  for (std::size_t t = 0; t < b.size(); ++t) {
    const VekMathBox extent = box(b[t]);
    const auto low = key(extent.GetLow()), high = key(extent.GetHigh());
    for (long i = low[0]; i <= high[0]; ++i) {
      for (long j = low[1]; j <= high[1]; ++j) {
        for (long k = low[2]; k <= high[2]; ++k) cells[{i, j, k}].push_back(static_cast<int>(t));
      }
    }
  }
  double least = std::numeric_limits<double>::infinity();
  std::vector<int> seen(b.size(), -1);
  for (std::size_t s = 0; s < a.size(); ++s) {
    const VekMathBox extent = box(a[s]).Inflated(floor);
    const auto low = key(extent.GetLow()), high = key(extent.GetHigh());
    for (long i = low[0]; i <= high[0]; ++i) {
      for (long j = low[1]; j <= high[1]; ++j) {
        for (long k = low[2]; k <= high[2]; ++k) {
          const auto found = cells.find({i, j, k});
          if (found == cells.end()) continue;
          for (int t : found->second) {
            if (seen[t] == static_cast<int>(s)) continue;
            seen[t] = static_cast<int>(s);
            if (!box(b[t]).IsIntersecting(extent)) continue;
            least = std::min(least, TriangleDistance(a[s], b[t]));
            if (least < floor) return least;
          }
        }
      }
    }
  }
  return least;
}

VekMathTransformation Move(double x, double y, double z = 0) { return VekMathTransformation::Translation({x, y, z}); }

VekMathTransformation Turn(double angle, double x, double y) {
  return Move(x, y) *
         VekMathTransformation::Rotation(VekMathLine(VekMathPoint(0, 0, 0), VekMathVector(0, 0, 1)), angle);
}

bool Passes(const std::function<void()>& check) {
  const VekRef<VekError> error = VekCatch(check);
  if (error && error->GetKey() != kKey) ADD_FAILURE() << "unexpected " << error->GetKey();
  return !error;
}

VekRef<VekPolyBody> Solid(const TestMesh& mesh) {
  VekRef<VekPolyBody> body = VekPolyBodyFromMeshBuilder::Run(*mesh);
  body->Absorb({.domain_dimension = 3});
  return body;
}

TEST(PlacementCheckTest, FootprintsKeepTheClearanceWithinTheResolution) {
  struct Case {
    const char* what;
    double clearance;
    VekNestingPolygonSet first;
    VekNestingPolygonSet second;
    VekMathTransformation placement;
    bool passes;
  } cases[] = {
      {"side by side", 0, Square(10), Square(10), Move(10, 0), true},
      {"in by half the resolution", 0, Square(10), Square(10), Move(10 - kResolution / 2, 0), true},
      {"in by twice the resolution", 0, Square(10), Square(10), Move(10 - 2 * kResolution, 0), false},
      {"the spacing apart", 2, Square(10), Square(10), Move(12, 0), true},
      {"short of the spacing", 2, Square(10), Square(10), Move(11.99, 0), false},
      // Corner to corner the spacing is a distance, not a box gap: sharp offsets would see these two meet.
      {"corners the spacing apart", 2, Square(10), Square(10), Move(10 + std::sqrt(2.0), 10 + std::sqrt(2.0)), true},
      {"corners short of the spacing", 2, Square(10), Square(10), Move(11.3, 11.3), false},
      // Boxes that overlap while the shapes do not: the second L turned a half turn into the first's corner.
      {"interlocked Ls apart", 0, Ell(), Ell(), Turn(VekPI, 14, 14), true},
      {"interlocked Ls overlapping", 0, Ell(), Ell(), Turn(VekPI, 13, 13), false},
      {"a small square on the first", 0, Square(10), Square(2), Move(1, 1), false},
  };
  for (const Case& c : cases) {
    VekPlacementCheck check(kResolution, c.clearance);
    check.AddFootprint("first", check.AddShape(c.first), {});
    check.AddFootprint("second", check.AddShape(c.second), c.placement);
    EXPECT_EQ(Passes([&] { check.RequireApart(); }), c.passes) << c.what;
  }
}

TEST(PlacementCheckTest, AFootprintOutOfTheTrayIsNamed) {
  const VekMathBox tray(0, 20, 0, 20, 0, 0);
  VekPlacementCheck check(kResolution, 0);
  const int square = check.AddShape(Square(10));
  check.AddFootprint("the upright one", square, Move(0, 10));
  EXPECT_TRUE(Passes([&] { check.RequireInside(tray); }));
  // Turned by 45 degrees about its centre, its corners reach 5 (sqrt 2 - 1) beyond its box.
  check.AddFootprint("the turned one", square, Turn(VekPI / 4, 15, 5) * Move(-5, -5));
  const VekRef<VekError> error = VekCatch([&] { check.RequireInside(tray); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), kKey);
  EXPECT_THAT(error->GetMessage(), testing::HasSubstr("the turned one"));
}

TEST(PlacementCheckTest, LayersShareGroundOnlyAtDifferentHeights) {
  const auto overlap = [](double low, double high) {
    VekPlacementCheck check(kResolution, 0);
    const int square = check.AddShape(Square(10));
    check.AddFootprint("lower", square, {}, std::array<double, 2>{0, 10});
    check.AddFootprint("upper", square, {}, std::array<double, 2>{low, high});
    return !Passes([&] { check.RequireApart(); });
  };
  EXPECT_FALSE(overlap(10, 20));
  EXPECT_TRUE(overlap(9, 19));
  // A slab that reaches above the tray.
  VekPlacementCheck check(kResolution, 0);
  check.AddFootprint("tall", check.AddShape(Square(10)), {}, std::array<double, 2>{0, 60.5});
  EXPECT_FALSE(Passes([&] { check.RequireInside({0, 20, 0, 20, 0, 60}); }));
}

TEST(PlacementCheckTest, TurnedBoxesAreSeparatedByTheirOwnSides) {
  const VekMathBox cube(0, 10, 0, 10, 0, 10);
  const auto overlap = [&](double x) {
    VekPlacementCheck check(kResolution, 0);
    check.AddBox("upright", cube, {});
    // Turned by 45 degrees about its own vertical axis, its corner points at the upright cube.
    check.AddBox("turned", cube, Turn(VekPI / 4, x, 5) * Move(-5, -5));
    return !Passes([&] { check.RequireApart(); });
  };
  const double reach = 5 * std::sqrt(2.0);
  EXPECT_FALSE(overlap(10 + reach + kResolution));  // the boxes along the axes overlap, the turned ones do not
  EXPECT_FALSE(overlap(10 + reach - kResolution / 4));
  EXPECT_TRUE(overlap(10 + reach - 0.01));
}

TEST(PlacementCheckTest, SolidsOverlapWhenTheirSurfacesCrossOrOneHoldsTheOther) {
  struct Case {
    const char* what;
    TestMesh other;
    VekMathTransformation placement;
    bool overlaps;
  } cases[] = {
      {"resting on top", BoxMesh(0, 20, 0, 20, 0, 20), Move(0, 0, 20), false},
      {"side by side", BoxMesh(0, 20, 0, 20, 0, 20), Move(20, 3, 0), false},
      {"pushed in", BoxMesh(0, 20, 0, 20, 0, 20), Move(15, 3, 2), true},
      {"held inside", BoxMesh(0, 2, 0, 2, 0, 2), Move(5, 5, 5), true},
      // A ring round the block, touching nothing: the boxes overlap, the solids do not.
      {"a ring round it", TorusMesh(30, 1, 96, 12), Move(10, 10, 10), false},
  };
  const TestMesh block = BoxMesh(0, 20, 0, 20, 0, 20);
  for (const Case& c : cases) {
    VekPlacementCheck check(kResolution, 0);
    const VekRef<VekPolyBody> first[] = {Solid(block)};
    const VekRef<VekPolyBody> second[] = {Solid(c.other)};
    check.AddSolidInstance("block", check.AddSolid(first), {});
    check.AddSolidInstance("other", check.AddSolid(second), c.placement);
    EXPECT_EQ(!Passes([&] { check.RequireApart(); }), c.overlaps) << c.what;
  }
}

TEST(PlacementCheckTest, SolidsKeepTheClearanceAsADistance) {
  // Two cubes of 10 and an obstacle cube; the parts keep 2 between them, 1 to the obstacle.
  struct Case {
    const char* what;
    VekMathTransformation second;
    VekMathTransformation obstacle;
    bool passes;
  } cases[] = {
      {"the spacing apart", Move(12, 0, 0), Move(0, 40, 0), true},
      {"short of the spacing", Move(11.5, 0, 0), Move(0, 40, 0), false},
      // Edge to edge the spacing is a distance, not a box gap.
      {"edges the spacing apart", Move(10 + std::sqrt(2.0), 10 + std::sqrt(2.0), 0), Move(0, 40, 0), true},
      {"edges short of it", Move(11.3, 11.3, 0), Move(0, 40, 0), false},
      {"corners short of it", Move(11.1, 11.1, 11.1), Move(0, 40, 0), false},
      {"half the spacing from the obstacle", Move(30, 0, 0), Move(0, 11, 0), true},
      {"nearer the obstacle", Move(30, 0, 0), Move(0, 10.5, 0), false},
      {"inside the obstacle", Move(30, 0, 0), Move(-5, -5, -5) * VekMathTransformation::Scaling({}, 2), false},
  };
  const VekRef<VekPolyBody> cube[] = {Solid(BoxMesh(0, 10, 0, 10, 0, 10))};
  for (const Case& c : cases) {
    VekPlacementCheck check(kResolution, 2, 1);
    const int solid = check.AddSolid(cube);
    check.AddSolidInstance("first", solid, {});
    check.AddSolidInstance("second", solid, c.second);
    const VekRef<VekPolyBody> moved[] = {Solid(MovedMesh(BoxMesh(0, 10, 0, 10, 0, 10), c.obstacle))};
    check.AddObstacleSolid("obstacle", check.AddSolid(moved));
    EXPECT_EQ(Passes([&] { check.RequireApart(); }), c.passes) << c.what;
    // Obstacles lie where they lie: they are not held to the tray.
    EXPECT_TRUE(Passes([&] { check.RequireInside({-1, 50, -1, 50, -1, 50}); })) << c.what;
  }
}

TEST(PlacementCheckTest, ObstaclesCloseTheirGroundAtEveryHeight) {
  const auto passes = [](double x, std::optional<std::array<double, 2>> heights) {
    VekPlacementCheck check(kResolution, 0);
    check.AddObstacleFootprint("block", check.AddShape(Square(10)));
    check.AddObstacleFootprint("next block", check.AddShape(Square(10)));  // obstacles may meet each other
    check.AddFootprint("part", check.AddShape(Square(4)), Move(x, 2), heights);
    return Passes([&] { check.RequireApart(); });
  };
  EXPECT_TRUE(passes(10, {}));
  EXPECT_FALSE(passes(9, {}));
  EXPECT_TRUE(passes(10, std::array<double, 2>{20, 30}));
  EXPECT_FALSE(passes(9, std::array<double, 2>{20, 30}));
}

class PrintSetupResultCheckTest : public KernelTest {
 protected:
  VekPrintSetupCx2 op{&factory, top_data.GetSoftwareConfiguration()};
};

// A solution handed over by a job must hold before it becomes the results: overlapping boxes, or a layer part out of
// the tray, fail the run by key, name the instances and leave no results.
TEST_F(PrintSetupResultCheckTest, AWrongSolutionIsRefusedAndLeavesNoResults) {
  op.SetTrayDimensions({0, 100, 0, 100, 0, 50});
  op.AddPart(VekMathBox(0, 20, 0, 20, 0, 20), 2, nullptr, nullptr);
  const std::vector<VekNesting3DPart> parts = {VekNesting3DPart(VekMathBox(0, 20, 0, 20, 0, 20), 0, 2)};
  const std::vector<double> volumes = {8000};
  op.Store3DBoxSolution(parts, {{0, Move(0, 0, 0)}, {0, Move(20, 0, 0)}}, 0, volumes);
  EXPECT_EQ(op.GetNbPlacedParts(), 2);

  const VekRef<VekError> error = VekCatch([&] {
    op.Store3DBoxSolution(parts, {{0, Move(0, 0, 0)}, {0, Move(19, 0, 0)}}, 0, volumes);
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), kKey);
  EXPECT_THAT(error->GetMessage(), testing::HasSubstr("part 0 instance 0 (result 1) and part 0 instance 1 (result 2)"));
  EXPECT_EQ(op.GetNbPlacedParts(), 0);
  EXPECT_TRUE(ReadPlaced(op).transformations.empty());
  EXPECT_TRUE(ReadPlaced(op).status.empty());

  // Out of the tray: above its height, at infinity, or nowhere.
  for (const VekMathTransformation& wrong : {Move(0, 0, 40), Move(HUGE_VAL, 0, 0), Move(std::nan(""), 0, 0)}) {
    op.Store3DBoxSolution(parts, {{0, Move(0, 0, 0)}}, 0, volumes);
    EXPECT_THAT([&] { op.Store3DBoxSolution(parts, {{0, wrong}}, 0, volumes); }, ThrowsKey(kKey));
    EXPECT_EQ(op.GetNbPlacedParts(), 0);
  }
}

TEST_F(PrintSetupResultCheckTest, A2DSolutionIsHeldToTheSpacingAtTheBorder) {
  op.SetTrayDimensions({0, 100, 0, 100, 0, 50});
  op.SetDistanceBetweenParts(2);
  op.AddPart(VekMathBox(0, 20, 0, 20, 0, 20), 1, nullptr, nullptr);
  const VekNestingGeometryContext context(VekPolyExactArithmetic(VekPolyExactArithmetic::Mode::kRawDoubles),
                                          top_data.GetSoftwareConfiguration(), factory.GetTolerance());
  // The part's rectangle grown by half the spacing, as the run hands it to the nesting.
  const VekNestingPolygonSet grown = Outline({{-1, -1, 0}, {21, -1, 0}, {21, 21, 0}, {-1, 21, 0}});
  const std::vector<VekNesting2DPart> parts = {VekNesting2DPart(context, grown, {0}, 0, 1)};
  op.Store2DSolution(parts, {{0, Move(2, 2)}}, 1, {}, {400});
  EXPECT_EQ(op.GetNbPlacedParts(), 1);
  // At x = 1 the part keeps only 1 of the 2 to the border.
  EXPECT_THAT([&] { op.Store2DSolution(parts, {{0, Move(1, 2)}}, 1, {}, {400}); }, ThrowsKey(kKey));
  EXPECT_EQ(op.GetNbPlacedParts(), 0);
}

// What the job was given to keep clear is checked too: the exclusion region in the plane, an obstacle box, and the
// spacing between meshes.
TEST_F(PrintSetupResultCheckTest, ExclusionsObstaclesAndTheMeshSpacingAreChecked) {
  op.SetTrayDimensions({0, 100, 0, 100, 0, 50});
  op.AddPart(VekMathBox(0, 20, 0, 20, 0, 20), 2, nullptr, nullptr);
  const VekNestingGeometryContext context(VekPolyExactArithmetic(VekPolyExactArithmetic::Mode::kRawDoubles),
                                          top_data.GetSoftwareConfiguration(), factory.GetTolerance());
  const std::vector<VekNesting2DPart> flat = {VekNesting2DPart(context, Square(20), {0}, 0, 2)};
  const VekNestingPolygonSet closed = Outline({{50, 0, 0}, {100, 0, 0}, {100, 100, 0}, {50, 100, 0}});
  op.Store2DSolution(flat, {{0, Move(0, 0)}, {0, Move(30, 0)}}, 0, {}, {400}, closed);
  EXPECT_EQ(op.GetNbPlacedParts(), 2);
  EXPECT_THAT(
      [&] {
        op.Store2DSolution(flat, {{0, Move(0, 0)}, {0, Move(31, 0)}}, 0, {}, {400}, closed);
      },
      ThrowsKey(kKey));
  EXPECT_EQ(op.GetNbPlacedParts(), 0);

  const std::vector<VekNesting3DPart> boxes = {VekNesting3DPart(VekMathBox(0, 20, 0, 20, 0, 20), 0, 2)};
  const std::vector<VekNesting3DPart> obstacle = {VekNesting3DPart(VekMathBox(0, 100, 30, 100, 0, 50), -1, 0)};
  op.Store3DBoxSolution(boxes, {{0, Move(0, 0, 0)}, {0, Move(0, 10, 20)}}, 0, {8000}, obstacle);
  EXPECT_EQ(op.GetNbPlacedParts(), 2);
  const VekRef<VekError> error = VekCatch([&] {
    op.Store3DBoxSolution(boxes, {{0, Move(0, 0, 0)}, {0, Move(0, 11, 20)}}, 0, {8000}, obstacle);
  });
  ASSERT_TRUE(error);
  EXPECT_THAT(error->GetMessage(), testing::HasSubstr("part 0 instance 1 (result 2) and exclusion 1 overlap"));
  EXPECT_EQ(op.GetNbPlacedParts(), 0);

  VekNesting3DPart mesh;
  mesh.bodies = {Solid(BoxMesh(0, 20, 0, 20, 0, 20))};
  mesh.box = VekMathBox(0, 20, 0, 20, 0, 20);
  mesh.count = 2;
  op.Store3DMeshSolution({mesh}, {{0, Move(0, 0, 0)}, {0, Move(23, 0, 0)}}, {8000}, {}, 3);
  EXPECT_EQ(op.GetNbPlacedParts(), 2);
  const VekRef<VekError> near = VekCatch([&] {
    op.Store3DMeshSolution({mesh}, {{0, Move(0, 0, 0)}, {0, Move(22, 0, 0)}}, {8000}, {}, 3);
  });
  ASSERT_TRUE(near);
  EXPECT_EQ(near->GetKey(), kKey);
  EXPECT_THAT(near->GetMessage(), testing::HasSubstr("are 2 apart, nearer than the distance between parts, 3"));
  EXPECT_EQ(op.GetNbPlacedParts(), 0);
  // A box part among meshes keeps the spacing too.
  const std::vector<VekNesting3DPart> box_part = {VekNesting3DPart(VekMathBox(0, 20, 0, 20, 0, 20), 0, 2)};
  op.Store3DMeshSolution(box_part, {{0, Move(0, 0, 0)}, {0, Move(23, 0, 0)}}, {8000}, {}, 3);
  EXPECT_EQ(op.GetNbPlacedParts(), 2);
  EXPECT_THAT(
      [&] {
        op.Store3DMeshSolution(box_part, {{0, Move(0, 0, 0)}, {0, Move(0, 22, 0)}}, {8000}, {}, 3);
      },
      ThrowsKey(kKey));
  EXPECT_EQ(op.GetNbPlacedParts(), 0);
}

// Real runs keep what the check asks: meshes the spacing apart and half of it from an exclusion, boxes clear of an
// exclusion's box. A run refused by its check would throw out of `Run`.
TEST_F(PrintSetupResultCheckTest, MeshAndBoxJobsWithSpacingAndExclusionsPassTheirCheck) {
  VekBody& block = Box({0, 0, 0}, {30, 60, 10});
  struct Case {
    const char* what;
    TestMesh mesh;
    int count;
    bool contour;
    double spacing;
  } cases[] = {
      {"tori as meshes", TorusMesh(8, 3, 32, 12), 4, true, 3},
      {"a scanned part as meshes", VekReadMeshFile(KORVEX_MODELS_DIR "/stl/sh1.stl"), 2, true, 2},
      {"tori as boxes", TorusMesh(8, 3, 32, 12), 4, false, 3},
  };
  for (const Case& c : cases) {
    const VekMathVector size = c.mesh->GetBoundingBox().GetSize();
    const double side = 30 + 2.5 * std::max({size.x, size.y, size.z});
    VekPrintSetupCx2 run(&factory, top_data.GetSoftwareConfiguration());
    run.SetNestingOptimizationTarget(4);
    run.SetContourNesting(c.contour);
    run.SetDistanceBetweenParts(c.spacing);
    run.AddExclusionBodies(VekListPtrVekBody{&block});
    run.AddPart(c.mesh, c.count, nullptr, nullptr);
    run.SetTrayDimensions({0, side, 0, side, 0, side});
    ASSERT_EQ(run.Run(), 0) << c.what;
    EXPECT_EQ(run.GetNbPlacedParts(), c.count) << c.what;
  }
}

// Scans with free edges have no inside for the offset to grow: the mesh job keeps them the spacing apart all the same,
// measured here by exact distances between the placed triangles. bearing.stl came 5.51 apart at a spacing of 6.1.
TEST_F(PrintSetupResultCheckTest, OpenMeshesKeepTheSpacing) {
  struct Case {
    const char* file;
    std::vector<double> spacings;  // As shares of the mesh's largest extent.
  } cases[] = {
      {"bearing.stl", {0.05, 0.2}},
      {"video_part.stl", {0.03, 0.3}},
      {"propeller.stl", {0.1}},
  };
  for (const Case& c : cases) {
    const TestMesh mesh = VekReadMeshFile(std::string(KORVEX_MODELS_DIR "/stl/") + c.file);
    const VekMathVector size = mesh->GetBoundingBox().GetSize();
    const double reach = std::max({size.x, size.y, size.z});
    for (double share : c.spacings) {
      const double spacing = share * reach;
      SCOPED_TRACE(testing::Message() << c.file << " at " << spacing);
      VekPrintSetupCx2 run(&factory, top_data.GetSoftwareConfiguration());
      run.SetNestingOptimizationTarget(4);
      run.SetContourNesting(true);
      run.SetDistanceBetweenParts(spacing);
      run.AddPart(mesh, 2, nullptr, nullptr);
      const double side = 3 * reach + 3 * spacing;
      run.SetTrayDimensions({0, side, 0, side, 0, side});
      ASSERT_EQ(run.Run(), 0);
      ASSERT_EQ(run.GetNbPlacedParts(), 2);
      VekListValVekMathTransformation placements;
      run.GetTransformations(placements);
      ASSERT_EQ(placements.Size(), 2);
      EXPECT_GE(PlacedDistance(*mesh, placements[1], placements[2], spacing - kResolution), spacing - kResolution);
    }
  }
}

// A cup open at its foot holds what lies under its roof, as the check and a run without spacing see it; with a spacing
// the open mesh is grown as prisms, which must not make the hollow look free. In a tray a little wider than the cup
// the cube then goes on top.
TEST_F(PrintSetupResultCheckTest, AnOpenCupHoldsItsHollowWithAnySpacing) {
  const TestMesh box = BoxMesh(0, 20, 0, 20, 0, 20);
  TestMesh cup = VekPolyMeshImpl::New();
  for (int v = 1; v <= box->GetNbVertices(); ++v) cup->AddVertex(box->GetPosition(v));
  for (int t = 3; t <= box->GetNbTriangles(); ++t) {  // The first two triangles are the foot.
    const VekPolyTriangle& corners = box->GetTriangleVertices(t);
    cup->AddTriangle(corners[0], corners[1], corners[2]);
  }
  const TestMesh cube = BoxMesh(0, 4, 0, 4, 0, 4);
  VekPrintSetupOrientationConstraint upright;
  upright.SetFixedOrientation();
  for (double spacing : {0.0, 1.0, 2.5}) {
    SCOPED_TRACE(testing::Message() << "spacing " << spacing);
    VekPrintSetupCx2 run(&factory, top_data.GetSoftwareConfiguration());
    run.SetNestingOptimizationTarget(4);
    run.SetContourNesting(true);
    run.SetDistanceBetweenParts(spacing);
    run.AddPart(cup, 1, nullptr, &upright);
    run.AddPart(cube, 1, nullptr, &upright);
    run.SetTrayDimensions({0, 23, 0, 23, 0, 60});
    ASSERT_EQ(run.Run(), 0);
    ASSERT_EQ(run.GetNbPlacedParts(), 2);
    VekListValVekMathTransformation placements;
    run.GetTransformations(placements);
    ASSERT_EQ(placements.Size(), 2);
    const VekMathPoint cup_low = placements[1] * VekMathPoint(0, 0, 0);
    const VekMathPoint cube_low = placements[2] * VekMathPoint(0, 0, 0);
    EXPECT_GE(cube_low.z, cup_low.z + 20 + spacing - kResolution);
    double least = std::numeric_limits<double>::infinity();
    for (int a = 1; a <= cup->GetNbTriangles(); ++a) {
      for (int b = 1; b <= cube->GetNbTriangles(); ++b) {
        Corners x = cup->GetTrianglePositions(a), y = cube->GetTrianglePositions(b);
        for (VekMathPoint& p : x) p = placements[1] * p;
        for (VekMathPoint& p : y) p = placements[2] * p;
        least = std::min(least, TriangleDistance(x, y));
      }
    }
    EXPECT_GE(least, spacing - kResolution);
  }
}

// A sheet with a triangle of no area along its far side, as scans have: two copies are placed the spacing apart. The
// flat triangle once made the mesh job place the first copy at a point that is not a number.
TEST_F(PrintSetupResultCheckTest, AnOpenSheetWithAFlatTriangleKeepsTheSpacing) {
  TestMesh sheet = VekPolyMeshImpl::New();
  for (const VekMathPoint& p :
       {VekMathPoint(0, 0, 0), VekMathPoint(10, 0, 0), VekMathPoint(10, 10, 0), VekMathPoint(0, 10, 0),
        VekMathPoint(0, 14, 0), VekMathPoint(5, 14, 0), VekMathPoint(10, 14, 0)})
    sheet->AddVertex(p);
  sheet->AddTriangle(VekPolyTriangle{1, 2, 3});
  sheet->AddTriangle(VekPolyTriangle{1, 3, 4});
  sheet->AddTriangle(VekPolyTriangle{5, 6, 7});
  VekPrintSetupOrientationConstraint upright;
  upright.SetFixedOrientation();
  for (double spacing : {2.0, 3.0}) {
    SCOPED_TRACE(testing::Message() << "spacing " << spacing);
    VekPrintSetupCx2 run(&factory, top_data.GetSoftwareConfiguration());
    run.SetNestingOptimizationTarget(4);
    run.SetContourNesting(true);
    run.SetDistanceBetweenParts(spacing);
    run.AddPart(sheet, 2, nullptr, &upright);
    run.SetTrayDimensions({0, 14, 0, 60, 0, 4});  // Too narrow for two side by side along X.
    ASSERT_EQ(run.Run(), 0);
    ASSERT_EQ(run.GetNbPlacedParts(), 2);
    VekListValVekMathTransformation placements;
    run.GetTransformations(placements);
    ASSERT_EQ(placements.Size(), 2);
    EXPECT_GE(PlacedDistance(*sheet, placements[1], placements[2], spacing - kResolution), spacing - kResolution);
  }
}

}  // namespace
