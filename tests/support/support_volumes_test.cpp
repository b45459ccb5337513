/*
 * Generates supports under small shapes, random piles and real models, and checks them in two
 * ways. Where the answer can be worked out by hand, VolumesOf and AreVolumes compare each
 * support's volume with it. Elsewhere ExpectFullSupport checks the meshes and casts rays through
 * part and supports, to show that no overhang is left bare and nothing is pierced. Tests that
 * demand full cover of irregular parts pass kUnfiltered, since the default size filters drop small
 * supports. Random shapes come from fixed seeds, so a failure repeats.
 */
#include <gmock/gmock.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/mesh_files.h>

#include <numeric>
#include <random>

#include "support/support_checks.h"
#include "support/support_shapes.h"

namespace {

using testing::IsEmpty;
using Supports = std::vector<TestSupport>;

// Keeps the order of the supports, on which the tests that compare position by position rely.
std::vector<double> VolumesOf(const Supports& supports) {
  std::vector<double> volumes;
  for (const TestSupport& support : supports) volumes.push_back(MeshVolume(*support.volume));
  return volumes;
}

// Compares in order and also fails when the number of supports differs. The tolerance of 1e-6
// holds for each volume, not for their sum.
auto AreVolumes(const std::vector<double>& volumes) { return testing::Pointwise(testing::DoubleNear(1e-6), volumes); }

// The area in XY: positive for a surface that faces up.
double UpwardArea(const VekIPolyMesh& mesh) {
  double area = 0;
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
    const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
    // Half the z of the cross product is the triangle's signed area seen from above. The corners
    // (0,0), (10,0), (10,10) run anticlockwise and give +50, the reverse order gives -50, and a
    // vertical triangle gives 0.
    area += (b - a).Cross(c - a).z / 2;
  }
  return area;
}

// Sound meshes that hold every overhang and enter neither the part nor each other.
void ExpectFullSupport(const TestMesh& part, const Supports& supports) {
  for (const TestSupport& support : supports) {
    EXPECT_TRUE(VekPolyMeshChecker::Check(*support.volume).IsSound());
    // The top is an open surface with a border, so unlike the volume it may have holes.
    EXPECT_TRUE(VekPolyMeshChecker::Check(*support.top).IsSoundButForHoles());
    // A wall may lean by 1e-4.
    const double outline = 4 * support.top->GetBoundingBox().Diagonal();
    EXPECT_NEAR(UpwardArea(*support.top), -UpwardArea(*support.bottom), 1e-4 * outline);
  }
  const RayCensus census = CastRays(*part, supports, 200);
  // Without a single ray on an overhang, the two zero counts below would prove nothing.
  EXPECT_GT(census.overhanging, 0);
  EXPECT_EQ(census.uncovered, 0);
  EXPECT_EQ(census.piercing, 0);
}

TEST(SupportVolumesTest, BoxStandsOnThePlane) {
  const Supports supports = GenerateSupports(BoxMesh(0, 10, 0, 10, 5, 7));
  // ASSERT, because supports[0] is read next and must exist.
  ASSERT_THAT(VolumesOf(supports), AreVolumes({500}));
  EXPECT_EQ(UpwardArea(*supports[0].top), 100);
  EXPECT_EQ(UpwardArea(*supports[0].bottom), -100);
  EXPECT_EQ(supports[0].top->GetBoundingBox(), VekMathBox(0, 10, 0, 10, 5, 5));
  EXPECT_EQ(supports[0].bottom->GetBoundingBox(), VekMathBox(0, 10, 0, 10, 0, 0));
}

TEST(SupportVolumesTest, RoofStandsOnTheSlab) {
  const Supports supports = GenerateSupports(SlabAndRoof());
  // The slab is held over 20 x 10 x 2 = 400 down to the plane. The roof stops at the slab's top, 8
  // x 5 x 5 = 200, rather than going on to z = 0.
  ASSERT_THAT(VolumesOf(supports), AreVolumes({400, 200}));
  EXPECT_EQ(supports[1].volume->GetBoundingBox(), VekMathBox(4, 12, 2, 7, 3, 8));
  ExpectFullSupport(SlabAndRoof(), supports);
}

TEST(SupportVolumesTest, WavyUnderside) {
  const Supports supports = GenerateSupports(WavySlabMesh(40));
  ASSERT_EQ(supports.size(), 1u);
  EXPECT_NEAR(MeshVolume(*supports[0].volume), 197.392, 1e-3);
}

