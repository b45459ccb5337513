/*
 * Walks everything an object holds with an explicit stack and stops at the first edit stamp later
 * than the clock.
 */
#include "topology/model/edit_stamps.h"

#include <vek/topology/vertex.h>

#include <vector>

bool vek::topology::IsUnchangedSince(const VekGeometry& root, std::uint64_t clock) {
  std::vector<const VekGeometry*> pending{&root};
  while (!pending.empty()) {
    const VekGeometry& object = *pending.back();
    pending.pop_back();
    if (object.GetEditStamp() > clock) return false;
    // A vertex is judged by its own stamp, but what it holds is not followed.
    if (!object.As<VekVertex>()) object.ListUsed(pending);
  }
  return true;
}
