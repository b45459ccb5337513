#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "silhouette/repair/projection_stitching.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"

namespace {

using namespace korvex::silhouette;

class ProjectionStitching : public ScreenCellsTest {
 protected:
  using Stitching = VekSilhProjectionStitching;

  VekSurface& screen = ScreenPlane();
  const VekBody& screen_skin = Skin(screen);
  /// Ten resolutions, as the silhouette projects with.
  const double tolerance = 10 * factory.GetResolution();

  /// Laid on the screen, with matter on the left of every edge, and open to edits as the run's own bodies are.
  VekBody& Projected(const VekBody& wires) { return LaidOnScreen(wires, screen_skin, {}, true); }
  std::unique_ptr<Stitching> Make() {
    return std::make_unique<Stitching>(screen, top_data.GetSoftwareConfiguration(), tolerance, ViewSetup::Along(kZ),
                                       100);
  }
  static std::vector<VekCell*> Created(const Stitching& stitching) {
    std::vector<VekCell*> created, split;
    EXPECT_EQ(stitching.GetResults(created, split), kVekOk);
    return created;
  }
};

TEST_F(ProjectionStitching, JoinsTwoEndsThatProjectionLeftApart) {
  // Two stretches of one outline, 0.005 apart, and their clean counterpart that shares the vertex.
  const VekBody& gapped = Projected(Group({Line({0, 0, 0}, {10, 0, 0}), Line({10.005, 0, 0}, {20, 0, 0})}));
  const VekBody& clean = Projected(Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}));
  {
    const auto stitching = Make();
    stitching->SetProjectedBody(&gapped, true);
    ASSERT_EQ(stitching->Run(), kVekOk);
    const std::vector<VekCell*> created = Created(*stitching);
    ASSERT_EQ(created.size(), 1u);
    const auto& edge = dynamic_cast<const VekEdge&>(*created[0]);
    EXPECT_THAT(edge.GetStartPoint(), IsAt({10, 0, 0}, 1e-9));
    EXPECT_THAT(edge.GetEndPoint(), IsAt({10.005, 0, 0}, 1e-9));
    // It carries the silhouette's bookkeeping on to what is built from it.
    ASSERT_NE(VekSilhTypedEdgeAttrib::Next(edge, nullptr), nullptr);
    EXPECT_TRUE(VekSilhTypedEdgeAttrib::Next(edge, nullptr)->mark);
    // Run once only.
    EXPECT_EQ(stitching->Run(), kVekOk);
    EXPECT_EQ(Created(*stitching).size(), 1u);
  }
  {
    const auto stitching = Make();
    stitching->SetProjectedBody(&clean, true);
    ASSERT_EQ(stitching->Run(), kVekOk);
    EXPECT_TRUE(Created(*stitching).empty());
  }
}

