// Near-circular pieces of a curve, and the circles tangent to three circles in closed form.

#include "freeform/corner/circle_pieces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vek::freeform {

namespace {

constexpr double kPieceTurn = std::numbers::pi / 4;
constexpr double kPieceStray = 0.02;
constexpr int kDeepestCut = 40;

VekMathVector2D Unit(const VekMathVector2D& vector) {
  const double length = vector.Norm();
  return length > 0 ? vector / length : VekMathVector2D();
}

CirclePiece Measure(const VekCornerTrack& track, double low, double high) {
  CirclePiece piece;
  piece.low = low;
  piece.high = high;
  std::array<VekMathVector2D, kPieceSamples> tangents;
  for (int j = 0; j < kPieceSamples; ++j) {
    const double t = VekCrvLimits{low, high}.At(double(j) / (kPieceSamples - 1));
    piece.points[j] = track.Eval(t).point;
    tangents[j] = track.Direction(t);
    piece.normals[j] = tangents[j].Orthogonal();
  }
  for (int j = 1; j < kPieceSamples; ++j) {
    const double chord = (piece.points[j] - piece.points[j - 1]).Norm();
    piece.length += chord;
    piece.step = std::max(piece.step, chord);
    const double angle = std::atan2(tangents[j - 1].Cross(tangents[j]), tangents[j - 1].Dot(tangents[j]));
    piece.turn += std::abs(angle);
    piece.spread = std::max(piece.spread, std::abs(angle));
  }
  constexpr int kMiddle = kPieceSamples / 2;
  piece.middle = piece.points[kMiddle];
  piece.normal = piece.normals[kMiddle];
  // The circle through the ends and the middle, exact on a circular arc. The samples run by the parameter; along a
  // run against it the curve turns the other way.
  const VekMathVector2D first = piece.middle - piece.points.front();
  const VekMathVector2D second = piece.points.back() - piece.middle;
  const double chords = first.Norm() * second.Norm() * (piece.points.back() - piece.points.front()).Norm();
  if (chords > 0) piece.curvature = track.GetSense() * 2 * first.Cross(second) / chords;
  piece.box_low = piece.box_high = piece.middle;
  for (const VekMathPoint2D& q : piece.points) {
    const VekMathVector2D arm = q - piece.middle;
    piece.extent = std::max(piece.extent, arm.Norm());
    // The circle's equation has a gradient of unit length on the circle: near it, its value is the distance.
    piece.stray = std::max(piece.stray, std::abs(0.5 * piece.curvature * arm.SquareNorm() - piece.normal.Dot(arm)));
    // The circle's normal at its point nearest to the sample, where the equation's gradient points.
    const VekMathVector2D own = Unit(piece.normal - piece.curvature * arm);
    piece.tilt =
        std::max(piece.tilt, std::acos(std::clamp(own.Dot(piece.normals[&q - piece.points.data()]), -1.0, 1.0)));
    piece.box_low = {std::min(piece.box_low.x, q.x), std::min(piece.box_low.y, q.y)};
    piece.box_high = {std::max(piece.box_high.x, q.x), std::max(piece.box_high.y, q.y)};
  }
  piece.box_low = {piece.box_low.x - piece.step, piece.box_low.y - piece.step};
  piece.box_high = {piece.box_high.x + piece.step, piece.box_high.y + piece.step};
  return piece;
}

double Det3(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) + c[0] * (a[1] * b[2] - a[2] * b[1]);
}

}  // namespace

