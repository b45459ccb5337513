/*
 * Checks how SimplifyWiresOnScreen merges the edges of a wire that are images of one silhouette
 * edge. Each test makes origins in space, lays image edges on curves in the plane z = 0, strings
 * them into a wire body and passes that with the screen. The outcome shows first in the returned
 * pointer: a new body when edges were merged, the very input body when none were. Lengths,
 * origins, types and the trace text then tell the rest.
 */
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "kit/fixtures.h"
#include "silhouette/repair/screen_wire_simplification.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"

namespace {

using namespace korvex::silhouette;

// Wires are built edge by edge, so each test decides which images share a curve, a vertex or an
// origin; those three decide what can be merged.
class ScreenWireSimplification : public ScreenCellsTest {
 protected:
  const VekBody& screen = Skin(ScreenPlane());
  /// Silhouette edges in 3D, whose images the edges on the screen are.
  VekSilh2DEdgeAttrib& Silhouette(double height) {
    bool existed = false;
    // Every call makes a new edge and so a new origin. The height only sets the edges apart in
    // space; the images do not depend on it.
    VekEdge& edge = *Line({0, 0, height}, {1, 0, height}).GetEdges().front();
    return VekSilh2DEdgeAttrib::Create(edge, {&edge}, 1, 0, existed);
  }
  VekVertex* At(const VekMathPoint& point) { return VekVertex::Create(factory, point); }
  /// An edge on `curve` between two of its parameters, the image of `origin`.
  VekOrientedEdge Image(VekCurve& curve, double from, double to, VekVertex* start, VekVertex* end,
                        VekSilhEdgeBasicAttrib& origin, int types) {
    // The range is in the curve's own parameters, which on these lines run as distance from the
    // first point: 10 to 20 on a line from x = 0 ends at x = 20. The vertices must lie at those
    // ends.
    VekEdge* edge = VekEdge::Create(curve, from, to, start, end);
    // The origin set here ties pieces together: images with the same one are candidates for
    // merging.
    VekSilhTypedEdgeAttrib::Create(*edge, {}, 1, &origin).types = types;
    return {edge, 1};
  }
};

TEST_F(ScreenWireSimplification, MergesImagesOfOneSilhouetteEdgeIntoOne) {
  // A closed wire whose first edge is the middle of three pieces of one line, all images of one silhouette edge,
  // closed by two edges of other origins.
  VekSilh2DEdgeAttrib& along = Silhouette(0);
  VekSilh2DEdgeAttrib& up = Silhouette(1);
  VekSilh2DEdgeAttrib& down = Silhouette(2);
  VekCurve& base = *factory.CreateLine(VekMathPoint(0, 0, 0), VekMathPoint(30, 0, 0));
  VekVertex* v[5] = {At({0, 0, 0}), At({10, 0, 0}), At({20, 0, 0}), At({30, 0, 0}), At({15, 10, 0})};
  // The list starts at v[1], so the piece from 0 to 10 comes last and the run of `along` passes
  // over the end of the list. Merging must join last to first to get one edge from 0 to 30.
  const std::vector<VekOrientedEdge> edges = {
      Image(base, 10, 20, v[1], v[2], along, VekExternalSilhType),
      Image(base, 20, 30, v[2], v[3], along, VekExternalSilhType),
      Image(*factory.CreateLine(VekMathPoint(30, 0, 0), VekMathPoint(15, 10, 0)), 0, std::hypot(15, 10), v[3], v[4], up,
            VekExternalSilhType),
      Image(*factory.CreateLine(VekMathPoint(15, 10, 0), VekMathPoint(0, 0, 0)), 0, std::hypot(15, 10), v[4], v[0],
            down, VekExternalSilhType),
      Image(base, 0, 10, v[0], v[1], along, VekInternalSilhType),
  };
  VekBody& wires = *VekBody::Create(*VekWire::Create(factory, edges));
  VekBody* result = SimplifyWiresOnScreen(&screen, wires);
  ASSERT_NE(result, &wires);
  EXPECT_EQ(result->GetName(), "SimplifScreenWire");
  EXPECT_THAT(*result, IsValidWire());
  ASSERT_EQ(result->GetEdges().size(), 3u);
  // The merged edge gives 30 and the two slanted ones about 18.03 each, 66.06 in all: nothing is
  // lost or doubled.
  EXPECT_NEAR(Length(*result), 30 + 2 * std::hypot(15, 10), 1e-9);
  for (const VekEdge* edge : result->GetEdges()) {
    // Passes over the slanted edges, leaving only the merged one to check.
    if (edge->GetLength() < 29) continue;
    EXPECT_NEAR(edge->GetLength(), 30, 1e-9);
    const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetOrigin(), &along);
    EXPECT_EQ(typed->types, VekUnknownSilhType);  // its pieces differ
  }
}

