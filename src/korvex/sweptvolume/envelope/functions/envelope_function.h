#pragma once

// The envelope condition of one revolved tool face under the motion, in closed form. A point of the face is given by
// its angle theta about the tool axis and its profile parameter v; at time t it grazes the envelope when
// g = P cos(theta) + Q sin(theta) + R = 0, where P, Q, R depend on (v, t) only. One meridian evaluator serves every
// surface kind; the torus, disc and connection-arc terms share it.
//
// Conventions: the tool frame is (o, X, Y, Z), Z the tool axis; v is an angle in radians on a sphere or a torus (the
// tube angle from the outer equator) and a length elsewhere; branch 0 and branch 1 are the two roots of g = 0.
// What cannot be computed (an unknown surface kind, no defined angle, a characteristic curve tangent to its parallel)
// throws a VekInternalError keyed "VswpEnvelopeFunction" after the kernel's null report.

#include "sweptvolume/envelope/functions/motion_evaluator.h"
#include "sweptvolume/level_flags.h"

#include <vek/math/axis.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

#include <array>
#include <memory>
#include <optional>

class VekBody;
class VekGeoFactory;
class VekSoftwareConfiguration;
class VekSurface;
class VekTopData;

namespace korvex::sweptvolume {

/// What lies across one boundary circle of a tool face.
enum class VekVswpNeighbourKind { kMissing = 0, kPlanar = 1, kCurved = 2 };

/// What an envelope function needs of its face's envelope definition: the surface, the tool axis, one point on each
/// boundary circle (side 0 the circle at the larger abscissa along the axis), the neighbours across them, and the
/// definition's solver tolerance e and confusion tolerance c. A planar face takes its centre on the axis through
/// `axis_origin`; the other kinds carry their axis in their surface.
struct VekVswpEnvelopeFace {
  const VekSurface* surface = nullptr;
  VekMathDirection axis_direction;
  VekMathPoint axis_origin;
  std::array<VekMathPoint, 2> boundary_points;
  std::array<VekVswpNeighbourKind, 2> neighbours = {VekVswpNeighbourKind::kMissing, VekVswpNeighbourKind::kMissing};
  double solver_tolerance = 0;
  double confusion_tolerance = 0;
};

enum class VekVswpSurfaceKind { kPlane, kCylinder, kCone, kSphere, kTorus, kRevolution };

/// Axial position h and radius r of the meridian, each with its derivatives by v up to the third.
struct VekVswpMeridian {
  std::array<double, 4> h{};
  std::array<double, 4> r{};
};

struct VekVswpPQR {
  double p = 0;
  double q = 0;
  double r = 0;
};

/// A value with its partial derivatives in v and t.
struct VekVswpPartials {
  double value = 0;
  double v = 0;
  double t = 0;
  double vv = 0;
  double tt = 0;
  double vt = 0;
};

struct VekVswpPQRDerivatives {
  VekVswpPartials p;
  VekVswpPartials q;
  VekVswpPartials r;
};

/// A unit pair (cos, sin).
struct VekVswpAngle {
  double cos = 1;
  double sin = 0;
  double Radians() const;
};

struct VekVswpCharacteristicAngle {
  VekVswpAngle angle;
  double h = 0;
  double dh = 0;
  double r = 0;
  double dr = 0;
};

struct VekVswpJoinedEnd {
  double first = 0;
  double second = 0;
  bool first_is_low = false;
};

struct VekVswpPlacedPoint {
  VekMathPoint point;
  VekMathVector velocity;
};

/// The velocity U of the axis origin in the tool frame, (U.X, U.Y, U.Z), and the sideways rotation (w.X, w.Y).
struct VekVswpOriginVelocity {
  VekMathVector u;
  double omega_x = 0;
  double omega_y = 0;
};

/// The torus's tube-angle condition A cos(phi) + B sin(phi) = 0 at (theta, t), with its partials.
struct VekVswpGrazingPair {
  double a = 0;
  double b = 0;
};
struct VekVswpGrazingPairDerivatives {
  std::array<double, 3> a{};  ///< A, dA/dtheta, dA/dt
  std::array<double, 3> b{};  ///< B, dB/dtheta, dB/dt
};

struct VekVswpDiscPQR {
  double p = 0;
  double q = 0;
  double r = 0;
};

struct VekVswpDiscPoint {
  VekMathPoint point;
  VekMathVector derivative;  ///< by lambda
};

class VekVswpEnvelopeFunction {
 public:
  /// Throws VekInputError for a missing surface or a surface of another kind. `evaluator`, when given, is shared and
  /// must outlive this function; otherwise one is made for the motion over `interval`.
  VekVswpEnvelopeFunction(const VekVswpEnvelopeFace& face, const VekBodyMotion& motion, const VekMathInterval& interval,
                          const VekSoftwareConfiguration* configuration,
                          const VekVswpMotionEvaluator* evaluator = nullptr);
  ~VekVswpEnvelopeFunction();
  VekVswpEnvelopeFunction(const VekVswpEnvelopeFunction&) = delete;
  VekVswpEnvelopeFunction& operator=(const VekVswpEnvelopeFunction&) = delete;

