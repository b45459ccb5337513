/*
 * Combines, offsets and unites polygons with Clipper, which works on integers. Each operation
 * finds the largest coordinate, sizes a Grid to it, enters the loops, lets Clipper fill a tree of
 * nested contours and has AddFaces turn that into faces. The Grid remembers the points that
 * entered, so the same one must serve both ways and be sealed in between. Coordinates that are not
 * finite and failures in Clipper give no result, which differs from an empty polygon.
 */
#include <vek/mesh/polygon_boolean.h>

#include <vek/base/output.h>

#include <algorithm>
#include <clipper.hpp>
#include <cmath>

namespace {

// Clipper finds crossings in doubles, so the integers must stay well within their mantissa.
constexpr int kGridBits = 48;

// Maps points onto Clipper's integers and back. A point that went in comes back bit for bit.
class Grid {
 public:
  explicit Grid(double largest_coordinate) {
    // frexp gives the power of two above the coordinate, so scaled values stay below 2^48. For 100
    // it is 7 and the shift 41, which takes 100 to about 2.2e14, under 2.8e14. Scaling by a power
    // of two changes only the exponent, so rounding comes only with llround.
    std::frexp(largest_coordinate, &shift_);
    shift_ = kGridBits - shift_;
  }

  // Lengths get the scale of the points but are not rounded, as Clipper takes offset distances as
  // doubles.
  double Enter(double length) const { return std::ldexp(length, shift_); }

  ClipperLib::Paths Enter(const VekPolyPolygon2D& polygon) {
    ClipperLib::Paths paths;
    double twice_area = 0;
    // GetBoundaries has already turned the loops of a clockwise polygon round, as the positive
    // fill rule needs.
    for (const std::vector<int>& boundary : polygon.GetBoundaries()) {
      ClipperLib::Path& path = paths.emplace_back();
      for (std::size_t i = 0; i < boundary.size(); ++i) {
        const VekMathPoint2D& a = polygon.GetVertexPosition(boundary[i]);
        const VekMathPoint2D& b = polygon.GetVertexPosition(boundary[(i + 1) % boundary.size()]);
        // Twice the signed area over all loops, used only for the warning below; holes subtract.
        twice_area += a.x * b.y - a.y * b.x;
      }
      for (int vertex : boundary) {
        const VekMathPoint2D& point = polygon.GetVertexPosition(vertex);
        path.emplace_back(std::llround(std::ldexp(point.x, shift_)), std::llround(std::ldexp(point.y, shift_)));
        entered_.push_back({KeyOf(path.back()), point});
      }
    }
    // Sorts again after each polygon, so points may leave after any Enter of a polygon.
    Seal();
    // The region is where the loops wind positively, so loops that all turn the other way bound nothing: most
    // likely the polygon's orientation was left at its default.
    if (twice_area < 0) {
      VekNoxOutput::GetOut() << "Warning: a polygon whose loops turn "
                             << (polygon.GetOrientation() == VekPolyPolygon2D::Orientation::kClockwise
                                     ? "counter-clockwise is marked clockwise"
                                     : "clockwise is marked counter-clockwise")
                             << ", so it counts as empty\n";
    }
    return paths;
  }

  // Enters the points of one loop; `Seal` must follow before anything leaves.
  ClipperLib::Path EnterLoop(std::span<const VekMathPoint2D> loop) {
    ClipperLib::Path path;
    for (const VekMathPoint2D& point : loop) {
      path.emplace_back(std::llround(std::ldexp(point.x, shift_)), std::llround(std::ldexp(point.y, shift_)));
      entered_.push_back({KeyOf(path.back()), point});
    }
    return path;
  }

  // Leave searches by halving and needs this order. The sort is stable, so of several points on
  // one grid node the first entered stays in front and is the one that comes back.
  void Seal() { std::ranges::stable_sort(entered_, {}, &Entered::key); }

  std::vector<VekMathPoint2D> Leave(const ClipperLib::Path& path) const {
    std::vector<VekMathPoint2D> points;
    for (const ClipperLib::IntPoint& node : path) {
      const auto known = std::ranges::lower_bound(entered_, KeyOf(node), {}, &Entered::key);
      if (known != entered_.end() && known->key == KeyOf(node)) {
        points.push_back(known->point);
      } else {
        // Nodes that never entered, such as crossings, are scaled back from the grid.
        points.emplace_back(std::ldexp(node.X, -shift_), std::ldexp(node.Y, -shift_));
      }
    }
    return points;
  }

 private:
  using Key = std::pair<ClipperLib::cInt, ClipperLib::cInt>;
  struct Entered {
    Key key;
    VekMathPoint2D point;
  };

  static Key KeyOf(const ClipperLib::IntPoint& node) { return {node.X, node.Y}; }

