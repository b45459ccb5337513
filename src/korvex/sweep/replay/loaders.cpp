/*
 * Loads a recorded sweep from a stream under any of the registered loader names. Load takes the
 * common input first, then the record, and rebuilds the sweep from both before it hands the
 * operator over. The macro at the end defines one loader for each name, and the names differ in
 * the calling context alone.
 */
#include <vek/base/output.h>
#include <vek/topology/replay/loader.h>

#include "sweep/replay/record_replay.h"
#include "sweep/replay/record_stream.h"

namespace korvex::sweep {
namespace {

// Reports the error id and rethrows with a bare throw, which passes on the original exception
// object, so the caller still sees the same error.
VekLoadedInput LoadCommonInput(VekNoxStream& stream) {
  try {
    return VekTopOperator::LoadInOutput(stream);
  } catch (const VekException& caught) {
    VekNoxOutput::GetOut() << " Error in VekLoadFrFTopologicalSweep VekTopOperator::LoadInOutput "
                           << caught.Error().GetId() << '\n';
    throw;
  }
}

VekNoxOperator* Load(VekNoxStream& stream, short version, CallingContext context) {
  return VekLoadOrNull(stream, [&]() -> VekNoxOperator* {
    // Must come before ReadRecord: the stream is read in sequence, and the record needs the
    // factory that this input brings.
    const VekLoadedInput input = LoadCommonInput(stream);
    if (GetFrFTopologicalSweepEnvSettings().illegal_replay)
      stream.Reject("NoxSweepIllegalReplayQHT forbids the replay of sweeps");
    std::optional<Record> record = ReadRecord(stream, *input.factory, version);
    auto sweep =
        record ? RebuildSweep(*input.factory, input.top_data, *record, input.scale_manager->GetScaleRatio()) : nullptr;
    // Null either because there was no record or because the rebuild gave none; both end the load
    // with null.
    if (!sweep) {
      VekNoxnull();
      return nullptr;
    }
    // Set before the move below, after which this pointer is empty.
    sweep->GetSweep().calls.context = context;
    return input.HandOver(std::move(sweep));
  });
}

}  // namespace
}  // namespace korvex::sweep

#define KORVEX_SWEEP_LOADER(Id, Context) \
  VEK_LOADER(Id) { return korvex::sweep::Load(stream, version, korvex::sweep::CallingContext::Context); }

KORVEX_SWEEP_LOADER(FrFTopologicalSweep, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepBirail, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepBlend, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepCanonicProfile, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepCircle, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepConic, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepFill, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepHDXLevel, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepInterpolation, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepLevel1Call, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepLoft, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepPublic, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepSegment, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepUnspec, kReplayLoad)
KORVEX_SWEEP_LOADER(TopSweep, kReplayLoad)
KORVEX_SWEEP_LOADER(FrFTopologicalSweepEvents, kEventsReplay)
