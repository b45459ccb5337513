#include <korvex/blend/top_blend.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <memory>

#include "kit/fixtures.h"
#include "kit/replay.h"

namespace {

using BlendPtr = std::unique_ptr<VekTopBlend>;

class WireBlendTest : public KernelTest {
 protected:
  BlendPtr Blend(const VekBody& first, const VekBody& second, const VekBody* support1 = nullptr,
                 const VekBody* support2 = nullptr) {
    return BlendPtr(VekCreateTopBlend(&factory, &top_data, &first, &second, support1, support2));
  }

  /// The large face in z = 0 on which planar cases lie.
  VekBody& Ground() { return Face(Rectangle({-50, -50, 0}, 100, 100)); }
};

TEST_F(WireBlendTest, JoinsTwoSegmentsWithAPlanarStrip) {
  VekBody& ground = Ground();
  const BlendPtr blend = Blend(Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}), &ground, &ground);
  const VekBody& strip = Run(*blend);
  EXPECT_THAT(strip, IsValidShell());
  EXPECT_EQ(strip.GetShells().size(), 1u);
  EXPECT_NEAR(Area(strip), 50, 0.05);
}

}  // namespace
