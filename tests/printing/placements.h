#pragma once

#include <korvex/nesting/nesting_job_launcher.h>
#include <korvex/printing/print_setup.h>
#include <vek/math/transformation.h>

#include <chrono>
#include <vector>

/// What a run placed: a transformation and a tray status for each instance.
struct Placed {
  std::vector<VekMathTransformation> transformations;
  std::vector<int> status;
};

inline Placed ReadPlaced(const VekPrintSetup& op) {
  VekListValVekMathTransformation list;
  op.GetTransformations(list);
  VekRawCollint status;
  op.GetTrayStatus(status);
  return {list.Items(), status.Items()};
}

/// Waits, up to two minutes, until no nesting worker is left running.
inline bool WaitForWorkers() { return VekAwaitNestingWorkers(std::chrono::minutes(2)); }
