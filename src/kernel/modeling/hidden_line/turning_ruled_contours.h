#pragma once

#include <BRepAdaptor_Surface.hxx>
#include <Geom_Curve.hxx>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "modeling/hidden_line/contours.h"
#include "modeling/hidden_line/zero_set_tracer.h"

namespace vek::hidden_line {

// The reflect lines of a cylinder or a cone in a velocity field L + W x P, in closed form. Both surfaces are
// P = O + E(u) + s D(u) with a normal constant along each ruling u, so that n.(L + W x P) = num(u) + s den(u), where
// num(u) = p0 + n(u).Pv and den(u) = n(u).Qv with Qv = W x axis. The line is s(u) = -num(u) / den(u): with
// u = phi + sigma, sigma in (-pi/2, pi/2) and t = tan(sigma / 2) it is rational of degree 4 in t, built as a rational
// B-spline over the stretches of s that cross the face; the asymptotes at den = 0 are never crossed. Where den
// vanishes identically the lines are rulings, and where num and den share their roots, rulings and a parallel. Where
// they share one root only (on a cone), that ruling is a line, and the curve runs through it with a single asymptote:
// with sigma = pi/2 - 2 beta and T = tan(beta), s is linear in T and the curve rational of degree 3 over 1 + T^2.
class TurningRuledContours {
 public:
  // For a cylinder: O the centre of the frame, E = R n(u), D the axis. For a cone: O the apex, E = 0,
  // D = sin(a) n(u) + cos(a) axis.
  TurningRuledContours(const BRepAdaptor_Surface& surface, const Bounds& bounds, const View& view);

  std::optional<std::vector<CurvePiece>> Build() const;

 private:
  struct Branch {
    gp_Vec x, y;  // n(sigma) = cos(sigma) x + sin(sigma) y
    double p0, px, py, q;
    // s = -(p0 + px cos + py sin) / (q cos)
    double S(double sigma) const { return -(p0 + px * std::cos(sigma) + py * std::sin(sigma)) / (q * std::cos(sigma)); }
  };

  bool IsCone() const { return surface_.GetType() == GeomAbs_Cone; }

  // The intervals of sigma in (-pi/2, pi/2) where s lies in [low, high].
  static std::vector<std::pair<double, double>> Stretches(const Branch& b, double low, double high);

  // Homogeneous coefficients (x w, y w, z w, w) of the point in powers of t, t = tan(sigma / 2).
  using Polynomial = std::array<std::array<double, 4>, 5>;

  Polynomial Homogeneous(const Branch& b) const;

  // The curve through a shared root, in powers of T: w = 1 + T^2, n w = 2T x + (1 - T^2) y, s = -(px + p0 T) / q.
  Polynomial ThroughSharedRoot(const gp_Vec& x, const gp_Vec& y, double px, double q) const;

  // The Bernstein coefficients of the polynomial over [t0, t1].
  static Polynomial Bernstein(const Polynomial& power, double t0, double t1);

  // One rational B-spline over [t0, t1], in Bézier pieces fine enough for every weight to be positive.
  std::optional<Handle(Geom_Curve)> Curve(const Polynomial& power, double t0, double t1) const;

  const BRepAdaptor_Surface& surface_;
  Bounds bounds_;
  gp_Vec x_, y_, axis_;
  gp_Pnt origin_;
  double radius_ = 0, sine_ = 0, cosine_ = 1, offset_ = 0;
  double p0_ = 0, scale_ = 0;
  gp_Vec pv_, qv_;
};

}  // namespace vek::hidden_line
