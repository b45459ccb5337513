/*
 * Prints a law for a dump: one value when the law is constant, else six samples spread evenly over
 * its limits.
 */
#include "sweep/core/law_dump.h"

#include <vek/base/output.h>
#include <vek/geometry/laws/law.h>
#include <vek/math/constants.h>

namespace korvex::sweep {

void DumpLawSampleValues(VekNoxOutput& output, const VekLaw& law, bool in_degrees) {
  constexpr int kSteps = 5;
  const auto sample = [&](int step) {
    // The cast keeps the division from truncating: step 2 asks for the fraction 0.4, not 0.
    const double value = law.Eval(law.GetLimits().At(static_cast<double>(step) / kSteps));
    return in_degrees ? VekText(value, " (", VekDegreesToRadians(value), " rad)") : VekText(value);
  };
  if (law.IsConstant()) {
    output << " (constant law, value=" << sample(0) << ")";
    return;
  }
  output << " (sample law values with step " << 1.0 / kSteps << ":";
  for (int step = 0; step <= kSteps; ++step) output << ' ' << sample(step);
  output << ")";
}

}  // namespace korvex::sweep
