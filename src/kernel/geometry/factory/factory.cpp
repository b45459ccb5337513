/*
 * Gives objects their tags and controls how long they live. A new object is claimed by the
 * innermost open scope, a claim being one counted reference, and the claims of a scope form a
 * doubly linked list that runs through the objects. Scopes nest: one that ends drops its claims,
 * and keeping an object hands its claim to the next scope out. Dropping a claim destroys an object
 * only if nothing else refers to it.
 */
#include <vek/base/error.h>
#include <vek/geometry/factory.h>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "geometry/checks.h"

struct VekGeoFactory::Registry {
  // Plain pointers that keep nothing alive; Unregister has to take an object out before its
  // address becomes invalid.
  std::unordered_map<VekTag, VekGeometry*> by_tag;
};

VekGeoFactory::VekGeoFactory(double scale) : tolerance_(scale), registry_(std::make_unique<Registry>()) {
  vek::geometry::RequirePositive(scale, "The scale of a factory");
  // This scope has depth 0 and lies outside all others, so that Register finds a scope to claim
  // for even when the caller has opened none.
  outermost_ = std::make_unique<VekFactoryScope>(*this);
}

VekGeoFactory::~VekGeoFactory() {
  for (VekFactoryScope* scope = innermost_; scope; scope = scope->outer_) {
    scope->DropClaims();
    // Tells a scope that outlives the factory, and the outermost one destroyed with it, to end
    // without touching it.
    scope->factory_ = nullptr;
  }
  // Attributes are the only holds that can form a cycle, so without them whatever remains is held from outside.
  const std::vector<VekGeometry*> remaining = GetObjects();
  // Dropping one object's attachments may release another in the list, so all are held until the
  // loop is done.
  const std::vector<VekRef<VekGeometry>> held(remaining.begin(), remaining.end());
  for (VekGeometry* object : remaining) {
    object->DropAttachments();
    object->factory_ = nullptr;
  }
}

double VekGeoFactory::GetScale() const { return tolerance_.Scale(); }

double VekGeoFactory::GetResolution(VekResolutionKind kind) const {
  if (kind == VekResolutionKind::kAngle) return tolerance_.AngularResolution();
  if (kind == VekResolutionKind::kCurvature) return tolerance_.CurvatureResolution();
  return tolerance_.Resolution();
}

VekGeometry* VekGeoFactory::GetObjectFromTag(VekTag tag) const {
  const auto found = registry_->by_tag.find(tag);
  return found == registry_->by_tag.end() ? nullptr : found->second;
}

std::size_t VekGeoFactory::GetObjectCount() const { return registry_->by_tag.size(); }

std::vector<VekGeometry*> VekGeoFactory::GetObjects(VekGeometricType type) const {
  std::vector<VekGeometry*> objects;
  for (const auto& [tag, object] : registry_->by_tag) {
    if (object->IsATypeOf(type)) objects.push_back(object);
  }
  // The hash map has no useful order; sorting by tag makes the result repeatable.
  std::ranges::sort(objects, VekByTag());
  return objects;
}

void VekGeoFactory::Register(VekGeometry& object) {
  const bool imposed = imposed_.tag != 0 && imposed_.type == object.GetType();
  if (!imposed && next_tag_ == std::numeric_limits<VekTag>::max()) {
    VekThrow<VekInternalError>("GeoObIntNoMoreTags", "The factory has used up its tags");
  }
  // An imposed tag serves one object of the matching type and is then reset to 0, which stands for
  // none. With 7 as the next tag and 3 imposed, that object gets 3 and the following one 7.
  object.tag_ = imposed ? std::exchange(imposed_.tag, 0) : next_tag_++;
  if (object.anchor_) object.anchor_->tag = object.tag_;
  registry_->by_tag.emplace(object.tag_, &object);
  ClaimFor(object, *innermost_);
}

void VekGeoFactory::Unregister(const VekGeometry& object) noexcept { registry_->by_tag.erase(object.tag_); }

void VekGeoFactory::ClaimFor(const VekGeometry& object, VekFactoryScope& scope) {
  vek::geometry::RequireSameFactory(*this, object);
  // An object has at most one claim, and a second request leaves it with the scope that has it.
  if (object.IsClaimed()) return;
  object.AddRef();
  object.claim_ = {&scope, scope.last_claim_, nullptr};
  if (scope.last_claim_) scope.last_claim_->claim_.next = &object;
  scope.last_claim_ = &object;
}

void VekGeoFactory::Remove(const VekGeometry* object, VekRemoveMode mode) {
  if (!object) return;
  if (mode == VekRemoveMode::kWithDependants) return RemoveWithDependants(*object);
  // Without a claim there is nothing to give up, so removing an object twice does not release a
  // reference that belongs to another user.
  if (!object->IsClaimed()) return;
  // The object is unlinked before its release, which may destroy it. With claims A, B, C, removing
  // B joins A and C; removing C, which has no next, makes B the scope's last.
  const auto [scope, previous, next] = std::exchange(object->claim_, {});
  if (previous) previous->claim_.next = next;
  (next ? next->claim_.previous : scope->last_claim_) = previous;
  object->Release();
}

void VekGeoFactory::RemoveWithDependants(const VekGeometry& object) {
  // Each candidate is held exactly once here. One that is still in use is looked at again when another user goes.
  std::vector<VekRef<const VekGeometry>> candidates = {&object};
  std::unordered_set<const VekGeometry*> waiting = {&object};
  std::vector<const VekGeometry*> used;
  Remove(&object);
  while (!candidates.empty()) {
    const VekRef<const VekGeometry> candidate = std::move(candidates.back());
    candidates.pop_back();
    waiting.erase(candidate);
    // One reference is the local one and a claim adds another, so a claimed object with a count of
    // 2 is free and one with 3 has a user.
    if (candidate->GetRefCount() > (candidate->IsClaimed() ? 2 : 1)) continue;
    used.clear();
    candidate->ListUsed(used);
    for (const VekGeometry* dependant : used) {
      // The set prevents a second hold on a waiting object, which would look like a user in the
      // count above. Holding the dependants now also keeps them alive when the candidate goes at
      // the end of this pass.
      if (dependant && waiting.insert(dependant).second) candidates.emplace_back(dependant);
    }
    Remove(candidate);
  }
}

VekFactoryScope::VekFactoryScope(VekGeoFactory& factory)
    : factory_(&factory), outer_(factory.innermost_), depth_(outer_ ? outer_->depth_ + 1 : 0) {
  factory.innermost_ = this;
}

VekFactoryScope::~VekFactoryScope() {
  if (!factory_) return;
  DropClaims();
  // A scope that is a member of some object need not be the innermost when it ends.
  VekFactoryScope** link = &factory_->innermost_;
  while (*link != this) link = &(*link)->outer_;
  *link = outer_;
}

void VekFactoryScope::KeepClaim(const VekGeometry& object) {
  if (!factory_) return;
  vek::geometry::RequireSameFactory(*factory_, object);
  // A scope further out already has the object, and moving the claim would only shorten its life.
  if (object.IsClaimed() && object.claim_.scope->depth_ < depth_) return;
  // Between losing the old claim and gaining the new one, the object may have no other reference.
  const VekRef<const VekGeometry> held(&object);
  factory_->Remove(&object);
  factory_->ClaimFor(object, *outer_);
}

void VekFactoryScope::DropClaims() noexcept {
  while (last_claim_) factory_->Remove(last_claim_);
}
