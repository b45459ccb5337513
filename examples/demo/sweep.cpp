/*
 * Sweeps closed profiles along four guides: an S, a helix, a sharp corner and a tight bend. The
 * operator takes the profile first and the guide second, and its modes are set before Show runs
 * it. The circles for the S and the helix are placed from the guide itself, the other two profiles
 * by coordinates.
 */
#include <korvex/sweep/topological_sweep.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/modeling/builders/top_wire.h>

#include <cmath>
#include <memory>

#include "families.h"

namespace {

using Sweep = std::unique_ptr<VekFrFTopologicalSweep>;

Sweep SweepCircle(Demo& demo, double radius, VekCurve& guide) {
  const VekCrvParam start = guide.GetLimits().low;
  // Centred on the guide's start with the tangent as its normal, so the profile stands square to
  // the guide whatever curve is passed.
  VekBody& circle = demo.Circle(guide.EvalPoint(start), guide.EvalTangent(start), radius);
  return Sweep(VekCreateFrFTopologicalSweep(&demo.factory, &demo.top_data, &circle, &demo.Wire(guide)));
}

}  // namespace

void ShowSweeps(Demo& demo) {
  const Sweep tube = SweepCircle(demo, 2, demo.SCurve());
  tube->SetClosureMode();
  demo.Show("tube", "a circle of radius 2 along an S, capped", *tube);

  std::vector<VekMathPoint> helix;
  // A step is 1/24 of a turn, so 240 steps make 10 turns. Each turn rises by 20, twice the tube's
  // diameter of 10, which keeps the coils apart.
  for (int i = 0; i <= 240; ++i)
    helix.push_back({50 * std::cos(i * VekPI / 12), 50 * std::sin(i * VekPI / 12), i * 20.0 / 24});
  demo.Show("spring", "a circle of radius 5 along 10 turns of a helix",
            *SweepCircle(demo, 5, *VekInterpolateCurve(demo.factory, helix)));

  // Makes one line fewer than there are points. It does not close the outline itself, so the
  // square repeats its first point at the end.
  const auto polyline = [&](std::vector<VekMathPoint> points) -> VekBody& {
    std::vector<VekCurveSpan> sides;
    for (std::size_t i = 1; i < points.size(); ++i)
      sides.push_back(VekSpanOf(*demo.factory.CreateLine(points[i - 1], points[i])));
    return *VekCreateWire(demo.factory, demo.top_data, sides);
  };
  VekBody& square = polyline({{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}, {0, -1, -1}});
  const Sweep bar(VekCreateFrFTopologicalSweep(&demo.factory, &demo.top_data, &square,
                                               &polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}})));
  bar->SetClosureMode();
  demo.Show("mitre", "a 2 x 2 square along two sides of a square of 20, mitred at the corner and capped", *bar);

  // The arc about (20, 1) starts at (20, 0) and ends at (21, 1), where the two lines meet it, and
  // it is tangent to both.
  const std::vector<VekCurveSpan> elbow = {
      VekSpanOf(*demo.factory.CreateLine(VekMathPoint(0, 0, 0), VekMathPoint(20, 0, 0))),
      VekSpanOf(*demo.factory.CreateCircle(VekMathPlane({20, 1, 0}, {1, 0, 0}, {0, 1, 0}), 1, -VekPI / 2, 0)),
      VekSpanOf(*demo.factory.CreateLine(VekMathPoint(21, 1, 0), VekMathPoint(21, 21, 0)))};
  const Sweep untwisted(VekCreateFrFTopologicalSweep(&demo.factory, &demo.top_data,
                                                     &demo.Circle({0, 0, 0}, {1, 0, 0}, 3),
                                                     VekCreateWire(demo.factory, demo.top_data, elbow)));
  // The circle's radius of 3 is larger than the bend's radius of 1, so a plain sweep would fold
  // over itself on the inner side. The fill set next closes what this mode cuts away.
  untwisted->SetUntwistMode(kVekSweepUntwistCut, 5);
  untwisted->SetFillTwist(1);
  demo.Show("untwisted", "a circle of radius 3 round a bend of radius 1, the twist cut out and refilled", *untwisted);
}
