#pragma once

#include <vek/base/counted.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/axis.h>
#include <vek/math/interval.h>
#include <vek/math/line.h>
#include <vek/math/transformation.h>

#include <array>
#include <optional>
#include <span>
#include <vector>

class VekNoxStream;
class VekCurve;
class VekLaw;

/// Which piece a time at a break belongs to: the one that starts there, or the one that ends there.
enum class VekMotionSide { kRight = 0, kLeft = 1 };

/// A moving body at one time. A point q of the body's own coordinates is at `placement * q`; `derivatives[k]` holds
/// the derivative of order k + 1 of that map, whose matrix is not a rotation. Only the orders that were asked for have
/// a meaning. The angular velocity is in absolute axes; the linear velocity is that of the body's origin.
struct VekBodyMotionState {
  VekMathTransformation placement;
  std::array<VekMathTransformation, 3> derivatives;
  VekMathVector angular_velocity;
  VekMathVector linear_velocity;

  /// The velocity of the body's point now at `point`.
  VekMathVector VelocityAt(const VekMathPoint& point) const {
    return linear_velocity + angular_velocity.Cross(point - VekMathPoint(placement.GetVector()));
  }
};

/// The rotation of a body at one sample time: `Mat(0)` the rotation, `Mat(k)` its derivative of order k.
struct VswpRotationXform {
  std::array<VekMath3x3Matrix, 4> matrices;
  int count = 0;  ///< how many matrices are held

  /// Null when the sample does not hold that order.
  const VekMath3x3Matrix* Mat(int k) const { return k >= 0 && k < count ? &matrices[k] : nullptr; }
};

/// The times at which an integration step evaluates the motion: for each stage c of the step, the time at c of the
/// way from the lower end (at 1 - c on a backward step). When valid, the set also holds the motion sampled at each of
/// them with `derivative_count` derivatives: a stage at the upper end is sampled from the left, the others from the
/// right, so that the samples belong to the piece the span lies in.
struct VEK_API VswpQuadraturePoints {
  VekMathInterval span;
  bool forward = true;
  std::vector<double> times;
  int derivative_count = 0;
  bool valid = false;
  std::vector<VekMathPoint> origins;
  std::vector<std::array<VekMathVector, 3>> origin_derivatives;
  std::vector<VswpRotationXform> orientations;
  std::vector<VekMathVector> angular_velocities;  ///< absolute axes

  double StagePar(int stage) const { return times.at(stage); }
  /// The samples of a stage; null when the set is not valid or the stage or order is not held.
  const VekMathPoint* Origin(int stage) const;
  /// The origin's derivative of order k + 1.
  const VekMathVector* DOrigin(int stage, int k) const;
  const VswpRotationXform* Orientation(int stage) const;
  const VekMathVector* AngularVelocity(int stage) const;
};

/// A rigid motion of a body over a time range, made of pieces that follow one another without a jump in position: a
/// translation along a vector or a curve, a rotation about a fixed axis, a screw, or a general piece whose origin
/// follows a curve while the body turns by an angle law about a fixed direction. Each piece maps the body as it was at
/// the start of the piece, in absolute axes; the motion starts at a placement (the identity by default) and at time 0.
/// Velocities may jump between pieces. Curves and laws are held, not copied.
class VEK_API VekBodyMotionImpl : public VekNoxRefCounted {
 public:
  enum class PieceKind { kTranslation = 1, kCurveTranslation = 2, kRotation = 3, kScrew = 4, kGeneral = 5 };

  /// One piece over `duration` of time. Unused fields are left at their defaults.
  struct Piece {
    PieceKind kind = PieceKind::kTranslation;
    double duration = 1;
    VekMathVector displacement;  ///< translation
    VekMathLine axis;            ///< rotation and screw: turns right-handed about its direction
    double angle = 0;            ///< rotation and screw, in radians
    double advance = 0;          ///< screw: the shift along the axis's direction
    VekRef<VekCurve> curve;      ///< curve translation and general piece: the origin follows curve(s) - curve(low)
    VekCrvLimits range = {};     ///< the curve's parameter runs linearly in time from low to high
    VekRef<VekLaw> angle_law;    ///< general piece: the body turns by law(w) - law(w start) about `about`
    VekMathDirection about;      ///< general piece, through the curve's point
  };

  explicit VekBodyMotionImpl(const VekMathTransformation& start = {});

