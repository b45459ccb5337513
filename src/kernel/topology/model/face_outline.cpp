/*
 * Hands out a face's cached outline, replacing it with an empty one once something beneath the
 * face was edited.
 */
#include "topology/model/face_outline.h"

#include "topology/model/edit_stamps.h"

VekFace::Outline& VekFace::GetOutline() const {
  const std::uint64_t now = GetEditClock();
  // The walk through the face's objects is needed only if the clock has moved on.
  if (outline_ && outline_->clock != now && !vek::topology::IsUnchangedSince(*this, outline_->clock)) outline_.reset();
  if (!outline_) outline_ = std::make_unique<Outline>();
  // An outline that passed the walk is stamped anew, so the next call at the same clock skips it.
  outline_->clock = now;
  return *outline_;
}
