/*
 * Recognises planes, cylinders, cones, spheres and tori in a grid of points. FitPlane works on all
 * points at once. FitCanonicSurfaces takes a rail and a section through the middle of the grid and
 * lets each suggest an axis; MeridianFit then flattens the points round that axis, where a surface
 * of revolution shrinks to a straight line or a circle. The factory is asked for a surface only
 * after all grid points have passed the tolerance test.
 */
#include "freeform/swept/engine/canonic_fit.h"

#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>

#include <algorithm>
#include <array>

namespace vek::freeform {
namespace {

/// Three points of a row or a column, well apart even when it is closed.
using Triple = std::array<VekMathPoint, 3>;

// A row counts as closed when its ends are nearer to each other than the first point is to the one
// a third of the way on. The last point would then nearly repeat the first, so thirds are used: of
// nine points, 0, 3 and 6 when closed, 0, 4 and 8 when open.
template <class PointAt>
Triple Spread(int count, PointAt point_at) {
  const bool is_closed = point_at(0).DistanceTo(point_at(count - 1)) < point_at(0).DistanceTo(point_at(count / 3));
  if (is_closed) return {point_at(0), point_at(count / 3), point_at(2 * count / 3)};
  return {point_at(0), point_at(count / 2), point_at(count - 1)};
}

/// The axis of the circle through three points, from its centre; nothing when they are aligned.
std::optional<VekMathLine> FindCircleAxis(const Triple& points, double tolerance) {
  const VekMathVector a = points[1] - points[0], b = points[2] - points[0], normal = a.Cross(b);
  // The cross product divided by the longer side is the distance of the remaining point from that
  // side, so it compares with a length. Three coincident points give 0 <= 0 and count as aligned.
  if (normal.Norm() <= tolerance * std::max(a.Norm(), b.Norm())) return std::nullopt;
  // The circumcentre relative to the first point. For (0,0), (2,0) and (0,2) the normal is
  // (0,0,4), the numerator (32,32,0) and the divisor 32, which gives the centre (1,1).
  const VekMathVector offset = (a.SquareNorm() * b - b.SquareNorm() * a).Cross(normal) / (2 * normal.SquareNorm());
  return VekMathLine(points[0] + offset, normal.Normalized());
}

/// Fits the meridian of a surface of revolution, in the half plane (distance from the axis, height, 0).
class MeridianFit {
 public:
  MeridianFit(VekGeoFactory& factory, const PointGrid& grid, const VekMathLine& axis, double tolerance)
      : factory_(factory), grid_(grid), axis_(axis), tolerance_(tolerance) {}

  /// `guess` lies across the parallels.
  VekElementarySurface* Run(const Triple& guess) const {
    const Triple meridian{Flatten(guess[0]), Flatten(guess[1]), Flatten(guess[2])};
    const auto circle = FindCircleAxis(meridian, tolerance_);
    // Aligned points mean a straight meridian, which is drawn through the outer two of them.
    if (!circle) return FitRuled(meridian[0], meridian[2]);
    return FitRound(circle->GetOrigin(), circle->GetOrigin().DistanceTo(meridian[0]));
  }

 private:
  // Drops the angle round the axis: a point 3 away from it at height 5 becomes (3, 5, 0).
  VekMathPoint Flatten(const VekMathPoint& point) const { return {axis_.DistanceTo(point), axis_.GetParam(point), 0}; }

  template <class Distance>
  bool Holds(Distance distance) const {
    return std::ranges::all_of(grid_.points,
                               [&](const auto& point) { return std::abs(distance(Flatten(point))) <= tolerance_; });
  }

  VekMathAxis FrameAt(double height) const {
    const VekMathPoint origin = axis_.EvalPoint(height);
    const VekMathPoint& first = grid_.points.front();
    // The first point sets where the angle starts. At a pole it lies on the axis and gives no
    // direction, so a point of the middle row stands in.
    const VekMathPoint& start = axis_.DistanceTo(first) > tolerance_ ? first : grid_.At(grid_.GetRowCount() / 2, 0);
    return VekMathAxis::FromThird(origin, axis_.GetDirection(), start - origin);
  }

  VekElementarySurface* FitRuled(VekMathPoint low, VekMathPoint high) const {
    // With the lower point first, the height difference is not negative, and a radius that shrinks
    // upwards shows as a negative half angle.
    if (low.y > high.y) std::swap(low, high);
    const VekMathLine ruling(low, high);
    // A meridian without height sweeps a flat ring, which is neither a cylinder nor a cone.
    if (high.y - low.y <= tolerance_ || !Holds([&](const auto& point) { return ruling.DistanceTo(point); }))
      return nullptr;
    if (Holds([&](const auto& point) { return point.x - low.x; })) {
      return factory_.CreateCylinder(FrameAt(low.y), low.x, {0, high.y - low.y});
    }
    // Radius and angle refer to the middle of the ruling. From (1, 0) to (3, 2) the half angle is
    // 45 degrees and the radius 2 at height 1, with limits that reach equally far to both sides.
    const double half_angle = std::atan2(high.x - low.x, high.y - low.y);
    const VekMathPoint middle = low.Midpoint(high);
    const double reach = 0.499 * ruling.GetScale();
    return factory_.CreateCone(FrameAt(middle.y), middle.x, half_angle, {-reach, reach});
  }

