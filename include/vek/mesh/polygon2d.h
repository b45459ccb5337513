#pragma once

#include <vek/base/export.h>
#include <vek/math/box2d.h>

#include <array>
#include <span>
#include <vector>

/// A region of the plane: vertices, bars between them, loops of bars and faces of loops, each numbered from 1 in order
/// of addition. Vertices and bars may also stand alone. An index that is passed in must exist.
///
/// The region is where the loops of all faces together wind positively, so a hole may be a further loop of its face or
/// a face of its own that turns the other way. In the result of an operator a face's first loop is its outer one.
class VEK_API VekPolyPolygon2D {
 public:
  /// The way outer loops turn.
  enum class Orientation { kCounterClockwise = 1, kClockwise = 2 };
  /// From a start vertex to an end vertex.
  using Bar = std::array<int, 2>;

  VekPolyPolygon2D() = default;
  /// One face of one loop.
  explicit VekPolyPolygon2D(std::span<const VekMathPoint2D> loop) { AddFace(AddLoop(loop)); }

  Orientation GetOrientation() const { return orientation_; }
  void SetOrientation(Orientation orientation) { orientation_ = orientation; }

  int AddVertex(const VekMathPoint2D& position = {});
  void SetVertexPosition(int vertex, const VekMathPoint2D& position) { positions_[vertex - 1] = position; }
  int AddBar(int start, int end);
  /// Opens a loop with its first bar.
  int AddLoop(int bar);
  /// Adds a bar that starts where the loop's last one ends. The last bar of a loop leads back to its start.
  void GrowLoop(int loop, int bar) { loops_[loop - 1].push_back(bar); }
  /// A closed loop of new vertices and bars.
  int AddLoop(std::span<const VekMathPoint2D> points);
  int AddFace(int loop);
  void FaceAddLoop(int face, int loop) { faces_[face - 1].push_back(loop); }

  int GetNbVertices() const { return static_cast<int>(positions_.size()); }
  int GetNbBars() const { return static_cast<int>(bars_.size()); }
  int GetNbLoops() const { return static_cast<int>(loops_.size()); }
  int GetNbFaces() const { return static_cast<int>(faces_.size()); }
  bool IsEmpty() const { return positions_.empty(); }

  const VekMathPoint2D& GetVertexPosition(int vertex) const { return positions_[vertex - 1]; }
  const Bar& GetBar(int bar) const { return bars_[bar - 1]; }
  const std::vector<int>& GetLoopBars(int loop) const { return loops_[loop - 1]; }
  const std::vector<int>& GetFaceLoops(int face) const { return faces_[face - 1]; }
  /// The start of each bar of the loop.
  std::vector<int> GetLoopVertices(int loop) const;
  std::vector<VekMathPoint2D> GetLoopPoints(int loop) const;
  /// The vertices of every loop of every face, reversed if need be so that the region lies on their left.
  std::vector<std::vector<int>> GetBoundaries() const;
  VekMathBox2D GetBoundingBox() const;

  /// Keeps only the vertices.
  void RemoveAllButVertices();

 private:
  std::vector<VekMathPoint2D> positions_;
  std::vector<Bar> bars_;
  std::vector<std::vector<int>> loops_;
  std::vector<std::vector<int>> faces_;
  Orientation orientation_ = Orientation::kCounterClockwise;
};

/// The area inside a closed line: positive when it turns counter-clockwise.
VEK_API double VekPolyGetSignedArea(std::span<const VekMathPoint2D> loop);

/// The area of the outer loops less that of the holes.
VEK_API double VekPolyGetArea(const VekPolyPolygon2D& polygon);

/// The closed line without the vertices where it runs straight on: each one dropped lies within `tolerance` of the
/// side that replaces it, between that side's ends. The result starts at a corner.
VEK_API std::vector<VekMathPoint2D> VekPolyDropStraightVertices(std::span<const VekMathPoint2D> loop, double tolerance);

/// The same for every loop of a region; faces, loops and the order of their vertices stay as they are.
VEK_API VekPolyPolygon2D VekPolyDropStraightVertices(const VekPolyPolygon2D& polygon, double tolerance);
