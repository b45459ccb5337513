#pragma once

// Where a surface's continuity breaks within limits: in each direction, the knots across which a derivative of a
// given order, or of a lower one, may jump.

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>

#include <memory>

class VEK_API VekSurContAnalysis {
 public:
  VekSurContAnalysis(const VekSurface& surface, const VekSurLimits& limits);

  /// The order of the derivative that is to be continuous: 2, the default, counts where the curvature may jump.
  /// Throws VekInputError for an order below 1.
  void SetUp(int order);
  void Run();

  /// After `Run`, the number of knots strictly inside the limits of `direction` that break the continuity set up.
  int GetNbDiscontinuities(VekSurDirection direction) const {
    return direction == VekSurDirection::kU ? breaks_u_ : breaks_v_;
  }

 private:
  const VekSurface& surface_;
  VekSurLimits limits_;
  int order_ = 2;
  int breaks_u_ = 0;
  int breaks_v_ = 0;
};

/// Throws VekInputError for empty or infinite limits.
VEK_API std::unique_ptr<VekSurContAnalysis> VekCreateSurContAnalysis(const VekSurface& surface,
                                                                     const VekSurLimits& limits);
