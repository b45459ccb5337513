#pragma once

#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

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

/// The edges of the body whose middles lie at `middles`.
inline VekListPtrVekEdge EdgesAt(const VekBody& body, const std::vector<VekMathPoint>& middles) {
  VekListPtrVekEdge edges;
  for (const VekMathPoint& middle : middles)
    for (VekEdge* edge : body.GetEdges())
      if (edge->GetMidPoint().DistanceTo(middle) < 1e-6) edges.Append(edge);
  return edges;
}

inline constexpr double kBezierLength = 32.74804;

/// The polynomial patch (u, v) -> point(u, v) over [0, 1] x [0, 1], of degree at most `u_degree` in u and `v_degree`
/// in v (odd, as interpolation asks), as the one Bezier patch that interpolates it: exact, since the patch reproduces
/// such polynomials.
template <class Point>
VekNurbsSurface* PolynomialPatch(VekGeoFactory& factory, Point point, int u_degree, int v_degree) {
  VekSurfaceGrid grid;
  grid.u_degree = u_degree;
  grid.v_degree = v_degree;
  grid.v_count = v_degree + 1;
  for (int i = 0; i <= u_degree; ++i) grid.u_parameters.push_back(static_cast<double>(i) / u_degree);
  for (int j = 0; j <= v_degree; ++j) grid.v_parameters.push_back(static_cast<double>(j) / v_degree);
  for (const double u : grid.u_parameters)
    for (const double v : grid.v_parameters) grid.points.push_back(point(u, v));
  return VekInterpolateSurface(factory, grid);
}

/// The Bezier of ExtrudedBezier at t in [0, 1], and beyond as the polynomial it is.
inline VekMathPoint BezierAt(double t) {
  const double s = 1 - t;
  return {30 * t, 30 * t * s * (s - t), 0};
}

/// Developable surfaces whose rulings are iso-curves of neither direction, and a surface that is not developable.
enum class SkewShape {
  kShearedBezier,  // the Bezier extruded by 15 along z, with the Bezier's parameter s = u + 0.3 v - 0.15
  kWarpedPlane,    // a plane whose iso-curves are parabolas
  kTangent,        // the tangent developable of (10s, 5s^2, 2s^3), at s = u + 0.3 v, 1 + v along the tangent
  kCone,           // the cone from (0, 0, 20) over the Bezier at s = u + 0.3 v, from halfway to the Bezier
  kParaboloid,     // z = (x^2 + y^2) / 20 over a turned grid: curved both ways
};

inline VekNurbsSurface* SkewSheet(VekGeoFactory& factory, SkewShape shape) {
  switch (shape) {
    case SkewShape::kShearedBezier:
      return PolynomialPatch(
          factory,
          [](double u, double v) {
            const VekMathPoint b = BezierAt(u + 0.3 * v - 0.15);
            return VekMathPoint(b.x, b.y, 15 * v);
          },
          3, 3);
    case SkewShape::kWarpedPlane:
      return PolynomialPatch(
          factory,
          [](double u, double v) {
            const double x = 10 * u + 3 * v * v, y = 10 * v + 2 * u * u;
            return VekMathPoint(x, y, 0.5 * x - 0.25 * y);
          },
          3, 3);
    case SkewShape::kTangent:
      return PolynomialPatch(
          factory,
          [](double u, double v) {
            const double s = u + 0.3 * v, w = 1 + v;
            return VekMathPoint(10 * s + w * 10, 5 * s * s + w * 10 * s, 2 * s * s * s + w * 6 * s * s);
          },
          3, 3);
    case SkewShape::kCone:
      return PolynomialPatch(
          factory,
          [](double u, double v) {
            const VekMathPoint b = BezierAt(u + 0.3 * v);
            const double w = 0.5 + 0.5 * v;
            return VekMathPoint(w * b.x, w * b.y, 20 - w * 20);
          },
          3, 5);
    case SkewShape::kParaboloid:
      return PolynomialPatch(
          factory,
          [](double u, double v) {
            const double x = 10 * u + 2 * v, y = 10 * v - 2 * u;
            return VekMathPoint(x, y, (x * x + y * y) / 20);
          },
          3, 3);
  }
  return nullptr;
}

/// A flat result's faces, split by the journal into those that come from a folded face (with that face beside them,
/// in order) and the strips that come from a bend edge: the lists a flattener's wire transfer is given.
struct FlatCells {
  VekListPtrVekFace inputs, results, strips;
  VekListPtrVekEdge bends;
};

inline FlatCells SplitFlatCells(const VekNoxJournalList& journal, const VekBody& flat) {
  FlatCells cells;
  for (VekFace* face : flat.GetFaces()) {
    VekGeometry* origin = journal.FindFirsts(*face).front();
    if (VekFace* folded = origin->As<VekFace>()) {
      cells.inputs.Append(folded);
      cells.results.Append(face);
    } else {
      cells.bends.Append(origin->As<VekEdge>());
      cells.strips.Append(face);
    }
  }
  return cells;
}
