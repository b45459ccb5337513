#pragma once

#include <vek/math/box.h>
#include <vek/mesh/mesh.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "support/volumes/box_grid.h"

namespace korvex::support {

/// The check that a run makes of each support volume before it hands it out, in the build frame. A volume must be
/// closed (each side of a triangle run once each way, so every edge is shared by two triangles that agree on their
/// orientation), enclose a positive volume, have every corner on the part or on the build plane (its top on the
/// overhang, its underside on the plane or on a surface of the part below), never reach below the plane, and not cut
/// into the part with its top or its underside: its walls may pass through the part where an overhang is held from
/// the plane. Its underside must also lie on what it was built to stand on, the plane or its footprint, not merely
/// meet the part at its corners. A failure throws "TopOpIntSupportResultCheck" with a message that names the support.
class SupportVolumeCheck {
 public:
  /// The part in the build frame; it must outlive the check.
  explicit SupportVolumeCheck(const VekIPolyMesh& part);
  ~SupportVolumeCheck();

  using Triangle = std::array<VekMathPoint, 3>;

  /// `number` is the support's 1-based place among the supports of the run; `footprint` holds the triangles of the
  /// surface of the part it stands on, and is empty when it stands on the build plane.
  void Require(const VekIPolyMesh& volume, int number, std::span<const Triangle> footprint) const;

 private:
  void RequireClosed(const VekIPolyMesh& volume, int number) const;
  void RequireStanding(const VekIPolyMesh& volume, int number) const;
  void RequireNotCutting(const VekIPolyMesh& volume, int number) const;
  void RequireOnFootprint(const VekIPolyMesh& volume, int number, std::span<const Triangle> footprint) const;
  double DistanceToPart(const VekMathPoint& point) const;
  /// Whether the point lies inside the part, which must be closed.
  bool IsInsidePart(const VekMathPoint& point) const;
  /// Whether every side of the part is run once each way, so that it has an inside; found once.
  bool IsClosed() const;
  /// Whether the piece lies within a triangle of the part that crosses another of the part's.
  bool LiesOnCrossedTriangle(const Triangle& piece) const;
  /// Whether the part's triangle crosses another of the part's; found once for each.
  bool CrossesItself(int triangle) const;

  const VekIPolyMesh& part_;
  std::vector<std::array<VekMathPoint, 3>> triangles_;
  std::unique_ptr<BoxGrid> grid_;
  mutable std::optional<bool> closed_;
  enum Known : signed char { kUnknown, kNo, kYes };
  mutable std::vector<Known> crosses_itself_;
  // The part's triangles that held the last point and the last face of a support, tried first for the next.
  mutable int last_near_ = -1;
  mutable int last_holder_ = -1;
};

}  // namespace korvex::support
