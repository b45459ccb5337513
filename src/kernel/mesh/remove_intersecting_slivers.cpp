#include <vek/mesh/box_tree.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/remove_intersecting_slivers.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using Corners = std::array<VekMathPoint, 3>;

// A triangle is thin when its smallest height is below this fraction of its longest bar.
constexpr double kThinness = 0.1;

VekMathBox BoxOf(const Corners& corners) {
  VekMathBox box;
  for (const VekMathPoint& corner : corners) box.AddInside(corner);
  return box;
}

/// The triangles of a mesh, edited by collapsing bars: a collapsed triangle stays in its place, dead.
class CollapsingMesh {
 public:
  CollapsingMesh(const VekIPolyMesh& mesh, double tolerance)
      : positions_(mesh.GetPositions()),
        triangles_(mesh.GetTriangles()),
        alive_(triangles_.size(), true),
        around_(positions_.size() + 1),
        fixed_(positions_.size() + 1, false),
        tolerance_(tolerance) {
    std::map<std::pair<int, int>, int> uses;
    for (int t = 0; t < std::ssize(triangles_); ++t) {
      for (int k = 0; k < 3; ++k) {
        around_[triangles_[t][k]].push_back(t);
        const int a = triangles_[t][k], b = triangles_[t][(k + 1) % 3];
        ++uses[std::minmax(a, b)];
      }
    }
    // The border, and bars that more than two triangles share, stay where they are.
    for (const auto& [bar, count] : uses) {
      if (count != 2) fixed_[bar.first] = fixed_[bar.second] = true;
    }
  }

  /// One round over the slivers that cross their neighbours; false when there were some and none could be collapsed.
  /// `left` tells whether any was found.
  bool CollapsePass(bool& left, int& collapses) {
    StartPass();
    const std::vector<int> slivers = FindIntersectingSlivers();
    left = !slivers.empty();
    bool collapsed = false;
    for (const int t : slivers) {
      if (!alive_[t] || std::ranges::any_of(triangles_[t], [&](int v) { return touched_.contains(v); })) continue;
      if (TryCollapse(t)) {
        ++collapses;
        collapsed = true;
      }
    }
    return collapsed || !left;
  }

  bool HasIntersectingSlivers() {
    StartPass();
    return !FindIntersectingSlivers().empty();
  }

  /// The living triangles on the vertices that they use, both in their order.
  VekRef<VekIPolyMesh> ToMesh() const {
    VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
    std::vector<int> renumbered(positions_.size() + 1, 0);
    for (int t = 0; t < std::ssize(triangles_); ++t) {
      if (!alive_[t]) continue;
      for (const int v : triangles_[t]) renumbered[v] = 1;
    }
    for (int v = 1; v <= std::ssize(positions_); ++v) {
      if (renumbered[v]) renumbered[v] = mesh->AddVertex(positions_[v - 1]);
    }
    for (int t = 0; t < std::ssize(triangles_); ++t) {
      if (!alive_[t]) continue;
      const auto [a, b, c] = triangles_[t];
      mesh->AddTriangle(renumbered[a], renumbered[b], renumbered[c]);
    }
    return mesh;
  }

 private:
  const VekMathPoint& At(int vertex) const { return positions_[vertex - 1]; }
  Corners CornersOf(int t) const {
    const auto [a, b, c] = triangles_[t];
    return {At(a), At(b), At(c)};
  }

  bool IsProper(int t) const {
    const auto [a, b, c] = triangles_[t];
    return a != b && b != c && c != a;
  }

  bool IsThin(int t) const {
    if (!IsProper(t)) return false;
    const Corners p = CornersOf(t);
    const double longest = std::max({p[0].DistanceTo(p[1]), p[1].DistanceTo(p[2]), p[2].DistanceTo(p[0])});
    const double twice_area = (p[1] - p[0]).Cross(p[2] - p[0]).Norm();
    return longest > 0 && twice_area / longest < kThinness * longest;
  }

  /// The living triangles other than `t` on the bar from a to b.
  std::vector<int> AcrossBar(int t, int a, int b) const {
    std::vector<int> across;
    for (const int other : around_[a]) {
      if (other != t && alive_[other] && std::ranges::count(triangles_[other], b) > 0) across.push_back(other);
    }
    return across;
  }

  static int ThirdOf(const VekPolyTriangle& triangle, int a, int b) {
    for (const int v : triangle) {
      if (v != a && v != b) return v;
    }
    return 0;
  }

  /// Whether two triangles on the bar from a to b turn back on each other by more than a right angle.
  bool Fold(int t, int other, int a, int b) const {
    const int c = ThirdOf(triangles_[t], a, b), d = ThirdOf(triangles_[other], a, b);
    if (c == 0 || d == 0) return false;
    const VekMathVector along = (At(b) - At(a)).Normalized();
    const auto off = [&](int v) {
      const VekMathVector e = At(v) - At(a);
      return e - e.Dot(along) * along;
    };
    return off(c).Dot(off(d)) > 0;
  }

  bool FoldsOverNeighbour(int t) const {
    const VekPolyTriangle& triangle = triangles_[t];
    for (int k = 0; k < 3; ++k) {
      const int a = triangle[k], b = triangle[(k + 1) % 3];
      for (const int other : AcrossBar(t, a, b)) {
        if (Fold(t, other, a, b)) return true;
      }
    }
    return false;
  }

