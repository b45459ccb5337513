#pragma once

#include <vek/base/export.h>

#include <functional>
#include <span>
#include <vector>

/// A function from a parameter to a fixed number of coordinates, which it writes into `value`.
using VekVectorFunction = std::function<void(double t, std::span<double> value)>;

/// A continuous polynomial B-spline function with any number of coordinates: the value that fitting computes and that
/// NURBS curves, p-curves and surfaces are made from. Knots are listed with their repeats; each end knot is there
/// degree + 1 times. Past its ends the function continues as the polynomial of its end span.
class VEK_API VekSpline {
 public:
  static constexpr int kMaxDegree = 25;

  /// `coefficients` holds the poles one after the other. Throws when the arguments do not describe a spline.
  VekSpline(int degree, int dimension, std::vector<double> knots, std::vector<double> coefficients);

  /// The spline on the given knots that equals `function` at the knot averages. It is `function` itself whenever that
  /// is such a spline.
  static VekSpline OnKnots(const VekVectorFunction& function, int dimension, int degree, std::vector<double> knots);

  int GetDegree() const { return degree_; }
  int GetDimension() const { return dimension_; }
  int GetPoleCount() const { return static_cast<int>(knots_.size()) - degree_ - 1; }
  double GetLow() const { return knots_.front(); }
  double GetHigh() const { return knots_.back(); }
  const std::vector<double>& GetKnots() const { return knots_; }
  const std::vector<double>& GetCoefficients() const { return coefficients_; }
  std::span<const double> GetPole(int index) const;
  std::span<double> GetPole(int index);
  /// The knots without their repeats, and how often each is there.
  std::vector<double> GetDistinctKnots() const;
  std::vector<int> GetMultiplicities() const;

  /// Writes the value and then the derivatives up to `order`, `GetDimension()` numbers each. At a knot they are those
  /// of the span that starts there, or with `from_left` of the span that ends there.
  void Eval(double t, int order, std::span<double> result, bool from_left = false) const;
  std::vector<double> Eval(double t, int order = 0, bool from_left = false) const;

  /// The same function between other ends, which may lie past the present ones.
  VekSpline Segment(double low, double high) const;
  /// The same function with more knots; none is repeated more often than the degree.
  VekSpline WithKnots(std::span<const double> added) const;
  /// The same function written in a higher degree.
  VekSpline WithDegree(int degree) const;
  /// The same shape on [low, high], by an affine change of parameter.
  VekSpline Reparametrised(double low, double high) const;
  /// The same shape run backwards on the same interval.
  VekSpline Reversed() const;
  /// Continues this spline with one that starts at the same parameter and value at which this one ends.
  void Append(const VekSpline& next);

 private:
  VekSpline InSpace(int degree, std::vector<double> knots) const;

  int degree_;
  int dimension_;
  std::vector<double> knots_;
  std::vector<double> coefficients_;
};

/// A polynomial B-spline function of two parameters. Knots are listed as for VekSpline.
struct VEK_API VekSplineSurface {
  int u_degree = 0;
  int v_degree = 0;
  int dimension = 0;
  std::vector<double> u_knots;
  std::vector<double> v_knots;
  /// Pole (i, j), i along u, starts at (i * GetVPoleCount() + j) * dimension.
  std::vector<double> coefficients;

  /// Reads a spline in v, each of whose poles holds all the poles of a spline in u, as a surface. This is what
  /// fitting a moving section gives.
  static VekSplineSurface FromSections(const VekSpline& sections, int u_degree, std::vector<double> u_knots);

  int GetUPoleCount() const { return static_cast<int>(u_knots.size()) - u_degree - 1; }
  int GetVPoleCount() const { return static_cast<int>(v_knots.size()) - v_degree - 1; }
  void Eval(double u, double v, std::span<double> value) const;
};