std::vector<CirclePiece> CutIntoCirclePieces(const VekCornerTrack& track) {
  const VekCrvLimits& limits = track.GetLimits();
  std::vector<CirclePiece> pieces;
  if (track.GetCurve().AsLine()) {
    pieces.push_back(Measure(track, limits.low, limits.high));
    return pieces;
  }
  const std::vector<double> knots = track.GetCurve().GetKnots(limits);
  const double shortest = 1e-9 * limits.Span();
  struct Span {
    double low, high;
    int depth;
  };
  for (std::size_t arc = 0; arc + 1 < knots.size(); ++arc) {
    std::vector<Span> open = {{knots[arc], knots[arc + 1], 0}};
    while (!open.empty()) {
      const Span span = open.back();
      open.pop_back();
      CirclePiece piece = Measure(track, span.low, span.high);
      const bool loose = piece.turn > kPieceTurn || piece.stray > kPieceStray * piece.length;
      if (loose && span.depth < kDeepestCut && span.high - span.low > shortest) {
        const double middle = 0.5 * (span.low + span.high);
        // The upper half goes first onto the stack, so that the pieces come out in increasing order.
        open.push_back({middle, span.high, span.depth + 1});
        open.push_back({span.low, middle, span.depth + 1});
      } else {
        pieces.push_back(piece);
      }
    }
  }
  return pieces;
}

bool ReachesCentreSide(const CirclePiece& piece, int side, const VekMathPoint2D& low, const VekMathPoint2D& high) {
  const VekMathPoint2D center{0.5 * (low.x + high.x), 0.5 * (low.y + high.y)};
  const VekMathVector2D half = 0.5 * (high - low);
  for (int j = 0; j < kPieceSamples; ++j) {
    const VekMathVector2D n = side * piece.normals[j];
    const VekMathVector2D arm = center - piece.points[j];
    // The farthest point of the box on the centre's side of the tangent at the sample, and how far from it the box
    // reaches: between two samples the contact moves by at most a step and its normal turns by at most the spread.
    const double ahead = n.Dot(arm) + std::abs(n.x) * half.x + std::abs(n.y) * half.y;
    const double far = arm.Norm() + half.Norm();
    if (ahead + 2 * (piece.step + (far + piece.step) * piece.spread) >= 0) return true;
  }
  return false;
}

CircleRow CircleRow::Tangent(const VekMathPoint2D& p, const VekMathVector2D& n, double curvature, int side) {
  const VekMathVector2D at = p.AsVector();
  return {-(curvature * at + n), double(side), 0.5 * curvature, 0.5 * curvature * at.SquareNorm() + n.Dot(at)};
}

CircleRow CircleRow::Through(const VekMathPoint2D& q) {
  const VekMathVector2D at = q.AsVector();
  return {-1.0 * at, 0, 0.5, 0.5 * at.SquareNorm()};
}

