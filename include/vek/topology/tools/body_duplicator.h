#pragma once

#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/topology/fwd.h>

#include <unordered_map>
#include <unordered_set>

class VekNoxJournalList;

/// Fills a body with an editable copy of another. It copies the marked cells and all that they bound, and shares the
/// rest; the body's own domains are always new. Copies keep their curves, surfaces and lying-on links, but no
/// attribute.
///
///     VekSmartBodyDuplicator duplicator(*copy, source, journal);
///     duplicator.Mark(edge);
///     duplicator.Run();
///     VekEdge* editable = duplicator.GetImage(edge);
class VEK_API VekSmartBodyDuplicator {
 public:
  /// The journal, if any, gets a modification for each copied face, edge and vertex.
  VekSmartBodyDuplicator(VekBody& target, const VekBody& source, VekNoxJournalList* journal = nullptr);
  ~VekSmartBodyDuplicator();

  /// A new, unfrozen body, claimed for the caller, that shares no cell with `source`.
  static VekBody* Duplicate(const VekBody& source, VekNoxJournalList* journal = nullptr);

  void Mark(const VekCell& cell) { marked_.insert(&cell); }
  /// Copies every cell, marked or not.
  void SetFullDuplication(bool full) { full_ = full; }
  void Run();

  /// What stands for a cell or domain of the source in the target: its copy, or itself when it is shared.
  template <class T>
  T* GetImage(const T& original) const {
    return static_cast<T*>(FindImage(original));
  }

 private:
  VekCell* FindImage(const VekCell& cell) const;
  VekDomain* FindImage(const VekDomain& domain) const;

  VekCell& Visit(VekCell& cell);
  bool MustCopy(VekCell& cell);
  VekCell& Copy(const VekCell& cell);
  VekDomain& Copy(const VekDomain& domain);
  void CopyLinks(const VekCell& original, VekCell& copy) const;

  VekRef<VekBody> target_;
  VekRef<const VekBody> source_;
  VekNoxJournalList* journal_;
  bool full_ = false;
  std::unordered_set<const VekCell*> marked_;
  std::unordered_map<const VekCell*, VekRef<VekCell>> cells_;
  std::unordered_map<const VekDomain*, VekRef<VekDomain>> domains_;
};