  const VekSoftwareConfiguration* GetSoftwareConfiguration() const { return configuration_; }
  bool HasNoNeighbour() const { return no_neighbour_; }
  static double GetHalfPi();
  VekVswpSurfaceKind GetSurfaceKind() const { return kind_; }
  const VekSurface& GetSurface() const { return *surface_; }
  const VekMathAxis& GetToolFrame() const { return frame_; }
  double GetSolverTolerance() const { return e_; }
  double GetConfusionTolerance() const { return c_; }
  /// +1 when v runs from the side-0 circle to the side-1 circle.
  short GetProfileOrientation() const { return orientation_; }
  bool IsStartJoined() const { return start_joined_; }
  bool IsEndJoined() const { return end_joined_; }
  const VekVswpMotionEvaluator& GetMotionEvaluator() const { return *evaluator_; }
  short GetLevel() const { return levels_.level; }
  const korvex::sweptvolume::LevelFlags& GetLevels() const { return levels_; }
  /// Torus: major and minor radii; sphere and cylinder: the radius in `major`.
  double GetMajorRadius() const { return major_; }
  double GetMinorRadius() const { return minor_; }

  // The meridian.
  VekVswpMeridian EvalProfile(double v) const;
  VekMathInterval GetProfileRange() const;
  double GetUpperEnd() const;
  double GetLowerEnd() const;
  /// The joined end to start from and the other end; none when neither end touches a curved neighbour.
  std::optional<VekVswpJoinedEnd> GetJoinedEnd() const;

  // The envelope condition.
  VekVswpPQR GetPQR(double v, double t) const;
  VekVswpPQRDerivatives GetPQRAndDerivatives(double v, double t) const;
  double EvalEnvelopeCondition(double theta, double v, double t) const;
  VekVswpAngle SolveCharacteristicAngle(int branch, const VekVswpPQR& pqr) const;
  VekVswpCharacteristicAngle GetCharacteristicAngle(double v, double t, int branch) const;
  /// The unit solution of a cos + b sin = 0: (-b, a)/n, negated for branch 1.
  VekVswpAngle SolveHomogeneousAngle(double a, double b, int branch) const;

  // Points.
  /// Order 0: the characteristic point (as a vector from the origin); order 1: its derivative by v at fixed t when
  /// `along_profile`, by t at fixed v otherwise.
  VekMathVector EvalCharacteristicPoint(double v, double t, int branch, int order, bool along_profile) const;
  /// S(theta, v, t) or a partial derivative: i and j select 0 none, 1 theta, 2 v, 3 t, in either order. The point is
  /// given as a vector from the origin.
  VekMathVector EvalSurfacePoint(double theta, double v, double t, int i, int j) const;
  VekVswpPlacedPoint PlacePoint(const VekMathPoint& tool_point, double t) const;
  VekVswpOriginVelocity GetOriginVelocity(double t) const;
  VekVswpMotionState EvalMotion(double t) const { return evaluator_->EvaluateMotion(t); }
  std::array<VekMathTransformation, 3> EvalMotionDerivatives(double t) const {
    return evaluator_->EvaluateTransformationDerivatives(t);
  }
  VekBody* TransformBody(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, double t) const {
    return evaluator_->MoveObject(factory, top_data, body, t);
  }

