#pragma once

#include <vek/geometry/factory.h>
#include <vek/topology/edge.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/oriented.h>

#include <vector>

namespace vek::modeling {

/// The edges of a wire or a loop, built on a sequence of curves.
class SpanChain {
 public:
  /// Checks the spans and settles their unknown orientations.
  SpanChain(VekGeoFactory& factory, std::vector<VekCurveSpan> spans);

  const std::vector<VekCurveSpan>& GetSpans() const { return spans_; }

  /// Whether the chain goes somewhere and comes back to within the resolution of its start.
  bool ReturnsToStart() const;

  /// Runs the chain the other way round, still beginning with its first curve.
  void ReverseCycle();

  /// One edge a span, or two for a single closed one, all with the sign +1.
  std::vector<VekOrientedEdge> MakeEdges(bool closed) const;

  /// Reports the edges that `MakeEdges` gave, and their vertices.
  void Report(VekNoxJournalList& journal, const std::vector<VekOrientedEdge>& edges) const;

 private:
  void Check(const VekCurveSpan& span, std::size_t index) const;
  void Orient(std::size_t index);

  VekGeoFactory& factory_;
  std::vector<VekCurveSpan> spans_;
};

}  // namespace vek::modeling
