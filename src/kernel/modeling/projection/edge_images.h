#pragma once

#include <vek/math/vector.h>
#include <vek/topology/topology.h>

#include <optional>
#include <vector>

#include "modeling/laydown/support_locator.h"

namespace vek::modeling {

/// An image of part of an edge on the surface of a face. It may reach beyond the face.
struct EdgeImage {
  VekFace* face = nullptr;
  VekPCurve* curve = nullptr;
  /// A p-curve on the same parameter whose u is the parameter of the edge; null when the image has that parameter.
  VekPCurve* origins = nullptr;

  VekCrvParam GetOrigin(VekCrvParam param) const;
};

/// The images of an edge, along a direction or else along the normals, on all faces of a support. An image that is a
/// point is left out. The curves are claimed.
std::vector<EdgeImage> FindEdgeImages(const VekEdge& edge, const std::optional<VekMathDirection>& direction,
                                      SupportLocator& locator);

}  // namespace vek::modeling
