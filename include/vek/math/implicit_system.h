#pragma once

// Curves given implicitly: n - 1 equations in n unknowns, traced from a point on them, and the traced points turned
// into a C2 parametrisation.

#include <vek/base/export.h>
#include <vek/math/interval.h>
#include <vek/math/point_set.h>
#include <vek/math/tolerance.h>

#include <memory>
#include <optional>
#include <span>
#include <vector>

enum class VekMathTraceDiagnostic {
  kDone = 0,
  /// The start is not on the curve, or the equations are singular there.
  kBadStart = 1,
  /// The march could reach neither the border of its domain nor its start, and incomplete curves were not accepted.
  kIncomplete = 2,
};

/// How a curve is traced.
struct VekMathTraceOptions {
  /// Where the march runs; it stops where the curve leaves it. An infinite side is allowed. Empty: the box given to
  /// `CleverSolve`.
  std::vector<VekMathInterval> domain = {};
  /// A curve that stops before the border or its start is still given.
  bool accept_incomplete = false;
  /// The period of each unknown, 0 for none; empty for none at all. A march that comes back to the start one or more
  /// periods away stops there: its set then ends on that image of the start and is not closed.
  std::vector<double> periods = {};
  /// The largest step along the tangent. 0: a fiftieth of the smallest finite side of the box.
  double max_step = 0;
  /// The largest turn of the tangent in one step, in radians.
  double max_turn = 0.1;
  /// The largest distance in the unknowns, |F_i| / |grad F_i|, of a traced point from each equation's zero set.
  double tolerance = 1e-10;
  /// The most points in one direction.
  int max_points = 20000;
};

struct VekMathTraceResult {
  VekMathTraceDiagnostic diagnostic = VekMathTraceDiagnostic::kDone;
  /// Each an ordered run of points with unit tangents, increasing along the tangent given at the start.
  std::vector<std::unique_ptr<VekMathSetOfPointsNDWithVectors>> sets;
};

/// n - 1 equations F(x) = 0 in n unknowns (n >= 2). A subclass gives the values and, optionally, the Jacobian; the
/// default Jacobian is a central difference.
class VEK_API VekMathImplicitSystem {
 public:
  VekMathImplicitSystem(int variable_count, const VekTolerance& tolerance);
  virtual ~VekMathImplicitSystem();

  int GetVariableCount() const { return variable_count_; }
  int GetEquationCount() const { return variable_count_ - 1; }
  const VekTolerance& GetTolerance() const { return tolerance_; }

  virtual void Eval(std::span<const double> x, std::span<double> values) const = 0;
  /// Row-major, one row per equation.
  virtual void EvalJacobian(std::span<const double> x, std::span<double> jacobian) const;

  /// The unit vector spanning the Jacobian's kernel at x, oriented so that its determinant with the Jacobian's rows is
  /// positive; none where the Jacobian's rank is short.
  std::optional<std::vector<double>> GetTangent(std::span<const double> x) const;

  /// Traces the curve through `start`, first along `tangent` and then against it, until it leaves the domain (its last
  /// point then lies on the border) or returns to the start (the set is then closed). The start must lie in the box;
  /// a point that is off the curve by more than the tolerance is first brought onto it. Throws VekInputError for a
  /// start or tangent of the wrong size or not finite.
  VekMathTraceResult CleverSolve(std::span<const VekMathInterval> box, std::span<const double> start,
                                 std::span<const double> tangent, const VekMathTraceOptions& options = {}) const;

 private:
  int variable_count_;
  VekTolerance tolerance_;
};

/// A traced curve on parameters from 0: at each parameter, the point and its first and second derivatives.
struct VekMathInterpolatedCurve {
  int dimension = 0;
  std::vector<double> parameters;
  std::vector<double> points;  ///< `dimension` numbers a parameter, and the same for the derivatives
  std::vector<double> first;
  std::vector<double> second;
};

/// Turns a traced set into a parametrisation whose parameter is the distance along the curve, measured by
/// `Compute3DSquareDistance`: by default the distance between parameter points; a subclass measures it in space.
class VEK_API VekMathCleverInterpol {
 public:
  VekMathCleverInterpol(int dimension, const VekMathImplicitSystem& system, const VekTolerance& tolerance);
  virtual ~VekMathCleverInterpol();

  /// Points nearer than this to the last kept one are left out; the last point is always kept.
  void SetMinimumLength(double length) { minimum_length_ = length; }
  void SetPointsRemoval(bool on) { points_removal_ = on; }

  /// The parametrisation of the set; empty for a set of fewer than two distinct points. Throws VekInputError for a
  /// set of another dimension.
  VekMathInterpolatedCurve Interpolate(const VekMathSetOfPointsNDWithVectors& set) const;

  virtual double Compute3DSquareDistance(std::span<const double> a, std::span<const double> b) const;
  /// The cosine of the angle between the curve's directions at two points with tangents.
  virtual double Compute3DCosAngle(std::span<const double> a, std::span<const double> tangent_a,
                                   std::span<const double> b, std::span<const double> tangent_b) const;

 protected:
  const VekMathImplicitSystem& GetSystem() const { return system_; }
  const VekTolerance& GetTolerance() const { return tolerance_; }

 private:
  int dimension_;
  const VekMathImplicitSystem& system_;
  VekTolerance tolerance_;
  double minimum_length_ = 0;
  bool points_removal_ = false;
};