std::vector<RowCircle> CirclesOfRows(const std::array<CircleRow, 3>& rows, double slack) {
  // Columns X, Y, R, W; the rows fix the line P + l N of points that meet all three.
  std::array<std::array<double, 3>, 4> columns{};
  std::array<double, 3> right{};
  double size = 1;
  for (int i = 0; i < 3; ++i) {
    columns[0][i] = rows[i].x.x;
    columns[1][i] = rows[i].x.y;
    columns[2][i] = rows[i].r;
    columns[3][i] = rows[i].w;
    right[i] = -rows[i].c;
    size *= std::sqrt(rows[i].x.SquareNorm() + rows[i].r * rows[i].r + rows[i].w * rows[i].w);
  }
  // N is the row space's orthogonal complement, by the minors without one column each.
  std::array<double, 4> minors{};
  int pivot = 0;
  for (int k = 0; k < 4; ++k) {
    std::array<const std::array<double, 3>*, 3> kept{};
    for (int j = 0, slot = 0; j < 4; ++j)
      if (j != k) kept[slot++] = &columns[j];
    minors[k] = (k % 2 ? -1 : 1) * Det3(*kept[0], *kept[1], *kept[2]);
    if (std::abs(minors[k]) > std::abs(minors[pivot])) pivot = k;
  }
  std::vector<RowCircle> circles;
  if (!(std::abs(minors[pivot]) > 1e-12 * size)) return circles;
  // P: the point of the line where the pivot's unknown is 0, by Cramer's rule on the other three columns.
  std::array<int, 3> others{};
  for (int j = 0, slot = 0; j < 4; ++j)
    if (j != pivot) others[slot++] = j;
  std::array<double, 4> point{};
  const double det = (pivot % 2 ? -1 : 1) * minors[pivot];
  for (int slot = 0; slot < 3; ++slot) {
    std::array<std::array<double, 3>, 3> m = {columns[others[0]], columns[others[1]], columns[others[2]]};
    m[slot] = right;
    point[others[slot]] = Det3(m[0], m[1], m[2]) / det;
  }
  const double norm =
      std::sqrt(minors[0] * minors[0] + minors[1] * minors[1] + minors[2] * minors[2] + minors[3] * minors[3]);
  std::array<double, 4> line{};
  for (int k = 0; k < 4; ++k) line[k] = minors[k] / norm;
  // f(l) = X^2 + Y^2 - R^2 - W along the line.
  const double a = line[0] * line[0] + line[1] * line[1] - line[2] * line[2];
  const double b = 2 * (point[0] * line[0] + point[1] * line[1] - point[2] * line[2]) - line[3];
  const double c = point[0] * point[0] + point[1] * point[1] - point[2] * point[2] - point[3];
  const auto add = [&](double l, bool exact) {
    const double radius = point[2] + l * line[2];
    if (radius > 0) circles.push_back({{point[0] + l * line[0], point[1] + l * line[1]}, radius, exact});
  };
  const double disc = b * b - 4 * a * c;
  if (std::abs(a) <= 1e-14 * (std::abs(b) + std::abs(c))) {
    if (b != 0) add(-c / b, true);
  } else if (disc >= 0) {
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    add(q / a, true);
    if (q != 0) add(c / q, true);
  } else {
    const double vertex = -b / (2 * a);
    const double radius = std::abs(point[2] + vertex * line[2]);
    if (std::abs(disc / (4 * a)) <= slack * (1 + radius) + 1e-12 * (1 + radius * radius)) add(vertex, false);
  }
  return circles;
}

double CircleOfRowsDoubt(const std::array<CircleRow, 3>& rows, const RowCircle& circle,
                         const std::array<double, 3>& errors) {
  // The rows' derivatives by X, Y and R, W being |X|^2 - R^2; the change is the inverse of that times the errors.
  std::array<std::array<double, 3>, 3> jacobian{};
  for (int i = 0; i < 3; ++i) {
    const CircleRow& row = rows[i];
    jacobian[i] = {2 * row.w * circle.center.x + row.x.x, 2 * row.w * circle.center.y + row.x.y,
                   row.r - 2 * row.w * circle.radius};
  }
  const auto& [a, b, c] = jacobian;
  const double det = Det3({a[0], b[0], c[0]}, {a[1], b[1], c[1]}, {a[2], b[2], c[2]});
  double scale = 0;
  for (const auto& row : jacobian) scale = std::max(scale, std::abs(row[0]) + std::abs(row[1]) + std::abs(row[2]));
  if (!(std::abs(det) > 1e-14 * scale * scale * scale)) return std::numeric_limits<double>::infinity();
  // The adjugate's entry (i, j) is the cofactor of (j, i).
  const auto cofactor = [&](int row, int column) {
    const int r0 = (row + 1) % 3, r1 = (row + 2) % 3, c0 = (column + 1) % 3, c1 = (column + 2) % 3;
    return jacobian[r0][c0] * jacobian[r1][c1] - jacobian[r0][c1] * jacobian[r1][c0];
  };
  double doubt = 0;
  for (int i = 0; i < 3; ++i) {
    double change = 0;
    for (int j = 0; j < 3; ++j) change += std::abs(cofactor(j, i)) * errors[j];
    doubt = std::max(doubt, change / std::abs(det));
  }
  return doubt;
}

}  // namespace vek::freeform
