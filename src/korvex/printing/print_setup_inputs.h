#pragma once

#include "printing/print_setup_definition.h"

/// The checks of what a caller gave, before a run uses it. They read the definition alone.
class VekPrintSetupInputs {
 public:
  explicit VekPrintSetupInputs(const VekPrintSetupDefinition& definition) : definition_(definition) {}

  /// The failures found in the exact parts' bodies, which the orientation pass cannot take; 0 when there is none.
  int CheckParts() const;
  /// Refuses, with a keyed input error, what a run of the current target cannot use.
  void CheckRunInputs() const;

 private:
  void CheckPartGeometry(int index) const;

  const VekPrintSetupDefinition& definition_;
};
