#pragma once

#include <vek/geometry/geometry.h>
#include <vek/geometry/operators/surface_inversion.h>
#include <vek/topology/fwd.h>

#include <unordered_map>

/// Moves faces, in place, onto surfaces that stand for their own. A face keeps its normal and its loops. Its edges get
/// new edge curves, with a p-curve on the new surface, so the old geometry stays as it is for whoever shares it.
/// The faces and their edges must be open to edits; see `VekSmartBodyDuplicator`.
class VEK_API VekSurfaceReplacer {
 public:
  void Replace(VekFace& face, const VekSurfaceSubstitute& substitute);

 private:
  VekEdgeCurve& GetOwnCurve(VekEdgeCurve& curve);

  /// By the tag of an old or a new edge curve: edges that shared one go on sharing one.
  std::unordered_map<VekTag, VekRef<VekEdgeCurve>> own_curves_;
};
