/*
 * Combines two polygons that may carry loose bars and lone points besides their faces. The face
 * boolean runs first, and if it gives no result nothing else is tried. Each operand's bars are
 * then cut where the other's bars and points meet them, every piece is classified against the
 * other operand, and pieces that belong to the result but are not covered by its faces are added
 * as bars. Points come last, because they are only added where neither a face nor a kept bar
 * already holds them.
 */
#include <vek/math/exact_arithmetic.h>
#include <vek/mesh/polygon_boolean_heterogeneous.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace {

using Point = VekMathPoint2D;

// A directed bar held by position, so it stays valid while vertices are added to the result.
struct Segment {
  Point start, end;
};

// Where a piece or point lies with respect to one operand.
enum class Place { kOutside, kLoose, kBoundary, kInside };

// The bars and points of an operand, split into those that bound its faces and the rest.
struct Operand {
  std::vector<Segment> face_bars, loose_bars;
  std::vector<Point> loose_points;
  std::vector<std::vector<Point>> boundaries;
};

// Bars and vertices are numbered from 1, hence the extra element in both flag vectors. A bar is a
// face bar as soon as one loop of one face uses it.
Operand OperandOf(const VekPolyPolygon2D& polygon) {
  Operand operand;
  std::vector<bool> bounding(polygon.GetNbBars() + 1), used(polygon.GetNbVertices() + 1);
  for (int face = 1; face <= polygon.GetNbFaces(); ++face)
    for (int loop : polygon.GetFaceLoops(face))
      for (int bar : polygon.GetLoopBars(loop)) bounding[bar] = true;
  for (int bar = 1; bar <= polygon.GetNbBars(); ++bar) {
    const auto [start, end] = polygon.GetBar(bar);
    used[start] = used[end] = true;
    if (start == end) continue;
    const Segment segment{polygon.GetVertexPosition(start), polygon.GetVertexPosition(end)};
    (bounding[bar] ? operand.face_bars : operand.loose_bars).push_back(segment);
  }
  for (int vertex = 1; vertex <= polygon.GetNbVertices(); ++vertex)
    if (!used[vertex]) operand.loose_points.push_back(polygon.GetVertexPosition(vertex));
  for (const std::vector<int>& boundary : polygon.GetBoundaries()) {
    std::vector<Point>& points = operand.boundaries.emplace_back();
    for (int vertex : boundary) points.push_back(polygon.GetVertexPosition(vertex));
  }
  return operand;
}

// Closed at both ends. The exact orientation test settles collinearity without a tolerance, and
// the box comparison then limits the line to the stretch between the ends.
bool IsOnSegment(const Point& point, const Segment& segment) {
  if (VekPolyExactArithmetic::Orientation2D(segment.start, segment.end, point) != 0) return false;
  return std::min(segment.start.x, segment.end.x) <= point.x && point.x <= std::max(segment.start.x, segment.end.x) &&
         std::min(segment.start.y, segment.end.y) <= point.y && point.y <= std::max(segment.start.y, segment.end.y);
}

// Sums the signed crossings of a ray running from the point towards greater x. Bars are half-open
// in y, so a vertex level with the point is not counted twice and horizontal bars do not count.
// For the square (0,0) (2,0) (2,2) (0,2) and the point (1,1), the right side adds 1 and the left
// side adds nothing, giving 1. The outcome for a point on a boundary depends on the side it lies
// on, so callers that care test the bars first.
int WindingOf(const Point& point, const std::vector<std::vector<Point>>& boundaries) {
  int winding = 0;
  for (const std::vector<Point>& loop : boundaries) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Point& a = loop[i];
      const Point& b = loop[(i + 1) % loop.size()];
      if (a.y <= point.y) {
        if (b.y > point.y && VekPolyExactArithmetic::Orientation2D(a, b, point) > 0) ++winding;
      } else if (b.y <= point.y && VekPolyExactArithmetic::Orientation2D(a, b, point) < 0) {
        --winding;
      }
    }
  }
  return winding;
}

// A piece lies on a bar when both its ends do: they are the bar's own points or where it was cut.
Place PlaceOf(const Segment& piece, const Operand& operand) {
  const auto on = [&](const Segment& bar) { return IsOnSegment(piece.start, bar) && IsOnSegment(piece.end, bar); };
  if (std::ranges::any_of(operand.face_bars, on)) return Place::kBoundary;
  // One midpoint can speak for the piece because CutsOf has already split the bar where it meets
  // the other operand. Faces come before loose bars, so a piece along a loose bar that runs inside
  // a face counts as inside.
  if (WindingOf(piece.start.Midpoint(piece.end), operand.boundaries) > 0) return Place::kInside;
  if (std::ranges::any_of(operand.loose_bars, on)) return Place::kLoose;
  return Place::kOutside;
}

