#pragma once

#include <korvex/sweep/topological_sweep.h>
#include <vek/freeform/extrusion/sweep_solid_options.h>
#include <vek/geometry/factory.h>

#include <memory>
#include <vector>

#include "sweep/core/call_frame.h"
#include "sweep/core/env_settings.h"
#include "sweep/core/inputs.h"
#include "sweep/core/options.h"
#include "sweep/replay/recorder.h"
#include "sweep/report/debug_saves.h"
#include "sweep/report/diagnostics.h"

namespace korvex::sweep {

struct RunData;

/// What lasts as long as one sweep operator: its definition, and whatever it has handed to its caller.
///
/// All that is computed from the definition is in RunData, which is made on demand and dropped as a whole when the
/// definition changes. No prepared body or surface can therefore be stale.
struct Sweep {
  Sweep(VekFrFTopologicalSweep& owner, VekFrFTopologicalSweepType type, const VekListPtrVekGeometry& guides,
        const VekListPtrVekGeometry& profiles);
  Sweep(const Sweep&) = delete;
  Sweep& operator=(const Sweep&) = delete;
  ~Sweep();

  RunData& GetRunData();
  /// Null when nothing has been computed.
  RunData* PeekRunData() const { return run_data_.get(); }
  void PartialClear();

  /// The kernel's topological sweep. There is one for the operator's life, so that a caller can keep it and set it up.
  VekSweep2& GetInnerSweep();
  VekSweepSolidOptions& GetSolidOptions();
  /// The same, counting the call as one that a recording has to repeat.
  VekSweepSolidOptions& EditSolidOptions();

  /// Whether the solid options may be other than their defaults.
  bool IsThereSweep2Data() const { return inner_option_count != 0 || inner_sweep_given_out; }

  /// Keeps an object that the caller was shown for as long as the operator lives.
  template <class T>
  T* Lend(T* object) {
    if (object && (lent_.empty() || lent_.back().Get() != object)) lent_.emplace_back(object);
    return object;
  }

  /// Marks on the run's bar, as fractions of the whole run: the geometric sweep is made by the first, the surfaces are
  /// swept by the second, and the fill-twist pass runs from there to the end.
  static constexpr double kProgressGeometry = 0.2;
  static constexpr double kProgressSwept = 0.8;

  /// Tells the caller that a step of the run is done; the fraction is of the whole run.
  void SetProgress(double fraction) const;
  /// Tells the caller that `done` of the `total` steps of the stage that runs from `from` to `to` of the run are done.
  void SetProgress(double done, double total, double from, double to) const;

  VekFrFTopologicalSweep& owner;
  VekGeoFactory& factory;
  VekFrFTopologicalSweepEnvSettings& env = GetFrFTopologicalSweepEnvSettings();
  Options options{env};
  Inputs inputs;
  CallFrame calls{*this};
  Diagnostics diagnostics{*this};
  Recorder recorder{*this};
  DebugSaves saves{*this};

  void (*step_call_back)(void*) = nullptr;
  void* step_call_back_data = nullptr;
  int inner_option_count = 0;
  bool inner_sweep_given_out = false;
  bool sweep_checker_given_out = false;  // By the present run data.
  bool local_top_data_active = false;    // While a run reports to a journal of its own.
  int report_run_count = 0;              // Journals written over the operator's life.
  bool viewing_direction_breaks_computed = false;
  std::string debug_name_prefix;  // Tells the saves of a sweep that another one runs from those of its owner.

 private:
  std::vector<VekRef<const VekNoxRefCounted>> lent_;
  std::unique_ptr<VekSweep2> inner_sweep_;
  std::unique_ptr<RunData> run_data_;
  std::vector<std::unique_ptr<RunData>> lent_run_data_;  // Whose sweep checker the caller was given.
};

}  // namespace korvex::sweep
