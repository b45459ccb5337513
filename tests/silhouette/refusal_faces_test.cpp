#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "silhouette/exact/side_propagation.h"
#include "silhouette/failure_cause.h"
#include "silhouette/oriented_wires.h"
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
  // no projected edge gets a shadow side on a screen or without one. Below the level at which the outline asks for
  // the sides on the screen, no piece of the outline has a side to be oriented by.
  const VekBody& bent = Extrude(Polyline({{0, 10, 0}, {0, 0, 0}, {0, 0, 10}}), {20, 0, 0});
  const VekBody& flat = Face(Rectangle({0, 20, 5}, 20, 5));
  ASSERT_EQ(bent.GetFaces().size(), 2u);
  struct Case {
    std::vector<const VekBody*> bodies;
    bool screen;
    short level;
    const char* refusal;
    const char* faces;
  };
  const short newest = kVekNewestLevel, level4 = VekNoxVersionLevel_Silhouette_Level4;
  const char* const unsided = "2D silhouette edges remain without a shadow side";
  const char* const unoriented = "no visible silhouette piece has a side to be oriented by";
  const Case cases[] = {
      {{&bent}, true, newest, unsided, "; they come from faces 1 and 2 of input body 1"},
      {{&flat, &bent},
       true,
       newest,
       unsided,
       "; they come from face 1 of input body 1 and faces 1 and 2 of input body 2"},
      {{&bent}, false, newest, unsided, "; they come from faces 1 and 2 of input body 1"},
      {{&bent}, false, level4, unoriented, "; they come from faces 1 and 2 of input body 1"},
      {{&flat, &bent},
       false,
       level4,
       unoriented,
       "; they come from face 1 of input body 1 and faces 1 and 2 of input body 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.refusal) + (c.screen ? " on a screen" : " without a screen") + c.faces);
    const VekRef<VekSoftwareConfiguration> configuration = GetNoxSoftwareConfiguration(c.level);
    top_data.SetSoftwareConfiguration(configuration.Get());
    const Operator op = Silhouette(c.bodies);
    if (c.screen) {
      op->SetProjectionScreenForShadows(VekMathPlane({-100, 0, 0}, kX), 0, 0);
    } else {
      op->SetViewDirection({1, 0, 0});
    }
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8302");
    EXPECT_EQ(error->GetMessage(), std::string(c.refusal) + c.faces);
  }
  top_data.SetSoftwareConfiguration(nullptr);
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

TEST_F(RefusalCells, OfAnOutlineWhoseSideTurnsOverAreTheFacesOfThePiecesAtTheTurn) {
  // Three pieces of outline along x from the first three faces of a box, whose side turns over between the first and
  // the second: below the level that removes such turns, the step refuses, naming the faces of the two pieces there.
  const VekBody& box = Box({0, 0, 5}, {10, 10, 6});
  const std::vector<VekFace*> faces = box.GetFaces();
  ASSERT_GE(faces.size(), 3u);
  std::vector<VekEdge*> edges;
  for (const VekOrientedEdge& oriented :
       Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}).GetWires().front()->GetOrientedEdges())
    edges.push_back(oriented.cell);
  const int sides[] = {1, -1, -1};
  for (std::size_t k = 0; k < edges.size(); ++k) {
    bool existed = false;
    VekSilh2DEdgeAttrib::Create(*edges[k], {faces[k]}, sides[k], 0, existed);
  }
  VekBody& outline = *VekBody::Create(factory);
  VekCreateTopCreateDomains(outline, std::vector<VekCell*>(edges.begin(), edges.end()));
  outline.Complete();
  const std::vector<VekRef<const VekBody>> inputs = {&box};
  exact::SidePropagationRun run;
  run.factory = &factory;
  run.configuration = top_data.GetSoftwareConfiguration();
  run.resolution = factory.GetResolution();
  run.inputs = &inputs;
  exact::VekSilhSidePropagation sides_of(run);
  const EdgeSplitter split = [this](VekEdge& edge, const std::vector<VekCrvParam>& params, VekBody*& body,
                                    std::vector<VekEdge*>& pieces) {
    VekEdge* alone = VekEdge::Create(*edge.GetCurve(), edge.GetStartParam(), edge.GetEndParam(), edge.GetStartVertex(),
                                     edge.GetEndVertex());
    pieces = VekTopologicalOperator(factory).SplitEdge(*alone, params);
    body = VekBody::Create(factory);
    VekCreateTopCreateDomains(*body, std::vector<VekCell*>(pieces.begin(), pieces.end()));
    body->Complete();
    return kVekOk;
  };
  VekBody* wires = nullptr;
  std::vector<VekRef<VekEdge>> dropped;
  EXPECT_EQ(
      CreateOrientedSilh3DWires(factory, outline, sides_of, kKnownSilhTypes, 0, split, false, wires, dropped, nullptr),
      kVekFail);
  const VekError* error = sides_of.GetAttachedError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8301");
  EXPECT_THAT(error->GetMessage(), EndsWith("; it comes from faces 1 and 2 of input body 1"));
}

}  // namespace
