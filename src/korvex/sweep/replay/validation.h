#pragma once

#include <vek/topology/fwd.h>

class VekNoxOutput;

namespace korvex::sweep {

struct Sweep;
struct VekFrFTopologicalSweepEnvSettings;

/// For the debug saves: shows the result of the recorded run beside that of its replay.
void SaveRecordedResult(Sweep& sweep, const VekBody* recorded, VekBody* replayed);
/// Makes the checks of the process that debug switches ask of a replay. Each one that fails writes a line.
bool ValidateProcessState(const VekFrFTopologicalSweepEnvSettings& env, VekNoxOutput& output);

}  // namespace korvex::sweep
