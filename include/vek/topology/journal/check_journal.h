#pragma once

#include <vek/topology/fwd.h>
#include <vek/topology/journal/journal_input.h>
#include <vek/topology/operator/top_data.h>

#include <string>
#include <vector>

class VekNoxOutput;

/// Checks that a journal explains a result: each of its cells belongs to an input or is the result of an item, the
/// cells that it comes from belong to the inputs, and it is not reported replaced or deleted.
class VEK_API VekTopCheckJournal {
 public:
  /// Which cells of the result must be explained.
  enum class Cells {
    kBordering,  ///< Faces, free edges, edges and ends of wires, isolated vertices: those that a caller names.
    kAll,        ///< Every face, edge and vertex.
  };

  /// The journal is that of `top_data`.
  VekTopCheckJournal(const VekTopData& top_data, const VekBody* output);
  ~VekTopCheckJournal();

  /// Whether operators check their own journals. Off, unless the environment variable "NoxCheckJournal" is set.
  static bool CheckOn();
  static void SetCheckOn(bool on);

  void AddInputObject(const VekGeometry* object, VekTopCheckJournalType type = VekTopCheckJournalType::kSource);
  const VekBody* GetOutputBody() const { return output_; }

  /// One line of text for each fault.
  std::vector<std::string> FindFaults(Cells cells = Cells::kBordering) const;
  /// Whether there is no fault. Faults are written to `output`, by default the trace stream.
  bool Check(VekNoxOutput* output = nullptr) const;

 private:
  VekNoxJournalList* journal_;
  VekRef<const VekBody> output_;
  std::vector<VekJournalInput> inputs_;
};
