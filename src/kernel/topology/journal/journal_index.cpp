#include "topology/journal/journal_index.h"

#include <algorithm>

namespace vek::topology {
namespace {

bool Contains(std::span<const VekJournalObject> names, const VekJournalObject& name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

bool IsCreative(VekJournalItemType type) {
  using enum VekJournalItemType;
  return type == kCreation || type == kCopy || type == kSharingCopy;
}

bool PassesInfoOn(const VekNoxJournalItem& item) {
  if (!IsCreative(item.GetType())) return true;
  return item.GetOrigins().size() == 1 && !item.GetResults().empty() &&
         item.GetOrigins().front().IsOfSameClass(item.GetResults().front());
}

bool JournalIndex::IsWithin(const JournalIndex& other) const {
  if (this == &other) return true;
  const auto parent = parent_.lock();
  return parent && parent->IsWithin(other);
}

void JournalIndex::Append(const Entry& entry) {
  entries_.push_back(entry);
  if (const auto parent = parent_.lock()) parent->Append(entry);
}

void JournalIndex::DiscardSince(Mark mark) {
  const std::vector<Entry> discarded(std::ranges::lower_bound(entries_, mark, {}, &Entry::time), entries_.end());
  if (discarded.empty()) return;
  std::unordered_set<const VekNoxJournalItem*> items;
  for (const Entry& entry : discarded) items.insert(entry.item.get());
  Erase(discarded.front().time, items);
}

void JournalIndex::Erase(Mark since, const std::unordered_set<const VekNoxJournalItem*>& items) {
  const auto first = std::ranges::lower_bound(entries_, since, {}, &Entry::time);
  UnindexFrom(static_cast<std::size_t>(first - entries_.begin()));
  const auto is_erased = [&](const Entry& entry) { return items.contains(entry.item.get()); };
  entries_.erase(std::remove_if(first, entries_.end(), is_erased), entries_.end());
  if (const auto parent = parent_.lock()) parent->Erase(since, items);
}

void JournalIndex::UnindexFrom(std::size_t position) {
  for (; indexed_ > position; --indexed_) {
    const VekNoxJournalItem& item = *entries_[indexed_ - 1].item;
    if (item.HasForgotten()) {  // it no longer knows all the names that it is filed under
      mentions_.clear();
      indexed_ = 0;
      return;
    }
    for (const auto names : {item.GetOrigins(), item.GetResults()}) {
      for (const VekJournalObject& name : names) {
        std::vector<Mention>& mentions = mentions_[name];
        if (!mentions.empty() && mentions.back().item == &item) mentions.pop_back();
      }
    }
  }
}

void JournalIndex::IndexNewEntries() const {
  for (; indexed_ < entries_.size(); ++indexed_) {
    VekNoxJournalItem* item = entries_[indexed_].item.get();
    const auto mention_of = [&](const VekJournalObject& name) -> Mention& {
      std::vector<Mention>& mentions = mentions_[name];
      if (mentions.empty() || mentions.back().item != item) mentions.push_back({item});
      return mentions.back();
    };
    for (const VekJournalObject& origin : item->GetOrigins()) mention_of(origin).as_origin = true;
    for (const VekJournalObject& result : item->GetResults()) mention_of(result).as_result = true;
  }
}

std::vector<JournalIndex::Mention> JournalIndex::MentionsOf(const VekJournalObject& object) const {
  IndexNewEntries();
  std::vector<Mention> current;
  const auto found = mentions_.find(object);
  if (found == mentions_.end()) return current;
  for (Mention mention : found->second) {
    if (!mention.item->IsActive()) continue;
    if (mention.item->HasForgotten()) {
      mention.as_origin = Contains(mention.item->GetOrigins(), object);
      mention.as_result = Contains(mention.item->GetResults(), object);
    }
    if (mention.as_origin || mention.as_result) current.push_back(mention);
  }
  return current;
}

bool JournalIndex::IsConsumed(const std::vector<Mention>& mentions) {
  bool consumed = false;
  for (const Mention& mention : mentions) {
    if (!mention.as_origin) continue;
    if (mention.as_result) {
      consumed = false;
    } else if (mention.item->ConsumesOrigins()) {
      consumed = true;
    }
  }
  return consumed;
}

}  // namespace vek::topology
