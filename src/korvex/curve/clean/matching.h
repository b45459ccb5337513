#pragma once

#include <vek/topology/topology.h>

#include <utility>
#include <vector>

namespace korvex::clean {

/// The ranks of a vertex in each of two wires.
using VertexPair = std::pair<int, int>;

/// A stretch of an edge on its reference curve, in the direction of its wire.
struct EdgePiece {
  int edge = 0;
  VekCurveSpan span;
};

using MatchedPiece = std::pair<EdgePiece, EdgePiece>;

/// Cuts two wires that follow one path into pieces that face each other. Their ends face each other, and so do the
/// `common` vertices, which are in order; any other vertex of one cuts the other at its nearest point.
std::vector<MatchedPiece> MatchWires(const VekWire& first, const VekWire& second, std::vector<VertexPair> common);

}  // namespace korvex::clean
