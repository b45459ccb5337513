#pragma once

#include <vek/topology/fwd.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_data.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "sweep/twist/fill_borders.h"

class VekNoxOutput;

namespace korvex::sweep {

struct RunData;

namespace refill {

/// The journals of the fill pass: where the fills and the sewing report, and how a kept fill's cells are reported as
/// made from what the caller gave.
class FillJournal {
 public:
  /// Opens the journals of the pass; at older levels, reports the `borders` as clones of the profile.
  FillJournal(RunData& run, const std::vector<Border>& borders, int group_size);

  /// Collects the report of every fill kept, at the newer levels; null at older ones.
  VekNoxJournalList* GetPassJournal() const { return pass_journal_.get(); }
  /// What the sewing, and at older levels the fills, report with.
  const VekTopData& GetWorking() const { return *working_; }
  /// Where the tangency guides and spines of the fills are reported as made from the master guide's piece.
  VekNoxJournalList* GetGuideJournal() const { return guide_journal_; }

  /// The fill's faces and borders, reported as made from what the caller gave. The fill's own journal names the
  /// sub-sweep's inputs as origins; the preprocessing journal leads from those (a guide or spine made from a piece of
  /// the master guide, a piece cut from it, a border cloned from the profile) back to the prepared inputs, whose
  /// initial cells the sweep's report knows. So both are copied into one work journal, and each cell's first objects
  /// there are followed to the initial cells.
  void Report(const VekBody& fill, const VekNoxJournalList& attempt) const;

  /// A border of a kept shell stands for the section of the sweep there, which the fill starts from: so that the fill's
  /// cells lead back to the profile, as those of a section do, it is reported as a clone of the profile in the journal
  /// that the fill's report walks. A section made for a stretch at an end of the guide is reported when it is made.
  void ReportBorderAsSection(const Border& border);

  /// With the journal dump on, the pass journal before and after its compaction, and the run's journal after the fills
  /// and after its own compaction. Nothing is compacted when the sewing failed.
  void CloseJournals() const;

 private:
  /// The journal that the run reports to. The fill runs inside the run, so it reaches it through the run's own top
  /// data rather than through the operator's accessor, which may refuse it then.
  VekNoxJournalList* RunJournal() const;
  /// The journals of a fill are dumped on the trace output when NOXDUMPJOURNAL is set.
  static bool DumpsJournals();
  static void DumpJournal(VekNoxOutput& out, const char* title, const VekNoxJournalList* journal);

  void Open(const std::vector<Border>& borders);

  RunData& run_;
  int group_size_;
  /// Nested in the run's journal, which shares its items.
  std::unique_ptr<VekNoxJournalList> pass_journal_;
  std::optional<VekTopData> working_;
  VekNoxJournalList* guide_journal_ = nullptr;
  std::set<const VekBody*> sections_reported_;
};

}  // namespace refill
}  // namespace korvex::sweep
