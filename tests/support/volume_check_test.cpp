#include <gmock/gmock.h>
#include <vek/base/error.h>

#include <functional>

#include "kit/meshes.h"
#include "support/support_checks.h"
#include "support/volumes/volume_check.h"

namespace {

using korvex::support::SupportVolumeCheck;
using Footprint = std::vector<SupportVolumeCheck::Triangle>;

// The triangles of a mesh that lie level at that height: a footprint on the top of a box.
Footprint LevelTriangles(const TestMesh& mesh, double height) {
  Footprint level;
  for (int t = 1; t <= mesh->GetNbTriangles(); ++t) {
    const SupportVolumeCheck::Triangle corners = mesh->GetTrianglePositions(t);
    if (std::ranges::all_of(corners, [&](const VekMathPoint& p) { return p.z == height; })) level.push_back(corners);
  }
  return level;
}

TestMesh Reversed(const TestMesh& mesh) {
  for (int t = 1; t <= mesh->GetNbTriangles(); ++t) mesh->ReverseTriangle(t);
  return mesh;
}

TestMesh WithoutLastTriangle(const TestMesh& mesh) {
  TestMesh open = VekPolyMeshImpl::New();
  for (const VekMathPoint& p : mesh->GetPositions()) open->AddVertex(p);
  for (int t = 1; t < mesh->GetNbTriangles(); ++t) open->AddTriangle(mesh->GetTriangleVertices(t));
  return open;
}

// Each support of a slab 5 above the plane: the sound one and a wrong one of each kind, with what the message says.
TEST(SupportVolumeCheckTest, EachWrongVolumeIsNamedWithItsFault) {
  const TestMesh part =
      JoinMeshes({BoxMesh(0, 10, 0, 10, 5, 6), BoxMesh(20, 30, 0, 10, 0, 2), BoxMesh(20, 30, 0, 10, 5, 6)});
  const SupportVolumeCheck check(*part);
  const Footprint lower_block = LevelTriangles(BoxMesh(20, 30, 0, 10, 0, 2), 2);
  struct Case {
    const char* what;
    TestMesh volume;
    const char* says;  // null: it passes
    Footprint footprint = {};
  } cases[] = {
      {"down to the plane", BoxMesh(0, 10, 0, 10, 0, 5), nullptr},
      {"down to the part below", BoxMesh(20, 30, 0, 10, 2, 5), nullptr, lower_block},
      {"a narrower column", BoxMesh(2, 4, 2, 4, 0, 5), nullptr},
      {"a narrower column on the part below", BoxMesh(22, 24, 2, 4, 2, 5), nullptr, lower_block},
      {"down to the part below, built for the plane", BoxMesh(20, 30, 0, 10, 2, 5), "lies above it"},
      {"down to the plane, built for the part below", BoxMesh(20, 30, 0, 10, 0, 5),
       "above the footprint on the part that it stands on", lower_block},
      {"open", WithoutLastTriangle(BoxMesh(0, 10, 0, 10, 0, 5)), "is not closed"},
      {"inside out", Reversed(BoxMesh(0, 10, 0, 10, 0, 5)), "encloses a volume of -500"},
      {"hanging short of the plane", BoxMesh(0, 10, 0, 10, 0.01, 5), "lies neither on the part nor"},
      {"below the plane", BoxMesh(0, 10, 0, 10, -0.01, 5), "reaches 0.01 below the build plane"},
      {"rising into the slab", BoxMesh(0, 10, 0, 10, 0, 5.5), "reaches into the part at"},
      {"standing inside the part below", BoxMesh(22, 28, 2, 8, 1, 5), "lies neither on the part nor"},
      {"a top beyond the slab", BoxMesh(-1, 10, 0, 10, 0, 5), "lies neither on the part nor"},
  };
  for (const Case& c : cases) {
    const VekRef<VekError> error = VekCatch([&] { check.Require(*c.volume, 3, c.footprint); });
    if (!c.says) {
      EXPECT_FALSE(error) << c.what << ": " << error->GetMessage();
      continue;
    }
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->GetKey(), "TopOpIntSupportResultCheck") << c.what;
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr("support 3 ")) << c.what;
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr(c.says)) << c.what;
  }
}

// A top laid on the overhang's plane, with every corner on the part, may still pass through the part: here a ring
// hangs 5 above the plane with a pin standing in its hole, touching nothing, and one support spans the hole.
TEST(SupportVolumeCheckTest, ATopThatPassesThroughThePartIsACut) {
  const TestMesh part = JoinMeshes({BoxMesh(0, 10, 0, 4, 5, 6), BoxMesh(0, 10, 6, 10, 5, 6), BoxMesh(0, 4, 4, 6, 5, 6),
                                    BoxMesh(6, 10, 4, 6, 5, 6), BoxMesh(4.5, 5.5, 4.5, 5.5, 3, 7)});
  const SupportVolumeCheck check(*part);
  const VekRef<VekError> error = VekCatch([&] { check.Require(*BoxMesh(0, 10, 0, 10, 0, 5), 1, {}); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "TopOpIntSupportResultCheck");
  EXPECT_THAT(error->GetMessage(), testing::HasSubstr("support 1 cuts into the part"));
  EXPECT_FALSE(VekCatch([&] { check.Require(*BoxMesh(0, 10, 0, 4, 0, 5), 1, {}); }));
}

// A column under a slab that spans two pillars, its top on the slab and every corner on the part, its foot resting on
// the pillars' inner edges: it floats over the gap between them, whether it was built for the plane or for the tops of
// the pillars.
TEST(SupportVolumeCheckTest, AColumnWhoseCornersAllTouchThePartMayStillFloat) {
  const TestMesh part =
      JoinMeshes({BoxMesh(0, 10, 0, 10, 5, 6), BoxMesh(0, 2, 0, 10, 0, 5), BoxMesh(8, 10, 0, 10, 0, 5)});
  const SupportVolumeCheck check(*part);
  const TestMesh floating = BoxMesh(2, 8, 0, 10, 3, 5);
  const Footprint pillar_tops = LevelTriangles(BoxMesh(0, 2, 0, 10, 0, 3), 3);
  for (const Footprint& footprint : {Footprint{}, pillar_tops}) {
    const VekRef<VekError> error = VekCatch([&] { check.Require(*floating, 2, footprint); });
    ASSERT_TRUE(error) << footprint.size();
    EXPECT_EQ(error->GetKey(), "TopOpIntSupportResultCheck");
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr("support 2 "));
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr(footprint.empty() ? "lies above it" : "above the footprint"));
  }
  const TestMesh standing = BoxMesh(2, 8, 0, 10, 0, 5);
  EXPECT_FALSE(VekCatch([&] { check.Require(*standing, 2, {}); }));
  // Looking straight down from its underside agrees.
  EXPECT_FALSE(FindHangingUndersides(*part, {{floating, nullptr, nullptr}}, VekMathOIJ).empty());
  EXPECT_TRUE(FindHangingUndersides(*part, {{standing, nullptr, nullptr}}, VekMathOIJ).empty());
}

}  // namespace
