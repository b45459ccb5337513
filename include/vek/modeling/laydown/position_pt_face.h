#pragma once

#include <vek/topology/face.h>
#include <vek/topology/tools/face_classifier.h>

/// Tells where points of a surface are relative to a face on it. The face is held and prepared once, and must not be
/// edited meanwhile.
class VekPositionPtFaceOperator {
 public:
  explicit VekPositionPtFaceOperator(const VekFace& face) : face_(&face), classifier_(face) {}

  /// A point within the resolution of the border is on it.
  VekFacePosition Run(const VekSurParam& param) const { return classifier_.Locate(param).position; }

  /// Whether the point is inside or on the border.
  bool IsOnFace(const VekSurParam& param) const { return Run(param) != VekFacePosition::kOutside; }

 private:
  VekRef<const VekFace> face_;
  VekFaceClassifier classifier_;
};
