#pragma once

#include <korvex/printing/print_setup.h>

/// The observer that a replay of an interactive run gives the operator: it stops the job once a solution is dense
/// enough.
class VekPrintSetupReplayObserver final : public VekPrintSetupObserver {
 public:
  VekPrintSetupReplayObserver(VekPrintSetup& setup, double stop_density) : setup_(setup), stop_density_(stop_density) {}

  void OnProgress(double) override {}
  void OnNewSolution() override {
    last_density_ = setup_.GetDensity();
    if (last_density_ >= stop_density_) setup_.DetachObserver();
  }

  double GetStopDensity() const { return stop_density_; }
  double GetLastDensity() const { return last_density_; }

 private:
  VekPrintSetup& setup_;
  double stop_density_;
  double last_density_ = 0;
};
