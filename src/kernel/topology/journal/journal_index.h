#pragma once

#include <vek/topology/journal/journal.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vek::topology {

using NameSet = std::unordered_set<VekJournalObject, VekJournalObject::Hash>;
template <class Value>
using NameMap = std::unordered_map<VekJournalObject, Value, VekJournalObject::Hash>;

/// Whether an item builds new objects beside its origins, rather than telling what became of them.
bool IsCreative(VekJournalItemType type);
/// Whether the results of an item inherit the information of its origins.
bool PassesInfoOn(const VekNoxJournalItem& item);

/// The items of one journal, in order and by the objects that they name.
class JournalIndex {
 public:
  using Mark = VekNoxJournalList::Mark;

  /// A nested journal shares its entries with the journals around it.
  struct Entry {
    Mark time;
    std::shared_ptr<VekNoxJournalItem> item;
  };

  /// The part that one object plays in one item.
  struct Mention {
    VekNoxJournalItem* item;
    bool as_origin = false;
    bool as_result = false;
  };

  explicit JournalIndex(std::weak_ptr<JournalIndex> parent) : parent_(std::move(parent)) {}

  const std::vector<Entry>& Entries() const { return entries_; }
  bool IsWithin(const JournalIndex& other) const;

  /// These two also reach the journals around this one.
  void Append(const Entry& entry);
  void DiscardSince(Mark mark);

  /// The active items that name the object, in order.
  std::vector<Mention> MentionsOf(const VekJournalObject& object) const;
  /// Whether the last word on the object is that it was replaced or deleted.
  static bool IsConsumed(const std::vector<Mention>& mentions);

 private:
  void Erase(Mark since, const std::unordered_set<const VekNoxJournalItem*>& items);
  void IndexNewEntries() const;
  void UnindexFrom(std::size_t position);

  std::weak_ptr<JournalIndex> parent_;
  std::vector<Entry> entries_;
  // Built at the first search: most journals are only written.
  mutable NameMap<std::vector<Mention>> mentions_;
  mutable std::size_t indexed_ = 0;
};

}  // namespace vek::topology
