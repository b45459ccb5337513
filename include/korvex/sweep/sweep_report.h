#pragma once

#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <memory>

namespace korvex::sweep {
struct ReportData;
}

/// Writes the journal of a sweep: for each face and border edge of the result, the cells of the caller's guides and
/// profiles that it comes from.
///
/// The stages of a sweep fill three internal journals: the preparation (lay-down), which the caller gets as it is; the
/// prepro journal (clean, homogenization, clones, cuts); and the extruder's, which knows only the master guide and the
/// master profile. Without a journal of the caller's there are none of these, and every report does nothing.
class KORVEX_API VekFrFTopologicalSweepReport {
 public:
  enum InitialKind : int { kGuide = 1, kProfile = 2, kGuideOrProfile = 3 };

  /// Throws "TopOpInNull" for null top data.
  explicit VekFrFTopologicalSweepReport(const VekTopData* top_data);
  VekFrFTopologicalSweepReport(const VekFrFTopologicalSweepReport&) = delete;
  VekFrFTopologicalSweepReport& operator=(const VekFrFTopologicalSweepReport&) = delete;
  virtual ~VekFrFTopologicalSweepReport();

  /// From 0, the internal journals as they are, to 17; 1 at first.
  void SetReportVersion(int version);
  /// The journal to write into, in place of that of the top data: an operator has one for each run.
  void SetExternalReport(VekNoxJournalList* journal);

  VekNoxJournalList* GetPreparationReport();
  VekNoxJournalList* GetPreproReport();
  VekNoxJournalList* GetExtruderReport();
  /// While locked, what is reported below stays out of the prepro journal; the last unlock adds it.
  void LockPreproReport();
  void UnlockPreproReport();

  /// The bodies have the same edges, wire by wire; a shell stands for its borders. Throws 0x20001 when they do not.
  void ReportCloneBody(const VekBody* source, const VekBody* clone);
  /// `broken` has the edges of `source` whose entry in `kept_edges` is not 0. `cut_vertices` has, for each vertex of
  /// each wire of the source, null or the vertex that caused a cut there.
  void ReportCutBody(const VekBody* source, const VekBody* broken, const VekRawCollint* kept_edges,
                     const VekListPtrVekVertex* cut_vertices);
  /// The ends of the wire get the information 1 and 2, times the sign.
  void ReportOnImplicitProfile(VekBody* profile, int sign);
  void ReportOnImplicitSpine(VekBody* spine);
  /// The first of the caller's edges and end vertices that a prepared cell comes from; `cells` gets them all.
  VekCell* GetInitialCell(int kind, const VekCell* cell, VekListPtrVekCell* cells = nullptr);

  // What was swept. A list of numbers may be null or short: an orientation is then +1, a rank the position, a use 1.
  void SetInitialGuides(const VekListPtrVekBody& guides);
  void SetInitialProfiles(const VekListPtrVekBody& profiles);
  void SetFinalGuides(const VekListPtrVekBody& guides, const VekRawCollint* orientations, const VekRawCollint* ranks);
  void SetFinalProfiles(const VekListPtrVekBody& profiles, const VekRawCollint* orientations, const VekRawCollint* use);
  void SetFunctionalGuides(const VekListPtrVekBody& guides, const VekRawCollint* orientations);
  void SetMasterGuide(VekBody* guide, bool reverse_profile_order);
  void SetMasterProfile(VekBody* profile);
  void SetLoftCase(bool is_loft);
  /// The faces that limit the sweep at its start and its end; either may be null.
  void SetLimits(VekGeometry* const limits[2]);
  void SetResult(VekBody* result);

  /// Does nothing without a journal or a result. A cell that cannot be traced gets fewer origins.
  void BuildExternalReport();
  /// Whether the journal explains the result; true without a look unless forced or journal checking is on.
  bool Check(bool force);

 private:
  std::unique_ptr<korvex::sweep::ReportData> data_;
};

/// ReportCloneBody without a report: information numbers are read from `tracking` and the items go to `target`.
KORVEX_API void ReportCloneBodyInJournals(const VekNoxJournalList* tracking, VekNoxJournalList* target,
                                          const VekBody* source, const VekBody* clone, bool all_vertices,
                                          bool copy_information, bool allow_other_domain_count);
