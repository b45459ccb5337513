/*
 * Holds a 2D polygon in layers that refer to each other by numbers from 1: vertices, bars between
 * two vertices, loops of bars and faces of loops. It is built from the bottom up, as each Add
 * method returns the number that the next layer needs. The free functions compute areas and thin
 * out vertices on nearly straight runs, building a new polygon instead of changing the given one.
 */
#include <vek/mesh/polygon2d.h>

#include <algorithm>
#include <cmath>

int VekPolyPolygon2D::AddVertex(const VekMathPoint2D& position) {
  positions_.push_back(position);
  return GetNbVertices();
}

int VekPolyPolygon2D::AddBar(int start, int end) {
  bars_.push_back({start, end});
  return GetNbBars();
}

int VekPolyPolygon2D::AddLoop(int bar) {
  loops_.push_back({bar});
  return GetNbLoops();
}

int VekPolyPolygon2D::AddLoop(std::span<const VekMathPoint2D> points) {
  const int first = GetNbVertices() + 1;
  const int count = static_cast<int>(points.size());
  // The points must not be a view of this polygon's own positions, which may move as they grow.
  positions_.insert(positions_.end(), points.begin(), points.end());
  // This reference stays valid in the loop, because AddBar grows bars_ and not loops_.
  std::vector<int>& bars = loops_.emplace_back();
  // The remainder closes the loop: with first 5 and three points the bars are 5-6, 6-7 and 7-5.
  for (int i = 0; i < count; ++i) bars.push_back(AddBar(first + i, first + (i + 1) % count));
  return GetNbLoops();
}

int VekPolyPolygon2D::AddFace(int loop) {
  faces_.push_back({loop});
  return GetNbFaces();
}

std::vector<int> VekPolyPolygon2D::GetLoopVertices(int loop) const {
  std::vector<int> vertices;
  // Only the start of each bar is taken, which gives the whole loop as long as its bars run head
  // to tail.
  for (int bar : GetLoopBars(loop)) vertices.push_back(GetBar(bar)[0]);
  return vertices;
}

std::vector<VekMathPoint2D> VekPolyPolygon2D::GetLoopPoints(int loop) const {
  std::vector<VekMathPoint2D> points;
  for (int bar : GetLoopBars(loop)) points.push_back(GetVertexPosition(GetBar(bar)[0]));
  return points;
}

std::vector<std::vector<int>> VekPolyPolygon2D::GetBoundaries() const {
  std::vector<std::vector<int>> boundaries;
  for (const std::vector<int>& face : faces_) {
    for (int loop : face) {
      boundaries.push_back(GetLoopVertices(loop));
      // Afterwards the loops of a clockwise polygon turn as those of a counter-clockwise one, so
      // callers need not look at the orientation.
      if (orientation_ == Orientation::kClockwise) std::ranges::reverse(boundaries.back());
    }
  }
  return boundaries;
}

VekMathBox2D VekPolyPolygon2D::GetBoundingBox() const {
  VekMathBox2D box;
  for (const VekMathPoint2D& position : positions_) box.AddInside(position);
  return box;
}

// The upper layers go together, since they refer to each other by number; vertex numbers and the
// orientation stay.
void VekPolyPolygon2D::RemoveAllButVertices() {
  bars_.clear();
  loops_.clear();
  faces_.clear();
}

double VekPolyGetSignedArea(std::span<const VekMathPoint2D> loop) {
  double twice = 0;
  // Measuring from the first point keeps the terms small far from the origin. The unit square,
  // counter-clockwise, gives 1 + 1 = 2, so an area of 1; fewer than three points give 0.
  for (std::size_t i = 2; i < loop.size(); ++i) twice += (loop[i - 1] - loop[0]).Cross(loop[i] - loop[0]);
  return twice / 2;
}

