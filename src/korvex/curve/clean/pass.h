#pragma once

#include <optional>

#include "curve/clean/descendance.h"

namespace korvex::clean {

/// What one pass of the clean made of a wire.
struct PassRecord {
  VekRef<const VekWire> input;
  VekRef<VekBody> result;
  Descendance descendance;
  VekCurvesImprovement::Deformation deformation;
};

/// Improves the curves of the wire, makes a wire of them and, if the options say so, lays that on the shell. It throws
/// when the wire cannot be read; any later failure is traced, and gives nothing.
std::optional<PassRecord> RunPass(const Context& context, VekWire& wire, const FixedCells& fixed,
                                  VekNoxJournalList& journal);

}  // namespace korvex::clean
