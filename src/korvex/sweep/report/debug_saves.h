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

  /// Keeps a body for the saves of the working bodies; with a name, a copy of it as it is now.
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

  Sweep& sweep_;
  std::vector<VekRef<const VekBody>> bodies_to_save_;
};

}  // namespace korvex::sweep
