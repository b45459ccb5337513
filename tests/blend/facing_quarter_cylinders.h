#pragma once

#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/math/plane.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <stdexcept>
#include <tuple>

#include "kit/face_borders.h"
#include "kit/modeler.h"

/// Two quarter cylinders of radius 10 along x, over 0 <= x <= 20, whose lowest lines (y = 0 and y = 30, z = 0) face
/// each other: the first turns up towards y = -10, the second towards y = 40. Either is an analytic surface or the
/// rational NURBS of the same quarter.
struct FacingQuarterCylinders {
  FacingQuarterCylinders(Modeler& modeler, bool rational)
      : first(Quarter(modeler, rational, 0, -1)),
        second(Quarter(modeler, rational, 30, 1)),
        border1(BorderOf(modeler.factory, first, [](const VekMathPoint& p) { return Low(p, 0); })),
        border2(BorderOf(modeler.factory, second, [](const VekMathPoint& p) { return Low(p, 30); })) {}

  static bool Low(const VekMathPoint& p, double y) { return std::abs(p.y - y) < 1e-9 && std::abs(p.z) < 1e-9; }

  /// The quarter about the axis (y0, 10) that starts at (y0, 0) and turns towards y0 + 10 side.
  static VekBody& Quarter(Modeler& modeler, bool rational, double y0, double side) {
    if (!rational) {
      VekMathPlane plane;
      if (!plane.Set({0, y0, 10}, {0, 0, -1}, {0, side, 0})) throw std::logic_error("no frame for the arc");
      return modeler.Extrude(modeler.Arc(plane, 10, 0, VekPI / 2), {20, 0, 0});
    }
    VekNurbsSurfaceData data;
    data.u_knots = VekKnotVector::Bezier(2);
    data.v_knots = VekKnotVector::Bezier(1);
    const double w = std::sqrt(0.5);
    for (const auto& [y, z, weight] : {std::tuple{0.0, 0.0, 1.0}, {10.0, 0.0, w}, {10.0, 10.0, 1.0}}) {
      for (const double x : {0.0, 20.0}) {
        data.points.push_back({x, y0 + side * y, z});
        data.weights.push_back(weight);
      }
    }
    return modeler.Skin(*modeler.factory.CreateNurbsSurface(data));
  }

  VekBody& first;
  VekBody& second;
  VekBody& border1;
  VekBody& border2;
};
