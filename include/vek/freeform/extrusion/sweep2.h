#pragma once

#include <vek/freeform/extrusion/sweep_solid_options.h>
#include <vek/math/box.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_operator.h>

#include <optional>
#include <vector>

class VekExtruder;

/// A topological sweep: a face for each pair of a profile edge and a centre edge, on the geometry that an extruder
/// gives.
///
/// The result has a domain for each pair of a centre wire and a profile domain, centre wire by centre wire; a face
/// profile gives a solid with caps. The journal leads to a face from (centre edge, profile edge), to a section edge
/// from (centre vertex, profile edge), to a rail edge from (centre edge, profile vertex), to a vertex from (centre
/// vertex, profile vertex), and to a cap from a centre vertex and the profile's cells, with the information 1 or 2.
class VEK_API VekSweep : public VekTopOperator {
 public:
  VEK_META_CLASS(VekSweep, VekTopOperator);

  /// The extruder stays the caller's, and is used only during a run.
  void SetOperands(const VekBody* profile, const VekBody* center, VekExtruder* extruder);
  VekSweepSolidOptions& GetOptions() { return options_; }
  const VekSweepSolidOptions& GetOptions() const { return options_; }

  /// With `both_results`, the Boolean of the last run, claimed for the caller; otherwise null.
  VekBody* GetBooleanResult();
  /// How that body came from the sweep and the trim body.
  const VekNoxJournalList& GetBooleanJournal() const { return boolean_journal_; }
  /// After a run that failed at corners of the centre: those vertices.
  const std::vector<VekRef<VekVertex>>& GetAllExtrudedCellsInError() const { return vertices_in_error_; }
  /// Whether the last run met a limit only when it sought it against the direction it was given.
  bool GetAxisWasAutoInverted() const { return axis_auto_inverted_; }
  /// What an end of the last run's sweep was cut on: a limiting surface or lone face as a new skin wide enough to cut
  /// right across the sweep, claimed for the caller; a limiting body as it is, which stays its owner's. Null for an
  /// offset, an end without a limit, or before a run.
  VekBody* GetExtrapolatedLimitBody(VekSweepLimitId end);

 protected:
  VekSweep(VekGeoFactory& factory, const VekTopData& top_data);
  ~VekSweep() override;

  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> profile_;
  VekRef<const VekBody> center_;
  VekExtruder* extruder_ = nullptr;
  VekSweepSolidOptions options_;
  VekRef<VekBody> boolean_result_;
  VekNoxJournalList boolean_journal_;
  std::vector<VekRef<VekVertex>> vertices_in_error_;
  std::optional<VekMathBox> swept_box_;  ///< Of the last run's sweep, before any Boolean.
  bool axis_auto_inverted_ = false;
};

/// The sweep behind the free-form sweeps. It can be given its operands later, and run many times.
class VEK_API VekSweep2 final : public VekSweep {
 public:
  VEK_META_CLASS(VekSweep2, VekSweep);

  VekSweep2(VekGeoFactory& factory, const VekTopData& top_data, const VekBody* profile = nullptr,
            const VekBody* center = nullptr, VekExtruder* extruder = nullptr);
  ~VekSweep2() override;
};

/// The sweep of an operator that has its surfaces already.
class VEK_API VekSweepDef final : public VekSweep {
 public:
  VEK_META_CLASS(VekSweepDef, VekSweep);

  VekSweepDef(VekGeoFactory& factory, const VekTopData& top_data, const VekBody* profile, const VekBody* center,
              VekExtruder* extruder);
  ~VekSweepDef() override;
};