Place PlaceOf(const Point& point, const Operand& operand) {
  const auto on = [&](const Segment& bar) { return IsOnSegment(point, bar); };
  if (std::ranges::any_of(operand.face_bars, on)) return Place::kBoundary;
  if (WindingOf(point, operand.boundaries) > 0) return Place::kInside;
  if (std::ranges::any_of(operand.loose_bars, on) ||
      std::ranges::find(operand.loose_points, point) != operand.loose_points.end())
    return Place::kLoose;
  return Place::kOutside;
}

// Whether a point of the first operand (when `of_first`) or the second lies in the closed result.
bool IsKept(VekPolyBooleanCode code, bool of_first, Place in_other) {
  // Everything but kOutside belongs to the closed operand: its faces, their border and its loose
  // parts.
  const bool closed_other = in_other != Place::kOutside, inside_other = in_other == Place::kInside;
  switch (code) {
    case VekPolyBooleanCode::kUnion:
      return true;
    case VekPolyBooleanCode::kIntersection:
      return closed_other;
    case VekPolyBooleanCode::kDifference:
      // Only the open interior of the second operand is taken away, so points of the first on its
      // border or loose bars stay. Points of the second alone never qualify.
      return of_first && !inside_other;
    case VekPolyBooleanCode::kExclusiveOr:
      return !inside_other;
  }
  return false;
}

// The parameters along `segment` where the other operand's bars meet it, 0 and 1 included, in order.
std::vector<double> CutsOf(const Segment& segment, const Operand& other) {
  // Seeding with both ends guarantees at least one piece, and covers the case where an end of this
  // segment touches the middle of another bar.
  std::vector<double> cuts{0, 1};
  const VekMathVector2D d = segment.end - segment.start;
  const double length2 = d.x * d.x + d.y * d.y;
  // Projects a point lying on the segment to its parameter. Applied to the ends of other bars,
  // this handles touches and collinear overlaps, which the crossing test below leaves out.
  const auto at_point = [&](const Point& point) {
    if (IsOnSegment(point, segment))
      cuts.push_back(((point - segment.start).x * d.x + (point - segment.start).y * d.y) / length2);
  };
  for (const std::vector<Segment>* bars : {&other.face_bars, &other.loose_bars}) {
    for (const Segment& bar : *bars) {
      at_point(bar.start);
      at_point(bar.end);
      const int s1 = VekPolyExactArithmetic::Orientation2D(segment.start, segment.end, bar.start);
      const int s2 = VekPolyExactArithmetic::Orientation2D(segment.start, segment.end, bar.end);
      const int s3 = VekPolyExactArithmetic::Orientation2D(bar.start, bar.end, segment.start);
      const int s4 = VekPolyExactArithmetic::Orientation2D(bar.start, bar.end, segment.end);
      // Strictly opposite signs on both bars mean a proper crossing, so the two directions are not
      // parallel and the division has a meaning. For (0,0)-(2,0) and (1,-1)-(1,1), cross is 4 and
      // the cut is 2 / 4 = 0.5.
      if (s1 * s2 < 0 && s3 * s4 < 0) {
        const VekMathVector2D e = bar.end - bar.start, f = bar.start - segment.start;
        const double cross = d.x * e.y - d.y * e.x;
        cuts.push_back((f.x * e.y - f.y * e.x) / cross);
      }
    }
  }
  for (const Point& point : other.loose_points) at_point(point);
  std::ranges::sort(cuts);
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Rounding can push a computed crossing slightly past an end. The seeded 0 and 1 survive this.
  std::erase_if(cuts, [](double t) { return t < 0 || t > 1; });
  return cuts;
}

// Parameters 0 and 1 return the stored ends unrounded, so bars that share an end also share the
// coordinates by which Run looks up vertices.
Point PointAt(const Segment& segment, double t) {
  if (t == 0) return segment.start;
  if (t == 1) return segment.end;
  return segment.start + t * (segment.end - segment.start);
}

// Whether a point lies on or in the faces of a result, to within its grid.
class Faces {
 public:
  explicit Faces(const VekPolyPolygon2D& result) : operand_(OperandOf(result)) {
    // The margin grows with the largest coordinate and never falls below 2^-40, about 9.1e-13.
    // With coordinates up to 1000 it is about 9.1e-10.
    const VekMathBox2D box = result.GetBoundingBox();
    if (!box.IsEmpty())
      margin_ = 0x1p-40 * std::max({std::abs(box.GetLow().x), std::abs(box.GetLow().y), std::abs(box.GetHigh().x),
                                    std::abs(box.GetHigh().y), 1.0});
  }

