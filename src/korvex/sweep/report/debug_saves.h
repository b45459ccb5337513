#pragma once

#include <vek/base/error.h>

#include <string_view>

#include "sweep/core/bodies.h"

namespace korvex::sweep {

struct Sweep;

bool IsSweepAndLoftDebugActive();

/// Writes the bodies of a sweep to model files while the debug save "SweepAndLoft" is on, and does nothing otherwise.
/// No save throws or changes the sweep.
class DebugSaves {
 public:
  enum class Moment { kDestruction, kErrorExit, kRun, kValidation };

  explicit DebugSaves(Sweep& sweep) : sweep_(sweep) {}

  /// Keeps a body for the saves of the working bodies; with a name, a copy of it as it is now. Whether the saves are
  /// on or not, the body's domains are also gathered in a new body of the factory, named after it, which lives as long
  /// as the sweep: a later edit of the body does not take them away from what is shown of the run.
  void AddExternalBodyToSave(const VekBody* body, std::string_view name_of_copy = {});

  void SaveInput() const;
  void SaveOutput(VekBody* result) const;
  /// Only when there is an error or a warning to show.
  void SaveDiagnosisAid(const VekError* error, VekBody* result) const;
  void SaveWorkingBodies(Moment moment, VekBody* result) const;

 private:
  using List = std::vector<const VekBody*>;

  List ListInputs() const;
  void AddWarningBodies(List& bodies) const;
  void SaveSafe(std::string_view name, const List& bodies) const;
  void SaveAtScale1(std::string_view name, const List& bodies) const;
  void DuplicateForSave(const VekBody& body);

  Sweep& sweep_;
  std::vector<VekRef<const VekBody>> bodies_to_save_;
  std::vector<VekRef<VekBody>> duplicates_;  ///< released, and so deleted, with the sweep
};

}  // namespace korvex::sweep
