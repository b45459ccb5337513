/*
 * Turns a live sweep into the Record that a recording is written from. MakeRecord fills the inputs
 * first, then copies the options, the solid options, the events and the scale. The record is built
 * afresh, so its version stays at kRecordVersion and what is not set keeps its default.
 */
#include "sweep/replay/record.h"

#include <algorithm>

#include "sweep/core/sweep.h"

namespace korvex::sweep {
namespace {

// Condition and angle are taken as they are; the support is replaced by the body that the recorder
// gives for it.
Continuity MakeStreamable(Recorder& recorder, const Continuity& continuity) {
  return {continuity.condition, recorder.GetStreamableSupportBody(continuity.support), continuity.angle};
}

void RecordInputs(Sweep& sweep, Record& record) {
  const Inputs& inputs = sweep.inputs;
  record.type = inputs.type;
  for (const ProfileInput& profile : inputs.profiles) {
    record.profiles.push_back(profile.object);
    record.profile_continuities.push_back(MakeStreamable(sweep.recorder, profile.continuity));
    // A profile without an orientation is recorded as 1, which keeps this list as long as the list
    // of profiles.
    record.profile_orientations.push_back(profile.orientation.value_or(1));
  }
  record.guides = inputs.OrderGuidesByType();
  for (const Continuity& continuity : inputs.guide_continuities)
    record.guide_continuities.push_back(MakeStreamable(sweep.recorder, continuity));
  record.spine = inputs.spine;
  record.spine_is_implicit = inputs.spine_is_implicit;
  record.reference_element = inputs.reference_element;
  for (const LawInput& input : inputs.laws) record.laws.push_back({sweep.recorder.GetStreamableLaw(input), input.type});
  // Stable, so that laws of the same type keep the order in which they were given.
  std::ranges::stable_sort(record.laws, {}, &LawInput::type);  // Whatever the order of the calls that gave them.
  record.limiting_elements = inputs.limiting_elements;
  record.coupling_guides = inputs.coupling_guides;
  record.origin_guide = inputs.origin_guide;
  record.origin_guide_reference = inputs.origin_guide_reference;
  for (const AreaToEliminate& area : inputs.areas_to_eliminate) {
    record.cut_starts.push_back(area.start);
    record.cut_ends.push_back(area.end);
    if (area.fill_option) record.cut_fill_options.push_back(*area.fill_option);
  }
  // Without a solver the type stays kNone. A solver that gives no engine is recorded as kDebug,
  // and RecordLayout then visits no solver block.
  if (!inputs.solver) return;
  record.solver = inputs.solver->GetSweepSolverEngine();
  record.solver_type = record.solver ? Record::SolverType::kEngine : Record::SolverType::kDebug;
}

}  // namespace

Record MakeRecord(Sweep& sweep) {
  Record record;
  RecordInputs(sweep, record);
  // A copy, so the change to wrap_detection below does not reach the sweep itself.
  record.options = sweep.options;
  // What a loft's construction switched on by itself, it switches on again when replayed.
  if (record.options.twist.implicit_wrap_detection) record.options.twist.wrap_detection = false;
  // The coupling is recorded twice, here and within the options, because the layout has a place
  // for both.
  record.dummy_coupling = sweep.options.profile.coupling;
  record.forces_warning_mode = sweep.owner.GetWarningMode() == VekNoxWarning::kOn;

  const VekSweepSolidOptions& solid = sweep.GetSolidOptions();
  record.simplification = solid.simplification;
  record.automatic_direction_inversion = solid.automatic_direction_inversion;
  // Of the four slots, the third is the one of this version.
  if (sweep.IsThereSweep2Data())
    record.accesses[2] = {sweep.inner_sweep_given_out ? 1 : Record::kOptionsWithoutAccess, solid};

  // These are the recorded events, not the events_to_execute that a replay goes through.
  record.events = sweep.recorder.GetRecordedEvents();
  record.level = sweep.owner.GetLevel();
  record.scale = sweep.factory.GetScale();
  return record;
}

}  // namespace korvex::sweep