  bool Holds(const Point& point) const {
    if (operand_.boundaries.empty()) return false;
    if (WindingOf(point, operand_.boundaries) > 0) return true;
    // A point just outside the winding test may still be on the border after rounding, so its
    // distance to the nearest place on each face bar decides. The clamp keeps that place between
    // the bar's ends.
    for (const Segment& bar : operand_.face_bars) {
      const VekMathVector2D d = bar.end - bar.start, p = point - bar.start;
      const double t = std::clamp((p.x * d.x + p.y * d.y) / (d.x * d.x + d.y * d.y), 0.0, 1.0);
      const VekMathVector2D gap = p - t * d;
      if (std::hypot(gap.x, gap.y) <= margin_) return true;
    }
    return false;
  }

 private:
  Operand operand_;
  double margin_ = 0;
};

}  // namespace

std::optional<VekPolyPolygon2D> VekPolyBooleanHeterogeneousOper2D::Run(VekPolyBooleanCode code) const {
  std::optional<VekPolyPolygon2D> result = VekPolyPolygonBooleanOper2D(first_, second_).Run(code);
  if (!result) return result;
  const Operand operands[2] = {OperandOf(first_), OperandOf(second_)};
  // Taken before any bar or point is added, and held as copied positions, so the additions below
  // do not change what counts as covered.
  const Faces faces(*result);

  // Vertices added here, keyed by exact coordinates, so that bars meeting at a point share one
  // vertex. The face result's own vertices are not entered.
  std::map<std::pair<double, double>, int> vertices;
  const auto vertex_at = [&](const Point& point) {
    const auto [known, added] = vertices.try_emplace({point.x, point.y}, 0);
    if (added) known->second = result->AddVertex(point);
    return known->second;
  };
  std::vector<Segment> kept_bars;
  // Every end and cut of a bar, and every lone vertex, by operand: a point of the result where no bar is kept.
  std::vector<Point> points[2];
  // The first operand must go first: a piece shared by both is decided there, and the second
  // operand then skips whatever lies along the first one's bars.
  for (int side = 0; side < 2; ++side) {
    const Operand& own = operands[side];
    const Operand& other = operands[1 - side];
    for (const std::vector<Segment>* bars : {&own.face_bars, &own.loose_bars}) {
      for (const Segment& bar : *bars) {
        const std::vector<double> cuts = CutsOf(bar, other);
        for (double cut : cuts) points[side].push_back(PointAt(bar, cut));
        // Runs of kept pieces along one bar become one bar.
        std::optional<Point> run_start;
        Point run_end{};
        const auto close_run = [&] {
          if (run_start && !(*run_start == run_end)) {
            result->AddBar(vertex_at(*run_start), vertex_at(run_end));
            kept_bars.push_back({*run_start, run_end});
          }
          run_start.reset();
        };
        // Take a loose bar of the first operand from x = 0 to 4 in a difference, where the second
        // has a face from 1 to 2 and a loose bar crossing at 3. The pieces 0-1, 2-3 and 3-4 are
        // kept and 1-2 is dropped, so the bars 0-1 and 2-4 are added.
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
          const Segment piece{PointAt(bar, cuts[i]), PointAt(bar, cuts[i + 1])};
          // Distinct cuts can round to the same point. Such a piece is passed over without ending
          // the run.
          if (piece.start == piece.end) continue;
          const Place place = PlaceOf(piece, other);
          // What lies along the first operand's bars was settled with them.
          const bool kept = (side == 0 || (place != Place::kBoundary && place != Place::kLoose)) &&
                            IsKept(code, side == 0, place) && !faces.Holds(piece.start.Midpoint(piece.end));
          if (!kept) {
            close_run();
            continue;
          }
          if (!run_start) run_start = piece.start;
          run_end = piece.end;
        }
        // A run that reaches the end of the bar has no dropped piece after it to close it.
        close_run();
      }
    }
  }
  // Waits until the bars of both sides are done, since a point is redundant if any kept bar passes
  // through it. Two loose bars that merely cross show why cuts are candidates: their intersection
  // keeps no piece, but does keep the crossing point.
  for (int side = 0; side < 2; ++side) {
    std::ranges::copy(operands[side].loose_points, std::back_inserter(points[side]));
    for (const Point& point : points[side]) {
      if (!IsKept(code, side == 0, PlaceOf(point, operands[1 - side])) || faces.Holds(point) ||
          vertices.contains({point.x, point.y}) ||
          std::ranges::any_of(kept_bars, [&](const Segment& bar) { return IsOnSegment(point, bar); }))
        continue;
      // Recording the point stops the same position from being added again, whether by a later bar
      // or by the other operand.
      vertices.emplace(std::pair{point.x, point.y}, result->AddVertex(point));
    }
  }
  return result;
}
