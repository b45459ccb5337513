#pragma once

#include <vector>

#include "curve/clean/extraction.h"

namespace korvex::clean {

/// What became of one cell.
struct Descent {
  enum class Type { kUndefined = -1, kDeleted = 1, kAlone = 2, kMerged = 3 };

  bool Survives() const { return type == Type::kAlone || type == Type::kMerged; }

  Type type = Type::kUndefined;
  int index = -1;  ///< the rank of the result cell in its wire
};

/// What became of the cells of a wire of n edges. Both lists go by rank, from 0 to n; there is no edge 0.
struct Descendance {
  /// All undefined.
  explicit Descendance(int edge_count) : edges(edge_count + 1), vertices(edge_count + 1) {}

  std::vector<Descent> edges;
  std::vector<Descent> vertices;
};

/// Throws "TopOpIntCleanCrvCurveDescendance_ERR_6503" unless the maps of the improvement fit its input and output.
void AnalyzeCurveDescendance(const Context& context, const Extraction& extraction,
                             const VekCurvesImprovement::Result& cleaned);

/// The descendance that the maps give, where each cleaned curve made one edge.
Descendance FollowCurveMaps(const VekWire& wire, const Extraction& extraction,
                            const VekCurvesImprovement::Result& cleaned);
/// That of a closed wire that became one curve under two edges.
Descendance HalveClosedWire(int edge_count);
/// That of the C3 mode, in which the edges are deleted if they all went into one curve, and all else is undefined.
Descendance DescendanceInC3Mode(int edge_count, const VekCurvesImprovement::Result& cleaned);

/// Throws "TopOpIntCleanCrvEdgeDescendance_ERR_6504" or "TopOpIntCleanCrvVertexDescendance_ERR_6505" when a cell
/// is said to have become one that the result does not have.
void AnalyzeDescendance(const Context& context, const Descendance& descendance, const VekWire& result);

}  // namespace korvex::clean
