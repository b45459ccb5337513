/*
 * Wraps a ShellAtlas as the public way to locate points on a shell and to shoot geodesics over it.
 * Shoot checks its input, lets the atlas trace the path, cuts it at a free edge on request and
 * measures the gaps last, so that only those on the remaining path count.
 */
#include <vek/modeling/geodesic/geodesic_marcher.h>

#include "modeling/builders/input_errors.h"
#include "modeling/geodesic/shell_atlas.h"

using namespace vek::modeling;

VekGeodesicMarcher::VekGeodesicMarcher(const VekBody& shell) : atlas_(std::make_unique<ShellAtlas>(shell)) {}

// Defined here because the unique_ptr needs the complete ShellAtlas to delete it.
VekGeodesicMarcher::~VekGeodesicMarcher() = default;

std::optional<VekShellPoint> VekGeodesicMarcher::Locate(const VekMathPoint& point) const {
  const auto found = atlas_->Locate(point);
  return found ? std::optional(found->first) : std::nullopt;
}

VekShellPoint VekGeodesicMarcher::LocateOn(VekFace& face, const VekMathPoint& point) const {
  return atlas_->LocateOn(face, point);
}

VekGeodesicPath VekGeodesicMarcher::Shoot(const VekShellPoint& start, const VekMathVector& direction, double length,
                                          VekAtFreeEdge at_free_edge) const {
  // NaN is not less than 0, so it takes the test for finiteness to reject it. A length of 0 is
  // accepted.
  if (!std::isfinite(length) || length < 0) ThrowBadGeometry("a geodesic cannot have the length ", length);
  if (!direction.IsFinite() || direction.IsParallel(start.face->GetNormal(start.uv))) {
    ThrowBadGeometry("the direction of a geodesic has no part that is tangent to its face");
  }
  Shot shot = atlas_->Shoot(start, direction, length);
  if (const auto departure = at_free_edge == VekAtFreeEdge::kStop ? atlas_->FindDeparture(shot) : std::nullopt) {
    shot.path.Truncate(*departure);
    shot.path.is_cut_short = true;
  }
  shot.path.crossed_gaps = MeasureCrossedGaps(shot.path);
  return std::move(shot.path);
}
