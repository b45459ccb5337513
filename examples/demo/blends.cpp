/*
 * Builds two curved faces from height functions, finds the border of each that faces the other and
 * joins the two with a blend. The borders are found by position and not by edge index, so the x
 * values passed in must agree with the extent and shift of the faces.
 */
#include <korvex/blend.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/modeling/builders/top_skin.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "families.h"

namespace {

/// The bicubic face through 9 x 9 points of a height field over [0, 40] x [0, 40], moved by `shift`.
VekBody& HeightField(Demo& demo, const std::function<double(double, double)>& height, const VekMathVector& shift) {
  VekSurfaceGrid grid{.points = {}, .v_count = 9};
  for (int i = 0; i < 9; ++i) grid.u_parameters.push_back(5.0 * i);
  grid.v_parameters = grid.u_parameters;
  for (const double x : grid.u_parameters) {
    // The inner loop runs over y, so the point for u index i and v index j is at 9 * i + j, as
    // v_count says. The height is taken before the shift, so it sees coordinates from 0 to 40
    // wherever the face ends up.
    for (const double y : grid.v_parameters) grid.points.push_back(VekMathPoint(x, y, height(x, y)) + shift);
  }
  return VekCreateTopSkin(demo.factory, demo.top_data, *VekInterpolateSurface(demo.factory, grid))->RunForResult();
}

/// The border of a face at that x, as a wire on its edge.
VekBody& BorderAt(Demo& demo, const VekBody& face, double x) {
  for (VekEdge* edge : face.GetEdges()) {
    VekBody& probe = *VekBody::Create(*edge);
    const VekMathBox box = probe.GetBoundingBox();
    // Both sides of the box must lie at x. For x = 40, a border running along x from 0 to 40
    // reaches it but fails the test on its low side. The matching probe is returned and stays in
    // the factory; the ones that fail are removed.
    if (std::abs(box.GetLow().x - x) < 1e-6 && std::abs(box.GetHigh().x - x) < 1e-6) return probe;
    demo.factory.Remove(&probe);
  }
  throw std::logic_error("the face has no border there");
}

void ShowWireBlend(Demo& demo) {
  VekBody& near =
      HeightField(demo, [](double x, double y) { return 0.004 * x * x + 0.002 * x * y + 0.003 * y * y; }, {0, 0, 0});
  VekBody& far =
      HeightField(demo, [](double x, double y) { return -0.006 * x * x + 0.1 * x - 0.004 * y * y; }, {70, 0, 25});
  // The near face ends at x = 40 and the far one, shifted by 70, starts at x = 70, which leaves
  // the gap of 30.
  const std::unique_ptr<VekTopBlend> blend(VekCreateTopBlend(&demo.factory, &demo.top_data, &BorderAt(demo, near, 40),
                                                             &BorderAt(demo, far, 70), &near, &far));
  blend->SetContinuity(1, 1);
  blend->SetContinuity(2, 1);
  demo.Show("wire-blend", "tangent to two bicubic faces, 30 apart, along their facing borders", *blend);
}

}  // namespace

void ShowBlends(Demo& demo) { ShowWireBlend(demo); }
