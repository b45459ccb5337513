#pragma once

#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/geometry/curves/curve.h>
#include <vek/math/plane.h>
#include <vek/math/point2d.h>
#include <vek/math/vector2d.h>

#include <optional>
#include <span>
#include <vector>

/// A piece of a curve seen in the coordinates of a plane: the curve's parameter within limits, run along `sense`.
/// The curve is the caller's and must outlive the track.
class VEK_API VekCornerTrack {
 public:
  VekCornerTrack(const VekCurve& curve, const VekCrvLimits& limits, VekOrientation sense, const VekMathPlane& plane)
      : curve_(&curve), limits_(limits), sense_(sense), plane_(plane) {}

  struct Sample {
    VekMathPoint2D point;
    VekMathVector2D d1;  ///< Along the run.
    VekMathVector2D d2;  ///< By the curve's parameter.
  };

  Sample Eval(double param) const;
  /// The unit tangent along the run. Where the first derivative vanishes it is the one-sided limit, the direction of
  /// the first derivative that does not (or of a short chord along the curve); `VekGeoOpInError` "GeoOpInNoTangent"
  /// where the curve stands still about the parameter.
  VekMathVector2D Direction(double param) const;
  /// The unit normal on the left of the run.
  VekMathVector2D LeftNormal(double param) const;
  const VekCrvLimits& GetLimits() const { return limits_; }
  VekOrientation GetSense() const { return sense_; }
  const VekCurve& GetCurve() const { return *curve_; }
  /// The parameter of the point nearest to `point` within the limits.
  double Foot(const VekMathPoint2D& point) const;
  /// The parameters within the limits where the distance to `point` is least about them, ends included, in increasing
  /// order.
  std::vector<double> Feet(const VekMathPoint2D& point) const;

 private:
  const VekCurve* curve_;
  VekCrvLimits limits_;
  VekOrientation sense_;
  VekMathPlane plane_;
};

/// One condition on a circle of a plane.
struct VekCircleRelation {
  enum class Kind : char {
    kTangent,     ///< tangent to a track, the centre on `side` (+1 left of the run, -1 right)
    kThrough,     ///< through `point`
    kTangentAt,   ///< through `point` with tangent `direction`, the centre on `side` of it
    kCenterOn,    ///< the centre on a track
    kCenteredAt,  ///< the centre at `point`
  };
  Kind kind = Kind::kThrough;
  std::optional<VekCornerTrack> track;
  int side = 1;
  VekMathPoint2D point;
  VekMathVector2D direction;

  static VekCircleRelation Tangent(const VekCornerTrack& track, int side) {
    return {Kind::kTangent, track, side, {}, {}};
  }
  static VekCircleRelation Through(const VekMathPoint2D& point) { return {Kind::kThrough, std::nullopt, 1, point, {}}; }
  static VekCircleRelation TangentAt(const VekMathPoint2D& point, const VekMathVector2D& direction, int side) {
    return {Kind::kTangentAt, std::nullopt, side, point, direction};
  }
  static VekCircleRelation CenterOn(const VekCornerTrack& track) { return {Kind::kCenterOn, track, 1, {}, {}}; }
  static VekCircleRelation CenteredAt(const VekMathPoint2D& point) {
    return {Kind::kCenteredAt, std::nullopt, 1, point, {}};
  }
  /// Whether the relation runs on a track, with a contact parameter of its own.
  bool HasTrack() const { return kind == Kind::kTangent || kind == Kind::kCenterOn; }
};

/// A circle found, with one contact per relation: the point and, for a relation on a track, the track parameter. The
/// contact of a centre relation is the centre.
struct VekCornerCircle {
  VekMathPoint2D center;
  double radius = 0;
  std::vector<VekMathPoint2D> contacts;
  std::vector<double> params;
};

/// Every circle that meets the relations, of the given radius or of a free one. The relations and the radius must
/// fix the circle: as many conditions as unknowns (centre, radius if free, one contact parameter per track), else
/// `VekGeoOpInError` "GeoOpInCircleRelations". Solved by Newton's method on the contact parameters, so that lines,
/// circles and free-form curves are treated alike. For a free radius under tangencies and points alone the seeds are
/// the circles tangent, in closed form, to circles that each piece of the tracks keeps close to, tried for every
/// combination of pieces that may share a circle: on curves made of lines and circular arcs that finds every circle.
/// Otherwise they are spread over each arc of the tracks. Contacts lie within the tracks' limits; circles that agree
/// within `resolution` are given once, in the order found. With a `limit` the search ends as soon as it holds more
/// circles than that: the caller learns that the limit is passed without waiting for every circle.
VEK_API std::vector<VekCornerCircle> VekSolveCornerCircles(std::span<const VekCircleRelation> relations,
                                                           std::optional<double> radius, double resolution,
                                                           std::optional<std::size_t> limit = std::nullopt);
