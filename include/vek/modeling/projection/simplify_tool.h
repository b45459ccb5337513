#pragma once

#include <vek/topology/operator/top_operator.h>

#include <array>
#include <memory>
#include <vector>

/// How far a simplify tool may go.
struct VekSimplifyOptions {
  /// The shell that the wire lies on and must stay on, or null.
  const VekBody* support = nullptr;
  std::vector<VekCell*> fixed_cells = {};
  double deviation = 0;
  /// The largest kink to smooth, in degrees; 0 leaves it to the tool.
  double angle = 0;
  /// The curvature ratio to reach when the deviation is the resolution, and when it is a hundred times that. Outside
  /// (0, 1] only tangency is asked for.
  std::array<double, 2> curvature_ratios = {0, 0};
};

/// What a simplify tool made of a wire.
struct VekSimplifiedWire {
  /// Claimed for the caller, unless it is the input. Null when nothing could be made.
  VekBody* body = nullptr;
  double deformation = 0;
  /// For each edge of the input, in order, the edge that it became or null. Empty when the body is the input.
  std::vector<VekEdge*> edges = {};
  /// The vertices of the input that are kept, and what they became.
  std::vector<VekVertex*> input_vertices = {};
  std::vector<VekVertex*> result_vertices = {};
};

/// What projections and parallels call to smooth a wire and merge its edges before they work on it. They keep a clone.
class VEK_API VekSimplifyParallelTool : public VekTopOperator {
 public:
  VEK_META_CLASS(VekSimplifyParallelTool, VekTopOperator);

  /// The journal that `CleanWire` reports to, or null.
  virtual void SetOutputJournal(VekNoxJournalList* journal) = 0;
  virtual VekNoxJournalList* GetOutputJournal() const = 0;
  virtual std::unique_ptr<VekSimplifyParallelTool> Clone() const = 0;
  virtual VekSimplifiedWire CleanWire(VekBody* wire, const VekSimplifyOptions& options) = 0;

 protected:
  VekSimplifyParallelTool(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};
