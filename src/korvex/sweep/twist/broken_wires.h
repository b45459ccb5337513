#pragma once

#include <vek/math/interval.h>

#include "sweep/core/bodies.h"

namespace korvex::sweep {

struct RunData;

/// The spine and the guides, given a vertex each at the same ratios, so that they match edge for edge. A step is one
/// such set of edges; the steps count from 0 in the direction of the sweep.
class BrokenWires {
 public:
  /// The ratios are those of the first wire, and go from 0 to 1. With `reversed` the sweep runs against that wire.
  BrokenWires(RunData& run, const std::vector<VekBody*>& wires, bool reversed, std::vector<double> ratios);

  /// The ratios that each step covers.
  const std::vector<VekMathInterval>& GetSteps() const { return steps_; }
  bool IsClosed() const { return IsAClosedWire(wires_.front().broken); }

  /// What is left of one of the wires, with a wire for each run of kept steps; it runs as the given one does. `cutters`
  /// has, for the start of each step and the end of the last, null or the caller's vertex that asked for a cut there.
  /// `role` ends its debug name: "_Spine", "_Master" or nothing.
  VekBody& CreateCutBody(const VekBody& given, const std::vector<bool>& kept, const std::vector<VekVertex*>& cutters,
                         std::string_view role) const;
  /// A wire on the edges of some steps, in the direction of the sweep. It may run on through the closure.
  VekBody& CreatePiece(const VekBody& given, int first_step, int step_count) const;

 private:
  struct Wire {
    const VekBody* given;
    VekBody* broken;
    bool reversed;                       // Against the sweep.
    std::vector<VekOrientedEdge> edges;  // In its own order.
  };

  void Break(const std::vector<VekBody*>& wires, bool reversed, const std::vector<double>& ratios);
  void RequireEqualEdgeCounts() const;
  const Wire& Find(const VekBody& given) const;
  int FindOpening(const std::vector<bool>& kept) const;

  RunData& run_;
  std::vector<Wire> wires_;
  std::vector<VekMathInterval> steps_;
};

}  // namespace korvex::sweep