  int shift_ = 0;
  std::vector<Entered> entered_;
};

std::optional<double> LargestCoordinate(const VekPolyPolygon2D& first, const VekPolyPolygon2D& second) {
  double largest = 0;
  for (const VekPolyPolygon2D* polygon : {&first, &second}) {
    for (int vertex = 1; vertex <= polygon->GetNbVertices(); ++vertex) {
      const VekMathPoint2D& point = polygon->GetVertexPosition(vertex);
      // NaN and infinity have no place on an integer grid, so the callers give up.
      if (!point.IsFinite()) return std::nullopt;
      largest = std::max({largest, std::abs(point.x), std::abs(point.y)});
    }
  }
  return largest;
}

ClipperLib::ClipType ClipTypeOf(VekPolyBooleanCode code) {
  switch (code) {
    case VekPolyBooleanCode::kUnion:
      return ClipperLib::ctUnion;
    case VekPolyBooleanCode::kIntersection:
      return ClipperLib::ctIntersection;
    case VekPolyBooleanCode::kDifference:
      return ClipperLib::ctDifference;
    case VekPolyBooleanCode::kExclusiveOr:
      // Exclusive or shares the return below, which also serves a value outside the enumeration.
      break;
  }
  return ClipperLib::ctXor;
}

// The children of `parent` are outer loops; theirs are holes, which may hold islands in turn.
void AddFaces(const ClipperLib::PolyNode& parent, const Grid& grid, VekPolyPolygon2D& result) {
  for (const ClipperLib::PolyNode* outer : parent.Childs) {
    const int face = result.AddFace(result.AddLoop(grid.Leave(outer->Contour)));
    for (const ClipperLib::PolyNode* hole : outer->Childs)
      result.FaceAddLoop(face, result.AddLoop(grid.Leave(hole->Contour)));
    // An island becomes a face of its own: a ring with a disc in its hole gives one face of two
    // loops and one of a single loop.
    for (const ClipperLib::PolyNode* hole : outer->Childs) AddFaces(*hole, grid, result);
  }
}

bool IsInside(const VekPolyPolygon2D& inner, const VekPolyPolygon2D& outer) {
  const std::optional<VekPolyPolygon2D> rest =
      VekPolyPolygonBooleanOper2D(inner, outer).Run(VekPolyBooleanCode::kDifference);
  // Inside means that nothing is left of inner once outer is taken away, so touching edges are
  // allowed. A failed operation counts as not inside.
  return rest && rest->IsEmpty();
}

}  // namespace

std::optional<VekPolyPolygon2D> VekPolyPolygonBooleanOper2D::Run(VekPolyBooleanCode code) const {
  const std::optional<double> largest = LargestCoordinate(first_, second_);
  if (!largest) return std::nullopt;
  // One grid for both polygons, so that equal points fall on the same node.
  Grid grid(*largest);
  ClipperLib::PolyTree tree;
  try {
    // Without this option Clipper drops vertices that lie on a straight edge.
    ClipperLib::Clipper clipper(ClipperLib::ioPreserveCollinear);
    const bool has_first = clipper.AddPaths(grid.Enter(first_), ClipperLib::ptSubject, true);
    const bool has_second = clipper.AddPaths(grid.Enter(second_), ClipperLib::ptClip, true);
    // AddPaths returns false when it finds no usable path. One empty operand is fine, since a
    // union still has to give the other polygon.
    if (!has_first && !has_second) return VekPolyPolygon2D();
    if (!clipper.Execute(ClipTypeOf(code), tree, ClipperLib::pftPositive, ClipperLib::pftPositive)) return std::nullopt;
  } catch (const ClipperLib::clipperException&) {
    return std::nullopt;
  }
  VekPolyPolygon2D result;
  AddFaces(tree, grid, result);
  return result;
}

bool VekPolyPolygonBooleanOper2D::IsFirstInsideSecond() const { return IsInside(first_, second_); }

bool VekPolyPolygonBooleanOper2D::IsSecondInsideFirst() const { return IsInside(second_, first_); }

