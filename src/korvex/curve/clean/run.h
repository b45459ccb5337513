#pragma once

#include <optional>

#include "curve/clean/pass.h"

namespace korvex::clean {

/// The bodies that a run makes on its way, for the debug saves. Any may be null.
struct Stages {
  VekRef<VekBody> reduced;
  VekRef<VekBody> laid;
  VekRef<VekBody> on_shell;
  VekRef<VekBody> in_space;
};

/// What the operator keeps of a run, however that ended.
struct Outcome {
  VekRef<VekBody> result;
  std::optional<PassRecord> pass;
  VekCurvesImprovement::Deformation deformation;
  Stages stages;
};

/// Goes through the phases of a clean, and returns a `VekTopCleanCrvOperator::Status`.
int RunPhases(const Context& context, VekBody& input, VekNoxJournalList& journal, Outcome& outcome);

bool LiesOn(const VekBody& wire, const VekBody& shell);

}  // namespace korvex::clean
