#pragma once

#include <vek/base/configuration.h>

class VekNoxJournalList;

/// What a caller gives every topological operator: its configuration, and the journal to report to, if any.
/// It is a value that operators copy. It holds the configuration; the journal stays the caller's.
class VekTopData {
 public:
  /// The newest level and no journal.
  VekTopData() : configuration_(VekCreateSoftwareConfiguration()) {}
  explicit VekTopData(VekSoftwareConfiguration* configuration, VekNoxJournalList* journal = nullptr)
      : configuration_(configuration), journal_(journal) {}

  VekSoftwareConfiguration* GetSoftwareConfiguration() const { return configuration_; }
  void SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) { configuration_ = configuration; }
  /// The configuration's kernel level; the newest without one.
  short GetLevel() const { return GetNoxLevel(configuration_); }

  VekNoxJournalList* GetJournal() const { return journal_; }
  void SetJournal(VekNoxJournalList* journal) { journal_ = journal; }

  /// The same configuration, for a sub-operator that reports elsewhere or not at all.
  VekTopData WithJournal(VekNoxJournalList* journal) const { return VekTopData(configuration_, journal); }
  VekTopData WithoutJournal() const { return WithJournal(nullptr); }

 private:
  VekRef<VekSoftwareConfiguration> configuration_;
  VekNoxJournalList* journal_ = nullptr;
};
