#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "freeform/composite/arc_path.h"

namespace vek::freeform {

/// The normal of a planar path, the axis most across a straight one, and for any other the direction that it winds
/// round.
VekMathDirection FindNaturalViewingDirection(const ArcPath& path);

/// The normal of the plane that a path and its tangents keep to, if there is one.
std::optional<VekMathDirection> FindSteadyViewingDirection(const ArcPath& path);

/// Whether the tangent turns where two arcs meet.
bool HasCorner(const ArcPath& path);

/// For each arc, the normal of the plane in which it bends; nothing for an arc that is straight or not planar.
std::vector<std::optional<VekMathDirection>> FindBendingPlaneNormals(const ArcPath& path);

/// A unit vector normal to a path that is carried along it with the least rotation, and then turned about the tangent
/// by an angle that is linear along each arc: to close up, or to match the roll of another path.
class CarriedRoll {
 public:
  /// It closes up on a closed path. It starts as near to the hint as it can, or else across the path's natural
  /// viewing direction.
  explicit CarriedRoll(std::shared_ptr<const ArcPath> path, const std::optional<VekMathDirection>& start = {});
  /// It agrees with a model where the two paths run together.
  CarriedRoll(std::shared_ptr<const ArcPath> path, const CarriedRoll& model);
  /// It lies along the direction given for an arc, either way round, and turns steadily along the others.
  CarriedRoll(std::shared_ptr<const ArcPath> path, const std::vector<std::optional<VekMathDirection>>& arc_views);

  VekMathVector Eval(const VekFrFCCvParam& place) const;
  /// The inner junctions of arcs at which the rate of turning changes.
  std::vector<VekFrFCCvParam> FindRateBreaks() const;

 private:
  /// The tangent and the carried vector at one place.
  struct Pose {
    VekMathVector tangent;
    VekMathVector carried;
  };
  /// The angle added at the start and at the end of an arc.
  struct Turn {
    double start = 0;
    double end = 0;
  };
  /// The angle that a model asks for at a fraction of an arc.
  struct Anchor {
    double fraction;
    double angle;
  };

  static Pose Carry(const Pose& from, const VekFrFArc& arc, VekCrvParam start, VekCrvParam param);
  Pose EvalUnturned(const VekFrFCCvParam& place) const;
  double MeasureAngleTo(const VekFrFCCvParam& place, const VekMathVector& wanted) const;
  std::vector<std::vector<Anchor>> FindAnchors(const CarriedRoll& model) const;
  void BridgeTurns(const std::vector<int>& anchored);
  void WeldTurns();

  std::shared_ptr<const ArcPath> path_;
  std::vector<Pose> poses_;   // At the start of each piece.
  std::vector<Turn> turns_;   // For each arc.
  double closing_angle_ = 0;  // What the end of a closed path must be turned by to meet the start.
};

}  // namespace vek::freeform
