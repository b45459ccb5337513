#pragma once

// The record of one exact run of the silhouette operator: what its steps read and fill, in the order they do.

#include <vek/base/configuration.h>
#include <vek/base/status.h>
#include <vek/topology/journal/journal.h>

#include <memory>
#include <optional>
#include <vector>

#include "silhouette/body_guard.h"
#include "silhouette/exact/hidden_line_step.h"
#include "silhouette/exact/side_propagation.h"
#include "silhouette/failure_cause.h"
#include "silhouette/level_flags.h"
#include "silhouette/screen/screens.h"
#include "silhouette/silhouette_impl.h"
#include "silhouette/view.h"

namespace korvex::silhouette::exact {

// The record of one exact run: what the steps read and fill, in the order they do. A step that fails sets `status`;
// the later steps look at it, as they have their own ways on after a failure.
struct ExactRun {
  ExactRun(VekTopSilhouetteImpl& op_, VekGeoFactory& factory_, const VekTopData& top_data_, const FailureCause& cause_,
           SilhouetteSettings& settings_, SilhouetteRunState& state_, const std::vector<VekRef<const VekBody>>& inputs_)
      : op(op_),
        factory(factory_),
        top_data(top_data_),
        cause(cause_),
        settings(settings_),
        state(state_),
        inputs(inputs_),
        debug(VekTopSilhouetteImpl::GetSilhouetteDebug() != 0),
        journal(top_data_.GetJournal()),
        bodies(factory_, VekSilhBodyGuard::Removal::kSparingUsed, VekSilhBodyGuard::KeepsWhen(debug)),
        view(state_.view) {}

  VekTopSilhouetteImpl& op;
  VekGeoFactory& factory;
  const VekTopData& top_data;
  const FailureCause& cause;
  SilhouetteSettings& settings;
  SilhouetteRunState& state;
  const std::vector<VekRef<const VekBody>>& inputs;
  const bool debug;
  VekNoxJournalList* journal;
  VekStatus status = kVekOk;
  /// The working bodies that the run makes, which go when it ends unless the debug switch keeps them for inspection;
  /// the result is let go once made.
  VekSilhBodyGuard bodies;

  // Level and tolerances.
  VekRef<VekSoftwareConfiguration> configuration;
  int level = 8;
  LevelFlags levels;
  double resolution = 0;
  double projection_tolerance = 0;
  std::optional<SilhouetteScreens> screens;

  // View, screens and selection.
  ViewSetup& view;
  VekBody* plane_screen = nullptr;  ///< made of the caller's screen plane; removed at the end
  const VekBody* derived_screen = nullptr;
  const VekBody* screen_body = nullptr;
  int selection = 0;

  // The hidden-line body.
  HLRRunInput hlr_input;
  VekNoxJournalList split_journal;
  std::unique_ptr<VekSilhHLRStep> hlr_step;
  VekBody* hlr_3d = nullptr;

  // The working screen and the sides.
  VekBody* working = nullptr;
  bool working_is_derived = false;
  double scene_size = 0;
  VekBody* body_2d = nullptr;
  int unresolved = 0;
  SidePropagationRun sides_run;
  std::unique_ptr<VekSilhSidePropagation> sides;
  /// Where the edges left without a side come from, kept for the error before the attributes go.
  std::vector<VekRef<VekCell>> unsided_origins;

  // The output.
  VekBody* shadow = nullptr;
  VekBody* result = nullptr;

  /// Removes a working body now, unless the debug switch keeps them for inspection, and empties the pointer.
  void Remove(VekBody*& body) { bodies.Remove(body); }
  void Fail(const char* note) {
    FailureCause::Note(note);
    status = kVekFail;
  }
};

}  // namespace korvex::silhouette::exact
