#pragma once

#include <vek/base/stream.h>
#include <vek/base/text.h>
#include <vek/topology/replay/loader.h>

#include <cstdint>

namespace korvex::unfold {

/// Reads how many of the recorded inputs, which were read before the operator's own fields, a list of faces or edges
/// takes. It is checked against those inputs: a count of items that still follow is checked against the bytes left
/// instead, which would refuse any list longer than the few settings written after it.
inline int ReadInputCount(VekNoxStream& stream, const VekLoadedInput& input, const char* label) {
  const std::int32_t count = stream.ReadLong(label);
  if (count < 0 || count > input.inputs.Size()) {
    stream.Reject(VekText(label, " counts ", count, " of ", input.inputs.Size(), " recorded inputs"));
  }
  return count;
}

}  // namespace korvex::unfold
