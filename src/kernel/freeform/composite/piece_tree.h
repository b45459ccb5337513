#pragma once

#include <vek/math/function.h>
#include <vek/math/plane.h>

#include <limits>
#include <span>
#include <vector>

namespace vek::freeform {

/// The distance that a search gives to what it rules out.
inline constexpr double kOutOfReach = std::numeric_limits<double>::infinity();

/// A point of a path with the direction that it carries there.
struct PathSample {
  VekMathPoint point;
  VekMathVector direction;
};

/// Encloses a stretch of a path: its points lie within `radius` of a segment, and its directions within `spread` of
/// one vector. The radius shrinks with the square of the stretch's length, so that searches close in fast.
struct PathBound {
  /// From samples along a stretch that turns little, the ends included.
  static PathBound Around(std::span<const PathSample> samples);
  static PathBound Join(const PathBound& before, const PathBound& after);

  /// These two never exceed the true distance.
  double DistanceTo(const VekMathPoint& point) const;
  double DistanceTo(const PathBound& other) const;
  /// False when the stretch is certainly farther from the plane than the tolerance.
  bool MayMeet(const VekMathPlane& plane, double tolerance) const;
  /// False when the point is certainly farther than the tolerance from each plane normal to a direction at its point.
  bool MayFace(const VekMathPoint& point, double tolerance) const;

  VekMathPoint start;
  VekMathPoint end;
  double radius = 0;
  VekMathVector direction;
  double spread = 0;
};

/// A balanced tree over the consecutive pieces of a path.
class PieceTree {
 public:
  /// There must be a piece at least.
  explicit PieceTree(std::span<const PathBound> pieces);

  /// Visits the pieces whose `reach` is below `limit`, roughly by increasing reach. A visit may lower the limit.
  void Search(VekFunctionRef<double(const PathBound&)> reach, const double& limit,
              VekFunctionRef<void(int piece)> visit) const;
  /// The same for the pairs of pieces of two trees, by their distance.
  void SearchPairs(const PieceTree& other, const double& limit, VekFunctionRef<void(int, int)> visit) const;

 private:
  struct Node {
    bool IsLeaf() const { return piece >= 0; }

    PathBound bound;
    int piece = -1;
    int children[2] = {};
  };

  int Build(std::span<const PathBound> pieces, int first);
  int GetRoot() const { return static_cast<int>(nodes_.size()) - 1; }

  std::vector<Node> nodes_;
};

}  // namespace vek::freeform
