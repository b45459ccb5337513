#include <vek/mesh/polygon2d.h>

#include <algorithm>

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
  positions_.insert(positions_.end(), points.begin(), points.end());
  std::vector<int>& bars = loops_.emplace_back();
  for (int i = 0; i < count; ++i) bars.push_back(AddBar(first + i, first + (i + 1) % count));
  return GetNbLoops();
}

int VekPolyPolygon2D::AddFace(int loop) {
  faces_.push_back({loop});
  return GetNbFaces();
}

std::vector<int> VekPolyPolygon2D::GetLoopVertices(int loop) const {
  std::vector<int> vertices;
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

void VekPolyPolygon2D::RemoveAllButVertices() {
  bars_.clear();
  loops_.clear();
  faces_.clear();
}

double VekPolyGetSignedArea(std::span<const VekMathPoint2D> loop) {
  double twice = 0;
  for (std::size_t i = 2; i < loop.size(); ++i) twice += (loop[i - 1] - loop[0]).Cross(loop[i] - loop[0]);
  return twice / 2;
}

double VekPolyGetArea(const VekPolyPolygon2D& polygon) {
  double area = 0;
  for (int face = 1; face <= polygon.GetNbFaces(); ++face) {
    for (int loop : polygon.GetFaceLoops(face)) area += VekPolyGetSignedArea(polygon.GetLoopPoints(loop));
  }
  return polygon.GetOrientation() == VekPolyPolygon2D::Orientation::kClockwise ? -area : area;
}