TEST(SupportVolumesTest, NothingUnderAHoleOrUnderWhatRests) {
  // One layer of 4 x 3 cells less the two of the hole leaves 10 cells, and 10 x 4 high is 40. The
  // box beside it rests on the plane and adds nothing.
  const TestMesh plate = Lifted(VoxelMesh({"####/#..#/####/"}), 4);
  const TestMesh part = JoinMeshes({plate, BoxMesh(6, 9, 0, 3, 0, 2)});
  EXPECT_THAT(VolumesOf(GenerateSupports(part)), AreVolumes({40}));
  // The small box touches the top of the large one at z = 2, which leaves no gap to fill.
  EXPECT_THAT(GenerateSupports(JoinMeshes({BoxMesh(0, 9, 0, 9, 0, 2), BoxMesh(2, 5, 2, 5, 2, 4)})), IsEmpty());
}

TEST(SupportVolumesTest, SupportsOnThePartComeFirstAndTakeTheHighestFooting) {
  const TestMesh roof = BoxMesh(0, 10, 0, 4, 9, 10);
  const TestMesh wide = BoxMesh(1, 7, -1, 5, 0, 2);
  const TestMesh shelf = BoxMesh(3, 4, -1, 5, 2, 6);
  const TestMesh sunk = BoxMesh(3.2, 3.8, 1, 3, 6, 7);
  // Both orders of the lower boxes must give the same footings, so the result cannot hang on which
  // box comes first in the mesh.
  for (const TestMesh& part : {JoinMeshes({roof, wide, shelf}), JoinMeshes({roof, shelf, wide})}) {
    const std::vector<double> volumes = VolumesOf(GenerateSupports(part));
    ASSERT_EQ(volumes.size(), 5u);
    // Footings on the part: beside the shelf 2 x 4 x 7 = 56 and 3 x 4 x 7 = 84 stand on the wide
    // box, and 1 x 4 x 3 = 12 on the shelf. The order within this group is left open.
    EXPECT_THAT(std::vector(volumes.begin(), volumes.begin() + 3),
                testing::UnorderedPointwise(testing::DoubleNear(1e-6), {56, 84, 12}));
    // Down to the plane, on either side of the wide box: 1 x 4 x 9 = 36 and 3 x 4 x 9 = 108.
    EXPECT_THAT(std::vector(volumes.begin() + 3, volumes.end()),
                testing::UnorderedPointwise(testing::DoubleNear(1e-6), {36, 108}));
  }
  // The sunk box adds a footing at z = 7 within the shelf's top at 6, so the roof here stands on
  // four levels.
  const TestMesh tower = JoinMeshes({roof, sunk, wide, shelf});
  ExpectFullSupport(tower, GenerateSupports(tower));
}

TEST(SupportVolumesTest, SizeFilters) {
  const TestMesh part =
      JoinMeshes({BoxMesh(0, 1, 0, 1, 1, 2), BoxMesh(0, 8, 2, 2.5, 1, 2), BoxMesh(0, 8, 3, 3.0625, 1, 2)});
  // The undersides are 1 x 1, 8 x 0.5 and 8 x 0.0625, each 1 above the plane. The last is dropped
  // for its width, as it comes back below once the minimum box has no extent.
  EXPECT_THAT(VolumesOf(GenerateSupports(part)), AreVolumes({1, 4}));
  // An area equal to the minimum is kept.
  EXPECT_THAT(VolumesOf(GenerateSupports(part, {.minimum_area = 4})), AreVolumes({4}));
  // The unit square stays although it is shorter than 3, and the 8 x 0.5 strip goes because 0.5 is
  // less than 0.75.
  EXPECT_THAT(VolumesOf(GenerateSupports(part, {.minimum_box = {0, 3, 0, 0.75}})), AreVolumes({1}));
  EXPECT_THAT(VolumesOf(GenerateSupports(part, {.minimum_box = {1, 1, 1, 1}})), AreVolumes({1, 4, 0.5}));

  // A footing below the minimum area is ignored, and the support goes down through it.
  EXPECT_THAT(VolumesOf(GenerateSupports(JoinMeshes({BoxMesh(0, 2, 0, 2, 5, 6), BoxMesh(1, 1.4, 1, 1.4, 0, 3)}))),
              AreVolumes({20}));
}

TEST(SupportVolumesTest, LimitAnglesBoundTheSlopeInEitherOrder) {
  // Three strips of the underside: level, at 45 degrees and at 63 degrees.
  const auto under = [](double x, double) { return x < 1.5 ? 1 : x < 2.5 ? 2 : 4; };
  // The underside is at 1, 1, 2 and 4 for x = 0 to 3, so the strips stand over volumes of 1, 1.5
  // and 3.
  const TestMesh part = HeightFieldMesh(0, 3, 0, 1, 3, 1, under, [](double, double) { return 5; });
  EXPECT_THAT(VolumesOf(GenerateSupports(part)), AreVolumes({2.5}));
  // The angles are in radians. A lower limit of 0.1 shuts out the level strip, and 1.2 lets in the
  // steepest at 1.107: 1.5 + 3 = 4.5.
  EXPECT_THAT(VolumesOf(GenerateSupports(part, {.bottom_angle = 0.1, .top_angle = 1.2})), AreVolumes({4.5}));
  // The limits are swapped, yet the range is still 0 to 0.5 and only the level strip is held.
  EXPECT_THAT(VolumesOf(GenerateSupports(part, {.bottom_angle = 0.5, .top_angle = 0})), AreVolumes({1}));
}

