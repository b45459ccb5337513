#pragma once

#include <vek/math/box.h>
#include <vek/math/transformation.h>
#include <vek/mesh/poly_body.h>

#include <array>
#include <vector>

/// The triangles of some bodies under a tree of boxes, split at the median; leaves hold a few triangles. The order
/// of a node's children changes as tests hit them, so that the child that met last is tried first; the geometry does
/// not change.
class VekNestingTriangleTree {
 public:
  using Triangle = std::array<VekMathPoint, 3>;

  explicit VekNestingTriangleTree(const std::vector<VekRef<VekPolyBody>>& bodies);

  bool IsEmpty() const { return nodes_.empty(); }
  const VekMathBox& GetBox() const { return nodes_.front().box; }
  const std::vector<Triangle>& GetTriangles() const { return triangles_; }

  /// Whether a triangle of `other`, moved by `motion` into this tree's frame, collides with one of this tree.
  bool Collides(VekNestingTriangleTree& other, const VekMathTransformation& motion);
  /// Whether the point lies strictly inside the closed surface that the triangles form.
  bool ContainsPoint(const VekMathPoint& point) const;
  /// A point just inside the surface, behind the middle of its largest triangle.
  const VekMathPoint& GetInnerPoint() const { return inner_point_; }

 private:
  struct Node {
    VekMathBox box;
    std::vector<int> children;  // Empty for a leaf.
    int first = 0;              // A leaf's triangles.
    int count = 0;
  };

  int Build(int first, int count);
  bool NodesCollide(int mine, VekNestingTriangleTree& other, int theirs, const VekMathTransformation& motion);
  bool LeavesCollide(const Node& mine, const VekNestingTriangleTree& other, const Node& theirs,
                     const VekMathTransformation& motion) const;

  std::vector<Triangle> triangles_;
  std::vector<Node> nodes_;
  VekMathPoint inner_point_;
};

/// The exact answer of the collision between two triangles: they collide when their common segment has positive
/// length, runs through the open inside of one of them, and the other has a vertex strictly behind that one.
/// Coplanar pairs never collide, so solids resting face to face do not, while solids pushed into each other do.
bool VekNestingTrianglesCollide(const VekNestingTriangleTree::Triangle& a, const VekNestingTriangleTree::Triangle& b);
