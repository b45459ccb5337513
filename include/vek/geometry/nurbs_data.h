#pragma once

#include <vek/base/export.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

#include <span>
#include <vector>

/// The degree and the distinct knots of a B-spline basis. Inner multiplicities are at most the degree. The end ones are
/// degree + 1, or equal and at most the degree on a periodic basis, whose period runs from the first to the last knot.
struct VEK_API VekKnotVector {
  static constexpr int kMaxDegree = 25;

  int degree = 1;
  std::vector<double> knots;
  std::vector<int> multiplicities;
  bool periodic = false;

  /// The basis of a single Bezier arc.
  static VekKnotVector Bezier(int degree, const VekCrvLimits& limits = {0, 1});
  /// A basis on the given knots with one multiplicity at all inner ones.
  static VekKnotVector Clamped(int degree, std::vector<double> knots, int inner_multiplicity = 1);
  /// From a sequence in which each knot is repeated by its multiplicity.
  static VekKnotVector FromSequence(int degree, std::span<const double> sequence);

  /// Each knot repeated by its multiplicity.
  std::vector<double> GetSequence() const;
  int GetControlPointCount() const;
  VekCrvLimits GetLimits() const { return {knots.front(), knots.back()}; }
  std::vector<VekKnot> GetInnerKnots(const VekCrvLimits& limits) const;
  /// The same basis, moved and stretched onto other limits.
  VekKnotVector Rescaled(const VekCrvLimits& limits) const;
  /// Throws unless the rules above hold and the knots increase.
  void Check() const;
};

/// A NURBS curve. Without weights it is polynomial.
struct VekNurbsCurveData {
  VekKnotVector knots;
  std::vector<VekMathPoint> points;
  std::vector<double> weights = {};
};

/// A NURBS curve in the parameter plane of a surface. Without weights it is polynomial.
struct VekPNurbsData {
  VekKnotVector knots;
  std::vector<VekSurParam> points;
  std::vector<double> weights = {};
};

/// A NURBS surface. Control point (i along u, j along v) is at i x the count along v + j. Without weights it is
/// polynomial.
struct VekNurbsSurfaceData {
  VekKnotVector u_knots;
  VekKnotVector v_knots;
  std::vector<VekMathPoint> points;
  std::vector<double> weights = {};
};

/// The same shape, with each knot vector starting at 0 and spanning about the length of the curve or of the iso-curves.
VEK_API VekNurbsCurveData VekWithLengthLikeKnots(VekNurbsCurveData data);
VEK_API VekNurbsSurfaceData VekWithLengthLikeKnots(VekNurbsSurfaceData data);
/// The same surface with each periodic direction written on a clamped basis over its first period: the inner knots
/// keep their multiplicities and the seam becomes the two ends. A surface without a period is returned as it is.
VEK_API VekNurbsSurfaceData VekWithoutPeriods(VekNurbsSurfaceData data);
