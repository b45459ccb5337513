#include <vek/base/output.h>
#include <vek/topology/journal/journal.h>

#include <algorithm>
#include <atomic>

#include "topology/journal/journal_compaction.h"
#include "topology/journal/journal_index.h"

using vek::topology::IsCreative;
using vek::topology::JournalIndex;
using vek::topology::NameSet;

namespace {

std::atomic<std::uint64_t> journal_clock = 0;

bool Follows(VekJournalSearch search, const VekNoxJournalItem& item) {
  return search != VekJournalSearch::kModifications || !IsCreative(item.GetType());
}

/// The objects that a search has yet to look at: each once, depth first, in the order of the items.
class Walk {
 public:
  explicit Walk(const VekJournalObject& start) : stack_{start}, seen_{start} {}

  void Reach(std::span<const VekJournalObject> names) {
    for (const VekJournalObject& name : names) {
      if (seen_.insert(name).second) reached_.push_back(name);
    }
  }

  std::optional<VekJournalObject> Next() {
    stack_.insert(stack_.end(), reached_.rbegin(), reached_.rend());
    reached_.clear();
    if (stack_.empty()) return std::nullopt;
    VekJournalObject next = std::move(stack_.back());
    stack_.pop_back();
    return next;
  }

 private:
  std::vector<VekJournalObject> stack_;
  std::vector<VekJournalObject> reached_;
  NameSet seen_;
};

const char* NameOf(VekJournalItemType type) {
  switch (type) {
    case VekJournalItemType::kCreation:
      return "Creation";
    case VekJournalItemType::kModification:
      return "Modification";
    case VekJournalItemType::kSubdivision:
      return "Subdivision";
    case VekJournalItemType::kAbsorption:
      return "Absorption";
    case VekJournalItemType::kDeletion:
      return "Deletion";
    case VekJournalItemType::kKeeping:
      return "Keeping";
    case VekJournalItemType::kSharingCopy:
      return "Sharing copy";
    case VekJournalItemType::kCopy:
      return "Copy";
  }
  return "Unknown";
}

void DumpNames(VekNoxOutput& output, std::span<const VekJournalObject> names) {
  output << "[";
  for (const VekJournalObject& name : names) output << (&name == names.data() ? "#" : " #") << name.GetTag();
  output << "]";
}

}  // namespace

VekNoxJournalList::VekNoxJournalList() : VekNoxJournalList(nullptr) {}

VekNoxJournalList::VekNoxJournalList(VekNoxJournalList* parent)
    : items_(std::make_shared<JournalIndex>(parent ? parent->items_ : nullptr)) {}

VekNoxJournalList::~VekNoxJournalList() = default;

void VekNoxJournalList::Append(VekNoxJournalItem item) {
  if (item.GetOrigins().empty() && item.GetResults().empty()) return;
  items_->Append({Mark{journal_clock++}, std::make_shared<VekNoxJournalItem>(std::move(item))});
}

void VekNoxJournalList::Report(VekJournalItemType type, VekJournalObjects origins, VekJournalObjects results,
                               Info info) {
  Append({type, std::move(origins), std::move(results), info});
}

void VekNoxJournalList::ReportCreation(VekJournalObjects origins, VekJournalObjects results, Info info) {
  Report(VekJournalItemType::kCreation, std::move(origins), std::move(results), info);
}

void VekNoxJournalList::ReportModification(VekJournalObjects origins, VekJournalObjects results, Info info) {
  Report(VekJournalItemType::kModification, std::move(origins), std::move(results), info);
}

void VekNoxJournalList::ReportSubdivision(VekJournalObjects origin, VekJournalObjects pieces, Info info) {
  Report(VekJournalItemType::kSubdivision, std::move(origin), std::move(pieces), info);
}

void VekNoxJournalList::ReportAbsorption(VekJournalObjects origins, VekJournalObjects result, Info info) {
  Report(VekJournalItemType::kAbsorption, std::move(origins), std::move(result), info);
}

void VekNoxJournalList::ReportDeletion(VekJournalObjects objects, Info info) {
  Report(VekJournalItemType::kDeletion, std::move(objects), {}, info);
}

void VekNoxJournalList::ReportKeeping(VekJournalObjects objects, Info info) {
  for (const VekJournalObject& name : std::move(objects).Take()) {
    const std::span<const VekJournalObject> kept(&name, 1);
    Report(VekJournalItemType::kKeeping, kept, kept, info);
  }
}

void VekNoxJournalList::ReportCopy(VekJournalObjects from, VekJournalObjects to, VekJournalItemType type) {
  Report(type, std::move(from), std::move(to));
}

void VekNoxJournalList::InsertJournal(const VekNoxJournalList& other) {
  if (other.items_->IsWithin(*items_)) return;
  for (const VekNoxJournalItem* item : other.GetItems()) {
    Report(item->GetType(), item->GetOrigins(), item->GetResults(), item->GetAssociatedInfo());
  }
}

