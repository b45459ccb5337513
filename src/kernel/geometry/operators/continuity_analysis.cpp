/*
 * Counts, for each direction of a surface, the inner knots within given limits whose continuity
 * falls short of a chosen order. The factory vets the limits, `SetUp` stores the order, and `Run`
 * then fills both counts, so a new order needs a new run.
 */
#include <vek/base/error.h>
#include <vek/geometry/operators/continuity_analysis.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <cmath>
#include <vector>

VekSurContAnalysis::VekSurContAnalysis(const VekSurface& surface, const VekSurLimits& limits)
    : surface_(surface), limits_(limits) {}

void VekSurContAnalysis::SetUp(int order) {
  if (order < 1) VekThrow<VekInputError>("GeoInBadValue", VekText("a continuity of order ", order, " is no order"));
  order_ = order;
}

void VekSurContAnalysis::Run() {
  const auto breaks = [&](VekSurDirection direction) {
    const std::vector<VekKnot> knots = surface_.GetInnerKnots(direction, limits_[direction]);
    // With an order of 2, a knot of continuity 1 counts and one of continuity 2 does not.
    return static_cast<int>(
        std::ranges::count_if(knots, [&](const VekKnot& knot) { return knot.continuity < order_; }));
  };
  breaks_u_ = breaks(VekSurDirection::kU);
  breaks_v_ = breaks(VekSurDirection::kV);
}

std::unique_ptr<VekSurContAnalysis> VekCreateSurContAnalysis(const VekSurface& surface, const VekSurLimits& limits) {
  const bool finite = std::isfinite(limits.u.Span()) && std::isfinite(limits.v.Span());
  if (!finite || limits.u.Span() <= 0 || limits.v.Span() <= 0) {
    VekThrow<VekInputError>("GeoInBadLimits", "a continuity analysis needs finite limits that are not empty");
  }
  return std::make_unique<VekSurContAnalysis>(surface, limits);
}
