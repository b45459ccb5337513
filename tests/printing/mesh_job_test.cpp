/*
 * Tests nesting of meshes in space, first its building blocks and then whole runs. The triangle
 * tree answers whether solids overlap or hold a point, the genus analysis finds loops round a
 * mesh's handles, and the loop test tells whether two rings are linked. The runs share the set-up
 * made by Make, and Placed collects the transformations of the instances on the tray. Their
 * results are checked by separate means, such as a linking number and the exact torus equation, so
 * an error in the building blocks does not hide itself.
 */
#include <korvex/printing/print_setup.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/mesh_files.h>

#include <algorithm>
#include <cmath>

#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "printing/jobs/mesh/genus_analysis.h"
#include "printing/jobs/mesh/mesh_job.h"
#include "printing/jobs/mesh/triangle_tree.h"

namespace {

VekRef<VekPolyBody> Body(const TestMesh& mesh) {
  VekRef<VekPolyBody> body = VekPolyBodyFromMeshBuilder::Run(*mesh);
  body->Absorb({.domain_dimension = 3});
  return body;
}

bool Collide(const TestMesh& a, const TestMesh& b) {
  VekNestingTriangleTree first({Body(a)});
  VekNestingTriangleTree second({Body(b)});
  return first.Collides(second, {});
}

// Contact is not a collision: solids sharing a face must pass, or parts could not be packed
// tightly. The cube pushed in along x is a case of its own because its sides stay in the same
// planes as the first one's.
TEST(TriangleTreeTest, SolidsCollideOnlyWhenTheyOverlap) {
  const TestMesh cube = BoxMesh(0, 20, 0, 20, 0, 20);
  struct Case {
    const char* what;
    TestMesh other;
    bool collides;
  } cases[] = {
      {"resting on top", BoxMesh(0, 20, 0, 20, 20, 40), false},
      {"resting half over", BoxMesh(10, 30, 0, 20, 20, 40), false},
      {"side by side", BoxMesh(20, 40, 5, 15, 0, 20), false},
      {"pushed in along x", BoxMesh(10, 30, 0, 20, 0, 20), true},
      {"pushed in askew", BoxMesh(10, 30, 5, 25, 5, 25), true},
      {"far away", BoxMesh(50, 60, 0, 10, 0, 10), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Collide(cube, c.other), c.collides) << c.what;
}

TEST(TriangleTreeTest, APointInsideIsFound) {
  // The tube has radius 3 about a circle of radius 10. The point (0, -11, 1) is 1 outside that
  // circle and 1 above it, about 1.4 from it, so inside; (10, 0, 5) is 5 above it.
  const VekNestingTriangleTree torus({Body(TorusMesh(10, 3, 32, 12))});
  EXPECT_TRUE(torus.ContainsPoint({10, 0, 0}));
  EXPECT_TRUE(torus.ContainsPoint({0, -11, 1}));
  EXPECT_FALSE(torus.ContainsPoint({0, 0, 0}));
  EXPECT_FALSE(torus.ContainsPoint({10, 0, 5}));
}

TEST(GenusTest, HandlesAreCountedAndLooped) {
  TestMesh tetra = VekPolyMeshImpl::New();
  for (const VekMathPoint& p : {VekMathPoint(0, 0, 0), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) tetra->AddVertex(p);
  // Vertex numbers start at 1, and the corners are ordered so that the normals point outwards.
  tetra->AddTriangle(1, 3, 2);
  tetra->AddTriangle(1, 2, 4);
  tetra->AddTriangle(2, 3, 4);
  tetra->AddTriangle(3, 1, 4);
  VekMeshGenusAnalysis sphere(*tetra);
  EXPECT_EQ(sphere.ComputeGeneratorLoops(), VekMeshGenusAnalysis::kOk);
  // A closed surface with 4 vertices, 6 edges and 4 faces has 4 - 6 + 4 = 2 = 2 - 2g, so genus 0
  // and no loops.
  EXPECT_EQ(sphere.GetGenus(), 0);
  EXPECT_TRUE(sphere.GetLoops().empty());

  const TestMesh torus = TorusMesh(10, 3, 16, 8);
  VekMeshGenusAnalysis ring(*torus);
  ASSERT_EQ(ring.ComputeGeneratorLoops(), VekMeshGenusAnalysis::kOk);
  EXPECT_EQ(ring.GetGenus(), 1);
  // Each handle brings two loops.
  ASSERT_EQ(ring.GetLoops().size(), 2u);
  // The shortest loops: once round the tube, by its 8 vertices, and once round the hole, by the ring's 16.
  std::vector<std::size_t> lengths{ring.GetLoops()[0].size(), ring.GetLoops()[1].size()};
  std::sort(lengths.begin(), lengths.end());
  EXPECT_EQ(lengths, (std::vector<std::size_t>{8, 16}));
  for (const std::vector<int>& loop : ring.GetLoops()) {
    // A closed walk along edges of the mesh.
    for (std::size_t i = 0; i < loop.size(); ++i) {
      // Loops hold vertex indices from 0 while the mesh counts from 1. The modulo also checks the
      // edge that closes the loop.
      const int a = loop[i] + 1, b = loop[(i + 1) % loop.size()] + 1;
      EXPECT_FALSE(torus->GetTrianglesAround(a, b).empty());
    }
  }

  // The analysis needs one closed, connected surface: a lone triangle has open borders, and two
  // separate tori are two surfaces, so both fail.
  TestMesh open = VekPolyMeshImpl::New();
  for (const VekMathPoint& p : {VekMathPoint(0, 0, 0), {1, 0, 0}, {0, 1, 0}}) open->AddVertex(p);
  open->AddTriangle(1, 2, 3);
  EXPECT_EQ(VekMeshGenusAnalysis(*open).ComputeGeneratorLoops(), VekMeshGenusAnalysis::kFail);
  const TestMesh two = JoinMeshes({torus, MovedMesh(torus, VekMathTransformation::Translation({40, 0, 0}))});
  EXPECT_EQ(VekMeshGenusAnalysis(*two).ComputeGeneratorLoops(), VekMeshGenusAnalysis::kFail);
}

TEST(GenusTest, ChainLinksAreLinked) {
  const TestMesh torus = TorusMesh(10, 3, 24, 8);
  const std::vector<VekNestingLoop> loops = VekComputeBodyLoops(*Body(torus));
  ASSERT_EQ(loops.size(), 2u);
  // The second ring stands upright through the first one's hole.
  const VekMathTransformation link = VekMathTransformation::Translation({10, 0, 0}) *
                                     VekMathTransformation::Rotation(VekMathLine(kOrigin, kX), kPi / 2);
  // The rings are 26 across, so a shift of 30 leaves them clear of each other.
  const VekMathTransformation apart = VekMathTransformation::Translation({30, 0, 0});
  // Tries each pair of loops, as the order in which a ring's two loops come is not relied on; one
  // linked pair is enough.
  auto linked = [&](const VekMathTransformation& motion) {
    for (const VekNestingLoop& a : loops) {
      for (const VekNestingLoop& b : loops) {
        if (VekAreLoopsLinked(a, b, motion)) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(linked(link));
  EXPECT_FALSE(linked(apart));
  // Stacked just clear of each other. Loops that touch, as the shortest loops of rings resting on each other do, may
  // count as linked: that only keeps such a placement out.
  EXPECT_FALSE(linked(VekMathTransformation::Translation({0, 0, 6.5})));
}

// The linking number of two closed polygons, by Gauss's double sum.
double LinkingNumber(const std::vector<VekMathPoint>& a, const std::vector<VekMathPoint>& b) {
  // Treats each edge as a short step at its midpoint, so the sum only comes near a whole number:
  // about 0 for unlinked curves, about 1 or -1 for curves linked once. The polygons must keep a
  // distance that is large against their edges; where midpoints meet, the divisor is 0.
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const VekMathPoint pa = a[i] + (a[(i + 1) % a.size()] - a[i]) * 0.5;
    const VekMathVector da = a[(i + 1) % a.size()] - a[i];
    for (std::size_t j = 0; j < b.size(); ++j) {
      const VekMathPoint pb = b[j] + (b[(j + 1) % b.size()] - b[j]) * 0.5;
      const VekMathVector db = b[(j + 1) % b.size()] - b[j];
      const VekMathVector r = pa - pb;
      sum += r.Dot(da.Cross(db)) / std::pow(r.Norm(), 3);
    }
  }
  return sum / (4 * kPi);
}

TEST(SolutionMeasureTest, HeightsIncludeThePartsOwnMotion) {
  VekNesting3DPart flat = VekNesting3DPart({0, 10, 0, 10, 0, 2}, 0, 2);
  // The plate is 2 thick and stands 10 high after its own motion. The second copy is lifted by 10,
  // which makes 20; without that motion it would be 12.
  flat.transformation = VekMathTransformation::Rotation(VekMathLine(kOrigin, kX), kPi / 2);  // Now 10 high.
  const VekNestingPlacements two{{0, {}}, {0, VekMathTransformation::Translation({0, 0, 10})}};
  EXPECT_NEAR(GetPlacedPartsHeight({flat}, two), 20, 1e-9);
  EXPECT_EQ(GetPlacedPartsHeight({flat}, {}), 0);
  VekNesting3DPart cube = VekNesting3DPart({0, 10, 0, 10, 0, 10}, 1, 1);
  // The same volume at the same height compares equal, wherever it is; more volume is better at any height.
  EXPECT_EQ(CompareNesting3DSolutions({cube}, {{0, {}}}, {{0, VekMathTransformation::Translation({0, 0, 5})}}), 0);
  // Both cubes stand in the same place: the comparison weighs volume and does not look for
  // overlaps.
  EXPECT_EQ(CompareNesting3DSolutions({cube, cube}, {{0, {}}, {1, {}}}, {{0, {}}}), 1);
}

class MeshNestingTest : public KernelTest {
 protected:
  std::unique_ptr<VekPrintSetup> Make() {
    auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
    op->SetNestingOptimizationTarget(4);
    op->SetNesting3DMethod(3);
    return op;
  }
  // The index operator of these lists counts from 1, unlike Items(), which counts from 0. Status 1
  // marks an instance on the tray.
  static std::vector<VekMathTransformation> Placed(const VekPrintSetup& op) {
    VekListValVekMathTransformation list;
    op.GetTransformations(list);
    VekRawCollint status;
    op.GetTrayStatus(status);
    std::vector<VekMathTransformation> placed;
    for (int i = 1; i <= status.Size(); ++i) {
      if (status[i] == 1) placed.push_back(list[i]);
    }
    return placed;
  }
};

TEST_F(MeshNestingTest, FourToriGoInUnlinked) {
  const TestMesh torus = TorusMesh(10, 3, 32, 12);
  const auto op = Make();
  op->AddPart(torus, 4, nullptr, nullptr);
  const VekMathBox tray(0, 60, 0, 60, 0, 60);
  op->SetTrayDimensions(tray);
  ASSERT_EQ(op->Run(), 0);
  const std::vector<VekMathTransformation> placed = Placed(*op);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(op->GetNbPlacedParts(), 4);
  // The centre line of the tube, as 64 points. Linked rings need not touch, so the overlap check
  // below would miss them; the linking number of these lines shows it.
  std::vector<VekMathPoint> core;
  for (int k = 0; k < 64; ++k) core.push_back({10 * std::cos(k * Vek2PI / 64), 10 * std::sin(k * Vek2PI / 64), 0});
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_TRUE(placed[i].IsIsometry());
    EXPECT_TRUE(tray.IsContaining(placed[i].ApplyToBox(torus->GetBoundingBox()), 1e-6));
    // Takes points back into the frame of torus i, where its axis is Z and its centre the origin,
    // so the distance to the tube's centre line has a simple formula.
    const VekMathTransformation into_i = *placed[i].ComputeInverse();
    for (std::size_t j = 0; j < i; ++j) {
      std::vector<VekMathPoint> a, b;
      for (const VekMathPoint& p : core) a.push_back(placed[i] * p), b.push_back(placed[j] * p);
      EXPECT_NEAR(LinkingNumber(a, b), 0, 0.1) << i << " and " << j << " are linked";
      // No vertex of one lies inside the other torus.
      for (const VekMathPoint& p : torus->GetPositions()) {
        const VekMathPoint q = into_i * (placed[j] * p);
        const double ring = std::hypot(q.x, q.y) - 10;
        // Compares squares: 9 x 0.95 = 8.55 in place of 9. The slack allows for the mesh, whose
        // flat facets run inside the round tube.
        EXPECT_GE(ring * ring + q.z * q.z, 3 * 3 * 0.95) << i << " and " << j << " overlap";
      }
    }
  }
}

TEST_F(MeshNestingTest, ThreeCopiesOfAScannedPartFit) {
  const TestMesh part = VekReadMeshFile(KORVEX_MODELS_DIR "/stl/sh1.stl");
  const VekMathVector size = part->GetBoundingBox().GetSize();
  // Twice the largest extent leaves room for 2 x 2 x 2 bounding boxes, so three copies fit even
  // without using their shape.
  const double side = 2 * std::max({size.x, size.y, size.z});
  const auto op = Make();
  op->AddPart(part, 3, nullptr, nullptr);
  op->SetTrayDimensions({0, side, 0, side, 0, side});
  ASSERT_EQ(op->Run(), 0);
  EXPECT_EQ(Placed(*op).size(), 3u);
}

TEST_F(MeshNestingTest, NineCubesAsMeshesFillATrayOfEight) {
  // Two parts of one cube, so that instances of different parts meet at the same place too.
  const TestMesh cube = BoxMesh(0, 20, 0, 20, 0, 20);
  const auto op = Make();
  op->AddPart(cube, 5, nullptr, nullptr);
  op->AddPart(cube, 4, nullptr, nullptr);
  const VekMathBox tray(0, 40, 0, 40, 0, 40);
  op->SetTrayDimensions(tray);
  ASSERT_EQ(op->Run(), 0);
  const std::vector<VekMathTransformation> placed = Placed(*op);
  // Cubes of 20 fill the tray of 40 as 2 x 2 x 2 with no play, so this works only if contact does
  // not count as a collision. The ninth is left out, and the run still returns 0.
  ASSERT_EQ(placed.size(), 8u);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const VekMathBox box = placed[i].ApplyToBox(cube->GetBoundingBox());
    EXPECT_TRUE(tray.IsContaining(box, 1e-9));
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_LE(box.Intersection(placed[j].ApplyToBox(cube->GetBoundingBox())).Volume(), 1e-9) << i << " " << j;
    }
  }
}

TEST_F(MeshNestingTest, ARingThatCouldOnlyHangOnAnotherIsLeftOut) {
  // A huge ring's tube runs along x through a tray so small that a ring standing across it must go round it.
  VekBody& rail = Torus({15, 106, 6}, kZ, 100, 1);
  const TestMesh ring =
      MovedMesh(TorusMesh(5, 0.5, 32, 8), VekMathTransformation::Rotation(VekMathLine(kOrigin, kY), kPi / 2));
  VekPrintSetupOrientationConstraint fixed;
  fixed.SetFixedOrientation();
  for (const bool allowed : {false, true}) {
    const auto op = Make();
    op->SetSag(0.01);
    op->AddPart(ring, 1, nullptr, &fixed);
    op->AddExclusionBodies({&rail});
    op->SetTrayDimensions({13.5, 15.5, 0, 12, 0, 12});
    op->SetInterlocking(allowed);
    ASSERT_EQ(op->Run(), 0);
    // The second run shows that there is room for the ring, so in the first it is the linking that
    // keeps it out.
    EXPECT_EQ(Placed(*op).size(), allowed ? 1u : 0u) << "interlocking allowed: " << allowed;
  }
}

TEST_F(MeshNestingTest, AContainedPartIsAnOverlap) {
  // An exclusion that holds the whole tray leaves no room, although no triangles cross.
  const auto op = Make();
  // Replaces the method chosen in Make, so this run takes another path than the tests above.
  op->SetNesting3DMethod(0);
  op->SetContourNesting(true);
  op->AddPart(BoxMesh(0, 2, 0, 2, 0, 2), 1, nullptr, nullptr);
  op->AddExclusionBodies({&Box({-10, -10, -10}, {60, 60, 60})});
  op->SetTrayDimensions({0, 40, 0, 40, 0, 40});
  // Finding no place is a normal outcome: Run still returns 0 and the statuses tell that nothing
  // was placed.
  ASSERT_EQ(op->Run(), 0);
  EXPECT_TRUE(Placed(*op).empty());
}

}  // namespace
