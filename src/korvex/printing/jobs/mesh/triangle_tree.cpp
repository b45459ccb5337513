/*
 * Tells whether two triangle meshes cross and whether a point lies within one, using a binary tree
 * of boxes over the triangles. The constructor gathers the triangles, then `Build` arranges them
 * so that each leaf covers a consecutive run of the list and node 0 is the root. A collision query
 * walks two trees together, drops pairs whose boxes are apart and ends in a triangle test based on
 * exact signs. It finds only crossing surfaces, so a mesh wholly within another needs
 * `ContainsPoint`. Collision queries reorder children, so threads must not share a tree while they
 * run.
 */
#include "printing/jobs/mesh/triangle_tree.h"

#include <vek/math/constants.h>
#include <vek/math/exact_arithmetic.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// A node with more triangles than this is split, so 9 triangles become leaves of 4 and 5.
constexpr int kLeafSize = 8;

using Triangle = VekNestingTriangleTree::Triangle;

VekMathBox BoxOf(const Triangle& t) {
  VekMathBox box;
  for (const VekMathPoint& p : t) box.AddInside(p);
  return box;
}

// Whether the point lies in the open inside of the triangle, which it is known to be in the plane of.
bool InOpenInside(const Triangle& t, const VekMathPoint& p) {
  const VekMathVector n = (t[1] - t[0]).Cross(t[2] - t[0]);
  const double area2 = n.Dot(n);
  if (area2 == 0) return false;
  // Each product below, divided by `area2`, is a barycentric coordinate of the point. The margin
  // is therefore relative to the triangle's size, and a point on an edge, with a coordinate of 0,
  // is not inside.
  const double eps = 1e-9;
  for (int i = 0; i < 3; ++i) {
    const VekMathVector edge_normal = (t[(i + 1) % 3] - t[i]).Cross(p - t[i]);
    if (edge_normal.Dot(n) <= eps * area2) return false;
  }
  return true;
}

// The interval, along `direction`, of the part of the triangle that lies in the other's plane.
bool PlaneInterval(const Triangle& t, const std::array<double, 3>& distances, const VekMathVector& direction,
                   double& low, double& high, VekMathPoint& low_point, VekMathPoint& high_point) {
  bool found = false;
  auto add = [&](const VekMathPoint& p) {
    const double s = direction.Dot(p.AsVector());
    if (!found || s < low) low = s, low_point = p;
    if (!found || s > high) high = s, high_point = p;
    found = true;
  };
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const double di = distances[i], dj = distances[j];
    // A corner in the plane is added as it is, and only a strict change of sign adds a crossing,
    // so the division never has a zero divisor. With distances 2, -1 and 0, the first side is cut
    // at 2/3 of its length and the third corner is added.
    if (di == 0) add(t[i]);
    if ((di < 0 && dj > 0) || (di > 0 && dj < 0)) add(t[i] + (t[j] - t[i]) * (di / (di - dj)));
  }
  return found;
}

}  // namespace

bool VekNestingTrianglesCollide(const Triangle& a, const Triangle& b) {
  std::array<int, 3> sb{}, sa{};
  for (int i = 0; i < 3; ++i) sb[i] = VekPolyExactArithmetic::Orientation3D(a[0], a[1], a[2], b[i]);
  if ((sb[0] > 0 && sb[1] > 0 && sb[2] > 0) || (sb[0] < 0 && sb[1] < 0 && sb[2] < 0)) return false;
  if (sb[0] == 0 && sb[1] == 0 && sb[2] == 0) return false;  // Coplanar.
  for (int i = 0; i < 3; ++i) sa[i] = VekPolyExactArithmetic::Orientation3D(b[0], b[1], b[2], a[i]);
  if ((sa[0] > 0 && sa[1] > 0 && sa[2] > 0) || (sa[0] < 0 && sa[1] < 0 && sa[2] < 0)) return false;
  if (sa[0] == 0 && sa[1] == 0 && sa[2] == 0) return false;

  const VekMathVector na = (a[1] - a[0]).Cross(a[2] - a[0]);
  const VekMathVector nb = (b[1] - b[0]).Cross(b[2] - b[0]);
  const VekMathVector direction = na.Cross(nb);
  if (direction.Norm() == 0) return false;
  // Signed distances, with the exact signs kept where they are 0.
  std::array<double, 3> db{}, da{};
  for (int i = 0; i < 3; ++i) {
    db[i] = sb[i] == 0 ? 0 : na.Dot(b[i] - a[0]);
    da[i] = sa[i] == 0 ? 0 : nb.Dot(a[i] - b[0]);
  }
  double a_low = 0, a_high = 0, b_low = 0, b_high = 0;
  VekMathPoint a_low_point, a_high_point, b_low_point, b_high_point;
  if (!PlaneInterval(a, da, direction, a_low, a_high, a_low_point, a_high_point)) return false;
  if (!PlaneInterval(b, db, direction, b_low, b_high, b_low_point, b_high_point)) return false;
  const double low = std::max(a_low, b_low);
  const double high = std::min(a_high, b_high);
  const double scale = std::max(BoxOf(a).Diagonal(), BoxOf(b).Diagonal());
  // The ends are dot products with a direction that is not of unit length, so they are divided by
  // its norm to give a true length. The negated comparison below also rejects NaN.
  const double length = (high - low) / direction.Norm();
  if (!(length > 1e-9 * scale)) return false;
  const VekMathPoint start = a_low >= b_low ? a_low_point : b_low_point;
  const VekMathPoint end = a_high <= b_high ? a_high_point : b_high_point;
  for (const double w : {0.5, 0.25, 0.75}) {
    const VekMathPoint sample = start + (end - start) * w;
    // An edge resting on a face from outside gives signs such as 0, 0 and 1: the segment may run
    // through the open inside, but nothing is behind the face, so there is no hit. Several samples
    // are tried because a quarter point can clear the edge margin where the middle does not.
    if (InOpenInside(a, sample) && std::any_of(sb.begin(), sb.end(), [](int s) { return s < 0; })) return true;
    if (InOpenInside(b, sample) && std::any_of(sa.begin(), sa.end(), [](int s) { return s < 0; })) return true;
  }
  return false;
}

