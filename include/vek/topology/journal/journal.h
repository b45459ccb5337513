#pragma once

#include <vek/base/export.h>
#include <vek/topology/journal/journal_item.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class VekNoxOutput;

namespace vek::topology {
class JournalIndex;
}

/// Which items a search through a journal follows.
enum class VekJournalSearch {
  kAll,            ///< Every item. `FindLasts` leaves out an object that only served to create others.
  kAllAndSelf,     ///< Every item. `FindLasts` also answers the object itself, unless it was replaced or deleted.
  kModifications,  ///< No creations and no copies: only what an object became, or was.
};

/// The history of one or more operations: which objects came from which.
///
/// A journal is a plain object that its creator owns. It holds none of the objects that it names, and its searches
/// pass through those that are gone. Searches do not depend on the order of the items, and cost only what they visit.
class VEK_API VekNoxJournalList {
 public:
  using Info = std::optional<VekNoxJournalInfo>;

  VekNoxJournalList();
  /// A journal nested in `parent` (if any): whatever it is told, edits or drops, the parent shares at once, while its
  /// own searches see only its own items. Either of the two may be deleted first.
  explicit VekNoxJournalList(VekNoxJournalList* parent);
  VekNoxJournalList(const VekNoxJournalList&) = delete;
  VekNoxJournalList& operator=(const VekNoxJournalList&) = delete;
  ~VekNoxJournalList();

  /// Appends an item. One that names no object is not kept.
  void Report(VekJournalItemType type, VekJournalObjects origins, VekJournalObjects results, Info info = {});
  void ReportCreation(VekJournalObjects origins, VekJournalObjects results, Info info = {});
  void ReportModification(VekJournalObjects origins, VekJournalObjects results, Info info = {});
  void ReportSubdivision(VekJournalObjects origin, VekJournalObjects pieces, Info info = {});
  void ReportAbsorption(VekJournalObjects origins, VekJournalObjects result, Info info = {});
  void ReportDeletion(VekJournalObjects objects, Info info = {});
  /// One item for each object.
  void ReportKeeping(VekJournalObjects objects, Info info = {});
  void ReportCopy(VekJournalObjects from, VekJournalObjects to, VekJournalItemType type = VekJournalItemType::kCopy);

  /// Appends copies of the active items of `other`. Does nothing when they are here already, because `other` is this
  /// journal or is nested in it.
  void InsertJournal(const VekNoxJournalList& other);
  /// Appends copies of the active items to `target`.
  void Duplicate(VekNoxJournalList& target) const { target.InsertJournal(*this); }

  /// The active items in order. They may be edited, and stay valid until they are removed or `Tass` is called.
  std::vector<VekNoxJournalItem*> GetItems();
  std::vector<const VekNoxJournalItem*> GetItems() const;
  bool IsEmpty() const;
  /// The active items that name the object, as an origin or as a result, in order.
  std::vector<VekNoxJournalItem*> SearchReportsAbout(const VekGeometry& object);
  std::vector<const VekNoxJournalItem*> SearchReportsAbout(const VekGeometry& object) const;

  /// Whether the object is a result of an active item.
  bool IsReported(const VekGeometry& object) const;
  /// Whether the object was replaced or deleted.
  bool IsConsumed(const VekGeometry& object) const;

  /// The existing objects at the start of the chains that lead to `object`; itself when it has no origin.
  std::vector<VekGeometry*> FindFirsts(const VekGeometry& object,
                                       VekJournalSearch search = VekJournalSearch::kAll) const;
  /// The existing objects that came from `object` and were not replaced or deleted in their turn; itself when no item
  /// starts from it or it is reported kept; nothing when it was deleted.
  std::vector<VekGeometry*> FindLasts(const VekGeometry& object,
                                      VekJournalSearch search = VekJournalSearch::kAll) const;
  /// The same searches, keeping only the answers of one class: `FindLasts<VekEdge>(edge)`.
  template <class T>
  std::vector<T*> FindFirsts(const VekGeometry& object, VekJournalSearch search = VekJournalSearch::kAll) const {
    return Only<T>(FindFirsts(object, search));
  }
  template <class T>
  std::vector<T*> FindLasts(const VekGeometry& object, VekJournalSearch search = VekJournalSearch::kAll) const {
    return Only<T>(FindLasts(object, search));
  }

  /// The information of the nearest item on the way back from `object`. The way leads through every kind of
  /// modification, and through a creation from one object of the same class.
  Info TrackObjectInfo(const VekGeometry& object) const;

  /// Compacts the journal: items lead straight from first origins to last results, without the objects that were
  /// both made and replaced, deleted or lost in between. Inactive items are dropped.
  void Tass();
  void Clear();

  /// A point in time, after which items can be taken back.
  enum class Mark : std::uint64_t {};
  static Mark Now();
  void DiscardSince(Mark mark);

  void Dump(VekNoxOutput& output) const;

 private:
  template <class T>
  static std::vector<T*> Only(const std::vector<VekGeometry*>& objects) {
    std::vector<T*> kept;
    for (VekGeometry* object : objects) {
      if (T* typed = dynamic_cast<T*>(object)) kept.push_back(typed);
    }
    return kept;
  }

  void Append(VekNoxJournalItem item);

  std::shared_ptr<vek::topology::JournalIndex> items_;
};