  /// Each throws a VekInputError on a duration that is not positive and finite, on values that are not finite, and on
  /// a curve or law that is null or whose range is empty.
  void AddTranslation(const VekMathVector& displacement, double duration = 1);
  void AddCurveTranslation(VekCurve& curve, const VekCrvLimits& range, double duration = 1);
  void AddRotation(const VekMathLine& axis, double angle, double duration = 1);
  void AddScrew(const VekMathLine& axis, double angle, double advance, double duration = 1);
  /// The law is read over its own limits, from low to high as time goes on.
  void AddGeneral(VekCurve& position, const VekCrvLimits& range, VekLaw& angle, const VekMathDirection& about,
                  double duration = 1);

  const std::vector<Piece>& GetPieces() const { return pieces_; }
  const VekMathTransformation& GetStartPlacement() const { return start_; }
  /// The same pieces, started from another placement: the body then moves as M(t) M(start)^-1 placement.
  VekRef<VekBodyMotionImpl> Transformed(const VekMathTransformation& placement) const;

  /// From 0 to the sum of the durations; empty without pieces.
  VekCrvLimits GetParameterLimits() const;

  /// Up to `order` derivatives, at most 3. A time outside the limits is an error.
  VekBodyMotionState Evaluate(double t, int order, VekMotionSide side = VekMotionSide::kRight) const;
  VekMathTransformation EvaluateTransformationFromOIJK(double t, VekMotionSide side = VekMotionSide::kRight) const;
  /// The body's own axes at t, as placed.
  VekMathAxis EvaluateAxis(double t, VekMotionSide side = VekMotionSide::kRight) const;
  VekMathPoint EvaluatePosition(double t, VekMotionSide side = VekMotionSide::kRight) const;
  VekMathVector EvaluateLinearVelocity(double t, VekMotionSide side = VekMotionSide::kRight) const;
  VekMathVector EvaluateAngularVelocity(double t, VekMotionSide side = VekMotionSide::kRight) const;

  /// A constant translation, or a constant rotation about a fixed axis; a screw is not uniform.
  bool IsUniformMotion() const { return IsUniformTranslation() || IsUniformRotation(); }
  /// The velocity of a uniform translation.
  std::optional<VekMathVector> IsUniformTranslation() const;
  struct UniformRotation {
    VekMathPoint point;  ///< on the axis
    VekMathVector angular_velocity;
  };
  std::optional<UniformRotation> IsUniformRotation() const;

  /// The times, both ends included and increasing, at which the derivative of `order` (1: the velocity, 2: the
  /// acceleration) may jump; a break of order 1 is one of order 2 too.
  std::vector<double> GetBreakParameters(int order) const;
  /// Both ends, the ends of every piece and the knots of its curve and law, increasing.
  std::vector<double> CreateKnotVector() const;

  /// The times of one integration step over `span`, with the motion sampled there up to `derivative_count`
  /// derivatives (at most 3); see VswpQuadraturePoints. A span outside the limits gives a set that is not valid.
  VswpQuadraturePoints SetTimeSpan(const VekMathInterval& span, bool forward, std::span<const double> stages,
                                   int derivative_count) const;

  static constexpr short kStreamVersion = 1;
  /// The pieces and their curves and laws, in one header.
  void Write(VekNoxStream& stream) const;
  /// Reads what Write wrote, its curves and laws into `factory`. The stream is not trusted: a fault throws a
  /// VekStreamError.
  static VekRef<VekBodyMotionImpl> Read(VekNoxStream& stream, VekGeoFactory& factory);

 private:
  struct Located {
    int piece;
    double tau;  ///< from 0 to 1 over the piece
  };
  Located Locate(double t, VekMotionSide side) const;
  void Add(Piece piece);

  VekMathTransformation start_;
  std::vector<Piece> pieces_;
  std::vector<double> starts_;                   ///< the time at which each piece starts
  std::vector<VekMathTransformation> at_start_;  ///< where each piece takes the body from
};

/// A copyable handle on a shared, unchanging motion.
class VEK_API VekBodyMotion {
 public:
  VekBodyMotion() = default;
  explicit VekBodyMotion(VekRef<VekBodyMotionImpl> impl) : impl_(std::move(impl)) {}

  const VekBodyMotionImpl* GetImpl() const { return impl_.Get(); }
  bool IsNull() const { return impl_.Get() == nullptr; }
  /// Throws a VekInputError for a null motion.
  const VekBodyMotionImpl& Get() const;

 private:
  VekRef<VekBodyMotionImpl> impl_;
};
