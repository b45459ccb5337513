/*
 * Holds the base behaviour shared by the equation systems: keeping one step's quadrature samples,
 * storing borrowed surfaces with their placement, and declining relaxation by default.
 */
#include "sweptvolume/charcurve/base/ode_system.h"

#include <vek/base/error.h>

namespace korvex::sweptvolume {

NoxVswpOdeSystem::~NoxVswpOdeSystem() = default;

const VswpQuadraturePoints* NoxVswpOdeSystem::SetTimeSpan(const VekMathInterval& span, bool forward,
                                                          std::span<const double> stages, int derivative_count) {
  points_ = motion_->SetTimeSpan(span, forward, stages, derivative_count);
  // Points into the member, so the next call replaces the samples behind an earlier result.
  return &*points_;
}

bool NoxVswpOdeSystem::RelaxToTrueCharCurve(double, const VekMathPoint&, const VekMathVector&, const VekMathVector&,
                                            const VekMathVector&, NoxVswpSolutionPtData&, bool) {
  // Leaves the output point untouched.
  return false;
}

void NoxVswpOdeSystem::SetSurfaces(const VekSurface* progenitor, const NoxVswpImplicitSurface* implicit,
                                   const VekMathTransformation& placement) {
  progenitor_ = progenitor;
  implicit_ = implicit;
  placement_ = placement;
  if (const std::optional<VekMathTransformation> inverse = placement.ComputeInverse()) {
    inverse_placement_ = *inverse;
  } else {
    VekNoxnull();
    // Resets explicitly, since an earlier call may have left another placement's inverse.
    inverse_placement_ = {};
  }
}

}  // namespace korvex::sweptvolume
