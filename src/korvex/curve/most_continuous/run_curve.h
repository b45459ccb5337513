#pragma once

#include <vek/topology/edge.h>

#include <vector>

namespace korvex::curve {

/// Why a wire is not reduced.
enum class ReductionStatus {
  kDone = 0,
  kKernelError = 1,
  kEndsDoNotComeBack = 501,
  kEmptyRange = 502,
  kWrongDomain = 902,
  kRunLeftOpen = 924,
  kPiecesDoNotJoin = 927,
  kClassifierFailed = 5001,
};

/// Consecutive edges of a wire that share a p-curve on each shell.
struct EdgeRun {
  std::vector<VekOrientedEdge> edges;
  VekPCurve* first = nullptr;
  VekPCurve* second = nullptr;  ///< null with one shell
};

/// The stretch of one curve that can stand for a whole run. With one shell the curve is the p-curve. With two it is
/// the intersection curve that the run lies on, or else a new, claimed merged curve of both p-curves.
ReductionStatus FindRunCurve(const EdgeRun& run, short level, VekCurveSpan& span);

}  // namespace korvex::curve
