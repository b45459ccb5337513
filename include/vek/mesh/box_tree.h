#pragma once

#include <vek/math/box.h>

#include <functional>
#include <vector>

/// A tree over boxes, split at the median, that finds those which meet a given box. It does not change once built.
class VEK_API VekPolyBoxTree {
 public:
  /// The boxes must be finite.
  explicit VekPolyBoxTree(const std::vector<VekMathBox>& boxes);

  /// Whether `test` holds for the 0-based position of some box that meets `box`. Stops at the first.
  bool AnyMeeting(const VekMathBox& box, const std::function<bool(int)>& test) const;

  /// The positions of all boxes that meet `box`, in increasing order.
  std::vector<int> FindMeeting(const VekMathBox& box) const;

 private:
  // In depth-first order: a node's first child follows it.
  struct Node {
    VekMathBox box;
    int item = -1;  // Of a leaf.
    int end = 0;    // The first node that is not below this one.
  };

  void Build(std::vector<Node>::iterator first, std::vector<Node>::iterator last);

  std::vector<Node> nodes_;
};
