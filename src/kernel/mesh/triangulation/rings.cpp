/*
 * Turns the loops of a polygon into rings of corners with the region on their left, and joins
 * holes to them where a clear bridge is found. Positions are first merged and numbered in sorted
 * order, which lets later steps skip whatever cannot lie on a segment. Boundary edges are then
 * split and cancelled into directed segments, linked into rings, and each hole is bridged to a
 * corner on its right. Corners refer to each other by index, because bridging appends to their
 * vector and may move its storage.
 */
#include "mesh/triangulation/rings.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace vek::mesh {
namespace {

using Segment = std::pair<int, int>;

// Segments are split where another loop touches them; two that run opposite ways bound nothing and cancel.
std::vector<Segment> ListSegments(const VekPolyPolygon2D& polygon, const Sites& sites) {
  std::map<Segment, int> upward_uses;
  for (const std::vector<int>& boundary : polygon.GetBoundaries()) {
    for (std::size_t i = 0; i < boundary.size(); ++i) {
      const int start = sites.SiteOf(boundary[i]);
      const int end = sites.SiteOf(boundary[(i + 1) % boundary.size()]);
      const auto [low, high] = std::minmax(start, end);
      // Site numbers rise along the segment, so one pass meets the splitting sites in order: with
      // site 4 on the edge from 7 to 2, (2,4) and (4,7) each get -1. An edge whose ends share a
      // site adds nothing.
      for (int from = low, to = low + 1; to <= high; ++to) {
        if (to < high && !sites.IsOnSegment(to, low, high)) continue;
        upward_uses[{std::exchange(from, to), to}] += start < end ? 1 : -1;
      }
    }
  }
  std::vector<Segment> segments;
  for (const auto& [segment, uses] : upward_uses) {
    // A net count of 2 gives two copies, and a negative one gives reversed segments.
    segments.insert(segments.end(), std::abs(uses), uses > 0 ? segment : Segment(segment.second, segment.first));
  }
  // Reversed segments break the map's order, and the linking does a binary search by starting
  // site.
  std::ranges::sort(segments);
  return segments;
}

// Whether `target` is seen from `apex` strictly on the left of the path from `before` through `apex` to `after`.
bool IsInSector(const Sites& sites, int before, int apex, int after, int target) {
  const bool left_of_first = sites.Turn(before, apex, target) > 0;
  const bool left_of_second = sites.Turn(apex, after, target) > 0;
  // At a left turn the sector is the overlap of both half-planes, otherwise their union. From
  // (0,0) through (1,0) to (1,1), the target (0,1) is inside and (2,1) is not.
  return sites.Turn(before, apex, after) > 0 ? left_of_first && left_of_second : left_of_first || left_of_second;
}

// Corner i starts segment i. Where several segments leave a site, each arriving one takes the sharpest left turn.
std::vector<Corner> LinkSegments(const std::vector<Segment>& segments, const Sites& sites) {
  std::vector<Corner> corners;
  for (const Segment& segment : segments) corners.push_back({segment.first});
  for (std::size_t arriving = 0; arriving < segments.size(); ++arriving) {
    const auto [before, apex] = segments[arriving];
    int best = -1;
    for (const Segment& leaving : std::ranges::equal_range(segments, apex, {}, &Segment::first)) {
      const int index = static_cast<int>(&leaving - segments.data());
      // A corner that has a previous one was taken by another arriving segment.
      if (corners[index].previous >= 0) continue;
      if (best < 0 || IsInSector(sites, before, apex, segments[best].second, leaving.second)) best = index;
    }
    // `best` is set by now: closed boundaries reach each site as often as they leave it, and
    // cancelling opposite pairs keeps that balance.
    corners[arriving].next = best;
    corners[best].previous = static_cast<int>(arriving);
  }
  return corners;
}

class Bridger {
 public:
  Bridger(std::vector<Corner>& corners, const Sites& sites) : corners_(corners), sites_(sites) {}

  // From right to left, so that all that lies right of a hole's tip is already part of an outer ring.
  void Run() {
    std::vector<int> tips = FindHoleTips();
    std::ranges::sort(tips, std::greater(), [&](int tip) { return corners_[tip].site; });
    for (int tip : tips) {
      if (const int target = FindVisibleCorner(tip); target >= 0) Bridge(tip, target);
    }
  }

 private:
  int Before(int corner) const { return corners_[corners_[corner].previous].site; }
  int After(int corner) const { return corners_[corners_[corner].next].site; }
  bool Faces(int corner, int site) const {
    return IsInSector(sites_, Before(corner), corners_[corner].site, After(corner), site);
  }