// A positive distance grows the polygon and a negative one shrinks it. With a sag the corners
// become arcs made of bars that stray from the true arc by about that much; without one they are
// mitred.
std::optional<VekPolyPolygon2D> VekPolyOffsetPolygon(const VekPolyPolygon2D& polygon, double distance,
                                                     std::optional<double> sag) {
  // A mitre's tip lies at the distance divided by the sine of half the corner angle. At a limit of
  // 4, corners sharper than about 29 degrees are cut off instead.
  constexpr double kMitreLimit = 4;
  constexpr double kFinestRelativeSag = 1e-6;  // About 2,000 bars to a full turn.
  const std::optional<double> largest = LargestCoordinate(polygon, polygon);
  if (!largest || !std::isfinite(distance) || !std::isfinite(sag.value_or(0))) return std::nullopt;
  // The grid must hold the result too, whose tips may lie four distances out: coordinates up to 10
  // and a distance of 1 need room for 14.
  Grid grid(*largest + kMitreLimit * std::abs(distance));
  ClipperLib::PolyTree tree;
  try {
    // The sag is raised to at least a millionth of the distance, which bounds the number of bars
    // in an arc however small the sag asked for.
    ClipperLib::ClipperOffset offset(kMitreLimit,
                                     grid.Enter(std::max(sag.value_or(0), kFinestRelativeSag * std::abs(distance))));
    offset.AddPaths(grid.Enter(polygon), sag ? ClipperLib::jtRound : ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    offset.Execute(tree, grid.Enter(distance));
  } catch (const ClipperLib::clipperException&) {
    return std::nullopt;
  }
  VekPolyPolygon2D result;
  AddFaces(tree, grid, result);
  return result;
}

// Gives the region covered by at least one loop, whichever way the loops turn. A loop inside
// another therefore vanishes instead of cutting a hole.
std::optional<VekPolyPolygon2D> VekPolyUniteLoops(std::span<const std::vector<VekMathPoint2D>> loops,
                                                  double straightness) {
  double largest = 0;
  for (const std::vector<VekMathPoint2D>& loop : loops) {
    for (const VekMathPoint2D& point : loop) {
      if (!point.IsFinite()) return std::nullopt;
      largest = std::max({largest, std::abs(point.x), std::abs(point.y)});
    }
  }
  Grid grid(largest);
  ClipperLib::PolyTree tree;
  try {
    ClipperLib::Paths paths;
    paths.reserve(loops.size());
    for (const std::vector<VekMathPoint2D>& loop : loops) {
      // Fewer than three points bound no area.
      if (loop.size() < 3) continue;
      // Windings of opposite loops would cancel: every loop counts once, turned counter-clockwise.
      ClipperLib::Path path = grid.EnterLoop(loop);
      // Points are looked up by their place on the grid, so turning the path does not disturb
      // their way back.
      if (!ClipperLib::Orientation(path)) ClipperLib::ReversePath(path);
      paths.push_back(std::move(path));
    }
    if (paths.empty()) return VekPolyPolygon2D();
    // One sort is enough once all loops are in, and it must come before AddFaces.
    grid.Seal();
    // Collinear vertices are not preserved here, so Clipper may merge edges that continue each
    // other.
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    if (!clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftPositive, ClipperLib::pftPositive))
      return std::nullopt;
  } catch (const ClipperLib::clipperException&) {
    return std::nullopt;
  }
  VekPolyPolygon2D result;
  AddFaces(tree, grid, result);
  // Clipper judges straightness on the grid; this also drops vertices that are off by up to the
  // given tolerance.
  if (straightness > 0) return VekPolyDropStraightVertices(result, straightness);
  return result;
}

// Unlike VekPolyUniteLoops, this keeps the direction of the loops, and the rule decides by winding
// number. A square inside another has winding 2 when both turn counter-clockwise and is filled;
// turned the other way it has 0 and is a hole. A lone clockwise loop has -1, which counts under
// kNonZero but not under the positive rule.
std::optional<VekPolyPolygon2D> VekPolyPolygonWNBuilder2D::Run(std::span<const std::vector<VekMathPoint2D>> loops,
                                                               Rule rule, double straightness) {
  double largest = 0;
  for (const std::vector<VekMathPoint2D>& loop : loops) {
    for (const VekMathPoint2D& point : loop) {
      if (!point.IsFinite()) return std::nullopt;
      largest = std::max({largest, std::abs(point.x), std::abs(point.y)});
    }
  }
  Grid grid(largest);
  ClipperLib::PolyTree tree;
  try {
    ClipperLib::Paths paths;
    for (const std::vector<VekMathPoint2D>& loop : loops)
      if (loop.size() >= 3) paths.push_back(grid.EnterLoop(loop));
    if (paths.empty()) return VekPolyPolygon2D();
    grid.Seal();
    ClipperLib::Clipper clipper(ClipperLib::ioPreserveCollinear);
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    const ClipperLib::PolyFillType fill = rule == Rule::kNonZero ? ClipperLib::pftNonZero : ClipperLib::pftPositive;
    // The second fill rule is for clip paths, of which there are none; union of the subject alone
    // resolves overlaps and self-crossings.
    if (!clipper.Execute(ClipperLib::ctUnion, tree, fill, fill)) return std::nullopt;
  } catch (const ClipperLib::clipperException&) {
    return std::nullopt;
  }
  VekPolyPolygon2D result;
  AddFaces(tree, grid, result);
  if (straightness > 0) return VekPolyDropStraightVertices(result, straightness);
  return result;
}
