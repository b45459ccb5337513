#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "silhouette/silhouette_test.h"

namespace {

using ::testing::HasSubstr;

class FailureCauses : public SilhouetteTest {};

// Every refusal keeps the silhouette's key and says what was wrong.
TEST_F(FailureCauses, AreNamedByTheMessage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekBody& empty = *VekBody::Create(factory);
  const VekBody& wire = Polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  const VekBody& solid_screen = Box({-50, -50, -80}, {50, 50, -70});
  struct Case {
    const char* name;
    const VekBody* body;
    std::function<void(VekTopSilhouette&)> set;
    const char* cause;
  };
  const Case cases[] = {
      {"no view and no screen", &box, [](VekTopSilhouette&) {}, "no view"},
      {"a direction that is no number", &box,
       [&](VekTopSilhouette& op) {
         op.SetViewDirection({nan, 0, 1});
       },
       "view direction is not finite"},
      {"a null direction", &box, [&](VekTopSilhouette& op) { op.SetViewDirection(VekMathVector(0, 0, 0)); },
       "view direction is a null vector"},
      {"an eye that is no number", &box,
       [&](VekTopSilhouette& op) {
         op.SetViewPoint({0, nan, 100});
       },
       "eye point is not finite"},
      {"an infinite eye", &box,
       [&](VekTopSilhouette& op) {
         op.SetViewPoint({0, 0, std::numeric_limits<double>::infinity()});
       },
       "eye point is not finite"},
      {"a negative selection", &box,
       [&](VekTopSilhouette& op) {
         op.SetViewDirection(kZ);
         op.SetSilhouetteSelectionMode(-1, 0);
       },
       "selection -1"},
      {"selection 1000", &box,
       [&](VekTopSilhouette& op) {
         op.SetViewDirection(kZ);
         op.SetSilhouetteSelectionMode(1000, 0);
       },
       "selection 1000"},
      {"dimension 7", &box, [&](VekTopSilhouette& op) { op.SetShadowScreen(&ScreenBody(-100), 7, 1); },
       "shadow dimension is 7"},
      {"a solid screen", &box, [&](VekTopSilhouette& op) { op.SetShadowScreen(&solid_screen, 2, 1); },
       "not a single planar face"},
      {"a wire", &wire, [&](VekTopSilhouette& op) { op.SetViewDirection(kZ); }, "no face"},
      {"an empty body", &empty, [&](VekTopSilhouette& op) { op.SetViewDirection(kZ); }, "nothing of them can be seen"},
      {"a screen plane that is no number", &box,
       [&](VekTopSilhouette& op) {
         op.SetProjectionScreenForShadows(VekMathPlane({nan, 0, -100}, kZ), 0, 0);
       },
       "screen plane is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operator op = Silhouette({c.body});
    c.set(*op);
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8301");
    EXPECT_THAT(error->GetMessage(), HasSubstr(c.cause));
  }
}

// A mesh's view that is no number is named as such too, not as a view along the screen or an eye behind it.
// Below the level that splits by the parting line, the hidden-line step splits each body along its reflect lines
// itself: a refusal of that split keeps the split's own reason.
TEST_F(FailureCauses, OfTheReflectLineSplitKeepTheSplitsReason) {
  const VekRef<VekSoftwareConfiguration> configuration =
      GetNoxSoftwareConfiguration(VekNoxVersionLevel_Silhouette_UsePartingLine - 1);
  top_data.SetSoftwareConfiguration(configuration.Get());
  const VekBody& wire = Polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  const Operator op = Silhouette({&wire});
  op->SetViewDirection(kZ);
  const VekRef<VekError> error = VekCatch([&] { op->Run(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8301");
  EXPECT_THAT(error->GetMessage(),
              HasSubstr("input body 1 could not be split along its reflect lines: the body has no face"));
}

TEST_F(FailureCauses, AreNamedByTheMessageForMeshes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const VekBody& box = MeshBody(BoxMesh(0, 10, 0, 20, 0, 30));
  struct Case {
    const char* name;
    std::function<void(VekTopSilhouette&)> set;
    const char* cause;
  };
  const Case cases[] = {
      {"a direction that is no number",
       [&](VekTopSilhouette& op) {
         op.SetShadowScreen(&ScreenBody(-100), 2, 0);
         op.SetViewDirection({nan, 0, 1});
       },
       "view direction is not finite"},
      {"an eye that is no number",
       [&](VekTopSilhouette& op) {
         op.SetProjectionScreenForShadows(VekMathPlane({0, 0, -100}, kZ), 0, 0);
         op.SetViewPoint({0, nan, 100});
       },
       "eye point is not finite"},
      {"an infinite eye",
       [&](VekTopSilhouette& op) {
         op.SetProjectionScreenForShadows(VekMathPlane({0, 0, -100}, kZ), 0, 0);
         op.SetViewPoint({0, 0, std::numeric_limits<double>::infinity()});
       },
       "eye point is not finite"},
      {"a screen plane that is no number",
       [&](VekTopSilhouette& op) {
         op.SetProjectionScreenForShadows(VekMathPlane({nan, 0, -100}, kZ), 0, 0);
       },
       "screen plane is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operator op = Silhouette({&box});
    c.set(*op);
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8301");
    EXPECT_THAT(error->GetMessage(), HasSubstr(c.cause));
  }
}

// An eye on the plane of a face of a mesh, within the resolution, sees that face edge-on: its points are not in front
// of the eye, as for an eye on a corner, though their images would lie a long way out on the screen.
TEST_F(FailureCauses, NameAMeshEyeWithinTheResolutionOfAFacesPlane) {
  const VekBody& box = MeshBody(BoxMesh(0, 10, 0, 20, 0, 30));
  for (const VekMathPoint& eye : {VekMathPoint(5, 5, 30 + 1e-12), VekMathPoint(5, 5, 30), VekMathPoint(10, 20, 30)}) {
    SCOPED_TRACE(eye.z);
    const Operator op = Silhouette({&box});
    op->SetProjectionScreenForShadows(VekMathPlane({0, 0, -100}, kZ), 0, 0);
    op->SetViewPoint(eye);
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8304");
    EXPECT_THAT(error->GetMessage(), HasSubstr("not in front of the eye"));
  }
  // A little beyond the margin the top face is in front of the eye: its image, the rectangle that the lines of sight
  // through its corners cut on the screen, covers that of every other face.
  for (const double above : {10 * factory.GetResolution(), 1.0}) {
    SCOPED_TRACE(above);
    const Operator op = Silhouette({&box});
    op->SetProjectionScreenForShadows(VekMathPlane({0, 0, -100}, kZ), 0, 0);
    op->SetViewPoint({5, 5, 30 + above});
    const Outcome shadow = Measure(*op, VekCatch([&] { op->Run(); }));
    ASSERT_EQ(shadow.error, "") << shadow.message;
    const double scale = (130 + above) / above;
    EXPECT_NEAR(shadow.area, 10 * 20 * scale * scale, 1e-9 * 200 * scale * scale);
  }
}

}  // namespace
