#pragma once

#include "support/records/triangle.h"

namespace korvex::support {

/// How some triangles of one mesh hang together. Half-edge 3t + k is edge k of the triangle at position t, and also
/// names the corner at its start. Each half-edge has at most one twin, which runs the other way; this makes a surface
/// with closed boundaries of any set of triangles, manifold or not.
class HalfEdges {
 public:
  static constexpr int kNone = -1;

  explicit HalfEdges(TriangleSpan triangles);

  int Count() const { return static_cast<int>(starts_.size()); }
  static int Next(int half) { return half % 3 == 2 ? half - 2 : half + 1; }
  int Start(int half) const { return starts_[half]; }
  int End(int half) const { return starts_[Next(half)]; }
  int Twin(int half) const { return twins_[half]; }
  bool IsBoundary(int half) const { return twins_[half] == kNone; }
  /// The boundary half-edge that follows one, round the same fan of triangles.
  int NextOnBoundary(int half) const;

  /// Pairs of half-edges with the same start and the same end.
  const std::vector<std::pair<int, int>>& GetRepeats() const { return repeats_; }

  /// Parts a half-edge from its twin.
  void Cut(int half);

  /// For each corner, the number of its fan: from 0, in order of first appearance. A vertex where the boundary pinches
  /// has several fans.
  std::vector<int> NumberFans() const;

 private:
  void PairWithin(std::span<int> halves);

  std::vector<int> starts_;
  std::vector<int> twins_;
  std::vector<std::pair<int, int>> repeats_;
};

/// Welding can turn a sliver over, or lay it on a neighbour. Drops the triangles that face the wrong way, and the
/// smaller of two that run an edge the same way.
void DropFoldedSlivers(Triangles& triangles, Facing facing);

}  // namespace korvex::support
