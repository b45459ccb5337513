#pragma once

#include "curve/clean/context.h"

namespace korvex::clean {

/// The wire cleaned a second time, freely in space.
struct Twin {
  int status = 0;
  VekBody* body = nullptr;
  VekCurvesImprovement::Deformation deformation;
};

/// Runs a clean with the same thresholds, without shell and with priority to the deformation.
Twin CleanIn3D(const Context& context, VekBody& wire, VekNoxJournalList& journal);

/// One of the two results of a hybrid clean, and the journal that leads to it from the wire that both were made of.
struct HybridHalf {
  const VekWire& wire;
  VekNoxJournalList& journal;
};

enum class HybridStatus { kDone = 0, kClosuresDiffer = 5, kMergeFailed = 7 };

struct HybridResult {
  HybridStatus status = HybridStatus::kDone;
  VekBody* body = nullptr;
};

/// Cuts each half where the other has a vertex, and makes a wire whose edges carry a piece of both, that in space being
/// the reference. The journal of the half on the shell is led on to that wire.
HybridResult BuildHybridResult(const Context& context, const VekWire& origin, const HybridHalf& in_space,
                               const HybridHalf& on_shell);

}  // namespace korvex::clean
