#pragma once

class VekLaw;
class VekNoxOutput;

namespace korvex::sweep {

/// Prints a few values of a law. Those of a law in degrees are followed by their radians.
void DumpLawSampleValues(VekNoxOutput& output, const VekLaw& law, bool in_degrees = false);

}  // namespace korvex::sweep
