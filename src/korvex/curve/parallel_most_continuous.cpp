/*
 * Builds a parallel operator for the given wires and fits it with a simplify tool made from the
 * operator's own factory and data.
 */
#include <korvex/curve/parallel_most_continuous.h>

#include <korvex/curve/simplify_parallel_tool.h>

VekTopParallel* VekCreateTopParallelMostContinuous(const VekExtrapolParallelTool* tool, VekBody* wires) {
  if (!tool || !wires) {
    VekNoxnull();
    return nullptr;
  }
  std::unique_ptr<VekTopParallel> parallel = CreateNONL1Parallel(*tool, *wires);
  const std::unique_ptr<VekSimplifyParallelTool> simplify_tool(
      CreateSimplifyParallelTool(parallel->GetFactory(), &parallel->GetTopData()));
  parallel->SetSimplifyTool(*simplify_tool);
  // From here on the caller owns the operator.
  return parallel.release();
}
