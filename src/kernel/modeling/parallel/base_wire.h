#pragma once

#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/length.h>
#include <vek/modeling/parallel/parallel.h>
#include <vek/topology/topology.h>

#include <vector>

#include "modeling/parallel/ground.h"

namespace vek::modeling {

/// A place on the wire, from which a point of the parallel is reached.
struct Station {
  Stance stance;
  VekMathVector tangent;
  /// Positive to the left.
  double distance = 0;
};

/// A part of an edge without kinks. Its own parameter is that of the edge curve times `sense`, so it rises with travel.
struct Stretch {
  VekOrientedEdge edge;
  VekFace* face;
  VekOrientation sense;
  VekCrvLimits limits;  ///< on the edge curve
  double start_length;  ///< along the wire
  VekArcLength lengths;
  VekDistanceMinPtCrv projector;
  VekMathBox box;

  VekCrvLimits GetRange() const { return VekCrvLimits::Between(sense * limits.low, sense * limits.high); }
  VekMathVector GetTangent(double t) const;
};

/// A wire that was laid on its support, with the distance at which its parallel runs.
class BaseWire {
 public:
  BaseWire(const VekWire& wire, const VekBody& support, const VekTopDistanceTool& tool, Ground& ground);

  const std::vector<Stretch>& GetStretches() const { return stretches_; }
  bool IsClosed() const { return is_closed_; }
  bool IsDistanceConstant() const { return tool_.law->IsConstant(); }
  Ground& GetGround() const { return ground_; }
  VekGeoFactory& GetFactory() const { return tool_.law->GetFactory(); }
  double GetLargestDistance() const { return largest_distance_; }

  double GetDistance(const Stretch& stretch, double t) const;
  Station GetStation(const Stretch& stretch, double t) const;
  /// The parameters at which the parallel may have a kink.
  std::vector<double> FindBreaks(const Stretch& stretch) const;

  /// The point of the parallel that belongs to a station; nothing where that is off the support. A Euclidean distance
  /// is taken in the plane that is normal to `plane_normal`.
  std::optional<Stance> Reach(const Station& station, const VekMathVector& plane_normal) const;
  std::optional<Stance> Reach(const Station& station) const { return Reach(station, station.tangent); }

  /// Whether a point is nearer to one of its feet on the wire than the parallel is there. Corners and ends count as
  /// feet only `with_corners`.
  bool IsTooNear(const VekMathPoint& point, bool with_corners) const;

 private:
  void AddEdge(const VekOrientedEdge& edge);
  bool IsNearerNextDoor(std::size_t index, const VekCurveFoot& foot, const VekMathPoint& point) const;
  VekFace& ChooseFace(const Stretch& stretch, const VekBody& support) const;

  const VekTopDistanceTool& tool_;
  Ground& ground_;
  bool is_closed_;
  double length_ = 0;
  double largest_distance_;
  std::vector<Stretch> stretches_;
};

}  // namespace vek::modeling
