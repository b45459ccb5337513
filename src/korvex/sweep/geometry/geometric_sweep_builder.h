#pragma once

#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/freeform/swept/sweep_checker.h>

#include <memory>

namespace korvex::sweep {

struct RunData;

/// Makes the kernel's geometric sweep of the kind that the inputs call for, and hands it the settings.
class GeometricSweepBuilder {
 public:
  explicit GeometricSweepBuilder(RunData& run) : run_(run) {}

  /// Takes the inputs as far as their composite curves.
  void GeometricalSweepObjectPreparation();
  /// Builds the geometric sweep of the kind that the inputs call for, if there is none yet, without handing it the
  /// settings.
  void Construct();
  /// Whether a geometric sweep has been built.
  bool Exists() const { return surface_ != nullptr; }
  /// The geometric sweep, built and parameterised on first use.
  VekGeneralizedSweepSurface& Get();
  /// Null when it is of another kind.
  template <class Kind>
  Kind* GetAs() {
    return dynamic_cast<Kind*>(&Get());
  }
  VekFrFSweepChecker& GetSweepChecker();
  bool HasSweepChecker() const { return checker_ != nullptr; }

  /// Wraps that the caller did not ask to detect, but a loft looks for, are only warned of.
  VekWrapDetection GetWrapDetection() const;

 private:
  std::unique_ptr<VekGeneralizedSweepSurface> GeometricalSweepObjectConstruction();
  void GeometricalSweepObjectParameterization(VekGeneralizedSweepSurface& surface);
  VekSweepSettings MakeSettings() const;
  void ActiveSolverEngine() const;
  void CheckSpine();

  RunData& run_;
  bool prepared_ = false;
  bool parameterised_ = false;
  std::unique_ptr<VekGeneralizedSweepSurface> surface_;
  std::unique_ptr<VekFrFSweepChecker> checker_;
};

}  // namespace korvex::sweep
