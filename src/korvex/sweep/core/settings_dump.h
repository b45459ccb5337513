#pragma once

class VekNoxOutput;

namespace korvex::sweep {

struct Sweep;

/// Prints the inputs and the options of a sweep.
void DumpInternal(Sweep& sweep, VekNoxOutput& output);

}  // namespace korvex::sweep
