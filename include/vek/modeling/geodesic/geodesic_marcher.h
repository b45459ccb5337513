#pragma once

#include <vek/modeling/geodesic/geodesic_path.h>

#include <memory>
#include <optional>

class VekBody;

namespace vek::modeling {
class ShellAtlas;
}

/// What a geodesic does at a free edge.
enum class VekAtFreeEdge {
  kStop,
  kRunOn,  ///< It goes on over the extension of the face's surface.
};

/// Shoots geodesics across the faces of a body, which is held and must not be edited meanwhile. At an edge a geodesic
/// goes on as it would if the two faces were unfolded into one plane. Points are accurate to about 1e-7.
class VEK_API VekGeodesicMarcher {
 public:
  /// Throws "TopOpInInvalidType" for a body without faces.
  explicit VekGeodesicMarcher(const VekBody& shell);
  ~VekGeodesicMarcher();

  /// The nearest point of the faces; none when it is farther than the coarse length.
  std::optional<VekShellPoint> Locate(const VekMathPoint& point) const;
  /// The point of one face's surface that is nearest to a point on or near that face.
  VekShellPoint LocateOn(VekFace& face, const VekMathPoint& point) const;

  /// The geodesic of a length that leaves `start` in a direction, of which only the part that is tangent to the face
  /// counts. From an edge, a direction that leads out of the face is folded into its neighbour.
  VekGeodesicPath Shoot(const VekShellPoint& start, const VekMathVector& direction, double length,
                        VekAtFreeEdge at_free_edge = VekAtFreeEdge::kStop) const;

 private:
  std::unique_ptr<vek::modeling::ShellAtlas> atlas_;
};
