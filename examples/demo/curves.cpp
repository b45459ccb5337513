/*
 * Interpolates a spline, cuts it into four edges and lets the cleaning operator merge them into
 * one again.
 */
#include <korvex/curve/clean_curve.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/modeling/builders/top_wire.h>

#include <memory>

#include "families.h"

void ShowCurves(Demo& demo) {
  const VekMathPoint points[] = {{0, 0, 0}, {30, 10, 5}, {60, -5, 10}, {100, 0, 0}};
  VekCurve& spline = *VekInterpolateCurve(demo.factory, points);
  const VekCrvLimits limits = spline.GetLimits();
  std::vector<VekCurveSpan> quarters;
  // Quarter i ends at the same parameter at which quarter i + 1 starts, so there is no gap.
  // Dividing by 4.0 matters: i / 4 would be 0 for every i here.
  for (int i = 0; i < 4; ++i) quarters.push_back(VekSpanOf(spline, {limits.At(i / 4.0), limits.At((i + 1) / 4.0)}));

  VekBody* const cut = VekCreateWire(demo.factory, demo.top_data, quarters);
  const std::unique_ptr<VekTopCleanCrvOperator> clean(VekCreateTopCleanCrvOperator(&demo.factory, &demo.top_data, cut));
  clean->SetCellReduction(true);
  demo.Show("clean-curve", "a spline cut in 4, cleaned to one edge", *clean);
}
