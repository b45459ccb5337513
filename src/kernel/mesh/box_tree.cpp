/*
 * Finds the boxes that meet a given box without testing them all. The tree is a flat array in
 * depth-first order, in which each node knows where its subtree ends, so a search is one forward
 * loop without a stack. The order in which Build appends nodes is what makes this work.
 */
#include <vek/mesh/box_tree.h>

#include <algorithm>

VekPolyBoxTree::VekPolyBoxTree(const std::vector<VekMathBox>& boxes) {
  std::vector<Node> leaves;
  for (const VekMathBox& box : boxes) leaves.push_back({box, static_cast<int>(leaves.size())});
  if (!leaves.empty()) Build(leaves.begin(), leaves.end());
}

// Three boxes give five nodes: the root 0, a leaf 1, an inner node 2 and its leaves 3 and 4. The
// ends are 5, 2, 5, 4 and 5.
void VekPolyBoxTree::Build(std::vector<Node>::iterator first, std::vector<Node>::iterator last) {
  const std::size_t node = nodes_.size();
  nodes_.push_back(*first);
  if (last - first > 1) {
    VekMathBox centers;
    for (auto leaf = first; leaf != last; ++leaf) {
      // Nodes are reached by index, since the recursive calls grow the vector and would leave a
      // reference dangling.
      nodes_[node].box.AddInside(leaf->box);
      centers.AddInside(leaf->box.GetCenter());
    }
    nodes_[node].item = -1;
    const VekMathVector size = centers.GetSize();
    const int axis = size.x >= std::max(size.y, size.z) ? 0 : size.y >= size.z ? 1 : 2;
    // Splitting by count leaves both halves non-empty even when all centers coincide, so the
    // recursion ends.
    const auto middle = first + (last - first) / 2;
    std::ranges::nth_element(first, middle, last, {}, [axis](const Node& leaf) { return leaf.box.GetCenter()[axis]; });
    Build(first, middle);
    Build(middle, last);
  }
  nodes_[node].end = static_cast<int>(nodes_.size());
}

bool VekPolyBoxTree::AnyMeeting(const VekMathBox& box, const std::function<bool(int)>& test) const {
  for (std::size_t index = 0; index < nodes_.size();) {
    const Node& node = nodes_[index];
    const bool meets = node.box.IsIntersecting(box);
    if (meets && node.item >= 0 && test(node.item)) return true;
    // On a miss the whole subtree is skipped. On a hit the next index is the first child, or for a
    // leaf the node after it.
    index = meets ? index + 1 : node.end;
  }
  return false;
}

std::vector<int> VekPolyBoxTree::FindMeeting(const VekMathBox& box) const {
  std::vector<int> found;
  AnyMeeting(box, [&](int item) {
    // Returning false keeps the search going, so every meeting item is collected.
    found.push_back(item);
    return false;
  });
  std::ranges::sort(found);
  return found;
}