  // A ring is a hole when it has a reflex corner at its last site; that corner is its tip.
  std::vector<int> FindHoleTips() const {
    std::vector<int> tips;
    std::vector<bool> seen(corners_.size());
    for (int first = 0; first < std::ssize(corners_); ++first) {
      std::tuple<int, bool, int> last{-1, false, -1};
      for (int corner = first; !seen[corner]; corner = corners_[corner].next) {
        seen[corner] = true;
        const int site = corners_[corner].site;
        // Among corners at the same last site a reflex one wins, as true sorts after false.
        last = std::max(last, {site, sites_.Turn(Before(corner), site, After(corner)) < 0, corner});
      }
      if (const auto [site, is_reflex, corner] = last; is_reflex) tips.push_back(corner);
    }
    return tips;
  }

  bool IsClear(int a, int b) const {
    for (const Corner& corner : corners_) {
      const int c = corner.site;
      const int d = corners_[corner.next].site;
      // Edges numbered wholly before a or after b cannot meet the segment; this needs a < b.
      if (std::max(c, d) <= a || std::min(c, d) >= b) continue;
      // Here c alone is tested; d gets its turn as the start of its own edge.
      if (sites_.IsOnSegment(c, a, b)) return false;
      if (c == a || c == b || d == a || d == b) continue;
      if (sites_.Turn(a, b, c) * sites_.Turn(a, b, d) < 0 && sites_.Turn(c, d, a) * sites_.Turn(c, d, b) < 0)
        return false;
    }
    return true;
  }

  int FindVisibleCorner(int tip) const {
    const int from = corners_[tip].site;
    std::vector<std::pair<double, int>> nearest;
    for (int corner = 0; corner < std::ssize(corners_); ++corner) {
      const int site = corners_[corner].site;
      if (site > from) nearest.emplace_back(sites_[site].SquareDistanceTo(sites_[from]), corner);
    }
    // A heap yields the candidates nearest first without sorting those behind the one chosen.
    for (std::ranges::make_heap(nearest, std::greater()); !nearest.empty(); nearest.pop_back()) {
      std::ranges::pop_heap(nearest, std::greater());
      const int corner = nearest.back().second;
      const int site = corners_[corner].site;
      // A site can carry several corners, so each end must lie within the other's own sector.
      if (Faces(corner, from) && Faces(tip, site) && IsClear(from, site)) return corner;
    }
    return -1;
  }

  void Link(int corner, int next) {
    corners_[corner].next = next;
    corners_[next].previous = corner;
  }

  // Splits a corner in two and returns the half that keeps the leaving segment.
  int Split(int corner) {
    corners_.push_back({corners_[corner].site});
    const int half = static_cast<int>(corners_.size()) - 1;
    Link(half, corners_[corner].next);
    return half;
  }

  // With target t before X and tip h before Y, the result runs t, h', Y, round the hole to h, then
  // t', X: one ring that passes the bridge in both directions.
  void Bridge(int tip, int target) {
    const int after_tip = Split(tip);
    const int after_target = Split(target);
    Link(tip, after_target);
    Link(target, after_tip);
  }

  std::vector<Corner>& corners_;
  const Sites& sites_;
};

}  // namespace

// Vertices are numbered from 1. One that is on no boundary keeps the entry 0, which then says
// nothing about its site.
Sites::Sites(const VekPolyPolygon2D& polygon) : sites_(polygon.GetNbVertices() + 1) {
  std::vector<std::tuple<double, double, int>> sorted;
  for (const std::vector<int>& boundary : polygon.GetBoundaries()) {
    for (int vertex : boundary) {
      sorted.emplace_back(polygon.GetVertexPosition(vertex).x, polygon.GetVertexPosition(vertex).y, vertex);
    }
  }
  // The vertex number breaks ties, so of vertices 3 and 5 at one position, 3 stands for the site.
  std::ranges::sort(sorted);
  for (const auto& [x, y, vertex] : sorted) {
    if (points_.empty() || points_.back() != VekMathPoint2D(x, y)) {
      points_.emplace_back(x, y);
      vertices_.push_back(vertex);
    }
    sites_[vertex] = Count() - 1;
  }
}

bool Sites::IsOnSegment(int site, int a, int b) const {
  if (site <= std::min(a, b) || site >= std::max(a, b)) return false;
  const auto [low, high] = std::minmax(points_[a].y, points_[b].y);
  return points_[site].y >= low && points_[site].y <= high && Turn(a, b, site) == 0;
}

std::vector<Corner> BuildRings(const VekPolyPolygon2D& polygon, const Sites& sites) {
  std::vector<Corner> corners = LinkSegments(ListSegments(polygon, sites), sites);
  Bridger(corners, sites).Run();
  return corners;
}

}  // namespace vek::mesh
