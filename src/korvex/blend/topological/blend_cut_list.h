#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace korvex::blend {

/// The status of the junction that ends an edge of a wire, as the cut list counts it: below 1 the blend is cut there.
enum JunctionPointStatus : int {
  kAfterTinyEdge = -2,  ///< the end of an edge too short to make a face of its own
  kPointsApart = 0,     ///< the next edge does not start there, or the wire ends there
  kPointsJoin = 2,
};

/// One of two wires matched edge for edge, as the blend runs along it.
struct CutListWire {
  /// By edge: the point status of the junction that ends it.
  std::vector<int> point_statuses;
  /// By edge, on a side asked to be tangent to its support: 0 where the tangents break there, 1 tangent, 2 better.
  std::optional<std::vector<int>> tangency_statuses;
  std::vector<double> lengths;
};

/// Consecutive edges over which the blend is one segment, and the point statuses of both wires where it ends.
struct BlendCutGroup {
  int edges = 0;
  std::array<int, 2> point_statuses = {0, 0};
};

struct BlendCutList {
  std::vector<BlendCutGroup> groups;

  /// The number of matched edges that the groups hold.
  int CountEdges() const;
};

/// What the cut list is made with. Edges up to `micro_length` are small; below `tiny_length` one is too short to be
/// blended with the edge facing it, unless that one is small too.
struct CutListSettings {
  double micro_length = 0;
  double tiny_length = 0;
  /// A tangency break where the points join is an error; otherwise the blend is cut there.
  bool rejects_tangency_breaks = true;
};

/// A tangency break on a side asked to be tangent, when the settings reject it: the side (from 0) and the edge (from 0,
/// as the blend runs) that ends there.
struct TangencyBreak {
  int side = 0;
  int edge = 0;
};

/// Matched edges of which one at least is small, and both are blended: the edge (from 0, as the blend runs), and on
/// which wires it is small.
struct SmallEdgePair {
  int edge = 0;
  std::array<bool, 2> small = {false, false};
};

/// What `MakeCutList` found.
struct CutListOutcome {
  BlendCutList cut_list;
  std::optional<TangencyBreak> tangency_break;  ///< the first one; no cut list is made then
  std::vector<SmallEdgePair> small_edges;
  std::vector<std::string> notes;  ///< on the small edges, for the trace
};

/// Groups the matched edges of two wires into segments: a group ends where a wire's points do not join, after an edge
/// that is too short to be blended on its own (which makes a group of its own), and at the last junction. The wires'
/// edges are in the order in which the blend runs; they must have as many edges as each other.
CutListOutcome MakeCutList(std::array<CutListWire, 2> wires, const CutListSettings& settings);

}  // namespace korvex::blend
