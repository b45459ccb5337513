#pragma once

#include <vek/math/plane.h>
#include <vek/math/transformation.h>
#include <vek/mesh/mesh.h>

namespace korvex::support {

/// The frame in which the build plane is z = 0 and the part grows along +z.
class BuildFrame {
 public:
  explicit BuildFrame(const VekMathPlane& plane);

  /// Moves a part into the frame. False when it reaches below the plane, or lies beyond all measure.
  bool Enter(VekIPolyMesh& part) const;
  /// Moves a mesh back into the part's frame.
  void Leave(VekIPolyMesh& mesh) const;

 private:
  VekMathVector origin_;
  VekMath3x3Matrix rotation_;
};

}  // namespace korvex::support
