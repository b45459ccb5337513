#include "topology/model/face_outline.h"

#include <vek/topology/vertex.h>

namespace {

/// Whether no object that the face holds, down to its curves and surfaces, was edited after `clock`. Vertices are
/// passed over: their own points make no part of the outline, and an edge that changes its vertices is edited itself.
/// Everything reached is held by what led to it, and whatever let go of an object was edited.
bool IsUnchangedSince(const VekFace& face, std::uint64_t clock) {
  std::vector<const VekGeometry*> pending{&face};
  while (!pending.empty()) {
    const VekGeometry& object = *pending.back();
    pending.pop_back();
    if (object.GetEditStamp() > clock) return false;
    if (!object.As<VekVertex>()) object.ListUsed(pending);
  }
  return true;
}

}  // namespace

VekFace::Outline& VekFace::GetOutline() const {
  const std::uint64_t now = GetEditClock();
  if (outline_ && outline_->clock != now && !IsUnchangedSince(*this, outline_->clock)) outline_.reset();
  if (!outline_) outline_ = std::make_unique<Outline>();
  outline_->clock = now;
  return *outline_;
}
