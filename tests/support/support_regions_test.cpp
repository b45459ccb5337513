/*
 * Checks the steps that turn mesh triangles into support volumes: triangles are found through a
 * grid, classified and grouped into regions; regions are merged, repaired and clipped; and an
 * upper and a lower region are joined into a closed mesh. Sheet builds level shapes small enough
 * that their loop sizes, areas and triangle counts can be worked out by hand. The size of a loop
 * tells much about a region, since a hole adds a loop and a vertex touched twice is counted twice.
 */
#include <gmock/gmock.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/welder.h>

#include "support/clipping/region_clipping.h"
#include "support/regions/classification.h"
#include "support/regions/grouping.h"
#include "support/regions/loop_repair.h"
#include "support/support_shapes.h"
#include "support/volumes/stitching.h"

namespace korvex::support {
namespace {

using Region = VekAdMfgSupportRegion;
using Points = std::vector<VekMathPoint2D>;
using testing::ElementsAre;
using testing::SizeIs;

// Level fans of triangles about their first points, which turn counter-clockwise.
Region Sheet(const std::vector<Points>& fans, double z, Facing facing) {
  const TestMesh mesh = VekPolyMeshImpl::New();
  VekPolyVertexWelder welder(*mesh);
  for (const Points& fan : fans) {
    const auto vertex = [&](std::size_t i) { return welder.Add({fan[i].x, fan[i].y, z}); };
    for (std::size_t i = 2; i < fan.size(); ++i) {
      const int triangle = mesh->AddTriangle(VekPolyTriangle{vertex(0), vertex(i - 1), vertex(i)});
      if (facing == Facing::kDown) mesh->ReverseTriangle(triangle);
    }
  }
  return {ListTriangles(*mesh), facing};
}

Points Square(double x, double y, double side = 1) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// The square [0,4]^2 without a triangle that touches its outline at the origin.
const std::vector<Points> kNotched = {
    {{4, 0}, {4, 4}, {2, 1}, {0, 0}}, {{0, 4}, {0, 0}, {1, 2}, {4, 4}}, {{4, 4}, {1, 2}, {2, 1}}};

TEST(TriangleGridTest, SizingAndBoundaries) {
  const auto cells = [](int count, double width, double depth) {
    const VekAdMfgTriangleGrid grid(count, {0, width, 0, depth});
    return std::pair(grid.GetNbColumns(), grid.GetNbRows());
  };
  EXPECT_EQ(cells(10, 4, 1), std::pair(4, 1));
  EXPECT_EQ(cells(10, 1, 4), std::pair(6, 1));
  // Columns times rows stays within the count: 8 x 2 for 16 here, 6 x 1 for 10 above. A box
  // without width gets no cells.
  EXPECT_EQ(cells(16, 1, 4), std::pair(8, 2));
  EXPECT_EQ(cells(5, 0, 4), std::pair(0, 0));
  EXPECT_TRUE(VekAdMfgTriangleGrid(0, {0, 1, 0, 1}).QueryPoint({0, 0}).empty());

  const Region region = Sheet({{{3, 3}, {4, 3}, {4, 4}}}, 0, Facing::kUp);
  VekAdMfgTriangleGrid grid(16, {0, 4, 0, 4});
  grid.Insert(region.GetTriangles()[0]);
  // The point lies outside the triangle, which starts at x = 3, and still finds it: the grid gives
  // candidates that the caller has to test. The next point is the upper corner of the grid, which
  // must not fall beyond the last cell.
  EXPECT_THAT(grid.QueryPoint({2.5, 2.5}), SizeIs(1));
  EXPECT_THAT(grid.QueryPoint({4, 4}), SizeIs(1));
  EXPECT_THAT(grid.QueryBox({0, 1.5, 0, 9}), SizeIs(0));
}

TEST(TriangleTest, MeasuresAndPlaceInXYWhicheverWayItTurns) {
  for (const Facing facing : {Facing::kUp, Facing::kDown}) {
    const TestMesh mesh = VekPolyMeshImpl::New();
    mesh->AddVertex({0, 0, 0});
    mesh->AddVertex({2, 0, 0});
    mesh->AddVertex({0, 2, 2});
    mesh->AddTriangle(facing == Facing::kUp ? VekPolyTriangle{1, 2, 3} : VekPolyTriangle{1, 3, 2});
    const Region tilted(ListTriangles(*mesh), facing);
    // The triangle lies in the plane z = y, so its area is 2 sqrt(2) against 2 in projection, and
    // the height at (0.5, 0.75) is 0.75.
    EXPECT_DOUBLE_EQ(tilted.GetArea(), 2 * std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(tilted.GetProjectedArea(), 2);
    EXPECT_EQ(tilted.GetHeightRange(), VekMathInterval(0, 2));

    const VekAdMfgSupportTriangle& triangle = tilted.GetTriangles()[0];
    EXPECT_EQ(LocatePointInTriangleXY({0.5, 0.5}, triangle), Location::kInside);
    EXPECT_EQ(LocatePointInTriangleXY({1, 0}, triangle), Location::kOnEdgeLine);
    // About 0.00014 outside the edge x + y = 2, which still counts as on it.
    EXPECT_EQ(LocatePointInTriangleXY({1, 1.0002}, triangle), Location::kOnEdgeLine);
    EXPECT_EQ(LocatePointInTriangleXY({1.5, 1.5}, triangle), Location::kOutside);
    EXPECT_EQ(LocatePointInTriangleXY({3, 1}, triangle), Location::kOutside);
    EXPECT_DOUBLE_EQ(TriangleHeightAt({0.5, 0.75}, triangle), 0.75);

    // A reversed copy has the same vertices, in order of first use, and every triangle turns the other way.
    const TestMesh reversed = tilted.CreateMesh(true);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(reversed->GetPosition(k + 1), triangle.GetPositions()[k]);
    EXPECT_EQ(ListTriangles(*reversed)[0].GetNormal(), -triangle.GetNormal());
  }
}

TEST(RegionTest, GrowthStopsAtAFoldAndAtAVertex) {
  const TestMesh ramp = HelicalRampMesh(60);
  const Classification turns = ClassifyTriangles(ListTriangles(*ramp), {0, 45}, {});
  ASSERT_THAT(turns.overhangs, SizeIs(3));
  EXPECT_EQ(turns.overhangs[0].GetNbTriangles(), 48);
  EXPECT_THAT(GroupTrianglesIntoRegions(turns.up_facing, Facing::kUp, OverlapChecks::kSkipped), SizeIs(1));

  // The two squares share only the vertex (1, 1). Growth needs a common edge, so they stay apart.
  const Region bow = Sheet({Square(0, 0), Square(1, 1)}, 0, Facing::kUp);
  EXPECT_THAT(GroupTrianglesIntoRegions(bow.GetTriangles(), Facing::kUp, OverlapChecks::kOn), SizeIs(2));
}

TEST(RegionTest, MergingTakesIslandsAndSmallNeighbours) {
  std::vector<Points> squares;
  // The center cell 4 comes last of the nine, so that the first eight squares form a ring around
  // it. Each square has two triangles, which is why part doubles its indices.
  for (int cell : {0, 1, 2, 3, 5, 6, 7, 8, 4}) squares.push_back(Square(cell % 3, cell / 3));
  squares.insert(squares.end(), {Square(3, 0), Square(3, 3)});
  const Region all = Sheet(squares, 0, Facing::kUp);
  const auto part = [&](int first, int last) {
    return Region({all.GetTriangles().begin() + 2 * first, all.GetTriangles().begin() + 2 * last}, Facing::kUp);
  };
  Regions regions{part(10, 11), part(9, 10), part(0, 8), part(8, 9)};
  ASSERT_THAT(regions[2].GetLoops(), ElementsAre(SizeIs(12), SizeIs(4)));
  MergeRegions(regions);
  ASSERT_THAT(regions, SizeIs(2));
  // The ring takes in the center and the square at (3, 0): 2 x (8 + 1 + 1) = 20 triangles, and the
  // outline grows from 12 to 14 vertices. The square at (3, 3) touches the ring at a corner only
  // and remains a region of its own.
  EXPECT_EQ(regions[1].GetNbTriangles(), 20);
  EXPECT_THAT(regions[1].GetLoops(), ElementsAre(SizeIs(14)));
}

TEST(LoopRepairTest, ANotchTakesACandidateOrANegligibleTriangle) {
  Regions regions{Sheet(kNotched, 1, Facing::kDown)};
  Region& region = regions[0];
  ASSERT_THAT(region.GetLoops(), ElementsAre(SizeIs(7)));
  // The gap's area of 1.5 lies between the two arguments tried: 1 leaves it open, 2 fills it and
  // completes the 16 of the square.
  SmoothRegionBoundary(region, 1);
  EXPECT_THAT(region.GetLoops(), ElementsAre(SizeIs(7)));
  EXPECT_TRUE(VekPolyMeshChecker::Check(*region.CreateMesh(false)).IsSoundButForHoles());

  Region smoothed = region;
  SmoothRegionBoundary(smoothed, 2);
  EXPECT_THAT(smoothed.GetLoops(), ElementsAre(SizeIs(4)));
  EXPECT_EQ(smoothed.GetProjectedArea(), 16);

  const int triangles = region.GetMesh().GetNbTriangles();
  // The candidate is the last triangle of the smoothed copy. The notch closes while the mesh keeps
  // its triangle count, so the region takes the given triangle instead of making a new one.
  RepairRegionLoops(regions, {&smoothed.GetTriangles().back(), 1}, 0);
  EXPECT_THAT(region.GetLoops(), ElementsAre(SizeIs(4)));
  EXPECT_EQ(region.GetMesh().GetNbTriangles(), triangles);
}

TEST(LoopRepairTest, APinchIsClosedOnItsNarrowerSide) {
  // A ring of squares whose ends meet at (1, 1), where a further triangle halves the outer gap.
  std::vector<Points> fans{{{1, 1}, {0.5, 0}, {1, 0}}};
  for (int cell : {1, 2, 3, 5, 6, 7, 8}) fans.push_back(Square(cell % 3, cell / 3));
  Region region = Sheet(fans, 0, Facing::kUp);
  // At (1, 1) the boundary can be closed towards the center hole or towards the outer gap, and
  // either triangle would have area 0.5. The gap is narrower, about 63 degrees against 90, so it
  // is filled: 7 + 0.25 + 0.5 = 7.75, and the hole keeps its 4 vertices.
  SmoothRegionBoundary(region, 1);
  ASSERT_THAT(region.GetLoops(), SizeIs(2));
  EXPECT_THAT(region.GetLoops()[1], SizeIs(4));
  EXPECT_EQ(region.GetProjectedArea(), 7.75);
}

TEST(LoopRepairTest, ASlitIsFilledAndASharpTipIsKept) {
  Region slit = Sheet({{{2, 3}, {2.001, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {2, 0}}, {{4, 0}, {9000, 2}, {4, 4}}}, 0,
                      Facing::kUp);
  // The slit is 0.001 wide and 3 deep, and one triangle closes it, making 7 of 6. The tip at x =
  // 9000 is about as sharp, but it is material and not a gap, so it stays in the outline.
  FillBoundarySpikes(slit, 0.2);
  EXPECT_EQ(slit.GetNbTriangles(), 7);
  EXPECT_THAT(slit.GetLoops(), ElementsAre(SizeIs(7)));
}

TEST(ClippingTest, PiecesMeetEdgeToEdge) {
  // The cutter's tip touches the diagonal from one side only.
  const Region square = Sheet({Square(0, 0, 4)}, 3, Facing::kDown);
  const Region cutter = Sheet({{{2, 2}, {3, -1}, {4, -1}}}, 0, Facing::kUp);
  const Regions inside = ClipRegionByRegion(cutter, square, VekPolyBooleanCode::kIntersection);
  const Regions outside = ClipRegionByRegion(cutter, square, VekPolyBooleanCode::kDifference);
  ASSERT_THAT(inside, SizeIs(1));
  ASSERT_THAT(outside, SizeIs(1));
  EXPECT_NEAR(inside[0].GetArea(), 2.0 / 3, 1e-12);
  // The tip (2, 2) must become a vertex of the triangle across the diagonal as well. Otherwise the
  // remains would not share whole edges there and would not form one region with a loop of 7.
  EXPECT_THAT(outside[0].GetLoops(), ElementsAre(SizeIs(7)));
  for (const VekAdMfgSupportTriangle& triangle : outside[0].GetTriangles()) EXPECT_EQ(triangle.GetNormal().z, -1);
}

TEST(StitchingTest, AnExtraVertexOnAnySideOfEitherLoopIsCaughtUp) {
  // Each outline starts at its extra vertex. Started at a corner, the fan could contain a flat
  // triangle with three points on one side.
  const std::vector<Points> extra = {{{0.5, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},
                                     {{1, 0.5}, {1, 1}, {0, 1}, {0, 0}, {1, 0}},
                                     {{0.5, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}},
                                     {{0, 0.5}, {0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  for (const Points& five : extra) {
    for (const auto& [top, bottom] : {std::pair(five, Square(0, 0)), std::pair(Square(0, 0), five)}) {
      const TestMesh volume = StitchRegionVolume(Sheet({top}, 1, Facing::kDown), Sheet({bottom}, 0, Facing::kUp));
      ASSERT_TRUE(volume);
      // The caps have 3 and 2 triangles and the walls one for each loop edge, 5 + 4, which makes
      // 14.
      EXPECT_EQ(volume->GetNbTriangles(), 14);
      EXPECT_TRUE(IsWatertight(*volume));
      EXPECT_NEAR(MeshVolume(*volume), 1, 1e-12);
    }
  }
}

TEST(StitchingTest, MatchingMendsWhatDoesNotStitch) {
  const Points square = Square(0, 0, 4);
  const std::vector<Points> holed = {{{0, 0}, {4, 0}, {2.1, 2}, {2, 2}, {2, 2.1}, {0, 4}},
                                     {{4, 4}, {0, 4}, {2, 2.1}, {2.1, 2}, {4, 0}}};
  const Points larger = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
  const Points notched = {{0, 0}, {4, 0}, {4, 4}, {3.99, 4}, {3.98, 3.999}, {3.97, 4}, {0, 4}};
  // The hole has area 0.005, far above the tolerance of 1e-4, so it must really be filled. The 6 x
  // 6 square has to be cut down to the 4 x 4 above it, as the volume is 16 in each case.
  const std::pair<std::vector<Points>, std::vector<Points>> cases[] = {
      {{square}, holed}, {holed, {square}}, {{square}, {larger}}, {{notched}, {square}}};
  for (const auto& [above, below] : cases) {
    Region top = Sheet(above, 1, Facing::kDown);
    Region bottom = Sheet(below, 0, Facing::kUp);
    EXPECT_FALSE(StitchRegionVolume(top, bottom));
    const TestMesh volume = MatchRegionLoops(top, bottom, 0.2);
    ASSERT_TRUE(volume);
    EXPECT_TRUE(IsWatertight(*volume));
    EXPECT_NEAR(MeshVolume(*volume), 16, 1e-4);
  }
  Region top = Sheet({square}, 1, Facing::kDown);
  // This square covers only 1 of the 16 units under the top, and the match is refused instead of
  // giving a partial volume.
  Region elsewhere = Sheet({Square(1, 1)}, 0, Facing::kUp);
  EXPECT_FALSE(MatchRegionLoops(top, elsewhere, 0.2));
}

}  // namespace
}  // namespace korvex::support
