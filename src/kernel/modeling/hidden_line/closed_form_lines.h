#pragma once

#include <BRepAdaptor_Surface.hxx>
#include <gp_Ax2.hxx>
#include <vector>

#include "modeling/hidden_line/contours.h"
#include "modeling/hidden_line/zero_set_tracer.h"

namespace vek::hidden_line {

/// Below this sine, a view vector counts as along an axis.
inline constexpr double kParallel = 1e-12;

/// The angles u with a cos u + b sin u = c.
std::vector<double> SolveTrigonometric(double a, double b, double c);

/// Rulings of a cylinder or cone at the given angles, long enough to cross the face.
void AddRulings(const BRepAdaptor_Surface& surface, const Bounds& bounds, const std::vector<double>& angles,
                std::vector<CurvePiece>& lines);

/// The circle of the frame and radius, unless the radius vanishes.
void AddCircle(const gp_Ax2& frame, double radius, std::vector<CurvePiece>& circles);

}  // namespace vek::hidden_line
