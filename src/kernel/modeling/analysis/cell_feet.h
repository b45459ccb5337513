#pragma once

#include <vek/geometry/operators/distance.h>
#include <vek/math/box.h>
#include <vek/topology/tools/face_classifier.h>

#include <optional>
#include <vector>

class VekCell;

namespace vek::modeling {

/// The points of one vertex, edge or face that are locally nearest to a given point. For a face these are only the
/// feet in its inside: its edges answer for its border. The work of preparing is done on first use.
class CellFeet {
 public:
  explicit CellFeet(VekCell& cell);

  VekCell& Cell() const { return *cell_; }
  const VekMathBox& Box() const { return box_; }
  std::vector<VekMathPoint> Find(const VekMathPoint& point) const;

 private:
  VekRef<VekCell> cell_;
  VekMathBox box_;
  mutable std::optional<VekDistanceMinPtCrv> on_curve_;
  mutable std::optional<VekDistanceMinPtSur> on_surface_;
  mutable std::optional<VekFaceClassifier> classifier_;
};

}  // namespace vek::modeling