VekNestingTriangleTree::VekNestingTriangleTree(const std::vector<VekRef<VekPolyBody>>& bodies) {
  for (const VekRef<VekPolyBody>& body : bodies) {
    for (int face = 1; face <= body->GetNbFaces(); ++face) {
      const VekIPolyMesh& mesh = body->GetFaceMesh(face);
      for (int t = 1; t <= mesh.GetNbTriangles(); ++t) triangles_.push_back(mesh.GetTrianglePositions(t));
    }
  }
  if (triangles_.empty()) return;
  // The norm of the cross product is twice the area, and its root scales the step behind the
  // surface: a right triangle with legs of 2 has norm 4 and a step of 2e-6. Triangles must wind
  // outward, or the point lands outside. If all have zero area, the point is not set.
  double largest = 0;
  for (const Triangle& t : triangles_) {
    const VekMathVector n = (t[1] - t[0]).Cross(t[2] - t[0]);
    if (n.Norm() <= largest) continue;
    largest = n.Norm();
    const VekMathPoint middle = t[0] + ((t[1] - t[0]) + (t[2] - t[0])) / 3;
    inner_point_ = middle - n / n.Norm() * (1e-6 * std::sqrt(largest));
  }
  Build(0, static_cast<int>(triangles_.size()));
}

int VekNestingTriangleTree::Build(int first, int count) {
  // The node is reached by index throughout, because the nested calls grow `nodes_` and may move
  // its storage, which would leave a reference dangling.
  const int index = static_cast<int>(nodes_.size());
  nodes_.push_back({});
  VekMathBox box;
  for (int i = first; i < first + count; ++i) box.AddInside(BoxOf(triangles_[i]));
  nodes_[index].box = box;
  if (count <= kLeafSize) {
    nodes_[index].first = first;
    nodes_[index].count = count;
    return index;
  }
  const VekMathVector size = box.GetSize();
  const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
  auto key = [axis](const Triangle& t) {
    const VekMathPoint c = t[0] + ((t[1] - t[0]) + (t[2] - t[0])) / 3;
    return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
  };
  const auto begin = triangles_.begin() + first;
  // Only the division into halves matters, not the order within them. Splitting by count leaves
  // neither side empty, so the recursion ends even when all the centroids coincide.
  std::nth_element(begin, begin + count / 2, begin + count,
                   [&](const Triangle& l, const Triangle& r) { return key(l) < key(r); });
  const int left = Build(first, count / 2);
  const int right = Build(first + count / 2, count - count / 2);
  nodes_[index].children = {left, right};
  return index;
}

bool VekNestingTriangleTree::Collides(VekNestingTriangleTree& other, const VekMathTransformation& motion) {
  // An empty tree has no node 0 to start from.
  if (IsEmpty() || other.IsEmpty()) return false;
  return NodesCollide(0, other, 0, motion);
}

bool VekNestingTriangleTree::NodesCollide(int mine, VekNestingTriangleTree& other, int theirs,
                                          const VekMathTransformation& motion) {
  const VekMathBox moved = motion.ApplyToBox(other.nodes_[theirs].box);
  if (!moved.IsIntersecting(nodes_[mine].box)) return false;
  Node& a = nodes_[mine];
  Node& b = other.nodes_[theirs];
  if (a.children.empty() && b.children.empty()) return LeavesCollide(a, other, b, motion);
  // The node with the larger box is split, and theirs on a tie, but a leaf cannot be split, so
  // then the other one is.
  const bool split_mine = !a.children.empty() && (b.children.empty() || a.box.Volume() > moved.Volume());
  std::vector<int>& children = split_mine ? a.children : b.children;
  for (std::size_t p = 0; p < children.size(); ++p) {
    const int child = children[p];
    if (split_mine ? NodesCollide(child, other, theirs, motion) : NodesCollide(mine, other, child, motion)) {
      std::swap(children[0], children[p]);
      return true;
    }
  }
  return false;
}

