/*
 * Keeps the state that all geometry objects share: the link to their factory, an edit stamp, a
 * weak anchor and the rarely needed attachments. The name, the attributes and the raw attributes
 * live in one record that GetAttachments allocates when something is first stored. Methods that
 * read or remove treat a missing record as an empty one, so they never allocate it.
 */
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/geometry.h>

#include <algorithm>
#include <atomic>

namespace {

// Objects of any factory may be edited on any thread that owns them, so the clock is shared and atomic.
std::atomic<std::uint64_t> edit_clock{0};

}  // namespace

/// What few objects have, and so is allocated on demand.
struct VekGeometry::Attachments {
  struct Raw {
    int key;
    std::vector<std::byte> bytes;
  };

  std::string name;
  std::vector<VekRef<VekNoxAttribute>> attributes;
  std::vector<Raw> raw;
};

VekGeometry::VekGeometry(VekGeoFactory& factory) : factory_(&factory) {}

// The anchor is emptied but not freed, because the holders counted in its `users` may still look
// at it; from now on they find null. An object without a factory or with tag 0 has nothing to
// unregister.
VekGeometry::~VekGeometry() {
  if (anchor_) anchor_->object = nullptr;
  if (factory_ && tag_ != 0) factory_->Unregister(*this);
}

std::uint64_t VekGeometry::GetEditClock() { return edit_clock.load(std::memory_order_relaxed); }

// fetch_add returns the old count, hence the + 1: with the clock at 4 this edit is stamped 5, and
// GetEditClock then returns 5 too. Relaxed order keeps stamps distinct across threads but orders
// no other data between them.
void VekGeometry::NoteEdit() { edit_stamp_ = edit_clock.fetch_add(1, std::memory_order_relaxed) + 1; }

VekGeoFactory& VekGeometry::GetFactory() const {
  if (!factory_)
    VekThrow<VekInputError>("GeoObInClosedFactory", VekText("The factory of this ", GetClassName(), " is closed"));
  return *factory_;
}

// The static empty string lets the method return a reference without allocating attachments.
const std::string& VekGeometry::GetName() const {
  static const std::string kNoName;
  return attachments_ ? attachments_->name : kNoName;
}

void VekGeometry::SetName(std::string name) {
  if (attachments_ || !name.empty()) GetAttachments().name = std::move(name);
}

// Ids are compared by address, so only an attribute of exactly the same class is replaced, and it
// keeps its place in the list. GetAttribute and RemoveAttribute use IsAKindOf instead and so match
// derived classes as well.
void VekGeometry::PutAttribute(VekRef<VekNoxAttribute> attribute) {
  if (!attribute) return;
  auto& attributes = GetAttachments().attributes;
  const auto same =
      std::ranges::find(attributes, &attribute->GetAttrId(), [](const auto& a) { return &a->GetAttrId(); });
  if (same == attributes.end()) {
    attributes.push_back(std::move(attribute));
  } else {
    *same = std::move(attribute);
  }
}

VekNoxAttribute* VekGeometry::GetAttribute(const VekNoxAttrId& id) const {
  for (const auto& attribute : GetAttributes()) {
    if (attribute->GetAttrId().IsAKindOf(id)) return attribute;
  }
  return nullptr;
}

std::span<const VekRef<VekNoxAttribute>> VekGeometry::GetAttributes() const {
  if (!attachments_) return {};
  return attachments_->attributes;
}

void VekGeometry::RemoveAttribute(const VekNoxAttrId& id) {
  if (!attachments_) return;
  std::erase_if(attachments_->attributes, [&](const auto& attribute) { return attribute->GetAttrId().IsAKindOf(id); });
}

void VekGeometry::PutRawAttribute(int key, std::span<const std::byte> bytes) {
  // The bytes are copied before the old entry goes, since the span may come from GetRawAttribute
  // for this very key.
  Attachments::Raw entry{key, {bytes.begin(), bytes.end()}};
  RemoveRawAttribute(key);
  GetAttachments().raw.push_back(std::move(entry));
}

// A key stored with no bytes gives an empty span, while an absent key gives nullopt.
std::optional<std::span<const std::byte>> VekGeometry::GetRawAttribute(int key) const {
  if (!attachments_) return std::nullopt;
  const auto found = std::ranges::find(attachments_->raw, key, &Attachments::Raw::key);
  if (found == attachments_->raw.end()) return std::nullopt;
  return found->bytes;
}

void VekGeometry::RemoveRawAttribute(int key) {
  if (attachments_) std::erase_if(attachments_->raw, [key](const auto& entry) { return entry.key == key; });
}

void VekGeometry::ListUsed(std::vector<const VekGeometry*>&) const {}

void VekGeometry::CloneLinks(VekGeometry&, const VekCloneManager&) const {}

VekWeakAnchor* VekGeometry::ShareAnchor() const {
  if (!anchor_) anchor_ = new VekWeakAnchor{const_cast<VekGeometry*>(this), tag_, 0};
  ++anchor_->users;
  return anchor_;
}

VekGeometry::Attachments& VekGeometry::GetAttachments() {
  if (!attachments_) attachments_ = std::make_unique<Attachments>();
  return *attachments_;
}

void VekGeometry::DropAttachments() noexcept { attachments_.reset(); }