TEST_F(ProjectionStitching, TracesTheTimesOfItsPassesAndItsSearches) {
  const VekBody& gapped = Projected(Group({Line({0, 0, 0}, {10, 0, 0}), Line({10.005, 0, 0}, {20, 0, 0})}));
  const auto stitching = Make();
  stitching->SetProjectedBody(&gapped, true);
  const VekTraceCapture capture;
  ASSERT_EQ(stitching->Run(), kVekOk);
  const std::string text = capture.GetText();
  for (const char* expected : {" VekSilhProjectionStitching::LinkFreePtsToProjectedEdgeWithGap GapComputingTimer : \n",
                               " Gap Computing CPUTime = ", " ms, Gap Computing ElapsedTime = ",
                               " VekSilhProjectionStitching::StitchFreePtsToEachOthers StichingTimer : \n",
                               " Stiching CPUTime = ", " Poec Search \n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST_F(ProjectionStitching, LandsAnEndOnTheEdgeItStopsShortOf) {
  // A stretch that starts 0.004 above another, just before that one ends: that one is split at the foot.
  const VekBody& gapped = Projected(Group({Line({0, 0, 0}, {10, 0, 0}), Line({9.995, 0.004, 0}, {9.995, 5, 0})}));
  const auto stitching = Make();
  stitching->SetProjectedBody(&gapped, true);
  ASSERT_EQ(stitching->Run(), kVekOk);
  std::vector<VekCell*> created, split;
  ASSERT_EQ(stitching->GetResults(created, split), kVekOk);
  ASSERT_EQ(split.size(), 1u);
  double stitched = 0;
  int pieces = 0;
  for (const VekCell* cell : created) {
    const auto& edge = dynamic_cast<const VekEdge&>(*cell);
    if (edge.GetLength() < 0.0045) {
      stitched += edge.GetLength();
    } else {
      ++pieces;
    }
  }
  EXPECT_EQ(pieces, 2);
  EXPECT_NEAR(stitched, 0.004, 1e-9);
}

TEST_F(ProjectionStitching, FailsWhenEitherPassCannotSplitAnImage) {
  // The edge that an end lands on is the image of a silhouette edge above it: splitting it asks the view at the
  // pieces' ends. Without a known view the pass that splits it fails, and the run with it, even when the other pass
  // runs on and succeeds.
  bool existed = false;
  VekEdge& above = *Line({0, 0, 5}, {20, 0, 5}).GetEdges().front();
  VekSilh2DEdgeAttrib& origin = VekSilh2DEdgeAttrib::Create(above, {&above}, 1, 0, existed);
  struct Case {
    const char* name;
    double gap;  // between the upright's start and the image below it
    double x;    // where the upright stands
    bool first;  // whether the first pass splits
  };
  const Case cases[] = {
      // Nearer than a fifth of the tolerance to the middle of the image: the gap pass splits it; the pass that
      // stitches free points to each other finds nothing left to do and succeeds.
      {"the first pass splits", 0.0015, 10, true},
      // Farther, just before the image's end: the two ends are stitched to each other, the end landing on the image.
      {"the second pass splits", 0.004, 19.995, false},
  };
  for (const Case& c : cases) {
    for (const bool known : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (known ? ", view known" : ", no view"));
      VekBody& laid = Projected(Group({Line({0, 0, 0}, {20, 0, 0}), Line({c.x, c.gap, 0}, {c.x, 5, 0})}));
      for (VekEdge* edge : laid.GetEdges()) VekSilhTypedEdgeAttrib::Create(*edge, {}, 1, &origin);
      Stitching stitching(screen, top_data.GetSoftwareConfiguration(), tolerance,
                          known ? ViewSetup::Along(kZ) : ViewSetup{}, 100);
      stitching.SetProjectedBody(&laid, true);
      const VekTraceCapture capture;
      EXPECT_EQ(stitching.Run(), known ? kVekOk : kVekFail);
      std::vector<VekCell*> created, split;
      EXPECT_EQ(stitching.GetResults(created, split), known ? kVekOk : kVekFail);
      if (known) {
        EXPECT_EQ(split.size(), 1u);
      }
      // The second pass ran to its end after the first one's failure.
      if (c.first) {
        EXPECT_NE(capture.GetText().find("StitchFreePtsToEachOthers StichingTimer"), std::string::npos);
      }
    }
  }
}

TEST_F(ProjectionStitching, BridgesASmallGapToTheMiddleOfAnotherWire) {
  // Gaps between a ninetieth and a fifth of the tolerance are bridged; wider ones are left to the other passes.
  for (const auto& [gap, bridged] : {std::pair(0.0015, true), {0.003, false}}) {
    const VekBody& gapped = Projected(Group({Line({0, 0, 0}, {20, 0, 0}), Line({10, gap, 0}, {10, 5, 0})}));
    const auto stitching = Make();
    stitching->SetProjectedBody(&gapped, true);
    ASSERT_EQ(stitching->Run(), kVekOk);
    std::vector<VekCell*> created, split;
    ASSERT_EQ(stitching->GetResults(created, split), kVekOk);
    EXPECT_EQ(split.size(), bridged ? 1u : 0u) << gap;
    if (!bridged) continue;
    // So close that the ends become one: the other wire now starts at the vertex that splits the first.
    ASSERT_EQ(created.size(), 2u);
    const auto& left = dynamic_cast<const VekEdge&>(*created[0]);
    const auto& right = dynamic_cast<const VekEdge&>(*created[1]);
    EXPECT_NEAR(left.GetLength(), 10, 1e-6);
    EXPECT_NEAR(right.GetLength(), 10, 1e-6);
    const VekEdge& upright = *gapped.GetWires()[1]->GetEdge(1);
    EXPECT_EQ(upright.GetStartVertex(), left.GetEndVertex());
    EXPECT_EQ(upright.GetStartVertex(), right.GetStartVertex());
  }
}

TEST_F(ProjectionStitching, LinksFreeWireEndsToTheVerticesOfARescue) {
  const VekBody& target_wire = Projected(Line({0, 0, 0}, {10, 0, 0}));
  const VekBody& free_wire = Projected(Line({10.006, 0.003, 0}, {20, 5, 0}));
  VekVertex* target = target_wire.GetEdges().front()->GetEndVertex();
  {
    const auto stitching = Make();
    stitching->SetFreeWires({free_wire.GetSingleWire()}, {1}, 1);
    stitching->SetTargetVertices({target});
    ASSERT_EQ(stitching->Run(), kVekOk);
    const std::vector<VekCell*> created = Created(*stitching);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NEAR(dynamic_cast<const VekEdge&>(*created[0]).GetLength(), std::hypot(0.006, 0.003), 1e-9);
  }
  {
    // A wire that already ends at the vertex is left alone, and so is one too far from it.
    const VekBody& touching = Projected(Line({10, 0, 0}, {10, 8, 0}));
    const VekBody& far = Projected(Line({10.5, 0, 0}, {30, 0, 0}));
    VekWire* touching_wire = touching.GetSingleWire();
    const auto stitching = Make();
    stitching->SetFreeWires({touching_wire, far.GetSingleWire()}, {1, 1}, 1);
    stitching->SetTargetVertices({touching_wire->GetStartVertex()});
    ASSERT_EQ(stitching->Run(), kVekOk);
    EXPECT_TRUE(Created(*stitching).empty());
  }
}

TEST_F(ProjectionStitching, GivesNoResultsBeforeItRunsOrWithoutWires) {
  const auto stitching = Make();
  std::vector<VekCell*> created, split;
  EXPECT_EQ(stitching->GetResults(created, split), kVekFalse);
  // Without a projected body there are no wires to search.
  EXPECT_EQ(stitching->Run(), kVekFail);
}

TEST_F(ProjectionStitching, DropsAStitchThatWouldCrossAProjectedEdge) {
  // Two ends 0.006 apart with an edge running between them that neither comes near enough to land on.
  const VekBody& gapped = Projected(
      Group({Line({0, 0, 0}, {10, 0, 0}), Line({10.006, 0, 0}, {20, 0, 0}), Line({10.003, -5, 0}, {10.003, 5, 0})}));
  const auto stitching = Make();
  stitching->SetProjectedBody(&gapped, true);
  const VekTraceCapture capture;
  ASSERT_EQ(stitching->Run(), kVekOk);
  EXPECT_TRUE(Created(*stitching).empty());
  EXPECT_NE(capture.GetText().find("StichingEdge removed\n"), std::string::npos) << capture.GetText();
}

}  // namespace