  // The torus.
  VekVswpGrazingPair GetTorusGrazingPair(double theta, double t) const;
  VekVswpGrazingPairDerivatives GetTorusGrazingPairDerivatives(double theta, double t) const;
  VekVswpAngle GetTorusTubeAngle(double t, double theta, std::optional<double> reference, int branch,
                                 std::optional<double> window = std::nullopt) const;
  /// Nothing on a face that is not a torus.
  std::optional<VekVswpAngle> GetTorusSingularTubeAngle(double theta, double t, int branch) const;
  VekMathPoint EvalTorusPoint(double t, double theta, std::optional<double> reference, int branch,
                              std::optional<double> window = std::nullopt) const;
  /// Order 0 the point, order 1 its derivative by theta (`along_theta`) or by t. Nothing on a face that is not a
  /// torus, and nothing for order 1 in the singular mode.
  std::optional<VekMathVector> EvalTorusEnvelopePoint(double theta, double t, int branch, bool singular, int order,
                                                      bool along_theta) const;
  double GetTorusAxisAngle(double t, int branch) const;
  /// Zero where the face degenerates. Mode 1 uses |U.Z| (a reversed motion degenerates as well).
  double GetDegeneracyMeasure(double t, bool mode, std::optional<double> radius = std::nullopt) const;

  // The disc, the connecting arc, the inverse meridian and the profile side.
  VekVswpDiscPQR GetDiscPQR(double t) const;
  VekVswpDiscPoint EvalDiscEnvelopePoint(double lambda, double rho, double t) const;
  VekMathPoint EvalConnectionArcPoint(const VekVswpEnvelopeFunction& second, double va, double vb, int mode,
                                      int branch1, int branch2, double t, double lambda,
                                      std::optional<double> gap_limit = std::nullopt) const;
  /// The profile parameter of a point of the meridian half-plane.
  double GetProfileParameter(const VekMathPoint& point) const;
  bool IsProfileSideKept(const VekMathPoint& point, const VekMathVector& direction, double t) const;

 private:
  struct Motion;
  Motion MotionAt(double t, bool derivatives) const;
  VekMathPoint LocalPoint(double cos_theta, double sin_theta, const VekVswpMeridian& meridian) const;
  void RequireTorus(const char* operation) const;
  double IntoRange(double angle) const;

  VekMathAxis frame_;
  const VekSurface* surface_;
  VekVswpSurfaceKind kind_ = VekVswpSurfaceKind::kPlane;
  double e_;
  double c_;
  VekMathVector o_;
  VekMathVector x_;
  VekMathVector y_;
  VekMathVector z_;
  short orientation_ = 1;
  bool start_joined_ = true;
  bool end_joined_ = true;
  bool no_neighbour_ = false;
  double major_ = 0;       // torus major radius, sphere or cylinder radius, cone radius at its frame
  double minor_ = 0;       // torus minor radius
  double cone_angle_ = 0;  // the cone's half-angle from its axis
  double axis_sign_ = 1;   // +1 when the surface's own axis runs along Z
  VekMathInterval range_{0, 0};
  std::unique_ptr<VekVswpMotionEvaluator> owned_evaluator_;
  const VekVswpMotionEvaluator* evaluator_;
  const VekSoftwareConfiguration* configuration_;
  korvex::sweptvolume::LevelFlags levels_;
  mutable bool cached_ = false;
  mutable double cached_t_ = 0;
  mutable double cached_v_ = 0;
  mutable VekVswpPQRDerivatives cached_pqr_;
};

}  // namespace korvex::sweptvolume
