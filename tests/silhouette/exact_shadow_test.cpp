#include <korvex/silhouette/top_silhouette.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <numbers>

#include "support/errors.h"
#include "support/fixtures.h"
#include "support/measures.h"
#include "support/validity.h"

namespace {

constexpr double kPi = std::numbers::pi;

class ExactShadow : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTopSilhouette>;

  Operator Silhouette(const std::vector<const VekBody*>& bodies) {
    return Operator(VekCreateTopSilhouette(&factory, &top_data, bodies));
  }
  /// The shadow on the plane through the origin with this normal, seen along it.
  Operator OnPlane(const std::vector<const VekBody*>& bodies, const VekMathVector& normal, bool external_only = false) {
    Operator op = Silhouette(bodies);
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, normal), 0, external_only);
    return op;
  }
};

TEST_F(ExactShadow, OfASphereIsAGreatDisc) {
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  const Operator op = OnPlane({&sphere}, {1, 2, 3});
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
  EXPECT_NEAR(Area(shadow), kPi * 100, 1e-6 * kPi * 100);
}

TEST_F(ExactShadow, OfABoxIsHalfItsProjectedFaces) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const Operator op = OnPlane({&box}, {1, 1, 1});
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
  EXPECT_NEAR(Area(shadow), 1100 / std::sqrt(3.0), 1e-6 * 635);
}

}  // namespace
