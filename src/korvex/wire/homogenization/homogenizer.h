#pragma once

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// The state of the operator: what was set up, and what the last run made of it.
class Homogenizer {
 public:
  Workspace setup;
  std::optional<Workspace> outcome;
  /// Met in reading the wires, and not yet thrown.
  VekRef<VekError> pending_error;
  bool guides_failed = false;
  std::vector<VekRef<VekLaw>> coupling_laws;
  /// Where the sections were found along the spine when they were arranged.
  std::vector<std::optional<double>> section_ws;

  /// Keeps an error instead of throwing it.
  void ReadWires();
  /// Runs the phases on a copy of the set-up. A failure leaves the journal as it was.
  void Run();

  Workspace& GetLatest() { return outcome ? *outcome : setup; }
  /// One for each wire; null before a run.
  std::vector<VekBody*> GetResults() const;
};

}  // namespace korvex::homogenization
