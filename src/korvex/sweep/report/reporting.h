#pragma once

#include <korvex/sweep/sweep_report.h>

#include "sweep/core/bodies.h"

namespace korvex::sweep {

struct RunData;

/// The versions of the report's rules at which the sweep itself behaves differently.
enum class ReportLevel : int {
  kOldJournal = 0,
  kFirst = 1,
  kOrderedGuides = 2,
  kAllVertexOrigins = 3,
  kFunctionalGuides = 7,
  kDegenerateEdges = 8,
  kIntermediateProfiles = 11,
  kLimitFaces = 16,
  kNewest = 17,
};

/// Owns the report, chooses its version, and tells it at the end of a run what was swept.
class Reporting {
 public:
  explicit Reporting(RunData& run);

  VekFrFTopologicalSweepReport& GetReport() { return report_; }
  bool HasLevel(ReportLevel level) const { return level_ >= static_cast<int>(level); }
  bool GetOldJournalModeToApply() const;
  int ComputeReporterVersion() const { return GetOldJournalModeToApply() ? 0 : std::max(level_, 1); }

  /// Writes the caller's journal for `result`, and checks it when journal checking is on.
  void RunAndCheckReport(VekBody& result);
  /// Whether the run's data are to go as soon as the result is made, as an old journal asks.
  bool ReleasesRunDataAfterRun() const { return releases_run_data_; }

 private:
  int ChooseLevel() const;
  /// The indices of the guides that bound the result, in the order in which the report takes them.
  std::vector<int> ChooseGuides() const;
  /// Returns the caller's bodies for the functional guides that were declared.
  Bodies DeclareFunctionalGuides();
  void DeclareGuides();
  void DeclareProfiles();
  void DeclareLimits();
  bool IsBiRailReversed() const;
  /// Whether the caller was given an object of the run's, or the run goes on to fill twists.
  bool HandsOutRunObjects() const;

  RunData& run_;
  int level_;
  bool releases_run_data_ = false;
  VekFrFTopologicalSweepReport report_;
};

}  // namespace korvex::sweep