bool VekNestingTriangleTree::LeavesCollide(const Node& mine, const VekNestingTriangleTree& other, const Node& theirs,
                                           const VekMathTransformation& motion) const {
  for (int j = theirs.first; j < theirs.first + theirs.count; ++j) {
    const Triangle& source = other.triangles_[j];
    // Each triangle is moved once and checked against the whole leaf before the inner loop, so the
    // costly exact test runs only on pairs whose own boxes meet.
    const Triangle moved{motion * source[0], motion * source[1], motion * source[2]};
    const VekMathBox moved_box = BoxOf(moved);
    if (!moved_box.IsIntersecting(mine.box)) continue;
    for (int i = mine.first; i < mine.first + mine.count; ++i) {
      if (BoxOf(triangles_[i]).IsIntersecting(moved_box) && VekNestingTrianglesCollide(triangles_[i], moved)) {
        return true;
      }
    }
  }
  return false;
}

namespace {

// Whether the ray from `origin` along `direction` meets the box.
bool RayMeetsBox(const VekMathPoint& origin, const VekMathVector& direction, const VekMathBox& box) {
  // The ray's range is narrowed by one pair of box planes per axis, and starting at 0 drops boxes
  // behind the origin. If x allows 1 to 3 and y allows 4 to 6, `enter` becomes 4 and `leave` 3, a
  // miss.
  double enter = 0, leave = VekMathInfinite;
  const double o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
  const double low[3] = {box.GetLow().x, box.GetLow().y, box.GetLow().z};
  const double high[3] = {box.GetHigh().x, box.GetHigh().y, box.GetHigh().z};
  for (int axis = 0; axis < 3; ++axis) {
    // Dividing by 0 could give NaN here. A ray that runs along this pair of planes is between them
    // for its whole length or not at all.
    if (d[axis] == 0) {
      if (o[axis] < low[axis] || o[axis] > high[axis]) return false;
      continue;
    }
    double t0 = (low[axis] - o[axis]) / d[axis], t1 = (high[axis] - o[axis]) / d[axis];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  return true;
}

}  // namespace

bool VekNestingTriangleTree::ContainsPoint(const VekMathPoint& point) const {
  if (IsEmpty() || !GetBox().IsContaining(point)) return false;
  // Parity of the crossings of a ray; a ray that grazes an edge or a vertex is cast again in another direction.
  static const VekMathVector kRays[] = {{0.5773, 0.6117, 0.5412}, {-0.3162, 0.8944, 0.3162}, {0.7071, -0.1, 0.7}};
  for (const VekMathVector& ray : kRays) {
    int crossings = 0;
    bool grazes = false;
    // The braces make a stack with one entry, the root; parentheses would make an empty one.
    std::vector<int> stack{0};
    while (!stack.empty() && !grazes) {
      const Node& node = nodes_[stack.back()];
      stack.pop_back();
      if (!RayMeetsBox(point, ray, node.box)) continue;
      if (!node.children.empty()) {
        stack.insert(stack.end(), node.children.begin(), node.children.end());
        continue;
      }
      for (int i = node.first; i < node.first + node.count; ++i) {
        const Triangle& t = triangles_[i];
        const VekMathVector e1 = t[1] - t[0], e2 = t[2] - t[0];
        const VekMathVector h = ray.Cross(e2);
        const double det = e1.Dot(h);
        if (std::abs(det) < 1e-14 * e1.Norm() * e2.Norm()) continue;
        const VekMathVector s = point - t[0];
        // `u` and `v` are barycentric coordinates of the hit, and `distance` counts in lengths of
        // the ray vector.
        const double u = s.Dot(h) / det;
        const VekMathVector q = s.Cross(e1);
        const double v = ray.Dot(q) / det;
        const double distance = e2.Dot(q) / det;
        if (u < -1e-12 || v < -1e-12 || u + v > 1 + 1e-12 || distance < -1e-12) continue;
        // Clear misses are already gone, so this catches the thin band around an edge, a corner or
        // the origin, where a crossing could be counted twice by neighbouring triangles or not at
        // all.
        if (u < 1e-12 || v < 1e-12 || u + v > 1 - 1e-12 || distance < 1e-12) {
          grazes = true;
          break;
        }
        ++crossings;
      }
    }
    if (!grazes) return crossings % 2 == 1;
  }
  // Every ray grazed something, as can happen for a point on the surface itself; that counts as
  // not inside.
  return false;
}