  VekElementarySurface* FitRound(VekMathPoint center, double radius) const {
    // Snapping the centre to the axis comes before the distance test, so the points are checked
    // against the very sphere that would be created.
    if (std::abs(center.x) <= tolerance_) center.x = 0;
    // A nearly straight meridian yields an enormous circle, which is turned down here, as is a
    // centre on the far side of the axis.
    if (center.x < 0 || std::max(center.x, radius) > factory_.GetTolerance().LargeLength()) return nullptr;
    if (!Holds([&](const auto& point) { return center.DistanceTo(point) - radius; })) return nullptr;
    if (center.x == 0) return factory_.CreateSphere(FrameAt(center.y), radius);
    return factory_.CreateTorus(FrameAt(center.y), center.x, radius);
  }

  VekGeoFactory& factory_;
  const PointGrid& grid_;
  VekMathLine axis_;
  double tolerance_;
};

/// The axis that one iso-line suggests: its own if it is round; if it is straight, that of the cylinder of which it is
/// a ruling.
std::optional<VekMathLine> SuggestAxis(const Triple& line, Triple across, double tolerance) {
  if (const auto axis = FindCircleAxis(line, tolerance)) return axis;
  const VekMathVector direction = (line[2] - line[0]).Normalized();
  // The points are brought into the plane through line[0] square to the ruling. Their circle is
  // then the true cross-section, even if the points across were taken at a slant.
  for (VekMathPoint& point : across) point = line[0] + (point - line[0]).Rejection(direction);
  const auto axis = FindCircleAxis(across, tolerance);
  if (!axis || direction.SquareNorm() == 0) return std::nullopt;
  return VekMathLine(axis->GetOrigin(), direction);
}

/// Whether the first and the last rail, or the first and the last section, are parallels of the axis.
bool BordersTurnAbout(const PointGrid& grid, const VekMathLine& axis, double tolerance) {
  const int rows = grid.GetRowCount(), columns = grid.GetColumnCount();
  // A line is level when its three spread points have the same height along the axis, within the
  // tolerance.
  const auto is_level = [&](const Triple& line) {
    return std::ranges::all_of(
        line, [&](const auto& point) { return std::abs((point - line[0]).Dot(axis.GetDirection())) <= tolerance; });
  };
  const auto rail = [&](int row) { return Spread(columns, [&](int column) { return grid.At(row, column); }); };
  const auto section = [&](int column) { return Spread(rows, [&](int row) { return grid.At(row, column); }); };
  return (is_level(rail(0)) && is_level(rail(rows - 1))) || (is_level(section(0)) && is_level(section(columns - 1)));
}

}  // namespace

VekElementarySurface* FitPlane(VekGeoFactory& factory, const PointGrid& grid, double tolerance) {
  const auto plane = VekRecognizePlane(grid.points, tolerance);
  if (!plane) return nullptr;
  // The steps to row + 1 and column + 1 need at least three rows and three columns.
  const int row = grid.GetRowCount() / 2, column = grid.GetColumnCount() / 2;
  const VekMathVector across = grid.At(row + 1, column) - grid.At(row, column);
  const VekMathVector along = grid.At(row, column + 1) - grid.At(row, column);
  // The recognised normal may point either way; it is turned to the side of profile direction
  // cross guide direction.
  const VekMathDirection normal =
      across.Cross(along).Dot(plane->GetNormal()) < 0 ? -plane->GetNormal() : plane->GetNormal();
  return factory.CreatePlane(VekMathAxis::FromThird(plane->Project(grid.points.front()), normal, across).GetPlane());
}

std::vector<VekElementarySurface*> FitCanonicSurfaces(VekGeoFactory& factory, const PointGrid& grid, double tolerance) {
  const int rows = grid.GetRowCount(), columns = grid.GetColumnCount();
  const Triple rail = Spread(columns, [&](int column) { return grid.At(rows / 2, column); });
  const Triple section = Spread(rows, [&](int row) { return grid.At(row, columns / 2); });
  std::vector<VekElementarySurface*> found;
  // Each line is tried in both roles. A cylinder can turn up twice, once through its circles and
  // once through its rulings.
  for (const auto& [line, across] : {std::pair(rail, section), std::pair(section, rail)}) {
    const auto axis = SuggestAxis(line, across, tolerance);
    if (!axis) continue;
    // A round line is a parallel, so the other one serves as meridian; a straight line is a ruling
    // and is the meridian itself.
    const Triple& meridian = FindCircleAxis(line, tolerance) ? across : line;
    auto* surface = MeridianFit(factory, grid, *axis, tolerance).Run(meridian);
    // A sphere fits round any axis, but only round that of the borders are its poles sure to be out of the way.
    if (surface) found.insert(BordersTurnAbout(grid, *axis, tolerance) ? found.begin() : found.end(), surface);
  }
  return found;
}

}  // namespace vek::freeform
