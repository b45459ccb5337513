#pragma once

#include <vek/mesh/poly_body.h>

/// The sum of the areas of the triangles.
VEK_API double VekPolyGetArea(const VekIPolyMesh& mesh);
VEK_API double VekPolyGetArea(const VekPolyBody& body);

struct VekPolyVolumeAndCenter {
  double volume = 0;         ///< Negative when the triangles face inward.
  VekMathPoint mass_center;  ///< The middle of the bounding box when there is no volume.
};

/// The volume that closed meshes enclose.
class VEK_API VekPolyBodyVolume {
 public:
  static VekPolyVolumeAndCenter ComputeBodyVolumeAndInertia(const VekPolyBody& body);
  static VekPolyVolumeAndCenter ComputeMeshVolumeAndInertia(const VekIPolyMesh& mesh);
};

/// Closed means that there are triangles and that every edge is run as often one way as the other.
class VEK_API VekPolyBodyIsClosed {
 public:
  /// After welding equal positions.
  static bool IsBodyClosed(const VekPolyBody& body);
  /// By vertex index.
  static bool IsMeshClosed(const VekIPolyMesh& mesh);
};
