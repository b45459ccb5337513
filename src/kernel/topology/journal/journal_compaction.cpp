#include "topology/journal/journal_compaction.h"

#include <algorithm>

namespace vek::topology {
namespace {

using enum VekJournalItemType;
using Info = VekNoxJournalList::Info;
using Names = std::vector<VekJournalObject>;

/// The type of one item that stands for two in a row.
VekJournalItemType Compose(VekJournalItemType first, VekJournalItemType second) {
  if (IsCreative(second)) return second;
  if (IsCreative(first)) return first;
  if (first == second || second == kKeeping) return first;
  if (first == kKeeping || first == kModification) return second;
  return second == kModification ? first : kModification;
}

/// Where an object comes from, in terms of the objects that the compacted journal keeps.
struct Lineage {
  struct Source {
    VekJournalObject origin;
    VekJournalItemType type;
  };
  std::vector<Source> sources;
  Info info;
};

/// An item of the compacted journal, which may still gain results.
struct Draft {
  VekJournalItemType type;
  Names origins;
  Names results;
  Info info;
};

class Compaction {
 public:
  explicit Compaction(const JournalIndex& journal) : journal_(journal) {}

  std::vector<VekNoxJournalItem> Run() {
    for (const auto& [time, item] : journal_.Entries()) {
      if (item->IsActive()) Rewrite(*item);
    }
    DeleteOriginsWithoutHeir();
    std::vector<VekNoxJournalItem> items;
    for (Draft& draft : drafts_) {
      items.emplace_back(draft.type, std::move(draft.origins), std::move(draft.results), draft.info);
    }
    return items;
  }

 private:
  /// An intermediate is the result of an item and does not last.
  bool IsIntermediate(const VekJournalObject& name) {
    const auto [known, is_new] = is_intermediate_.try_emplace(name, false);
    if (is_new) {
      const auto mentions = journal_.MentionsOf(name);
      known->second = std::ranges::any_of(mentions, &JournalIndex::Mention::as_result) &&
                      (!name.Get() || JournalIndex::IsConsumed(mentions));
    }
    return known->second;
  }

  /// Whether the object was there before the journal began.
  bool IsRoot(const VekJournalObject& name) const {
    return std::ranges::none_of(journal_.MentionsOf(name),
                                [](const auto& mention) { return mention.as_result && !mention.as_origin; });
  }

  const Lineage& LineageOf(const VekJournalObject& intermediate) {
    const auto [known, is_new] = lineages_.try_emplace(intermediate);
    Lineage& stored = known->second;  // stays empty while it is worked out, which ends a circular chain
    if (!is_new) return stored;
    Lineage lineage;
    NameSet seen;
    if (IsRoot(intermediate)) AddSource(lineage, seen, {intermediate, kKeeping});
    for (const auto& mention : journal_.MentionsOf(intermediate)) {
      if (mention.as_result) Extend(lineage, seen, *mention.item);
    }
    return stored = std::move(lineage);
  }

  static void AddSource(Lineage& lineage, NameSet& seen, const Lineage::Source& source) {
    if (seen.insert(source.origin).second) lineage.sources.push_back(source);
  }

  /// Adds what the results of `item` inherit through it.
  void Extend(Lineage& lineage, NameSet& seen, const VekNoxJournalItem& item) {
    if (item.GetAssociatedInfo()) lineage.info = item.GetAssociatedInfo();
    for (const VekJournalObject& origin : item.GetOrigins()) {
      if (!IsIntermediate(origin)) {
        AddSource(lineage, seen, {origin, item.GetType()});
        continue;
      }
      const Lineage& earlier = LineageOf(origin);
      for (const auto& [first, type] : earlier.sources)
        AddSource(lineage, seen, {first, Compose(type, item.GetType())});
      if (!lineage.info && PassesInfoOn(item)) lineage.info = earlier.info;
    }
  }

  void Rewrite(const VekNoxJournalItem& item) {
    if (item.ConsumesOrigins()) NoteConsumedOrigins(item);
    if (item.GetResults().empty()) return RewriteWithoutResults(item);
    Names results;
    for (const VekJournalObject& result : item.GetResults()) {
      if (IsIntermediate(result)) {
        LineageOf(result);  // in the order of the items, so that long chains need no deep recursion
      } else {
        results.push_back(result);
      }
    }
    if (results.empty()) return;
    Lineage lineage;
    NameSet seen;
    Extend(lineage, seen, item);
    Emit(lineage, results, item);
  }

  void RewriteWithoutResults(const VekNoxJournalItem& item) {
    Names origins;
    for (const VekJournalObject& origin : item.GetOrigins()) {
      if (!IsIntermediate(origin) || IsRoot(origin)) origins.push_back(origin);
    }
    if (!origins.empty()) drafts_.push_back({item.GetType(), std::move(origins), {}, item.GetAssociatedInfo()});
  }

  /// Origins that the results replace and origins that they are built from cannot share an item.
  void Emit(const Lineage& lineage, const Names& results, const VekNoxJournalItem& item) {
    Draft replacing{item.GetType(), {}, results, lineage.info};
    Draft creating{IsCreative(item.GetType()) ? item.GetType() : kCreation, {}, results, lineage.info};
    for (const auto& [origin, type] : lineage.sources) {
      if (IsCreative(type)) {
        creating.origins.push_back(origin);
      } else {
        replacing.type = replacing.origins.empty() ? type : Compose(replacing.type, type);
        replacing.origins.push_back(origin);
      }
    }
    if (!creating.origins.empty() || replacing.origins.empty()) drafts_.push_back(std::move(creating));
    if (!replacing.origins.empty()) AddReplacement(std::move(replacing));
  }

  /// The pieces of one object come together in one item, however many steps it took to cut them.
  void AddReplacement(Draft draft) {
    if (draft.type == kSubdivision && draft.origins.size() == 1 && !draft.info) {
      const auto [known, is_new] = subdivisions_.try_emplace(draft.origins.front(), drafts_.size());
      if (!is_new) {
        Names& pieces = drafts_[known->second].results;
        pieces.insert(pieces.end(), draft.results.begin(), draft.results.end());
        return;
      }
    }
    drafts_.push_back(std::move(draft));
  }

  void NoteConsumedOrigins(const VekNoxJournalItem& item) {
    for (const VekJournalObject& origin : item.GetOrigins()) {
      if (!IsIntermediate(origin) || IsRoot(origin)) consumed_.push_back(origin);
    }
  }

  /// An origin whose replacements all vanished must not look untouched.
  void DeleteOriginsWithoutHeir() {
    NameSet reported;
    for (const Draft& draft : drafts_) {
      if (!IsCreative(draft.type)) reported.insert(draft.origins.begin(), draft.origins.end());
    }
    Names deleted;
    for (const VekJournalObject& origin : consumed_) {
      if (reported.insert(origin).second) deleted.push_back(origin);
    }
    if (!deleted.empty()) drafts_.push_back({kDeletion, std::move(deleted), {}, {}});
  }

  const JournalIndex& journal_;
  NameMap<bool> is_intermediate_;
  NameMap<Lineage> lineages_;
  NameMap<std::size_t> subdivisions_;
  Names consumed_;
  std::vector<Draft> drafts_;
};

}  // namespace

std::vector<VekNoxJournalItem> Compact(const JournalIndex& journal) { return Compaction(journal).Run(); }

}  // namespace vek::topology
