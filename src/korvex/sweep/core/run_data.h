#pragma once

#include <korvex/host/call_backs.h>
#include <vek/base/text.h>

#include "sweep/core/arena.h"
#include "sweep/core/level_flags.h"
#include "sweep/core/sweep.h"
#include "sweep/extrusion/topology.h"
#include "sweep/geometry/frames.h"
#include "sweep/geometry/geometric_sweep_builder.h"
#include "sweep/geometry/implicit_bodies.h"
#include "sweep/geometry/spine.h"
#include "sweep/inputs/cleaning.h"
#include "sweep/inputs/cloning.h"
#include "sweep/inputs/curves.h"
#include "sweep/inputs/homogenizing.h"
#include "sweep/inputs/preprocessing.h"
#include "sweep/report/reporting.h"
#include "sweep/twist/fill_twist.h"
#include "sweep/twist/guide_cutter.h"
#include "sweep/twist/twisted_areas.h"

namespace korvex::sweep {

/// Everything that is computed from one definition of a sweep, by the stages in which it is computed. Each stage owns
/// what it makes, and does its work once, when a later stage or a query first needs it.
struct RunData {
  explicit RunData(Sweep& definition) : sweep(definition) {}
  RunData(const RunData&) = delete;
  RunData& operator=(const RunData&) = delete;

  bool IsWarningModeOn() const { return sweep.owner.GetWarningMode() == VekNoxWarning::kOn; }

  /// Adds to what the run has cost, counted in the sub-sweeps its passes tried; the analysis trace shows each addition.
  void AddRunComplexity(int cost) {
    run_complexity += cost;
    calls.TraceAnalysis(VekText("Run complexity + ", cost, " = ", run_complexity));
  }

  Sweep& sweep;
  VekGeoFactory& factory = sweep.factory;
  const Options& options = sweep.options;
  const Inputs& inputs = sweep.inputs;
  CallFrame& calls = sweep.calls;
  Diagnostics& diagnostics = sweep.diagnostics;
  const VekTopData top_data = sweep.owner.GetTopData().WithoutJournal();
  const LevelFlags levels{top_data.GetLevel()};
  const VekNoxWarning warning_mode = sweep.owner.GetWarningMode();  // The preparation warns only when asked to.
  bool has_run = false;
  int run_complexity = 0;

  Arena arena{factory, options.debug.keeps_intermediate_geometry};
  VekKorvexCallBacks call_backs;
  Reporting reporting{*this};
  Preprocessing preprocessing{*this};
  Cleaning cleaning{*this};
  Spine spine{*this};
  Homogenizing homogenizing{*this};
  Cloning cloning{*this};
  Curves curves{*this};
  Frames frames{*this};
  GeometricSweepBuilder geometry{*this};
  ImplicitBodies implicit_bodies{*this};
  TwistedAreas twisted_areas{*this};
  GuideCutter cutter{*this};
  FillTwist fill{*this};
  Topology topology{*this};
};

}  // namespace korvex::sweep
