#pragma once

#include <unordered_map>
#include <vector>

#include "modeling/analysis/fault_list.h"

namespace vek::modeling {

/// The points of each edge's curve at which its p-curves are compared, evaluated once for all the faces along it.
class EdgeSamples {
 public:
  struct Samples {
    std::vector<double> params;  ///< in the edge curve's parameter, increasing
    std::vector<VekMathPoint> points;
  };

  /// Those of an edge that has its curve.
  const Samples& Of(const VekEdge& edge);

 private:
  std::unordered_map<const VekEdge*, Samples> samples_;  ///< looked up only, never walked
};

/// Checks how the loops of a face of `body` lie on its surface. The face is known to have closed loops of complete
/// edges. `samples` serves every face of the body.
void CheckFaceGeometry(const VekFace& face, const VekBody& body, double max_gap, FaultList& faults,
                       EdgeSamples& samples);

}  // namespace vek::modeling
