/*
 * Checks the repair of a 2D outline whose wires do not quite join. The fixture builds a screen
 * plane, a box above it and helpers that lay wires on that plane. Each test runs DisconnectWires
 * first, then hands the same disconnector to RescueSilhouette2D, which works with what that pass
 * left in it. One outline has a small gap and must come back joined; the other is closed and must
 * be left alone.
 */
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "silhouette/repair/silhouette_rescue.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"

namespace {

using namespace korvex::silhouette;

class SilhouetteRescue : public ScreenCellsTest {
 protected:
  VekSurface& screen = ScreenPlane();
  const VekBody& screen_skin = Skin(screen);
  // Seen along -z its footprint is 20 by 10, the size of the rectangle in the clean-outline test.
  // The fields initialise in declaration order, so the screen must stay above the skin made from
  // it.
  const VekBody& box = Box({0, 0, 5}, {20, 10, 6});

  /// Laid on the screen, with the shadow on the left of every edge.
  VekBody& Projected(const VekBody& wires) { return LaidOnScreen(wires, screen_skin); }
  std::unique_ptr<VekSilhShadowDisconnector> Disconnector() {
    auto disconnector = std::make_unique<VekSilhShadowDisconnector>(
        VekSilhShadowView{ViewSetup::Along({0, 0, -1}), {&box}, top_data.GetSoftwareConfiguration(), &factory},
        factory.GetTolerance());
    disconnector->SetViewLineHalfLength(1000);
    return disconnector;
  }
  VekSilhRescueSettings Settings() const {
    return {top_data.GetSoftwareConfiguration(), 10 * factory.GetResolution(), ViewSetup::Along({0, 0, -1}), 100,
            kKnownSilhTypes};
  }
};

TEST_F(SilhouetteRescue, StitchesAWireThatStopsShortOfAnother) {
  // Two stretches of an outline that should meet in a T: the second stops 0.005 short of a corner of the first.
  const VekBody& wires = Projected(Group({Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 20, 0}}),
                                          Polyline({{10.003, 10.004, 0}, {0, 10, 0}, {0, 5, 0}})}));
  const auto disconnector = Disconnector();
  EXPECT_EQ(disconnector->DisconnectWires(wires, false, screen, 1, kKnownSilhTypes), kVekFail);
  std::vector<VekWire*> free;
  std::vector<int> codes;
  std::vector<VekVertex*> targets;
  disconnector->GetFreeSidedWires(free, codes, targets);
  EXPECT_EQ(free.size(), 2u);
  VekBody* rescued = nullptr;
  RescueSilhouette2D(*disconnector, wires, false, screen, 1, Settings(), rescued);
  ASSERT_NE(rescued, nullptr);
  EXPECT_EQ(rescued->GetName(), "RescueSilh2DBody");
  // The polylines have 3 and 2 edges, so the rescued body has 6: the extra one bridges the gap.
  EXPECT_EQ(rescued->GetEdges().size(), wires.GetEdges().size() + 1);
  // The second polyline starts (0.003, 0.004) away from the corner (10, 10), so the bridging edge
  // is sqrt(0.003² + 0.004²) = 0.005 long.
  EXPECT_NEAR(Length(*rescued), Length(wires) + 0.005, 1e-9);
}

TEST_F(SilhouetteRescue, DoesNotFireOnACleanOutline) {
  const VekBody& wires = Projected(Rectangle({0, 0, 0}, 20, 10));
  const auto disconnector = Disconnector();
  ASSERT_EQ(disconnector->DisconnectWires(wires, false, screen, 1, kKnownSilhTypes), kVekOk);
  // Starts null so that the last check shows the refused rescue handed no body back.
  VekBody* rescued = nullptr;
  EXPECT_EQ(RescueSilhouette2D(*disconnector, wires, false, screen, 1, Settings(), rescued), kVekFail);
  EXPECT_EQ(rescued, nullptr);
}

}  // namespace
