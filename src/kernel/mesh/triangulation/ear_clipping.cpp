/*
 * Cuts rings of corners into triangles by taking off one ear at a time. The rings are circular
 * lists linked by index, and a removed corner is reset so that its `next` is -1, which is how the
 * scan over all corners passes by what has been consumed. `corners_at_` counts the corners still
 * in place at each site and falls with each removal, so the ear test ignores sites no longer in
 * use.
 */
#include <algorithm>

#include "mesh/triangulation/rings.h"

namespace vek::mesh {
namespace {

class EarClipper {
 public:
  EarClipper(std::vector<Corner> corners, const Sites& sites)
      : corners_(std::move(corners)), sites_(sites), corners_at_(sites.Count()) {
    for (const Corner& corner : corners_) ++corners_at_[corner.site];
  }

  std::vector<VekPolyTriangle> Run() {
    for (int corner = 0; corner < std::ssize(corners_); ++corner) {
      if (corners_[corner].next >= 0) ClipRing(corner);
    }
    return std::move(triangles_);
  }

 private:
  int Next(int corner) const { return corners_[corner].next; }
  VekPolyTriangle TriangleAt(int corner) const {
    return {corners_[corners_[corner].previous].site, corners_[corner].site, corners_[Next(corner)].site};
  }

  bool IsEar(int corner) const {
    const auto [a, b, c] = TriangleAt(corner);
    if (sites_.Turn(a, b, c) <= 0) return false;
    const auto [low, high] = std::minmax({sites_[a].y, sites_[b].y, sites_[c].y});
    const auto [first, last] = std::minmax({a, b, c});
    // Sites are numbered by x and then by y, so one inside the triangle has a number between its
    // smallest and largest corner; the rest need no test.
    for (int site = first + 1; site < last; ++site) {
      if (corners_at_[site] == 0 || sites_[site].y < low || sites_[site].y > high) continue;
      if (site == a || site == b || site == c) continue;
      // Zero counts as inside: a site on the triangle's border blocks the ear too.
      if (sites_.Turn(c, a, site) >= 0 && sites_.Turn(a, b, site) >= 0 && sites_.Turn(b, c, site) >= 0) return false;
    }
    return true;
  }

  // A ring that crosses itself may have no ear; the corner of least area then does the least harm.
  int FindEar(int start) const {
    const auto size = [&](int corner) { return std::abs(sites_.SignedArea(TriangleAt(corner))); };
    int smallest = start;
    int corner = start;
    do {
      if (IsEar(corner)) return corner;
      if (size(corner) < size(smallest)) smallest = corner;
      corner = Next(corner);
    } while (corner != start);
    return smallest;
  }

  void Remove(int corner) {
    const Corner gone = std::exchange(corners_[corner], {});
    --corners_at_[gone.site];
    if (gone.next == corner) return;
    corners_[gone.previous].next = gone.next;
    corners_[gone.next].previous = gone.previous;
  }

  void ClipRing(int corner) {
    while (Next(Next(corner)) != corner) {
      const int ear = FindEar(corner);
      const auto [a, b, c] = TriangleAt(ear);
      // The two sides of a bridge can give a corner with a == c; it is removed without a triangle.
      if (a != b && b != c && c != a) triangles_.push_back({a, b, c});
      corner = Next(Next(ear));  // Skipping a corner avoids fans.
      Remove(ear);
    }
    // Two corners are left here, or one if the ring began with one.
    if (Next(corner) != corner) Remove(Next(corner));
    Remove(corner);
  }

  std::vector<Corner> corners_;
  const Sites& sites_;
  std::vector<int> corners_at_;
  std::vector<VekPolyTriangle> triangles_;
};

}  // namespace

std::vector<VekPolyTriangle> ClipEars(std::vector<Corner> corners, const Sites& sites) {
  return EarClipper(std::move(corners), sites).Run();
}

}  // namespace vek::mesh
