/*
 * Picks the operator id of a sweep from its inputs, options and calling context. The id normally
 * follows the kind of sweep. A name kept by the replay record can replace it, but only with one of
 * the broader ids that applies to this sweep.
 */
#include "sweep/core/operator_id.h"

#include <korvex/services/operator_ids.h>
#include <vek/topology/replay/replay.h>

#include "sweep/core/sweep.h"

namespace korvex::sweep {
namespace {

using Id = VekKorvexOperatorId;

Id IdOfKind(const Inputs& inputs) {
  switch (inputs.type) {
    case kVekSweepSegment:
      return Id::kFrFTopologicalSweepSegment;
    case kVekSweepCircle:
      return Id::kFrFTopologicalSweepCircle;
    case kVekSweepConic:
      return Id::kFrFTopologicalSweepConic;
    case kVekSweepInterpolation:
      return Id::kFrFTopologicalSweepInterpolation;
    case kVekSweepBlend:
      return Id::kFrFTopologicalSweepBlend;
    default:
      // The loft test comes first, so the guide count decides only for what is no loft.
      if (inputs.IsALoftCase()) return Id::kFrFTopologicalSweepLoft;
      return inputs.IsABiRailCase() ? Id::kFrFTopologicalSweepBirail : Id::kFrFTopologicalSweepUnspec;
  }
}

}  // namespace

const VekString& ChooseOperatorId(const Sweep& sweep) {
  const std::string* kept = VekNoxReplayRecord::GetKeepName();
  const std::pair<Id, bool> broader_ids[] = {
      {Id::kFrFTopologicalSweep, true},
      {Id::kFrFTopologicalSweepPublic, true},
      {Id::kFrFTopologicalSweepLevel1Call, true},
      {Id::kFrFTopologicalSweepEvents, true},
      {Id::kFrFTopologicalSweepHDXLevel, sweep.owner.GetLevel() == GetHDXNoxLevel()},
      {Id::kFrFTopologicalSweepCanonicProfile, sweep.inputs.HasComputedSection()},
      {Id::kFrFTopologicalSweepFill, sweep.options.twist.fill != 0},
      {Id::kTopSweep, sweep.calls.context == CallingContext::kPartDesign},
  };
  // Without a kept name, or with one that no applicable entry bears, the loop falls through to the
  // id of the kind.
  for (const auto& [id, applies] : broader_ids) {
    if (kept && applies && *kept == *VekGetOperatorId(id)) return *VekGetOperatorId(id);
  }
  return *VekGetOperatorId(IdOfKind(sweep.inputs));
}

}  // namespace korvex::sweep
