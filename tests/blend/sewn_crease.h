#pragma once

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/modeler.h"

/// One height field z = 1e-5 x (40 y^2 - y^3 / 3) over [0, 40] x [0, 80], as two faces sewn along y = 40, whose
/// border at x = 40 is the wire to blend from, towards a polyline at x = 70. At (40, 40) the edge between the faces,
/// (1, 0, hx), leaves the wire's tangent (0, 1, hy) 12.2 degrees off square; at the wire's ends hy = 0 and the faces'
/// side edges leave square.
struct SewnCrease {
  static double Height(double x, double y) { return 1e-5 * x * (40 * y * y - y * y * y / 3); }

  explicit SewnCrease(Modeler& modeler)
      : shell(modeler.Sew({modeler.HeightField(40, Height),
                           modeler.Moved(modeler.HeightField(40, [](double x, double y) { return Height(x, y + 40); }),
                                         VekMathVector{0, 40, 0})})),
        other(modeler.Polyline({{70, 0, 25}, {70, 40, 30}, {70, 80, 25}})) {
    std::vector<VekOrientedEdge> along;
    for (VekEdge* edge : shell.GetEdges()) {
      const VekMathPoint a = edge->GetStartPoint(), b = edge->GetEndPoint();
      if (std::abs(a.x - 40) < 1e-6 && std::abs(b.x - 40) < 1e-6)
        along.push_back({edge, static_cast<VekOrientation>(a.y < b.y ? 1 : -1)});
    }
    std::ranges::sort(along, {}, [](const VekOrientedEdge& e) { return e->GetStartPoint(e.orientation).y; });
    border_edges = along.size();
    border = VekBody::Create(*VekWire::Create(modeler.factory, along));
  }

  /// The angles in degrees, from the edge between the faces, at which the edges of a blend that start or end at the
  /// inner vertex and do not run along the wire leave it.
  std::vector<double> LeavingAngles(const VekBody& blend, double resolution) const {
    std::vector<double> angles;
    for (const VekEdge* edge : blend.GetEdges()) {
      const VekCurve& curve = *edge->GetCurve();
      const VekCrvLimits limits = VekCrvLimits::Between(edge->GetLimits().low, edge->GetLimits().high);
      for (const double at : {limits.low, limits.high}) {
        if (curve.EvalPoint(at).DistanceTo(vertex) > resolution) continue;
        const VekMathVector tangent = curve.Eval(at, 1).d1.Normalized();
        const VekMathVector leaving = at == limits.low ? tangent : -1.0 * tangent;
        if (std::abs(leaving.Dot(VekMathVector(0, 1, 0))) > 0.5) continue;  // along the wire
        angles.push_back(leaving.AngleTo(between));
      }
    }
    return angles;
  }

  VekBody& shell;
  VekBody& other;
  VekBody* border = nullptr;
  std::size_t border_edges = 0;
  /// The inner vertex of the wire, and the direction of the edge between the faces there.
  const VekMathPoint vertex{40, 40, Height(40, 40)};
  const VekMathVector between = VekMathVector(1, 0, 1e-5 * (40 * 1600 - 64000 / 3.0)).Normalized();
};