TEST(SupportVolumesTest, WedgesEndInAnEdgeWhereTheyTouch) {
  const auto level = [](double, double) { return 5; };
  const auto keel = [](double x, double) { return std::abs(x) / 2; };
  const auto chamfers = [](double x, double) { return std::max(0.0, std::abs(x) - 1) / 2; };
  const TestMesh slab = BoxMesh(-4, 4, -1, 3, -1, 0);
  // The plus turns each lambda into a function pointer, so that both pairs have one type. Over the
  // width of 2 in y, the keel leaves 2 x 4.5 = 9 beneath it and the chamfers 2 x 2 = 4.
  for (const auto& [under, volume] : {std::pair(+keel, 9.0), std::pair(+chamfers, 4.0)}) {
    const TestMesh hull = HeightFieldMesh(-3, 3, 0, 2, 6, 1, under, level);
    for (const TestMesh& part : {hull, Lifted(JoinMeshes({hull, slab}), 0)}) {
      const Supports supports = GenerateSupports(part);
      const std::vector<double> volumes = VolumesOf(supports);
      // Only the sum is fixed, since the wedges on the two sides may come as separate supports.
      EXPECT_NEAR(std::accumulate(volumes.begin(), volumes.end(), 0.0), volume, 1e-9);
      ExpectFullSupport(part, supports);
    }
  }
}

TEST(SupportVolumesTest, TangledPartsAreFullySupported) {
  std::mt19937 random(3);
  std::vector<std::string> rubble(5);
  // Each of the five layers takes 42 characters: six rows of six cells and a closing '/'. A random
  // number is drawn for cells only.
  for (int i = 0; i < 5 * 6 * 7; ++i) rubble[i / 42] += i % 7 == 6 ? '/' : random() % 2 ? '#' : '.';
  const TestMesh ring = TorusMesh(6, 1.5, 30, 14);
  const TestMesh link = MovedMesh(ring, {VekMath3x3Matrix::Rotation(VekMathI, 1.2), {6, 0, 0}});
  const TestMesh pinched = VoxelMesh({".../.#./.../", ".##/###/###/"});
  // The ramp's 62 steps make over two and a half turns, so it hangs above itself.
  for (const TestMesh& shape : {VoxelMesh(rubble), pinched, JoinMeshes({ring, link}), HelicalRampMesh(62)}) {
    for (double tilt : {0.0, 0.3, 2.1}) {
      const TestMesh part =
          Lifted(MovedMesh(shape, {VekMath3x3Matrix::Rotation(VekMathDirection(3, 1, 2), tilt), {}}), 1);
      SCOPED_TRACE(testing::Message() << part->GetNbTriangles() << " triangles, tilted by " << tilt);
      ExpectFullSupport(part, GenerateSupports(part, kUnfiltered));
    }
  }
  // The pillar touches the outline at a corner; a triangle that closed this pinch would lie inside it.
  ExpectFullSupport(pinched, GenerateSupports(pinched));
}

// Layers of boxes that partly cover one another: each underside must be held down to whatever lies nearest below it,
// parts of several lower boxes or the tray, and no further. Tilted, the layers' heights overlap.
TEST(SupportVolumesTest, StacksReachTheNearestSurfaceBelow) {
  std::mt19937 random(23);
  // A box starts at 12 at most and is at most 8 long, so all lie within 20 x 20 and often overlap
  // from above.
  std::uniform_real_distribution<double> start(0, 12), size(3, 8);
  for (int stack = 0; stack < 3; ++stack) {
    TestMesh boxes = VekPolyMeshImpl::New();
    for (int layer = 0; layer < 12; ++layer) {
      const double x0 = start(random), y0 = start(random);
      VekPolyMeshCopier::Copy(*BoxMesh(x0, x0 + size(random), y0, y0 + size(random), 3 * layer, 3 * layer + 1), *boxes);
    }
    for (double tilt : {0.0, 0.3}) {
      const TestMesh part =
          Lifted(MovedMesh(boxes, {VekMath3x3Matrix::Rotation(VekMathDirection(1, 2, 4), tilt), {}}), 1);
      SCOPED_TRACE(testing::Message() << "stack " << stack << ", tilted by " << tilt);
      ExpectFullSupport(part, GenerateSupports(part, kUnfiltered));
    }
  }
}

