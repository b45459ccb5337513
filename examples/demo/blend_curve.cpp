/*
 * Joins the end of a parabola to the start of a segment with a blend curve. Each side is given as
 * a wire and a point on it, and both sides are configured before Show runs the operator.
 */
#include <korvex/blend/blend_curve.h>
#include <vek/geometry/curves.h>
#include <vek/modeling/builders/top_vertex.h>

#include <memory>

#include "families.h"

void ShowBlendCurve(Demo& demo) {
  // y = x^2 on [0, 1] and a segment further on, joined with the curvature of each, the two wires kept.
  VekNurbsCurve& parabola =
      *demo.factory.CreateNurbsCurve({VekKnotVector::Bezier(2), {{0, 0, 0}, {0.5, 0, 0}, {1, 1, 0}}});
  // The control points give x = t and y = t^2, so the wire ends at (1,1,0) with slope 2.
  VekBody& first = demo.Wire(parabola);
  VekBody& second = demo.Wire(*demo.factory.CreateLine(VekMathPoint(4, 1, 0), VekMathPoint(8, 1, 0)));
  // The two points repeat the parabola's end and the segment's start exactly, so they must change
  // together with those curves.
  VekBody& first_point = *VekCreateVertex(demo.factory, demo.top_data, VekMathPoint(1, 1, 0));
  VekBody& second_point = *VekCreateVertex(demo.factory, demo.top_data, VekMathPoint(4, 1, 0));
  const std::unique_ptr<VekTopologicalBlendCurve> blend(
      VekCreateTopologicalBlendCurve(&demo.factory, &demo.top_data, &first, &first_point, &second, &second_point));
  // Sides count from 1, and both get the same options.
  for (int side = 1; side <= 2; ++side) {
    int orientation = 0;
    blend->ComputeOrientation(side, &orientation);
    blend->SetSideOption(side, 2);
    blend->SetParallelExtremity(side, 1);
  }
  demo.Show("blend-curve", "a parabola and a segment joined with curvature continuity", *blend);
}