TEST_F(ScreenWireSimplification, LeavesWiresWithNothingToMerge) {
  VekSilh2DEdgeAttrib& first = Silhouette(0);
  VekSilh2DEdgeAttrib& second = Silhouette(1);
  VekCurve& base = *factory.CreateLine(VekMathPoint(0, 0, 0), VekMathPoint(20, 0, 0));
  VekVertex* v[3] = {At({0, 0, 0}), At({10, 0, 0}), At({20, 0, 0})};
  // Two origins on one line, then one origin on two lines without a common curve.
  VekBody& apart = *VekBody::Create(*VekWire::Create(
      factory, std::vector{Image(base, 0, 10, v[0], v[1], first, 1), Image(base, 10, 20, v[1], v[2], second, 1)}));
  EXPECT_EQ(SimplifyWiresOnScreen(&screen, apart), &apart);
  // The two lines below are collinear and meet at w[1], but are separate curve objects, and that
  // is enough to keep their edges apart.
  VekVertex* w[3] = {At({0, 5, 0}), At({10, 5, 0}), At({20, 5, 0})};
  VekBody& unshared = *VekBody::Create(*VekWire::Create(
      factory,
      std::vector{
          Image(*factory.CreateLine(VekMathPoint(0, 5, 0), VekMathPoint(10, 5, 0)), 0, 10, w[0], w[1], first, 1),
          Image(*factory.CreateLine(VekMathPoint(10, 5, 0), VekMathPoint(20, 5, 0)), 0, 10, w[1], w[2], first, 1)}));
  EXPECT_EQ(SimplifyWiresOnScreen(&screen, unshared), &unshared);
  EXPECT_EQ(SimplifyWiresOnScreen(nullptr, unshared), &unshared);
}

TEST_F(ScreenWireSimplification, WarnsOfImagesOfOneEdgeWithoutCommonCurve) {
  VekSilh2DEdgeAttrib& origin = Silhouette(0);
  // The last point is off the line y = 5, so the second edge runs at a slant and is hypot(10, 1)
  // long, about 10.05.
  VekVertex* v[3] = {At({0, 5, 0}), At({10, 5, 0}), At({20, 6, 0})};
  const auto wire_of = [&](VekCurve& second) {
    return VekBody::Create(
        *VekWire::Create(factory, std::vector{Image(*factory.CreateLine(VekMathPoint(0, 5, 0), VekMathPoint(10, 5, 0)),
                                                    0, 10, v[0], v[1], origin, 1),
                                              Image(second, 0, std::hypot(10, 1), v[1], v[2], origin, 1)}));
  };
  const char* warning = "the edges to merge have no common edge curve";
  {
    // The capture has to exist before the call whose warning it collects. Each block has its own,
    // so the two checks do not share text.
    const VekTraceCapture capture;
    VekBody& wires = *wire_of(*factory.CreateLine(VekMathPoint(10, 5, 0), VekMathPoint(20, 6, 0)));
    EXPECT_EQ(SimplifyWiresOnScreen(&screen, wires), &wires);
    EXPECT_NE(capture.GetText().find(warning), std::string::npos) << capture.GetText();
  }
  {
    // A single image is no group: nothing to warn of.
    const VekTraceCapture capture;
    VekBody& wires = *VekBody::Create(
        *VekWire::Create(factory, std::vector{Image(*factory.CreateLine(VekMathPoint(0, 7, 0), VekMathPoint(10, 7, 0)),
                                                    0, 10, At({0, 7, 0}), At({10, 7, 0}), Silhouette(3), 1)}));
    EXPECT_EQ(SimplifyWiresOnScreen(&screen, wires), &wires);
    EXPECT_EQ(capture.GetText().find(warning), std::string::npos);
  }
}

}  // namespace