std::vector<VekNoxJournalItem*> VekNoxJournalList::GetItems() {
  std::vector<VekNoxJournalItem*> items;
  for (const auto& [time, item] : items_->Entries()) {
    if (item->IsActive()) items.push_back(item.get());
  }
  return items;
}

std::vector<const VekNoxJournalItem*> VekNoxJournalList::GetItems() const {
  std::vector<const VekNoxJournalItem*> items;
  for (const auto& [time, item] : items_->Entries()) {
    if (item->IsActive()) items.push_back(item.get());
  }
  return items;
}

bool VekNoxJournalList::IsEmpty() const {
  return std::ranges::none_of(items_->Entries(), [](const auto& entry) { return entry.item->IsActive(); });
}

std::vector<VekNoxJournalItem*> VekNoxJournalList::SearchReportsAbout(const VekGeometry& object) {
  std::vector<VekNoxJournalItem*> items;
  for (const auto& mention : items_->MentionsOf(VekJournalObject(object))) items.push_back(mention.item);
  return items;
}

std::vector<const VekNoxJournalItem*> VekNoxJournalList::SearchReportsAbout(const VekGeometry& object) const {
  std::vector<const VekNoxJournalItem*> items;
  for (const auto& mention : items_->MentionsOf(VekJournalObject(object))) items.push_back(mention.item);
  return items;
}

bool VekNoxJournalList::IsReported(const VekGeometry& object) const {
  return std::ranges::any_of(items_->MentionsOf(VekJournalObject(object)), &JournalIndex::Mention::as_result);
}

bool VekNoxJournalList::IsConsumed(const VekGeometry& object) const {
  return JournalIndex::IsConsumed(items_->MentionsOf(VekJournalObject(object)));
}

std::vector<VekGeometry*> VekNoxJournalList::FindFirsts(const VekGeometry& object, VekJournalSearch search) const {
  std::vector<VekGeometry*> firsts;
  Walk walk{VekJournalObject(object)};
  while (const auto name = walk.Next()) {
    bool is_first = true;
    for (const auto& [item, as_origin, as_result] : items_->MentionsOf(*name)) {
      if (!as_result || !Follows(search, *item) || item->GetOrigins().empty()) continue;
      walk.Reach(item->GetOrigins());
      if (!as_origin) is_first = false;
    }
    if (is_first && name->Get()) firsts.push_back(name->Get());
  }
  return firsts;
}

std::vector<VekGeometry*> VekNoxJournalList::FindLasts(const VekGeometry& object, VekJournalSearch search) const {
  std::vector<VekGeometry*> lasts;
  Walk walk{VekJournalObject(object)};
  while (const auto name = walk.Next()) {
    const auto mentions = items_->MentionsOf(*name);
    bool has_images = false;
    bool is_kept = false;
    for (const auto& [item, as_origin, as_result] : mentions) {
      if (!as_origin || !Follows(search, *item)) continue;
      walk.Reach(item->GetResults());
      has_images |= !item->GetResults().empty();
      is_kept |= as_result;
    }
    if (!name->Get() || JournalIndex::IsConsumed(mentions)) continue;
    const bool only_served = name->Get() == &object && has_images && !is_kept;
    if (!only_served || search == VekJournalSearch::kAllAndSelf) lasts.push_back(name->Get());
  }
  return lasts;
}

VekNoxJournalList::Info VekNoxJournalList::TrackObjectInfo(const VekGeometry& object) const {
  Walk walk{VekJournalObject(object)};
  while (const auto name = walk.Next()) {
    const auto mentions = items_->MentionsOf(*name);
    for (auto mention = mentions.rbegin(); mention != mentions.rend(); ++mention) {
      if (!mention->as_result) continue;
      if (const Info info = mention->item->GetAssociatedInfo()) return info;
      if (vek::topology::PassesInfoOn(*mention->item)) walk.Reach(mention->item->GetOrigins());
    }
  }
  return std::nullopt;
}

void VekNoxJournalList::Tass() {
  std::vector<VekNoxJournalItem> compacted = vek::topology::Compact(*items_);
  Clear();
  for (VekNoxJournalItem& item : compacted) Append(std::move(item));
}

void VekNoxJournalList::Clear() { DiscardSince(Mark{0}); }

VekNoxJournalList::Mark VekNoxJournalList::Now() { return Mark{journal_clock.load()}; }

void VekNoxJournalList::DiscardSince(Mark mark) { items_->DiscardSince(mark); }

void VekNoxJournalList::Dump(VekNoxOutput& output) const {
  for (const VekNoxJournalItem* item : GetItems()) {
    DumpNames(output, item->GetOrigins());
    output << " -> " << NameOf(item->GetType()) << " ";
    DumpNames(output, item->GetResults());
    if (const Info info = item->GetAssociatedInfo()) output << " Info=" << info->GetNumber();
    output << "\n";
  }
}
