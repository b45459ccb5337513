#pragma once

#include <vek/freeform/swept/sweep_settings.h>

namespace korvex::sweep {

struct RunData;

// What each kind of geometric sweep is given, from the prepared curves and the caller's laws and conditions.

VekCrvUnspecSweepInput MakeCrvUnspecInput(RunData& run);
VekBiRailSweepInput MakeBiRailInput(RunData& run);
VekCrvCrvSweepInput MakeCrvCrvInput(RunData& run);
VekCanonicProfileSweepInput MakeCanonicProfileInput(RunData& run);

}  // namespace korvex::sweep
