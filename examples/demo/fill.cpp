/*
 * Cuts a hole in a saddle-shaped face and closes it again with a fill tangent to the face. The
 * outer loop, the hole and the four border wires all come from the same surface and the same
 * fractions of its parameter range, so they fit together. The borders are laid down on the
 * finished shell, which therefore has to be built first.
 */
#include <korvex/fill.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/laydown/lay_down.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "families.h"

void ShowFill(Demo& demo) {
  // A bicubic saddle over [0, 10]^2 with the middle of its parameters cut out.
  VekSurfaceGrid grid{.points = {},
                      .v_count = 4,
                      .u_parameters = {0, 10 / 3.0, 20 / 3.0, 10},
                      .v_parameters = {0, 10 / 3.0, 20 / 3.0, 10}};
  for (double x : grid.u_parameters) {
    for (double y : grid.v_parameters) {
      // The inner loop runs over v, so point (i, j) is at 4 * i + j, as v_count requires.
      grid.points.emplace_back(x, y, 0.04 * (x - 5) * (x - 5) - 0.03 * x * y + 0.004 * x * x * y - 0.003 * x * y * y);
    }
  }
  VekNurbsSurface& surface = *VekInterpolateSurface(demo.factory, grid);
  const VekSurLimits box = surface.GetLimits();
  auto at = [&](double fu, double fv) {
    // Turns fractions into surface parameters, whatever the limits are: with limits of 0 to 10,
    // (0.3, 0.7) becomes (3, 7).
    return VekSurParam{box.u.low + fu * (box.u.high - box.u.low), box.v.low + fv * (box.v.high - box.v.low)};
  };
  auto loop = [&](double lo, double hi) {
    const std::vector<VekSurParam> corners{at(lo, lo), at(hi, lo), at(hi, hi), at(lo, hi)};
    std::vector<VekPCurveSpan> spans;
    spans.reserve(4);
    for (int k = 0; k < 4; ++k) {
      spans.push_back(VekSpanOf<VekPCurve>(*demo.factory.CreatePLine(surface, corners[k], corners[(k + 1) % 4])));
    }
    return spans;
  };
  std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(demo.factory, demo.top_data, surface, loop(0, 1));
  std::vector<VekPCurveSpan> hole = loop(0.3, 0.7);
  // Reversing the list and flipping each span belong together. The loop 0-1-2-3-0 becomes
  // 0-3-2-1-0, opposite to the outer one; with only one of the two steps the spans would no longer
  // join end to start.
  std::reverse(hole.begin(), hole.end());
  for (VekPCurveSpan& span : hole) span = span.Oriented(-1);
  skin->AddLoop(hole);
  VekBody& shell = skin->RunForResult();

  // The hole's four borders as NURBS wires on the shell, counter-clockwise.
  const double u0 = at(0.3, 0).u, u1 = at(0.7, 0).u, v0 = at(0, 0.3).v, v1 = at(0, 0.7).v;
  auto border = [&](VekSurDirection constant, double value, double low, double high) {
    VekNurbsCurve& curve = *demo.factory.CreateNurbsCurve(surface.GetIsoData(constant, value));
    // The iso curve crosses the whole surface, so it is trimmed to the side of the hole.
    curve.SetLimits({low, high});
    return &VekCreateTopLayDown(demo.factory, demo.top_data, demo.Wire(curve), shell)->RunForResult();
  };
  // The list goes round the hole, but each curve keeps its rising parameter: the third runs from
  // u0 to u1, against the direction of the round.
  std::vector<VekBody*> wires{border(VekSurDirection::kV, v0, u0, u1), border(VekSurDirection::kU, u1, v0, v1),
                              border(VekSurDirection::kV, v1, u0, u1), border(VekSurDirection::kU, u0, v0, v1)};
  // Each wire needs a support at the same index, here always the same shell; both arrays must hold
  // the 4 entries announced below.
  std::vector<VekBody*> supports(wires.size(), &shell);
  const std::unique_ptr<VekTopologicalFill> fill(
      VekCreateTopologicalFill(&demo.factory, &demo.top_data, 4, wires.data(), supports.data()));
  // Borders count from 1, unlike the vectors above.
  for (int i = 1; i <= 4; ++i) fill->SetTransitionContinuity(i, 1);
  demo.Show("fill", "the hole in a bicubic saddle, closed with tangency along its four NURBS borders", *fill);
}
