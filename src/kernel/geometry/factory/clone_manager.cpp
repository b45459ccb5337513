/*
 * Copies geometry into a target factory, optionally transformed, and remembers the image of each
 * original so that shared parts stay shared. Run first makes the images, during which an object's
 * Clone may ask for the images of what it uses, and then fills in links and attributes in a second
 * pass. Everything made in a run belongs to a temporary scope, from which only the images of the
 * added objects are kept; other copies live on only if something uses them.
 */
#include <vek/base/error.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/math/transformation.h>

#include <unordered_map>
#include <unordered_set>

#include "geometry/checks.h"

using namespace vek::geometry;

namespace {

/// A macro point belongs to its vertex, which edits it in place.
bool IsSharable(const VekGeometry& object) {
  using enum VekGeometricType;
  return object.IsATypeOf(kCurve) || object.IsATypeOf(kSurface) || object.IsATypeOf(kLaw) ||
         (object.IsATypeOf(kPoint) && !object.IsATypeOf(kMacroPoint));
}

}  // namespace

struct VekCloneManager::State {
  /// Both are weak, so that the manager keeps nothing alive and notices when an address is used again.
  struct Pair {
    VekWeak<VekGeometry> original;
    VekWeak<VekGeometry> image;
  };

  State(VekGeoFactory& target, Depth depth) : target(target), depth(depth) {}

  const Pair& Record(const VekGeometry& original, VekGeometry& image) {
    // Overwrites an entry left by a dead object at the same address. The reference returned stays
    // valid when the map grows.
    return images[&original] = {const_cast<VekGeometry*>(&original), &image};
  }

  VekGeoFactory& target;
  Depth depth;
  std::optional<VekMathTransformation> transformation;
  double scale = 1;
  // Strong references, so that the originals cannot disappear between Add and Run.
  std::vector<VekRef<const VekGeometry>> added;
  std::unordered_set<const VekGeometry*> wanted;  // What the current run was asked for.
  std::unordered_map<const VekGeometry*, Pair> images;
  // Only images made by Clone, in the order of their completion; shared objects and images given
  // to Add are left out.
  std::vector<Pair> copies;
  std::size_t finished = 0;  // How many of the copies have their links and attributes.
};

VekCloneManager::VekCloneManager(VekGeoFactory& target, Depth depth) : state_(std::make_unique<State>(target, depth)) {}

VekCloneManager::VekCloneManager(VekGeoFactory& target, const VekMathTransformation& transformation)
    : VekCloneManager(target) {
  for (const double coefficient : transformation.GetCoefficients()) RequireFinite(coefficient, "A transformation");
  const std::optional<double> scale = transformation.GetUniformScale();
  if (!scale)
    ThrowInvalid("A transformation", "that does not scale all directions alike cannot be applied to geometry");
  RequirePositive(*scale, "The scale of a transformation");
  state_->transformation = transformation;
  // Rounding can put the scale of a pure rotation just off 1. Exactly 1 leaves the lengths it
  // multiplies unchanged to the last bit.
  state_->scale = std::abs(*scale - 1) < VekMathEpsilon ? 1 : *scale;
}

VekCloneManager::~VekCloneManager() = default;

void VekCloneManager::Add(const VekGeometry& object, VekGeometry* image) {
  // Without an image the object waits for Run; with one, that image answers later requests and
  // nothing is copied.
  if (!image) return state_->added.push_back(&object);
  RequireSameFactory(state_->target, *image);
  state_->Record(object, *image);
}

void VekCloneManager::Run() {
  // The list is emptied before any work, so a run that throws leaves nothing queued for the next.
  const auto added = std::exchange(state_->added, {});
  state_->wanted = {added.begin(), added.end()};
  VekFactoryScope scope(state_->target);
  for (const auto& object : added) MakeImage(*object, VekGeometricType::kGeometry);
  FinishImages();
  for (const auto& object : added) scope.Keep(FindImage(*object));
}

void VekCloneManager::FinishImages() {
  // Attributes may ask for further images, which join the list.
  while (state_->finished < state_->copies.size()) {
    // Taken by value and counted first, because the calls below may append to the list and move
    // its elements. If an attribute of the first of two copies asks for a third, the loop goes
    // round three times.
    const State::Pair pair = state_->copies[state_->finished++];
    if (!pair.original || !pair.image) continue;
    pair.original->CloneLinks(*pair.image, *this);
    for (const auto& attribute : pair.original->GetAttributes()) {
      pair.image->PutAttribute(attribute->CloneFor(*pair.image, *this));
    }
  }
}

VekGeometry* VekCloneManager::FindImage(const VekGeometry& object) const {
  const auto found = state_->images.find(&object);
  // An expired original means that another object now has its address, so the entry must not
  // answer for it.
  return found != state_->images.end() && found->second.original ? found->second.image.Get() : nullptr;
}

VekGeometry& VekCloneManager::MakeImage(const VekGeometry& object, VekGeometricType expected) {
  if (VekGeometry* image = FindImage(object)) {
    if (!image->IsATypeOf(expected))
      ThrowInvalid(image->GetClassName(), VekText("cannot stand for a ", object.GetClassName()));
    return *image;
  }
  // Objects that were added themselves are copied even if they could be shared; only what they use
  // is shared.
  if (state_->depth == Depth::kShareGeometry && IsSharable(object) && !state_->wanted.contains(&object)) {
    RequireSameFactory(state_->target, object);
    // A shared object is its own image. It does not join the copies, so its links and attributes
    // are left as they are.
    return *state_->Record(object, const_cast<VekGeometry&>(object)).image;
  }
  // The image is recorded only after Clone returns. A Clone that asked for an object leading back
  // to its own would recurse without end, so such references have to wait for CloneLinks.
  VekGeometry& image = *object.Clone(*this);
  state_->copies.push_back(state_->Record(object, image));
  return image;
}

std::vector<std::pair<VekGeometry*, VekGeometry*>> VekCloneManager::GetImages() const {
  std::vector<std::pair<VekGeometry*, VekGeometry*>> pairs;
  for (const auto& [original, image] : state_->copies) {
    if (original && image) pairs.emplace_back(original, image);
  }
  return pairs;
}

VekGeoFactory& VekCloneManager::GetFactory() const { return state_->target; }

const VekMathTransformation* VekCloneManager::GetTransformation() const {
  // Points into the manager's state, so it must not be used after the manager is gone.
  return state_->transformation ? &*state_->transformation : nullptr;
}

VekMathPoint VekCloneManager::Map(const VekMathPoint& point) const {
  return state_->transformation ? *state_->transformation * point : point;
}

VekMathVector VekCloneManager::Map(const VekMathVector& vector) const {
  return state_->transformation ? *state_->transformation * vector : vector;
}

double VekCloneManager::GetScale() const { return state_->scale; }

bool VekCloneManager::IsMirror() const { return state_->transformation && state_->transformation->IsMirroring(); }
