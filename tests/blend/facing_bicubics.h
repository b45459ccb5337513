#pragma once

#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "kit/face_borders.h"
#include "kit/modeler.h"

/// Two bicubic height fields over [0, 40] x [0, 40] that face each other across a gap: the first
/// z = 0.004 x^2 + 0.002 xy + 0.003 y^2, the second z = -0.006 x^2 + 0.1 x - 0.004 y^2 + 4e-5 x^2 y moved by
/// (70, 0, 25). The wires to blend are the first's border at x = 40 and the second's at x = 70.
struct FacingBicubics {
  static double Near(double x, double y) { return 0.004 * x * x + 0.002 * x * y + 0.003 * y * y; }
  static double Far(double x, double y) { return -0.006 * x * x + 0.1 * x - 0.004 * y * y + 0.00004 * x * x * y; }

  explicit FacingBicubics(Modeler& modeler)
      : first(modeler.HeightField(40, Near)),
        second(modeler.Moved(modeler.HeightField(40, Far), VekMathVector{70, 0, 25})),
        border1(BorderOf(modeler.factory, first, [](const VekMathPoint& p) { return std::abs(p.x - 40) < 1e-9; })),
        border2(BorderOf(modeler.factory, second, [](const VekMathPoint& p) { return std::abs(p.x - 70) < 1e-9; })) {}

  VekBody& first;
  VekBody& second;
  VekBody& border1;
  VekBody& border2;
};
