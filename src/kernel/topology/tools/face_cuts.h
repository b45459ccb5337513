#pragma once

#include <vek/topology/tools/face_classifier.h>

namespace vek::topology {

/// The parameters at which an edge passes between the inside of a face, its outside and the edges of its border. A mere
/// touch is no passage.
std::vector<VekCrvParam> FindFaceCuts(const VekEdge& edge, const VekFace& face, const VekFaceClassifier& classifier);

/// Where a stretch of an edge lies that has no such passage.
VekFaceLocation LocateStretch(const VekEdge& edge, const VekCrvLimits& stretch, const VekFace& face,
                              const VekFaceClassifier& classifier);

}  // namespace vek::topology
