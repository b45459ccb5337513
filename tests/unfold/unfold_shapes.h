#pragma once

#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>

#include <vector>

/// The cubic Bezier (0,0), (10,10), (20,-10), (30,0) in the plane z = 0, of length 32.74804, extruded by `height`
/// along z as a plain B-spline surface; `rulings_in_u` puts the extrusion in u and the Bezier in v.
inline VekNurbsSurface* ExtrudedBezier(VekGeoFactory& factory, double height, bool rulings_in_u = false) {
  const std::vector<VekMathPoint> bezier = {{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}};
  VekNurbsSurfaceData data;
  const VekKnotVector curve = VekKnotVector::Bezier(3, {0, 32.74804});
  const VekKnotVector line = VekKnotVector::Bezier(1, {0, height});
  data.u_knots = rulings_in_u ? line : curve;
  data.v_knots = rulings_in_u ? curve : line;
  if (rulings_in_u) {
    for (const double z : {0.0, height})
      for (const VekMathPoint& p : bezier) data.points.push_back({p.x, p.y, z});
  } else {
    for (const VekMathPoint& p : bezier)
      for (const double z : {0.0, height}) data.points.push_back({p.x, p.y, z});
  }
  return factory.CreateNurbsSurface(data);
}

inline constexpr double kBezierLength = 32.74804;
