/*
 * Improves a triangulation in place by swapping diagonals, driven by a stack of edges still to be
 * tested. A map leads from each directed edge to the triangle on its left, so an edge and its
 * reverse give the two triangles that share it. Each flip enters its two new triangles, which puts
 * their edges back on the stack; an edge that has since vanished is dropped when its lookup fails.
 */
#include <cstdint>
#include <unordered_map>

#include "mesh/triangulation/rings.h"

namespace vek::mesh {
namespace {

class Flipper {
 public:
  Flipper(std::vector<VekPolyTriangle>& triangles, const Sites& sites) : triangles_(triangles), sites_(sites) {}

  void Run() {
    for (int triangle = 0; triangle < std::ssize(triangles_); ++triangle) Enter(triangle);
    while (!pending_.empty()) {
      const auto [a, b] = pending_.back();
      pending_.pop_back();
      TryFlip(a, b);
    }
  }

 private:
  struct Side {
    int triangle;
    int apex;
  };

  static std::uint64_t KeyOf(int start, int end) { return std::uint64_t(start) << 32 | unsigned(end); }

  void Enter(int triangle) {
    const VekPolyTriangle& corners = triangles_[triangle];
    for (int k = 0; k < 3; ++k) {
      sides_[KeyOf(corners[k], corners[(k + 1) % 3])] = {triangle, corners[(k + 2) % 3]};
      pending_.emplace_back(corners[k], corners[(k + 1) % 3]);
    }
  }

  void TryFlip(int a, int b) {
    const auto left = sides_.find(KeyOf(a, b));
    const auto right = sides_.find(KeyOf(b, a));
    if (left == sides_.end() || right == sides_.end()) return;
    // Copied out of the map, since both entries are erased below.
    const auto [first, c] = left->second;
    const auto [second, d] = right->second;
    // Just the new triangles must turn left, so a flat old one can be flipped away: a (0,0), b
    // (2,0), c (1,0), d (1,-1) passes.
    if (sites_.Turn(a, d, c) <= 0 || sites_.Turn(d, b, c) <= 0) return;
    // A tie, with all four on one circle, stays as it is; flipping ties could go on without end.
    if (VekPolyExactArithmetic::InCircle(sites_[a], sites_[d], sites_[c], sites_[b]) >= 0) return;
    if (sides_.contains(KeyOf(c, d)) || sides_.contains(KeyOf(d, c))) return;
    sides_.erase(left);
    sides_.erase(right);
    triangles_[first] = {a, d, c};
    triangles_[second] = {d, b, c};
    Enter(first);
    Enter(second);
  }

  std::vector<VekPolyTriangle>& triangles_;
  const Sites& sites_;
  std::unordered_map<std::uint64_t, Side> sides_;  // What lies on the left of each directed edge.
  std::vector<std::pair<int, int>> pending_;
};

}  // namespace

void FlipToDelaunay(std::vector<VekPolyTriangle>& triangles, const Sites& sites) { Flipper(triangles, sites).Run(); }

}  // namespace vek::mesh
