#pragma once

#include <vek/base/counted.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

#include <vector>

class VekNoxJournalList;

/// Tidies a journal so that it speaks only of the cells of an operation's inputs and of its result.
class VEK_API VekTopJournalTools {
 public:
  VekTopJournalTools(VekNoxJournalList& journal, const VekBody& result);
  ~VekTopJournalTools();

  /// Null is ignored.
  void AddInputBody(const VekBody* body);

  /// Replaces each origin that is a cell of no input and of no result by the input cells that it comes from or, failing
  /// those, lies on. One that has neither is forgotten.
  void ReplaceOperandes();
  /// Forgets the origins that are not in the inputs, and drops the items that this leaves without origin.
  void ForgetOrdersWithCellsNotInInputBodies();
  /// Compacts the journal as if every cell that it makes, and that is not in the result, had been deleted.
  void TrimJournal();
  /// Reports each cell of the result that is neither in an input nor in the journal as created: from the input cells
  /// that it lies on, or from nothing.
  void CorrectOutputs();

  /// Whether the object is the body, or one of its domains or cells.
  static bool IsInBody(const VekGeometry& object, const VekBody& body);
  /// Moves all items to the end of another journal.
  static void MoveItemJournal(VekNoxJournalList& from, VekNoxJournalList& to);

 private:
  bool IsInput(const VekGeometry* object) const;
  std::vector<const VekGeometry*> InputsBehind(const VekCell& cell) const;
  std::vector<const VekGeometry*> InputsUnder(const VekCell& cell) const;

  VekNoxJournalList& journal_;
  VekRef<const VekBody> result_;
  std::vector<VekRef<const VekBody>> inputs_;
};

/// Reports the deletion of the faces, edges and vertices of `body`, but for those that `kept` shares.
VEK_API void DeleteBodyInJourn(VekNoxJournalList& journal, const VekBody& body, const VekBody* kept = nullptr);