double VekPolyGetArea(const VekPolyPolygon2D& polygon) {
  double area = 0;
  for (int face = 1; face <= polygon.GetNbFaces(); ++face) {
    // Holes turn against their outer loop, so their signed areas subtract.
    for (int loop : polygon.GetFaceLoops(face)) area += VekPolyGetSignedArea(polygon.GetLoopPoints(loop));
  }
  return polygon.GetOrientation() == VekPolyPolygon2D::Orientation::kClockwise ? -area : area;
}

namespace {

// Whether the points strictly between `first` and `last` (indices into the closed line) lie within `tolerance` of the
// side from the one to the other, and between its ends.
bool RunsStraight(std::span<const VekMathPoint2D> loop, std::size_t first, std::size_t last, double tolerance) {
  const std::size_t n = loop.size();
  const VekMathPoint2D& a = loop[first % n];
  const VekMathVector2D side = loop[last % n] - a;
  const double length2 = side.SquareNorm();
  // So short a side has no reliable direction to measure against.
  if (length2 <= tolerance * tolerance) return false;
  const double length = std::sqrt(length2);
  for (std::size_t k = first + 1; k < last; ++k) {
    const VekMathVector2D to = loop[k % n] - a;
    const double along = to.Dot(side);
    // Both sides are scaled by the length, which saves a division. For a side (10, 0) and a point
    // (4, 0.01), along is 40 of 100 and the cross product 0.1; a tolerance of 0.02 allows 0.2, so
    // the point passes.
    if (along <= 0 || along >= length2 || std::abs(side.Cross(to)) > tolerance * length) return false;
  }
  return true;
}

}  // namespace

std::vector<VekMathPoint2D> VekPolyDropStraightVertices(std::span<const VekMathPoint2D> loop, double tolerance) {
  const std::size_t n = loop.size();
  // A triangle has no vertex to spare.
  if (n < 4) return {loop.begin(), loop.end()};
  // The walk starts at a corner: the first on from the lowest-leftmost vertex, which itself may lie on a straight run.
  std::size_t lowest = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (loop[i].y < loop[lowest].y || (loop[i].y == loop[lowest].y && loop[i].x < loop[lowest].x)) lowest = i;
  }
  // The start moves on while it lies straight between its neighbours. The added n keeps the index
  // before it from dropping below zero.
  std::size_t start = lowest;
  while (start < lowest + n && RunsStraight(loop, start + n - 1, start + n + 1, tolerance)) ++start;
  // After a full round without a corner, the walk starts at the lowest vertex after all.
  if (start == lowest + n) start = lowest;
  start %= n;
  std::vector<VekMathPoint2D> kept;
  std::size_t anchor = start;
  const std::size_t end = start + n;  // the start again, once round
  while (anchor < end) {
    kept.push_back(loop[anchor % n]);
    // The side from the anchor is stretched as long as all points it skips stay within the
    // tolerance. Testing them all each time keeps small bends from adding up, so a gentle curve is
    // not flattened into one side.
    std::size_t reach = anchor + 1;
    while (reach < end && RunsStraight(loop, anchor, reach + 1, tolerance)) ++reach;
    anchor = reach;
  }
  return kept;
}

VekPolyPolygon2D VekPolyDropStraightVertices(const VekPolyPolygon2D& polygon, double tolerance) {
  VekPolyPolygon2D result;
  result.SetOrientation(polygon.GetOrientation());
  for (int face = 1; face <= polygon.GetNbFaces(); ++face) {
    const std::vector<int>& loops = polygon.GetFaceLoops(face);
    int made = 0;
    for (int loop : loops) {
      const int copy = result.AddLoop(VekPolyDropStraightVertices(polygon.GetLoopPoints(loop), tolerance));
      // The first loop founds the face and the others join it, so the outer loop stays first. Face
      // number 0 means none yet.
      if (made == 0) {
        made = result.AddFace(copy);
      } else {
        result.FaceAddLoop(made, copy);
      }
    }
  }
  return result;
}
