/*
 * Solves for angles on a surface and appends straight rulings and full circles as bounded curve
 * pieces.
 */
#include "modeling/hidden_line/closed_form_lines.h"

#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vek::hidden_line {

// Solves a cos t + b sin t = c as rho cos(t - phi) = c: for 0, 2, 1 the roots are pi/6 and 5 pi/6.
// Roots are not brought into a period.
std::vector<double> SolveTrigonometric(double a, double b, double c) {
  const double rho = std::hypot(a, b);
  if (rho < kParallel || std::abs(c) > rho) return {};
  const double phi = std::atan2(b, a), delta = std::acos(std::clamp(c / rho, -1.0, 1.0));
  if (delta < kParallel) return {phi};
  return {phi - delta, phi + delta};
}

void AddRulings(const BRepAdaptor_Surface& surface, const Bounds& bounds, const std::vector<double>& angles,
                std::vector<CurvePiece>& lines) {
  const double margin = 1 + 0.1 * (bounds.v1 - bounds.v0);
  for (double u : angles) {
    gp_Pnt origin;
    gp_Vec du, dv;
    surface.D1(u, 0, origin, du, dv);
    if (dv.Magnitude() < kParallel) continue;
    // The line's parameter is a length, so the v bounds are scaled by dv's magnitude.
    lines.push_back({new Geom_Line(origin, gp_Dir(dv)), (bounds.v0 - margin) * dv.Magnitude(),
                     (bounds.v1 + margin) * dv.Magnitude()});
  }
}

void AddCircle(const gp_Ax2& frame, double radius, std::vector<CurvePiece>& circles) {
  if (radius > kParallel) circles.push_back({new Geom_Circle(frame, radius), 0, 2 * std::numbers::pi});
}

}  // namespace vek::hidden_line
