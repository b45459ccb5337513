#pragma once

#include <vek/freeform/extrusion/sweep_solid_options.h>
#include <vek/geometry/factory.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

/// Base of the operators that extrude a profile into a solid and may combine it with a trim body. It holds the solid
/// options that they share; a subclass applies them in its run and reports what the Boolean gave.
class VekTopExtrude : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopExtrude, VekTopOperator);

  /// Sweeps a strip of the two thicknesses (inside and outside, or left and right) along the profile.
  void SetThinSolidMode(unsigned char on, unsigned char neutral_fiber, const double thicknesses[2]) {
    if (!on) {
      options_.thin_solid.reset();
      return;
    }
    if (!thicknesses) VekThrowInput(VekKorvexInputError::kNullInput, {"SetThinSolidMode", "double"});
    options_.thin_solid = VekSweepThinSolid{neutral_fiber != 0, {thicknesses[0], thicknesses[1]}, {}};
  }
  /// Merges neighbouring faces that lie on one elementary surface.
  void SetSimplification(unsigned char on = 1) { options_.simplification = on != 0; }
  /// Faces that the Boolean leaves on one surface are not merged.
  void SetOldShapeRequested() { options_.old_shape = true; }
  /// `mode` 1 keeps, of the solids the Boolean adds or takes, those that hold the profile; with
  /// `automatic_direction_inversion` a limit that is not met one way is sought the other way.
  void SetRelimitationMode(short mode, short automatic_direction_inversion = 0) {
    options_.relimitation_mode = mode;
    options_.automatic_direction_inversion = automatic_direction_inversion != 0;
  }
  /// The matter is outside the profile, or on the right of an open one.
  void SetReversePolarity(unsigned char on = 1) { options_.reverse_polarity = on != 0; }
  /// A face whose borders cross is no longer an error.
  void UnsetCheckTopoTwist() { options_.check_topo_twist = false; }
  /// 1: a face made on a limit is journalled from the limiting face too.
  void SetJournalMode(short mode) { options_.relim_journal_mode = mode; }

  /// The Boolean result kept beside the extrusion by the last run, claimed for the caller; otherwise null.
  VekBody* GetBooleanResult() { return Factory().Claim(boolean_result_.Get()); }
  /// How that body came from the extrusion and the trim body; null without it.
  const VekNoxJournalList* GetBooleanJournal() const { return boolean_journal_.get(); }
  /// Whether the last run's Boolean left the trim body as it was: the result has the trim body's very faces.
  bool IsResultInvariant() const { return result_invariant_; }

  /// Whether the last run met a limit only when it sought it against the direction it was given.
  virtual bool GetAxisWasAutoInverted() = 0;
  /// What an end of the last run was cut on (0 start, 1 end): a limiting surface or face widened across the solid
  /// and claimed for the caller, or the limiting body itself. Null for an offset or an end without a limit.
  virtual VekBody* GetExtrapolatedLimitBody(int end) = 0;

 protected:
  VekTopExtrude(VekGeoFactory& factory, const VekTopData& top_data) : VekTopOperator(factory, top_data) {}

  VekSweepSolidOptions& ExtrudeOptions() { return options_; }
  const VekSweepSolidOptions& ExtrudeOptions() const { return options_; }
  /// For a run: what its Boolean gave, and whether that left the trim body as it was.
  void SetBooleanOutcome(VekBody* result, std::unique_ptr<VekNoxJournalList> journal, bool invariant) {
    boolean_result_ = result;
    boolean_journal_ = std::move(journal);
    result_invariant_ = invariant;
  }

 private:
  VekSweepSolidOptions options_;
  VekRef<VekBody> boolean_result_;
  std::unique_ptr<VekNoxJournalList> boolean_journal_;
  bool result_invariant_ = false;
};
