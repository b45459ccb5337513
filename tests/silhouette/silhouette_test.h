#pragma once

#include <korvex/silhouette/top_silhouette.h>
#include <vek/topology/topology.h>

#include <memory>
#include <numbers>
#include <vector>

#include "support/fixtures.h"

/// A test of the silhouette operator made on the bodies of the test's own factory.
class SilhouetteTest : public KernelTest {
 protected:
  static constexpr double kPi = std::numbers::pi;
  using Operator = std::unique_ptr<VekTopSilhouette>;

  Operator Silhouette(const std::vector<const VekBody*>& bodies) {
    return Operator(VekCreateTopSilhouette(&factory, &top_data, bodies));
  }
};
