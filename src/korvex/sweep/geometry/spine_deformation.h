#pragma once

#include <vek/freeform/composite/composite_curve.h>

namespace korvex::sweep {

struct RunData;

/// The spine without its tiny gaps and kinks; the very same curve when it has none, or when they cannot be removed.
VekFrFCompositeCurveRef CCVDeformation(RunData& run, const VekFrFCompositeCurveRef& spine);

}  // namespace korvex::sweep
