#pragma once

#include <vek/modeling/analysis/body_distance.h>

#include <functional>
#include <unordered_map>

#include "modeling/geodesic/face_chart.h"

namespace vek::modeling {

/// A geodesic that has run on over the free edges of its faces.
struct Shot {
  VekGeodesicPath path;
  /// The lengths at which it passed one outwards, if only by a hair.
  std::vector<double> free_exits;
};

/// The charts of the faces of a body, made when first needed, and the geodesics that run from one to the next.
class ShellAtlas {
 public:
  /// Asked after each step whether the geodesic has gone far enough.
  using StopTest = std::function<bool(const VekFace&, const VekGeodesicNode&)>;

  explicit ShellAtlas(const VekBody& shell);

  const VekBody& GetShell() const { return *shell_; }
  const VekTolerance& GetTolerance() const { return tolerance_; }
  const FaceChart& GetChart(const VekFace& face);

  /// The nearest point of the faces with the cell that carries it; nothing beyond the coarse length.
  std::optional<std::pair<VekShellPoint, VekCell*>> Locate(const VekMathPoint& point);
  VekShellPoint LocateOn(VekFace& face, const VekMathPoint& point);

  Shot Shoot(const VekShellPoint& start, const VekMathVector& direction, double length, const StopTest& stop = {});
  /// The first length at which a shot really leaves the faces, by more than the resolution.
  std::optional<double> FindDeparture(const Shot& shot);

 private:
  bool PassPole(VekGeodesicPath& path, const VekVertex& pole, double length);
  bool Cross(VekGeodesicPath& path, const FaceChart::Exit& exit, const VekGeodesicNode& node);

  VekRef<const VekBody> shell_;
  VekTolerance tolerance_;
  std::optional<VekDistanceMinPtBody> nearest_;
  std::unordered_map<const VekFace*, FaceChart> charts_;
};

/// The sum of the gaps between the legs of a path, where they lie side by side.
double MeasureCrossedGaps(const VekGeodesicPath& path);

}  // namespace vek::modeling
