#include <vek/topology/journal/journal_item.h>

namespace {

std::vector<VekGeometry*> Existing(std::span<const VekJournalObject> names) {
  std::vector<VekGeometry*> objects;
  for (const VekJournalObject& name : names) {
    if (VekGeometry* object = name.Get()) objects.push_back(object);
  }
  return objects;
}

}  // namespace

// A journal only names objects; whoever reads it gets them back with the rights that their factory gives.
VekJournalObject::VekJournalObject(const VekGeometry& object)
    : object_(const_cast<VekGeometry*>(&object)), class_(&typeid(object)) {}

VekNoxJournalItem::VekNoxJournalItem(VekJournalItemType type, VekJournalObjects origins, VekJournalObjects results,
                                     std::optional<VekNoxJournalInfo> info)
    : type_(type), origins_(std::move(origins).Take()), results_(std::move(results).Take()), info_(info) {}

bool VekNoxJournalItem::ConsumesOrigins() const {
  using enum VekJournalItemType;
  return type_ == kModification || type_ == kSubdivision || type_ == kAbsorption || type_ == kDeletion;
}

std::vector<VekGeometry*> VekNoxJournalItem::GetFirstObjects() const { return Existing(origins_); }

std::vector<VekGeometry*> VekNoxJournalItem::GetLastObjects() const { return Existing(results_); }

VekGeometry* VekNoxJournalItem::GetConstructedObject() const {
  return results_.size() == 1 ? results_.front().Get() : nullptr;
}

void VekNoxJournalItem::ForgetOrigin(const VekGeometry& origin) {
  has_forgotten_ |= std::erase(origins_, VekJournalObject(origin)) > 0;
}

void VekNoxJournalItem::ForgetOrigins() {
  has_forgotten_ |= !origins_.empty();
  origins_.clear();
}

void VekNoxJournalItem::ForgetResult(const VekGeometry& result) {
  has_forgotten_ |= std::erase(results_, VekJournalObject(result)) > 0;
}
