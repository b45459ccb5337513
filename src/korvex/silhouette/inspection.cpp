/*
 * Gathers objects in the innermost live collector of the thread, holding a reference to each until
 * they are taken.
 */
#include "silhouette/inspection.h"

#include <vek/geometry/factory.h>

#include <algorithm>
#include <utility>

namespace korvex::silhouette {

namespace {
thread_local InspectionKeep* current = nullptr;
}  // namespace

InspectionKeep::InspectionKeep() : outer_(current) { current = this; }

// Collectors must go in the reverse order of their making, or `current` would point at a destroyed
// one.
InspectionKeep::~InspectionKeep() { current = outer_; }

void InspectionKeep::Keep(const VekGeometry* object) {
  if (!current || !object) return;
  std::vector<VekRef<const VekGeometry>>& kept = current->kept_;
  if (std::ranges::none_of(kept, [object](const VekRef<const VekGeometry>& held) { return held.Get() == object; }))
    kept.emplace_back(object);
}

// Searches the innermost collector only; what an outer one holds stays there.
void InspectionKeep::Forget(const VekGeometry* object) {
  if (!current || !object) return;
  std::erase_if(current->kept_, [object](const VekRef<const VekGeometry>& held) { return held.Get() == object; });
}

std::vector<VekRef<const VekGeometry>> InspectionKeep::Take() { return std::exchange(kept_, {}); }

void ClaimForInspection(const std::vector<VekRef<const VekGeometry>>& objects) {
  // A null reference or an object without a container is skipped.
  for (const VekRef<const VekGeometry>& object : objects)
    if (VekGeoFactory* factory = object ? object->GetContainer() : nullptr) factory->Claim(object.Get());
}

}  // namespace korvex::silhouette
