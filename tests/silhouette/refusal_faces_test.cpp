#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/math/plane.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "silhouette/failure_cause.h"
#include "silhouette/screen/shadow_disconnection.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"
#include "silhouette/silhouette_test.h"

namespace {

using namespace korvex::silhouette;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// A refusal names the faces of the input bodies that the silhouette it cannot handle comes from, counted from 1 in
// the order of each body's faces.
class RefusalFaces : public SilhouetteTest {};

TEST_F(RefusalFaces, NameTheFacesSeenEdgeOn) {
  // An L of two planar faces along x, and a square along x too, seen along x: every face is seen edge-on, so that
  // no projected edge gets a shadow side.
  const VekBody& bent = Extrude(Polyline({{0, 10, 0}, {0, 0, 0}, {0, 0, 10}}), {20, 0, 0});
  const VekBody& flat = Face(Rectangle({0, 20, 5}, 20, 5));
  ASSERT_EQ(bent.GetFaces().size(), 2u);
  struct Case {
    std::vector<const VekBody*> bodies;
    const char* faces;
  };
  const Case cases[] = {
      {{&bent}, "; they come from faces 1 and 2 of input body 1"},
      {{&flat, &bent}, "; they come from face 1 of input body 1 and faces 1 and 2 of input body 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faces);
    const Operator op = Silhouette(c.bodies);
    op->SetProjectionScreenForShadows(VekMathPlane({-100, 0, 0}, kX), 0, 0);
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8302");
    EXPECT_THAT(error->GetMessage(), EndsWith(c.faces));
  }
}

class RefusalCells : public ScreenCellsTest {
 protected:
  VekSurface& screen = ScreenPlane();
  const VekBody& screen_skin = Skin(screen);
};

TEST_F(RefusalCells, OfAnOuterOutlineFacingAwayAreTheFacesItComesFrom) {
  // The square under the box is said to have the shadow outside: the walk over the regions fails there, and the
  // cause keeps the faces that the square's edges come from.
  const VekBody& box = Box({0, 0, 5}, {10, 10, 6});
  const std::vector<VekFace*> faces = box.GetFaces();
  ASSERT_GE(faces.size(), 4u);
  const VekBody& outline = LaidOnScreen(Rectangle({0, 0, 0}, 10, 10), screen_skin, {-1});
  std::vector<VekCell*> origins;
  const std::vector<VekEdge*> edges = outline.GetEdges();
  for (std::size_t k = 0; k < edges.size(); ++k) {
    origins.push_back(faces[k % 4]);
    VekSilhTypedEdgeAttrib::Create(*edges[k], {faces[k % 4]}, -1, nullptr);
  }
  VekSilhShadowDisconnector disconnector(
      VekSilhShadowView{ViewSetup::Along({0, 0, -1}), {&box}, top_data.GetSoftwareConfiguration(), &factory, 0},
      factory.GetTolerance());
  disconnector.SetViewLineHalfLength(1000);
  const FailureCause cause;
  ASSERT_EQ(disconnector.DisconnectWires(outline, false, screen, 1, kKnownSilhTypes), kVekFail);
  EXPECT_THAT(cause.Get(), HasSubstr("faces away from the shadow"));
  std::vector<VekCell*> noted;
  for (const VekRef<VekCell>& cell : cause.GetCells()) noted.push_back(cell.Get());
  std::sort(origins.begin(), origins.end());
  origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
  std::sort(noted.begin(), noted.end());
  EXPECT_EQ(noted, origins);
}

}  // namespace
