#pragma once

// Curves cut into pieces that keep close to one circle, and the circles tangent to three such circles in closed form:
// the seeds of the circle search where the radius is free.

#include <vek/freeform/corner/corner_circles.h>

#include <array>
#include <vector>

namespace vek::freeform {

inline constexpr int kPieceSamples = 9;

/// A piece of a track on which the tangent turns little and the curve keeps close to one circle, the one tangent to
/// it at the middle with the piece's mean curvature (a line where it does not turn).
struct CirclePiece {
  double low = 0, high = 0;  ///< Track parameters.
  VekMathPoint2D middle;     ///< The point at the middle parameter.
  VekMathVector2D normal;    ///< The unit left normal of the run there.
  double curvature = 0;      ///< Of the approximating circle, along the run: > 0 where it turns left.
  double length = 0;
  double turn = 0;    ///< The angle the run's tangent turns through, unsigned.
  double stray = 0;   ///< The largest distance of a sample from the approximating circle.
  double tilt = 0;    ///< The largest angle between a sample's normal and the approximating circle's there.
  double step = 0;    ///< The longest chord between neighbouring samples.
  double spread = 0;  ///< The largest angle between the normals of neighbouring samples.
  double extent = 0;  ///< The largest distance of a sample from `middle`.
  std::array<VekMathPoint2D, kPieceSamples> points;
  std::array<VekMathVector2D, kPieceSamples> normals;  ///< Unit left normals of the run.
  VekMathPoint2D box_low, box_high;                    ///< Round the piece, samples widened by `step`.
};

/// The track cut first at the knots of its curve, then in halves until on each piece the tangent turns by at most an
/// eighth of a turn and no sample strays from the approximating circle by more than 2 % of its length.
std::vector<CirclePiece> CutIntoCirclePieces(const VekCornerTrack& track);

/// Whether the circle of a contact on `piece`, its centre on `side`, can pass through some point of the box: a circle
/// lies on the centre's side of its tangent at each point. The test is conservative: it allows for what may lie
/// between the samples.
bool ReachesCentreSide(const CirclePiece& piece, int side, const VekMathPoint2D& low, const VekMathPoint2D& high);

/// One condition on a circle (centre X, radius R) as an equation linear in (X, R, W), W = |X|^2 - R^2:
/// w W + x . X + r R + c = 0. Tangency to a circle of curvature k through p with the unit normal n there, the centre
/// on side s: k/2 (|X - p|^2 - R^2) - n . (X - p) + s R = 0, a line where k = 0. Through q: (|X - q|^2 - R^2)/2 = 0.
struct CircleRow {
  VekMathVector2D x;
  double r = 0;
  double w = 0;
  double c = 0;

  static CircleRow Tangent(const VekMathPoint2D& p, const VekMathVector2D& n, double curvature, int side);
  static CircleRow Through(const VekMathPoint2D& q);
};

/// A circle that meets three rows, and how nearly.
struct RowCircle {
  VekMathPoint2D center;
  double radius = 0;
  bool exact = true;  ///< False for the nearest miss of a pair of roots that the rows' errors may have parted.
};

/// The circles of positive radius that meet the three rows: at most two, as the rows leave a line of (X, R, W) to cut
/// the quadric W = |X|^2 - R^2. Where the line misses the quadric by at most `slack` (1 + R) in W, R being the
/// radius at its nearest approach, that point is given instead, since conditions that the rows only approximate may
/// hold a double root there. None where the rows do not fix a line.
std::vector<RowCircle> CirclesOfRows(const std::array<CircleRow, 3>& rows, double slack);

/// How far, to first order, the circle of three rows moves in X and R when row i is off by up to `errors[i]`: the
/// largest change of one of X, Y and R. Infinite where the rows do not fix the circle.
double CircleOfRowsDoubt(const std::array<CircleRow, 3>& rows, const RowCircle& circle,
                         const std::array<double, 3>& errors);

}  // namespace vek::freeform
