#include "sweep/replay/validation.h"

#include <vek/base/configuration.h>
#include <vek/base/output.h>
#include <vek/topology/replay/replay.h>

#include "sweep/core/sweep.h"

namespace korvex::sweep {

void SaveRecordedResult(Sweep& sweep, const VekBody* recorded, VekBody* replayed) {
  if (!recorded) return;
  sweep.saves.AddExternalBodyToSave(recorded, recorded->GetName() + "_NoxReplayReferenceResult");
  sweep.saves.SaveWorkingBodies(DebugSaves::Moment::kValidation, replayed);
}

bool ValidateProcessState(const VekFrFTopologicalSweepEnvSettings& env, VekNoxOutput& output) {
  const int open =
      env.validates_open_configurations ? VekSoftwareConfiguration::CountOpen() - 1 : 0;  // One is the sweep's.
  if (open > 0) output << "Validate output KO because number of open configurations=" << open << '\n';
  const int catches = env.validates_unsecured_catches ? VekCountUnsecuredCatches() : 0;
  if (catches > 0) {
    output << "Validate output KO because number of unsecured catches=" << catches
           << " (to debug with breakpoint in veknoxcatchunsecured())\n";
  }
  return open <= 0 && catches == 0;
}

}  // namespace korvex::sweep
