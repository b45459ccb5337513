#pragma once

#include <vek/math/box.h>

#include <algorithm>
#include <numeric>
#include <span>
#include <vector>

namespace vek::geometry {

/// A hierarchy over the boxes of the pieces of a curve or surface, for finding the piece nearest to a point.
class BoxTree {
 public:
  BoxTree() = default;
  explicit BoxTree(std::span<const VekMathBox> boxes) {
    std::vector<int> pieces(boxes.size());
    std::iota(pieces.begin(), pieces.end(), 0);
    Build(boxes, pieces);
  }

  /// Calls `examine(piece)`, near pieces first, for each one whose box is nearer than `bound`, which `examine` lowers.
  template <class Examine>
  void Search(const VekMathPoint& point, const double& bound, const Examine& examine, int index = 0) const {
    const Node& node = nodes_[index];
    if (node.piece >= 0) return examine(node.piece);
    std::pair near{nodes_[index + 1].box.DistanceTo(point), index + 1};
    std::pair far{nodes_[node.second_child].box.DistanceTo(point), node.second_child};
    if (far < near) std::swap(near, far);
    if (near.first < bound) Search(point, bound, examine, near.second);
    if (far.first < bound) Search(point, bound, examine, far.second);
  }

 private:
  /// The first child follows its parent.
  struct Node {
    VekMathBox box;
    int piece = -1;
    int second_child = -1;
  };

  void Build(std::span<const VekMathBox> boxes, std::span<int> pieces) {
    const size_t index = nodes_.size();
    nodes_.emplace_back();
    VekMathBox centres;
    for (int piece : pieces) {
      nodes_[index].box.AddInside(boxes[piece]);
      centres.AddInside(boxes[piece].GetCenter());
    }
    if (pieces.size() == 1) {
      nodes_[index].piece = pieces[0];
      return;
    }
    const VekMathVector size = centres.GetSize();
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    const size_t half = pieces.size() / 2;
    std::ranges::nth_element(pieces, pieces.begin() + half, {},
                             [&](int piece) { return std::pair(boxes[piece].GetCenter()[axis], piece); });
    Build(boxes, pieces.first(half));
    nodes_[index].second_child = static_cast<int>(nodes_.size());
    Build(boxes, pieces.subspan(half));
  }

  std::vector<Node> nodes_;
};

}  // namespace vek::geometry