  /// Whether a triangle crosses a living one: among those that the tree of the pass finds and those moved since.
  bool CrossesAny(int t) const {
    const Corners corners = CornersOf(t);
    const auto crosses = [&](int other) {
      return other != t && alive_[other] && IsProper(other) &&
             VekPolyTrianglesCross(corners, CornersOf(other), tolerance_);
    };
    if (tree_.AnyMeeting(BoxOf(corners).Inflated(tolerance_), [&](int item) { return crosses(listed_[item]); }))
      return true;
    return std::ranges::any_of(moved_, crosses);
  }

  void StartPass() {
    listed_.clear();
    std::vector<VekMathBox> boxes;
    for (int t = 0; t < std::ssize(triangles_); ++t) {
      if (!alive_[t] || !IsProper(t)) continue;
      listed_.push_back(t);
      boxes.push_back(BoxOf(CornersOf(t)));
    }
    tree_ = VekPolyBoxTree(boxes);
    moved_.clear();
    touched_.clear();
  }

  std::vector<int> FindIntersectingSlivers() const {
    std::vector<int> slivers;
    for (const int t : listed_) {
      if (IsThin(t) && (FoldsOverNeighbour(t) || CrossesAny(t))) slivers.push_back(t);
    }
    return slivers;
  }

  std::set<int> Neighbours(int vertex) const {
    std::set<int> neighbours;
    for (const int t : around_[vertex]) {
      if (!alive_[t]) continue;
      for (const int v : triangles_[t]) {
        if (v != vertex) neighbours.insert(v);
      }
    }
    return neighbours;
  }

  /// Collapsing the bar keeps the mesh manifold when its ends share no neighbour but those across the bar.
  bool KeepsManifold(int gone, int kept) const {
    const std::set<int> of_gone = Neighbours(gone), of_kept = Neighbours(kept);
    std::set<int> shared;
    std::ranges::set_intersection(of_gone, of_kept, std::inserter(shared, shared.end()));
    std::set<int> across;
    for (const int t : AcrossBar(-1, gone, kept)) across.insert(ThirdOf(triangles_[t], gone, kept));
    return shared == across;
  }

  bool TryCollapse(int t) {
    const VekPolyTriangle& triangle = triangles_[t];
    std::array<std::pair<int, int>, 3> bars{};
    for (int k = 0; k < 3; ++k) bars[k] = {triangle[k], triangle[(k + 1) % 3]};
    const auto length = [&](const std::pair<int, int>& bar) { return At(bar.first).DistanceTo(At(bar.second)); };
    std::ranges::sort(bars, {}, length);
    // The corner opposite the longest bar is a cap's apex: it moves, rather than an end of the long bar.
    const int apex = ThirdOf(triangle, bars[2].first, bars[2].second);
    for (const auto& [u, v] : bars) {
      const int first = v == apex ? v : u, second = first == u ? v : u;
      if (Collapse(first, second) || Collapse(second, first)) return true;
    }
    return false;
  }

  /// Moves `gone` onto `kept`, unless that leaves a triangle crossing or folding over another.
  bool Collapse(int gone, int kept) {
    if (fixed_[gone] || !KeepsManifold(gone, kept)) return false;
    struct Change {
      int triangle;
      VekPolyTriangle before;
    };
    std::vector<Change> changes;
    std::vector<int> moved;
    for (const int t : around_[gone]) {
      if (!alive_[t]) continue;
      changes.push_back({t, triangles_[t]});
      if (std::ranges::count(triangles_[t], kept) > 0) {
        alive_[t] = false;
        continue;
      }
      std::ranges::replace(triangles_[t], gone, kept);
      moved.push_back(t);
    }
    const bool sound = std::ranges::none_of(moved, [&](int t) {
      const Corners p = CornersOf(t);
      return (p[1] - p[0]).Cross(p[2] - p[0]).SquareNorm() == 0 || FoldsOverNeighbour(t) || CrossesAny(t);
    });
    if (!sound) {
      for (const Change& change : changes) {
        triangles_[change.triangle] = change.before;
        alive_[change.triangle] = true;
      }
      return false;
    }
    for (const int t : moved) {
      around_[kept].push_back(t);
      moved_.push_back(t);
    }
    around_[gone].clear();
    touched_.insert(gone);
    touched_.insert(kept);
    return true;
  }

  std::vector<VekMathPoint> positions_;
  std::vector<VekPolyTriangle> triangles_;
  std::vector<bool> alive_;
  std::vector<std::vector<int>> around_;  // By vertex: the triangles that hold it, dead ones included.
  std::vector<bool> fixed_;
  double tolerance_;
  // For the current pass: the living triangles at its start and their tree, and what it has moved and touched.
  std::vector<int> listed_;
  VekPolyBoxTree tree_{{}};
  std::vector<int> moved_;
  std::set<int> touched_;
};

}  // namespace

VekPolyBodyRemoveIntersectingSlivers::VekPolyBodyRemoveIntersectingSlivers(const VekIPolyMesh& mesh, double tolerance)
    : mesh_(mesh), tolerance_(tolerance) {}

VekStatus VekPolyBodyRemoveIntersectingSlivers::Run() {
  result_ = nullptr;
  collapses_ = 0;
  if (!mesh_.IsFinite()) return kVekFail;
  CollapsingMesh mesh(mesh_, tolerance_);
  // Every pass that goes on collapses a bar, and so removes a vertex: the passes end.
  bool left = true;
  while (left && mesh.CollapsePass(left, collapses_)) {
  }
  if (mesh.HasIntersectingSlivers()) return kVekFail;
  result_ = VekPolyBody::NewNative();
  result_->AdoptFace(mesh.ToMesh());
  return kVekOk;
}