TEST(SupportVolumesTest, OutlinesThatDifferByRoundingGiveOneSupport) {
  std::mt19937 random(5);
  for (double noise : {1e-6, 2e-5, 3e-4}) {
    const TestMesh upper = FanDiscMesh(100, 30, 10, 11);
    const auto jitter = [&] { return noise * (random() % 2001 / 1000.0 - 1); };
    for (int vertex = 1; vertex <= upper->GetNbVertices(); ++vertex) {
      // Only x and y are shaken, by up to the noise either way; the underside stays level at z =
      // 10.
      upper->SetPosition(vertex, upper->GetPosition(vertex) + VekMathVector{jitter(), jitter(), 0});
    }
    const TestMesh part = JoinMeshes({FanDiscMesh(100, 30, 0, 1), upper});
    const Supports supports = GenerateSupports(part);
    ASSERT_EQ(supports.size(), 1u) << noise;
    EXPECT_TRUE(VekPolyMeshChecker::Check(*supports[0].volume).IsSound());
    // The regular polygon has the area 50 x 900 x sin(2 pi / 100), and the gap between the discs
    // is 9 high. The tolerance is the outline, about 60 pi, times that height and the noise.
    EXPECT_NEAR(MeshVolume(*supports[0].volume), 9 * 50 * 900 * std::sin(Vek2PI / 100), 9 * 60 * VekPI * noise);
  }
}

// The search for what hides a footprint stops as soon as it knows; the supports of a random soup, where most
// footprints hide others, stay those that the search over every pair found: these figures were taken from it.
TEST(SupportVolumesTest, ARandomSoupKeepsTheSupportsOfTheFullSearch) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> across(0, 20);
  std::uniform_real_distribution<double> height(1, 11);
  const TestMesh soup = VekPolyMeshImpl::New();
  for (int t = 0; t < 200; ++t) {
    int corners[3];
    // Braces evaluate from left to right, which fixes the order of the draws. Seed, order and
    // ranges must stay as they are, because the figures below belong to exactly this soup.
    for (int& corner : corners) corner = soup->AddVertex({across(random), across(random), height(random)});
    soup->AddTriangle(VekPolyTriangle{corners[0], corners[1], corners[2]});
  }
  struct Case {
    SupportOptions options;
    std::size_t supports;
    int vertices, triangles;
    double volume, largest;
  } cases[] = {
      {SupportOptions(), 807, 22552, 41880, 2624.4820561438191, 74.669532682506812},
      {kUnfiltered, 1583, 38470, 70616, 2584.3159539193566, 73.433565971398238},
  };
  for (const Case& c : cases) {
    const Supports supports = GenerateSupports(soup, c.options);
    int vertices = 0, triangles = 0;
    for (const TestSupport& support : supports) {
      vertices += support.volume->GetNbVertices();
      triangles += support.volume->GetNbTriangles();
    }
    const std::vector<double> volumes = VolumesOf(supports);
    // The counts are compared exactly, so a change in how the supports are cut into triangles
    // shows even where the volumes agree.
    EXPECT_EQ(supports.size(), c.supports);
    EXPECT_EQ(vertices, c.vertices);
    EXPECT_EQ(triangles, c.triangles);
    EXPECT_NEAR(std::accumulate(volumes.begin(), volumes.end(), 0.0), c.volume, 1e-9 * c.volume);
    EXPECT_NEAR(*std::ranges::max_element(volumes), c.largest, 1e-9 * c.largest);
  }
}

class RealModelTest : public testing::TestWithParam<const char*> {};

TEST_P(RealModelTest, IsSupportedInEveryOrientation) {
  const TestMesh model = VekReadMeshFile(std::string(KORVEX_MODELS_DIR "/stl/") + GetParam());
  // The six axis directions and a skew one, which leaves faces parallel to the axes tilted.
  for (const VekMathDirection& up :
       {VekMathK, -VekMathK, VekMathI, -VekMathI, VekMathJ, -VekMathJ, VekMathDirection(1, 2, 3)}) {
    SCOPED_TRACE(testing::Message() << "up is " << up.x << " " << up.y << " " << up.z);
    const TestMesh part = Lifted(MovedMesh(model, {VekMath3x3Matrix::Rotation(up, VekMathK), {}}), 5);
    ExpectFullSupport(part, GenerateSupports(part, kUnfiltered));

    // So all that the default run misses is the doing of the size filters, or of faces too steep to stand on.
    const RayCensus census = CastRays(*part, GenerateSupports(part));
    // Both bounds are shares of the rays that met an overhang; being strict, they also fail if
    // there were none.
    EXPECT_LT(census.uncovered, 1e-3 * census.overhanging);
    EXPECT_LT(census.piercing + census.grazing, 2e-3 * census.overhanging);
  }
}

// Each file name becomes a test of its own, so another model needs only its name here.
INSTANTIATE_TEST_SUITE_P(Stl, RealModelTest, testing::Values("shape.stl", "sh1.stl"));

}  // namespace
